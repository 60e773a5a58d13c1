// Tells a wait that the thing it waits for is gone. An owner (a form, a socket, a session) holds
// a Liveness; a wait holds an AliveToken from it and stops once the token reads dead: after the
// owner is destroyed or calls Renew() (a reset, an unload).
#pragma once

#include <memory>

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

}  // namespace pelmark::base
