// A paint recomposes and rescales only what the frame changed. Whatever the order of paints, the
// pixels must be those of composing the canvas from scratch by the rules and stretching all of it:
// each case plays a sequence of paints (in order, repeated, seeking, mirroring, resizing) and
// compares every painted control with that reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gif_fixture.h"
#include "pictures/gif_engine.h"

namespace pelmark::pictures {
namespace {

using testing::Bytes;
using testing::GifBytes;

constexpr std::uint32_t kControlBackground = 0xFF405060u;

// The canvas by the rules, kept apart from the engine: frame 1 clears it, disposal 3 saves and
// restores, disposal 2 clears the frame's area, transparent indices leave it as it is.
class ReferenceCanvas {
 public:
  explicit ReferenceCanvas(const GifEngine& e)
      : background_(e.HasMask ? 0u : 0xFF000000u), canvas_(e.GifWidth, e.GifHeight, background_) {}

  // The canvas as the frame is shown; the disposal after it is applied for the next call.
  const toolkit::Bitmap& Show(const GifEngine& e, int k) {
    const GifFrameRec& f = e.Frame(k);
    if (k == 1) std::fill(canvas_.Pixels.begin(), canvas_.Pixels.end(), background_);
    const toolkit::Bitmap before = canvas_;
    const std::uint8_t* cells = e.FrameCells(k);
    const ColorTable* table = static_cast<std::size_t>(f.PaletteNo) < e.Palettes.size()
                                  ? &e.Palettes[static_cast<std::size_t>(f.PaletteNo)]
                                  : nullptr;
    for (int y = 0; y < f.Height; ++y) {
      for (int x = 0; x < f.Width; ++x) {
        const int cx = f.Left + x, cy = f.Top + y;
        if (cx < 0 || cy < 0 || cx >= canvas_.Width || cy >= canvas_.Height) continue;
        const std::uint8_t idx = cells[static_cast<std::size_t>(y) * f.Width + x];
        if (f.Transparent && idx == f.TransIndex) continue;
        canvas_.At(cx, cy) = 0xFF000000u | (table ? table->Colors[idx] : 0u);
      }
    }
    shown_ = canvas_;
    for (int y = std::max(0, f.Top); y < std::min(canvas_.Height, f.Top + f.Height); ++y) {
      for (int x = std::max(0, f.Left); x < std::min(canvas_.Width, f.Left + f.Width); ++x) {
        if (f.Disposal == 2) canvas_.At(x, y) = background_;
        if (f.Disposal == 3) canvas_.At(x, y) = before.At(x, y);
      }
    }
    return shown_;
  }

  void Flip(bool horizontal, bool vertical) {
    const toolkit::Bitmap old = canvas_;
    for (int y = 0; y < canvas_.Height; ++y) {
      for (int x = 0; x < canvas_.Width; ++x) {
        canvas_.At(x, y) = old.At(horizontal ? canvas_.Width - 1 - x : x, vertical ? canvas_.Height - 1 - y : y);
      }
    }
  }

 private:
  std::uint32_t background_;
  toolkit::Bitmap canvas_;
  toolkit::Bitmap shown_;
};

// The control as a paint of the whole shown canvas leaves it: stretched by an engine that has
// never shown anything (so it stretches every pixel), or copied where the canvas is opaque.
toolkit::Bitmap ReferencePaint(const GifEngine& e, const toolkit::Bitmap& shown, int w, int h) {
  toolkit::Bitmap target(w, h, kControlBackground);
  GifEngine fresh;
  fresh.CanvasBitmap = shown;
  fresh.HasMask = e.HasMask;
  const bool stretch = e.DrawScaleX != 1.0f || e.DrawScaleY != 1.0f;
  const DrawRect all{0, 0, static_cast<int>(std::nearbyint(e.GifWidth * static_cast<double>(e.DrawScaleX))),
                     static_cast<int>(std::nearbyint(e.GifHeight * static_cast<double>(e.DrawScaleY)))};
  fresh.DrawFrame(-1, target, stretch, all);
  return target;
}

// One step of a case: paint a frame, or first mirror to a style or resize the control.
struct Step {
  int frame = 0;
  int mirror = -1;     // 0 to 3: flip frames and canvas to this style before painting
  int controlW = 0;    // non-zero: the control takes this size (and the scales follow)
  int controlH = 0;
  int surfaceW = 0;    // non-zero: the surface painted on has this size instead of the control's
  int surfaceH = 0;
};

struct PaintCase {
  std::string what;
  Bytes gif;
  int stretch;  // 4 own size, 1 fit, 2 fill
  int controlW, controlH;
  std::vector<Step> steps;
};

std::vector<int> Pattern(int w, int h, int seed) {
  std::vector<int> px(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<int>((i * 5 + static_cast<std::size_t>(seed) * 3 + i / w) % 15) + 1;
  return px;
}

std::vector<Step> Frames(std::initializer_list<int> frames) {
  std::vector<Step> steps;
  for (int k : frames) steps.push_back({k});
  return steps;
}

// 24 x 18 picture: a full first frame, then small frames in the corners and the middle.
Bytes Corners(int disposal, int transIndex) {
  GifBytes g(24, 18, 4);
  g.Control(5, 1).Image(0, 0, 24, 18, Pattern(24, 18, 1));
  g.Control(5, disposal, transIndex).Image(21, 15, 3, 3, Pattern(3, 3, 2));
  g.Control(5, disposal, transIndex).Image(0, 0, 5, 4, Pattern(5, 4, 3));
  g.Control(5, 1, transIndex).Image(8, 6, 7, 5, Pattern(7, 5, 4));
  g.Control(5, disposal, transIndex).Image(0, 14, 24, 4, Pattern(24, 4, 5));
  return g.Trailer().Done();
}

// Frames that never cover the whole picture, so outside them it stays transparent.
Bytes Scattered() {
  GifBytes g(30, 20, 4);
  g.Control(5, 2, 0).Image(2, 3, 6, 5, Pattern(6, 5, 1));
  g.Control(5, 3, 0).Image(20, 12, 10, 8, Pattern(10, 8, 2));
  g.Control(5, 1, 0).Image(25, 0, 5, 5, Pattern(5, 5, 3));
  g.Control(5, 2).Image(10, 10, 4, 4, Pattern(4, 4, 4));
  g.Control(5, 3, 3).Image(0, 0, 30, 20, Pattern(30, 20, 5));
  return g.Trailer().Done();
}

std::vector<PaintCase> Cases() {
  const std::vector<Step> twice = Frames({1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1});
  std::vector<PaintCase> cases;
  for (int stretch : {4, 1, 2}) {
    // Own size; halved to fit; stretched unevenly and enlarged (fill, 53 x 41).
    const int w = stretch == 1 ? 12 : 53, h = stretch == 1 ? 9 : 41;
    const std::string how = stretch == 4 ? " unscaled" : stretch == 1 ? " scaled down" : " scaled unevenly";
    cases.push_back({"frames in the corners" + how, Corners(1, -1), stretch, w, h, twice});
    cases.push_back({"disposal 2 across frames" + how, Corners(2, 0), stretch, w, h, twice});
    cases.push_back({"disposal 3 across frames" + how, Corners(3, 0), stretch, w, h, twice});
    cases.push_back({"transparent outside the frames" + how, Scattered(), stretch, w, h, twice});
    cases.push_back({"seek and repaint" + how, Scattered(), stretch, w, h, Frames({1, 2, 5, 5, 3, 2, 4, 1, 4, 4})});
    std::vector<Step> mirrored = Frames({1, 2, 3});
    mirrored.push_back({4, 1});
    mirrored.push_back({5});
    mirrored.push_back({1, 3});
    mirrored.push_back({2});
    mirrored.push_back({3, 0});
    mirrored.push_back({4});
    cases.push_back({"mirror while playing" + how, Scattered(), stretch, w, h, mirrored});
    cases.push_back({"mirror while playing, disposal 3" + how, Corners(3, 0), stretch, w, h, mirrored});
  }
  std::vector<Step> resized = Frames({1, 2});
  resized.push_back({3, -1, 37, 23});
  resized.push_back({4});
  resized.push_back({5, -1, 24, 18});  // back to the picture's own size: unscaled
  resized.push_back({1});
  resized.push_back({2, -1, 100, 7});
  resized.push_back({3});
  cases.push_back({"a control resized while playing", Scattered(), 2, 12, 9, resized});
  // A surface smaller than the stretched picture takes only its part, whichever part changes.
  std::vector<Step> clipped;
  clipped.push_back({1, -1, 0, 0, 20, 15});
  clipped.push_back({2, -1, 0, 0, 7, 40});
  clipped.push_back({3});
  clipped.push_back({4, -1, 0, 0, 20, 15});
  clipped.push_back({5, -1, 0, 0, 1, 1});
  clipped.push_back({1});
  clipped.push_back({2});
  cases.push_back({"a surface smaller than the stretched picture", Scattered(), 2, 53, 41, clipped});
  return cases;
}

TEST(GifPaint, EveryPaintEqualsComposingAndStretchingTheWholePicture) {
  for (const PaintCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    GifEngine e;
    e.DelayAnimation = 0;
    e.Stretch = c.stretch;
    e.ControlWidth = c.controlW;
    e.ControlHeight = c.controlH;
    e.GifData = c.gif;
    ASSERT_EQ(e.LoadGifData(), 5);
    ASSERT_FALSE(e.CanvasBitmap.Empty());
    ReferenceCanvas reference(e);
    int w = c.controlW, h = c.controlH;
    e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.mirror >= 0) {
        reference.Flip(((e.Mirrored ^ s.mirror) & 1) != 0, ((e.Mirrored ^ s.mirror) & 2) != 0);
        e.MirrorFrames(s.mirror, false, true);
        e.Mirrored = s.mirror;
      }
      if (s.controlW > 0) {
        w = s.controlW;
        h = s.controlH;
        e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
      }
      const int sw = s.surfaceW > 0 ? s.surfaceW : w, sh = s.surfaceH > 0 ? s.surfaceH : h;
      toolkit::Bitmap control(sw, sh, kControlBackground);
      int frame = s.frame;
      ASSERT_TRUE(e.PaintFrame(frame, control));
      const toolkit::Bitmap expected = ReferencePaint(e, reference.Show(e, s.frame), sw, sh);
      ASSERT_EQ(control.Pixels, expected.Pixels) << "step " << i << ", frame " << s.frame;
    }
  }
}

TEST(GifPaint, SinglePixelFramesOnAShrunkenPictureLeaveNoStalePixels) {
  // One-pixel frames across a 64 x 64 picture shown at 10 x 10: each changes a part of one
  // stretched pixel, some are cleared again (disposal 2), and the second round starts from frame
  // 1, which clears what the first round drew.
  GifBytes g(64, 64, 2);
  g.Control(5, 1).Image(0, 0, 64, 64, std::vector<int>(64 * 64, 1));
  for (int k = 0; k < 20; ++k) g.Control(5, k % 3 == 0 ? 2 : 1, 0).Image(k * 3, 63 - k * 3, 1, 1, {2 + k % 2});
  GifEngine e;
  e.DelayAnimation = 0;
  e.Stretch = 1;
  e.ControlWidth = 10;
  e.ControlHeight = 10;
  e.GifData = g.Trailer().Done();
  ASSERT_EQ(e.LoadGifData(), 21);
  ReferenceCanvas reference(e);
  for (int round = 0; round < 2; ++round) {
    for (int k = 1; k <= 21; ++k) {
      toolkit::Bitmap control(10, 10, kControlBackground);
      int frame = k;
      ASSERT_TRUE(e.PaintFrame(frame, control));
      const toolkit::Bitmap expected = ReferencePaint(e, reference.Show(e, k), 10, 10);
      ASSERT_EQ(control.Pixels, expected.Pixels) << "round " << round << ", frame " << k;
    }
  }
}

// Every frame disposed to the background: no canvas, each frame drawn straight on the surface.
// The five frames' patterns start at `seed`, seed + 1 ... (another seed: the same shape, other
// pixels).
Bytes Disposed(int seed = 1) {
  GifBytes g(30, 20, 4);
  g.Control(5, 2).Image(0, 0, 30, 20, Pattern(30, 20, seed));
  g.Control(5, 2, 0).Image(20, 12, 10, 8, Pattern(10, 8, seed + 1));
  g.Control(5, 2, 3).Image(2, 3, 6, 5, Pattern(6, 5, seed + 2));
  g.Control(5, 2).Image(10, 10, 4, 4, Pattern(4, 4, seed + 3));
  g.Control(5, 2, 0).Image(25, 0, 5, 5, Pattern(5, 5, seed + 4));
  return g.Trailer().Done();
}

// The control keeps one surface and paints each frame on it again, redrawing only what changed.
// Engines play the same steps: after every paint the kept surface, and a new surface the
// caller says is transparent, must equal a cleared surface painted whole.
TEST(GifPaint, AKeptSurfaceEqualsAClearedOnePaintedWhole) {
  std::vector<PaintCase> cases = Cases();
  for (int stretch : {4, 1, 2}) {
    const int w = stretch == 1 ? 12 : 53, h = stretch == 1 ? 9 : 41;
    cases.push_back({"no canvas, stretch " + std::to_string(stretch), Disposed(), stretch, w, h,
                     Frames({1, 2, 3, 4, 5, 1, 2, 5, 5, 3, 1})});
  }
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.what);
    GifEngine kept, whole, onClear;
    for (GifEngine* e : {&kept, &whole, &onClear}) {
      e->DelayAnimation = 0;
      e->Stretch = c.stretch;
      e->ControlWidth = c.controlW;
      e->ControlHeight = c.controlH;
      e->GifData = c.gif;
      ASSERT_EQ(e->LoadGifData(), 5);
    }
    int w = c.controlW, h = c.controlH;
    for (GifEngine* e : {&kept, &whole, &onClear}) {
      w = c.controlW;
      h = c.controlH;
      e->ComputeScale(w, h, e->DrawScaleX, e->DrawScaleY);
    }
    toolkit::Bitmap surface(w, h, kControlBackground);  // what a surface held before: anything
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      for (GifEngine* e : {&kept, &whole, &onClear}) {
        if (s.mirror >= 0) {
          e->MirrorFrames(s.mirror, false, true);
          e->Mirrored = s.mirror;
        }
        if (s.controlW > 0) {
          w = s.controlW;
          h = s.controlH;
          e->ComputeScale(w, h, e->DrawScaleX, e->DrawScaleY);
        }
      }
      const int sw = s.surfaceW > 0 ? s.surfaceW : w, sh = s.surfaceH > 0 ? s.surfaceH : h;
      if (surface.Width != sw || surface.Height != sh) surface = toolkit::Bitmap(sw, sh, kControlBackground);
      toolkit::Bitmap cleared(sw, sh, 0u);
      int frame = s.frame;
      ASSERT_TRUE(kept.PaintFrame(frame, surface, true));
      frame = s.frame;
      ASSERT_TRUE(whole.PaintFrame(frame, cleared));
      ASSERT_EQ(surface.Pixels, cleared.Pixels) << "step " << i << ", frame " << s.frame;
      toolkit::Bitmap fresh(sw, sh, 0u);
      frame = s.frame;
      ASSERT_TRUE(onClear.PaintFrame(frame, fresh, false, true));
      ASSERT_EQ(fresh.Pixels, cleared.Pixels) << "new surface, step " << i << ", frame " << s.frame;
    }
  }
}

// Without a canvas a stretched frame is kept and laid again on later paints. Whatever changed
// since (the frame, the surface size, the scale at one size, a flip, a new picture of the same
// shape), every paint must equal that of an engine that never painted before.
TEST(GifPaint, AStretchedFrameShownAgainIsNeverStale) {
  // The same shape with other pixels, for a reload.
  const Bytes first = Disposed(), second = Disposed(7);

  struct Settings {
    const Bytes* gif;
    int stretch, controlW, controlH, mirror;
  };
  auto load = [](GifEngine& e, const Settings& s) {
    e.DelayAnimation = 0;
    e.Stretch = s.stretch;
    e.ControlWidth = s.controlW;
    e.ControlHeight = s.controlH;
    e.GifData = *s.gif;
    ASSERT_EQ(e.LoadGifData(), 5);
    ASSERT_TRUE(e.CanvasBitmap.Empty());
    int w = s.controlW, h = s.controlH;
    e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
  };
  struct Paint {
    int frame;
    Settings to;
  };
  const Settings fit{&first, 1, 12, 9, 0}, fill{&first, 2, 53, 41, 0};
  const std::vector<Paint> paints = {
      {1, fit},  {1, fit},  {2, fit},  {2, fit},  {1, fit},                  // again, then another frame
      {1, fill}, {2, fill}, {1, fill},                                       // another size
      {1, {&first, 1, 53, 41, 0}}, {1, {&first, 2, 53, 41, 0}},              // the scale changes, not the size
      {1, {&first, 2, 53, 41, 1}}, {5, {&first, 2, 53, 41, 3}}, {5, fill},   // flipped and back
      {2, {&second, 2, 53, 41, 0}}, {1, {&second, 2, 53, 41, 0}},            // a new picture
  };
  GifEngine e;
  Settings now = paints.front().to;
  load(e, now);
  for (std::size_t i = 0; i < paints.size(); ++i) {
    const Paint& p = paints[i];
    if (p.to.gif != now.gif) {
      load(e, p.to);
    } else if (p.to.stretch != now.stretch || p.to.controlW != now.controlW || p.to.controlH != now.controlH) {
      e.Stretch = p.to.stretch;
      int w = p.to.controlW, h = p.to.controlH;
      e.ComputeScale(w, h, e.DrawScaleX, e.DrawScaleY);
    }
    if (p.to.mirror != e.Mirrored) {
      e.MirrorFrames(p.to.mirror, false, true);
      e.Mirrored = p.to.mirror;
    }
    now = p.to;

    GifEngine fresh;
    load(fresh, p.to);
    fresh.MirrorFrames(p.to.mirror, false, true);
    fresh.Mirrored = p.to.mirror;
    toolkit::Bitmap painted(p.to.controlW, p.to.controlH, kControlBackground);
    toolkit::Bitmap expected = painted;
    int frame = p.frame;
    ASSERT_TRUE(e.PaintFrame(frame, painted));
    frame = p.frame;
    ASSERT_TRUE(fresh.PaintFrame(frame, expected));
    ASSERT_EQ(painted.Pixels, expected.Pixels) << "paint " << i << ", frame " << p.frame;
  }
}

}  // namespace
}  // namespace pelmark::pictures
