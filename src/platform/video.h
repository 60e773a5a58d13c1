// The video stand-in: the own camera and the other two players' views. Filled in by the video
// subsystem; until then there is no video.
#pragma once

namespace pelmark::platform {

class Video {
 public:
  virtual ~Video() = default;
  // False: no video library; the table shows no video controls.
  virtual bool Available() const = 0;
};

class NoVideo final : public Video {
 public:
  bool Available() const override { return false; }
};

}  // namespace pelmark::platform
