// The table's animated pictures: a control that plays an animated GIF held in memory, and its
// two kinds, ucAniGIF_pmk (clock, landlord mark, bombs, warning lamps) and ucAniGIF (the task
// banner, which types a caption over its animation).
//
// The control is a toolkit::Control of kind kCustom on one GifEngine. The frame the engine shows
// is composed at the control's size into a new Picture (Drawing()), so the view only draws
// pictures it has never seen by pointer. It is composed when the drawing is first asked for, not
// when the frame timer advances: a frame nobody looks at before the next one replaces it (a
// window not painted yet, a form with no view) costs no pixels, and the frames passed over are
// laid on the picture's canvas first, so the drawing is the one composing each frame as it came
// would have made. Frame ticks run as events of the control's form: an
// array element unloaded by a handler reached from a tick (LoopsEnded) is freed after the tick.
// Unloading the form clears the control, as its end would.
//
// States: Empty (no current frame) -> Shown-still (a frame, Action 0) or Playing (Action 1) by a
// load; Playing -> Paused (2) by Action 2 or 3 or by hiding; back by Action 1 or 4 or by
// showing; anything -> Empty by Action 0, the end of the runs, SetAnimatedGIF(nullptr) or a
// failed load. A load while the control is hidden plays on: its frames advance and its runs end
// (LoopsEnded) on time, but nothing is painted until it is shown.
//
// Choices of this program:
// - Every frame is decoded at load; DelayAnimation only decides (bit 1) whether the animation
//   starts by itself after loading.
// - Writing Stretch while a still frame shows keeps it shown.
// - Mouse x and y are the control's pixels, truncated. A disabled control takes no mouse.
//
// Left out, as nothing in the program uses them: LoadAnimatedGIF_File, LoadAnimatedGIF_Remote
// and their events, reading or writing a picture through AnimatedGIF (only clearing it is
// built), the stored properties, change notification by property name and design mode.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/gif_engine.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/timer.h"

namespace pelmark::pictures {

class AnimatedPicture : public toolkit::Control, public toolkit::Container {
 public:
  ~AnimatedPicture() override;

  toolkit::ControlKind Kind() const override { return toolkit::ControlKind::kCustom; }
  toolkit::Form& OwnerForm() override { return Control::OwnerForm(); }
  toolkit::Control* AsControl() override { return this; }
  // The frame shown, composed at the control's size; nullptr when it shows nothing.
  toolkit::Picture Drawing() const override;

  // ---- Methods ----
  // Loads an animated GIF from its file bytes and starts it (unless DelayAnimation has bit 1);
  // with Stretch 1, 3 or 4 the control then takes the size the picture needs. False when the
  // bytes give no frame: the control is then empty. Empty bytes reload nothing and fail.
  bool LoadAnimatedGIF_Array(std::span<const std::uint8_t> gif);
  // The same for stored picture `number` of type `type` (LoadResData's bytes), with its frames
  // decoded once per process and shared with every other control that plays it
  // (SharedAnimation). A missing picture fails as empty bytes do.
  bool LoadAnimatedResource(int number, std::string_view type);
  // Clears the animation (the only value AnimatedGIF is ever written with).
  void SetAnimatedGIF(std::nullptr_t);
  // Repaints the current frame now.
  void Refresh();

  // ---- Properties ----
  // Frames of the picture; 0 when no frame is current.
  int FrameCount() const;
  // The picture's size in pixels, whole.
  int ActualWidth() const { return engine_.GifWidth; }
  int ActualHeight() const { return engine_.GifHeight; }
  // 0 at its own size (the control shrinks to at most the picture), 1 fit proportionally,
  // 2 fill, 3 fit without enlarging, 4 the control takes the picture's size. Others ignored.
  int Stretch() const { return engine_.Stretch; }
  void SetStretch(int v);
  // The shortest time a frame stays, in ms; written values are clamped to 10 .. 32700.
  int MinFrameDelay() const { return engine_.MinFrameDelay; }
  void SetMinFrameDelay(std::int32_t v);
  // Runs through the frames before the animation ends, 0 for ever. A written value is stored as
  // its absolute value (the most negative one as 2,147,483,647); each load takes the GIF's own
  // count, so set it after loading.
  std::int32_t loops() const { return engine_.loops; }
  void SetLoops(std::int32_t v);
  // -1 without a current frame, 0 when playing for ever, else the runs still to go.
  std::int32_t LoopsRemaining() const;
  // Bit 0 flips left to right, bit 1 upside down; values outside 0 .. 3 ignored.
  int Mirrored() const { return engine_.Mirrored; }
  void SetMirrored(int v);
  // 0 .. 3; with bit 1 set a load does not start the animation. Others ignored.
  int DelayAnimation() const { return delayAnimation_; }
  void SetDelayAnimation(int v);
  // Reads 0 stopped, 1 playing, 2 paused. Writes 0 stop and blank, 1 play, 2 pause, 3 step
  // one frame and pause, 4 restart; ignored without a current frame or outside 0 .. 4.
  int Action() const { return engine_.PlayState; }
  void SetAction(int v);

  // ---- Events ----
  // The set number of runs is done and the control shows nothing (ucAniGIF_pmk only).
  std::function<void()> LoopsEnded;
  // The last frame was painted; the argument is the current frame then.
  std::function<void(int frame)> reportOver;
  // Mouse events with x and y in the control's pixels, truncated. (They stand in for the
  // Control's own, which the form calls and which hand on to these.)
  std::function<void(int button, int shift, double x, double y)> MouseDown;
  std::function<void(int button, int shift, double x, double y)> MouseUp;
  std::function<void(int button, int shift, double x, double y)> MouseMove;

  // A new control-array element takes the animation settings, Enabled and the mouse pointer.
  void CopySettingsFrom(const toolkit::Control& other) override;

  // The engine, for tests and measurements.
  const GifEngine& Engine() const { return engine_; }

 protected:
  // `raisesLoopsEnded`: ucAniGIF_pmk raises LoopsEnded, ucAniGIF never does.
  AnimatedPicture(toolkit::Container& parent, bool raisesLoopsEnded);

  // What happens once the last frame has been painted: ucAniGIF_pmk reports it, ucAniGIF
  // releases its picture first.
  virtual void LastFramePainted() = 0;
  // The release of ucAniGIF: the frames go, the image just drawn stays shown.
  void ReleaseKeepingDrawing();
  GifEngine& engine() { return engine_; }

  void OnResize() override;
  void OnShow() override;
  void OnHide() override;

 private:
  class FormTimers;

  // Shows the current frame (its pixels are composed when Drawing() is next asked for) and runs
  // the last-frame step.
  void Paint();
  // Composes the last frame shown into a new drawing, after laying the frames shown since the
  // last drawing on the canvas. The pixels of the last drawing are painted on again when nothing
  // else holds it.
  void Compose();
  // Gives the engine the control's size and lets it size the control for the picture.
  void ResizeReaction();
  void SyncSize();
  void ClearAll();
  // The load's steps around the engine's own (`load` gives the frame count).
  template <class Load>
  bool LoadWith(Load&& load);

  std::unique_ptr<FormTimers> timers_;
  GifEngine engine_;
  std::shared_ptr<toolkit::Bitmap> drawing_;
  // The pixels of the last drawing let go while nothing else held it (a clear before the next
  // load): the next drawing of its size is made on them instead of on fresh memory.
  std::shared_ptr<toolkit::Bitmap> spare_;
  // The frames shown since drawing_ was composed, in the order they came, the last the one to
  // draw: at most one a frame of the picture (one shown after its own repeat changes nothing, and
  // frame 1 starts the canvas afresh), only the last without a canvas.
  std::vector<int> unshown_;
  int delayAnimation_ = 1;
  bool keepDrawing_ = false;   // the released last image stays until the next load or clear
  bool resizing_ = false;      // the control is sizing itself
  bool deferPaint_ = false;    // inside a load: one paint follows it
  bool hiddenFrames_ = false;  // frames advanced while hidden: the Show paints the current one
};

// The plain animated picture.
class ucAniGIF_pmk : public AnimatedPicture {
 public:
  explicit ucAniGIF_pmk(toolkit::Container& parent) : AnimatedPicture(parent, true) {}
  explicit ucAniGIF_pmk(toolkit::PictureBox& parent)
      : ucAniGIF_pmk(static_cast<toolkit::Container&>(parent)) {}

 protected:
  void LastFramePainted() override;
};

// The animated picture with a typed caption: a label over the animation into which a timer types
// the kept text one character at a time. It plays any picture once: painting the last frame
// releases the picture (reportOver(0)), and that image stays shown under the label until the next
// load or clear. It never raises LoopsEnded. The typing is independent of the animation.
//
// Characters are Unicode code points; in the label LF breaks the line and CR draws nothing.
// Typing only ever appends the kept text's next character to the label's caption, so a caption
// that is not a start of the kept text never comes to equal it: a caller that waits for
// outCaption() to equal its text needs a deadline.
class ucAniGIF : public AnimatedPicture {
 public:
  explicit ucAniGIF(toolkit::Container& parent);
  explicit ucAniGIF(toolkit::PictureBox& parent)
      : ucAniGIF(static_cast<toolkit::Container&>(parent)) {}

  // Starts or stops the typing.
  void setTimerEnable(bool on);
  // Keeps `text` as the caption to type and places and sizes the label for its length and the
  // screen scale; the label's caption stays as it is.
  void getCaptionString(const std::string& text, float scale);
  // The caption typed so far.
  std::string outCaption() const { return lblFont.Caption(); }
  // Empties the caption and puts the label back where getCaptionString places it for the kept
  // text, 10 x scale lower when that is longer than 15 characters.
  void setLblFontBlank(float scale);
  // The typing interval in ms.
  void getTimerInv(std::int16_t ms);
  // Sets the caption directly and brings the label to the front.
  void setName(const std::string& caption);

  toolkit::Label lblFont;
  toolkit::Timer Timer1;

 protected:
  void LastFramePainted() override;

 private:
  void TypeNext();
  std::string text_;
};

}  // namespace pelmark::pictures
