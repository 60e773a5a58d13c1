// The screen the table window is shown on: its size in pixels and its colour depth.
#pragma once

namespace pelmark::platform {

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Bits per pixel: 16 on a high-colour screen, 24 or 32 on a true-colour one.
  virtual int ColourDepth() const = 0;
};

// A screen of fixed size, for the program before a window system answers and for tests.
class FixedScreen final : public Screen {
 public:
  FixedScreen(int width, int height, int depth) : width_(width), height_(height), depth_(depth) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int ColourDepth() const override { return depth_; }

 private:
  int width_;
  int height_;
  int depth_;
};

}  // namespace pelmark::platform
