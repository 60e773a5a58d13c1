// The screen the table window is shown on: its size in pixels, the part of it the desktop leaves
// to windows, and its colour depth.
#pragma once

namespace pelmark::platform {

// A rectangle of the screen, in pixels from the screen's top left.
struct Area {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Area&) const = default;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Bits per pixel: 16 on a high-colour screen, 24 or 32 on a true-colour one.
  virtual int ColourDepth() const = 0;
  // The part of the screen left to windows once the desktop's panels and docks have taken
  // theirs (the desktop's work area); the whole screen where none takes any.
  virtual Area WorkArea() const { return {0, 0, Width(), Height()}; }
};

// A screen of fixed size, for the program before a window system answers and for tests; its
// work area is the whole screen unless one is given.
class FixedScreen final : public Screen {
 public:
  FixedScreen(int width, int height, int depth) : FixedScreen(width, height, depth, {0, 0, width, height}) {}
  FixedScreen(int width, int height, int depth, Area work)
      : width_(width), height_(height), depth_(depth), work_(work) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int ColourDepth() const override { return depth_; }
  Area WorkArea() const override { return work_; }

 private:
  int width_;
  int height_;
  int depth_;
  Area work_;
};

}  // namespace pelmark::platform
