// The screen the table window is shown on: where it lies on the desktop and its size in pixels,
// the part of it the desktop leaves to windows, and its colour depth.
#pragma once

namespace pelmark::platform {

// A rectangle of the desktop, in pixels from the desktop's top left: a screen right of or below
// another one starts away from 0,0, and one left of or above the screen the desktop counts from
// (where the window system allows that) before it.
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
  // Where the screen lies on the desktop, and its size: everything the table keeps on the screen
  // is kept inside it, not inside 0,0 to its size.
  virtual Area Geometry() const = 0;
  int Width() const { return Geometry().width; }
  int Height() const { return Geometry().height; }
  // Bits per pixel: 16 on a high-colour screen, 24 or 32 on a true-colour one.
  virtual int ColourDepth() const = 0;
  // The part of the screen left to windows once the desktop's panels and docks have taken
  // theirs (the desktop's work area); the whole screen where none takes any.
  virtual Area WorkArea() const { return Geometry(); }
};

// A screen of fixed place and size, for the program before a window system answers and for
// tests; it stands at the desktop's top left unless placed, and its work area is the whole
// screen unless one is given.
class FixedScreen final : public Screen {
 public:
  FixedScreen(int width, int height, int depth) : FixedScreen(Area{0, 0, width, height}, depth) {}
  FixedScreen(Area geometry, int depth) : FixedScreen(geometry, depth, geometry) {}
  FixedScreen(Area geometry, int depth, Area work) : geometry_(geometry), depth_(depth), work_(work) {}
  Area Geometry() const override { return geometry_; }
  int ColourDepth() const override { return depth_; }
  Area WorkArea() const override { return work_; }

 private:
  Area geometry_;
  int depth_;
  Area work_;
};

}  // namespace pelmark::platform
