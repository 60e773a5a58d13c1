// The video stand-in: the own camera and the other two players' views. Filled in by the video
// subsystem; until then there is no video.
#pragma once

#include <string>

namespace pelmark::platform {

class Video {
 public:
  virtual ~Video() = default;
  // False: no video library; the table shows no video controls.
  virtual bool Available() const = 0;
  // The hand is over: the video windows and views close.
  virtual void CloseVideo() {}
  // The account connected on video link 1 or 2 ("" none), and the end of that link.
  virtual std::string LinkUser(int link) const {
    (void)link;
    return {};
  }
  virtual void DropLink(int link) { (void)link; }
};

class NoVideo final : public Video {
 public:
  bool Available() const override { return false; }
};

}  // namespace pelmark::platform
