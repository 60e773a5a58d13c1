// The one way to learn that something is gone. An owner (a form, a socket, a hall link, a
// session, the hand on the table) holds a Liveness; whatever may outlive it holds an AliveToken taken from it and checks
// the token before it touches the owner again:
//   - a wait ends once the token reads dead (toolkit's WaitMs and WaitSeconds take one);
//   - an event handler that may destroy its owner takes a token before it runs and returns at
//     once when the token reads dead afterwards;
//   - a call run later goes through PostUnlessGone, which drops it when the owner is gone by then.
// A token reads dead after the owner is destroyed or calls Renew() (a reset, an unload).
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace pelmark::base {

class AliveToken {
 public:
  AliveToken() = default;  // a token of nothing: never alive
  bool Alive() const { return !flag_.expired(); }
  explicit operator bool() const { return Alive(); }

 private:
  friend class Liveness;
  explicit AliveToken(std::weak_ptr<const int> flag) : flag_(std::move(flag)) {}
  std::weak_ptr<const int> flag_;
};

class Liveness {
 public:
  Liveness() : flag_(std::make_shared<const int>(0)) {}
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  AliveToken Token() const { return AliveToken(flag_); }
  // Every token handed out so far reads dead from now on; new tokens are alive.
  void Renew() { flag_ = std::make_shared<const int>(0); }

 private:
  std::shared_ptr<const int> flag_;
};

// A pointer to an object that may go first, held with the token of the object's life: it reads
// nullptr once the object is gone.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  Guarded(T* object, AliveToken life) : object_(object), life_(std::move(life)) {}
  T* Get() const { return life_ ? object_ : nullptr; }

 private:
  T* object_ = nullptr;
  AliveToken life_;
};

// Something that runs a call on a later pass of its loop (the event loop's Post).
template <class P>
concept Poster = requires(P& p, std::function<void()> fn) { p.Post(std::move(fn)); };

// Posts fn to run later, unless the token reads dead by then; fn is dropped unrun in that case.
template <Poster P, class Fn>
void PostUnlessGone(P& poster, AliveToken token, Fn fn) {
  poster.Post(std::function<void()>([token = std::move(token), fn = std::move(fn)]() mutable {
    if (token) fn();
  }));
}

}  // namespace pelmark::base
