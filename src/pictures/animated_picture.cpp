#include "pictures/animated_picture.h"

#include "pictures/loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace pelmark::pictures {

namespace {

// One timer on the loop for the frames of every animated picture on it: each wake-up shows all
// the frames that are due, so pictures whose frames fall together cost one wake-up, not one each.
// Frames due within kTogetherMs of the one that woke the loop are shown with it, a fraction of a
// screen refresh early; they then stay in step instead of drifting a millisecond apart.
class FrameClock {
 public:
  static constexpr std::int64_t kTogetherMs = 4;

  // The clock of `loop`, shared while any picture on it holds it.
  static std::shared_ptr<FrameClock> Of(toolkit::EventLoop& loop) {
    static std::map<toolkit::EventLoop*, std::weak_ptr<FrameClock>> clocks;
    std::erase_if(clocks, [](const auto& entry) { return entry.second.expired(); });
    if (auto clock = clocks[&loop].lock()) return clock;
    auto clock = std::make_shared<FrameClock>(loop);
    clocks[&loop] = clock;
    return clock;
  }

  explicit FrameClock(toolkit::EventLoop& loop) : loop_(loop) {}
  ~FrameClock() { Disarm(); }
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Like the loop's timers: `fn` runs every intervalMs until removed, as an event of `form`
  // when one is given.
  toolkit::TimerId Add(int intervalMs, toolkit::Form* form, std::function<void()> fn) {
    const toolkit::TimerId id = next_++;
    const int interval = std::max(1, intervalMs);
    entries_.push_back(Entry{id, interval, loop_.NowMs() + interval, form, std::move(fn)});
    Arm();
    return id;
  }

  void Remove(toolkit::TimerId id) {
    if (Entry* e = Find(id)) {
      *e = std::move(entries_.back());
      entries_.pop_back();
      Arm();
    }
  }

 private:
  // Entries are few (one per picture that plays) and come and go at every frame (a picture
  // arms its next frame with that frame's delay), so they live in a vector, not in nodes.
  struct Entry {
    toolkit::TimerId id = 0;
    int interval = 1;
    std::int64_t due = 0;
    toolkit::Form* form = nullptr;
    std::function<void()> fn;  // empty while it runs (it runs from the caller's copy)
  };

  Entry* Find(toolkit::TimerId id) {
    for (Entry& e : entries_) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }

  void Disarm() {
    if (armed_) loop_.RemoveTimer(timer_);
    armed_ = false;
  }

  // The loop's timer set for the earliest frame, none while nothing is due.
  void Arm() {
    if (entries_.empty()) {
      Disarm();
      return;
    }
    std::int64_t earliest = entries_.front().due;
    for (const Entry& e : entries_) earliest = std::min(earliest, e.due);
    if (armed_ && earliest == armedFor_) return;
    Disarm();
    timer_ = loop_.AddTimer(static_cast<int>(std::clamp<std::int64_t>(earliest - loop_.NowMs(), 1, 1 << 30)),
                            [this] { Fire(); });
    armed_ = true;
    armedFor_ = earliest;
  }

  void Fire() {
    Disarm();  // one-shot: Arm sets it again for the next frame
    const std::int64_t now = loop_.NowMs();
    // The list of this wake-up; a handler that waits fires the clock again inside it, with a
    // list of its own (kept from wake-up to wake-up, like the loop's lists).
    if (dueLists_.size() <= depth_) dueLists_.resize(depth_ + 1);
    std::vector<std::pair<std::int64_t, toolkit::TimerId>>& due = dueLists_[depth_];
    due.clear();
    ++depth_;
    struct Leave {
      std::size_t& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    for (const Entry& e : entries_) {
      if (e.due <= now + kTogetherMs) due.emplace_back(e.due, e.id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) {
      // An earlier handler may have removed this one, or run the loop (a wait) that showed it.
      Entry* e = Find(id);
      if (e == nullptr || e->due > loop_.NowMs() + kTogetherMs || !e->fn) continue;
      // Rescheduled before the call, and the loop's timer set, so that a handler that waits
      // sees the other pictures go on. One that fell behind does not catch up in a burst.
      const std::int64_t t = loop_.NowMs();
      e->due += e->interval;
      if (e->due <= t) e->due = t + e->interval;
      // The handler runs from a copy taken out of the entry, so that it may remove its own
      // entry (a picture re-arms its next frame so) or add others; it goes back unless removed.
      std::function<void()> fn = std::move(e->fn);
      toolkit::Form* form = e->form;
      Arm();
      if (form != nullptr) {
        form->RunAsEvent(fn);
      } else {
        fn();
      }
      if (Entry* still = Find(id)) still->fn = std::move(fn);
    }
    Arm();
  }

  toolkit::EventLoop& loop_;
  std::vector<Entry> entries_;
  std::deque<std::vector<std::pair<std::int64_t, toolkit::TimerId>>> dueLists_;
  std::size_t depth_ = 0;
  toolkit::TimerId next_ = 1;
  toolkit::TimerId timer_ = 0;
  bool armed_ = false;
  std::int64_t armedFor_ = 0;
};

}  // namespace

// The engine's timers on the form's loop, each tick delivered as one of the form's events: a
// control unloaded by a handler that the tick reaches stays in memory until the tick returns.
// The ticks of all the pictures on a loop share one timer (FrameClock).
class AnimatedPicture::FormTimers : public toolkit::EventLoop {
 public:
  explicit FormTimers(toolkit::Form& form) : form_(form), loop_(form.Loop()), frames_(FrameClock::Of(loop_)) {}

  std::int64_t NowMs() const override { return loop_.NowMs(); }
  double SecondsSinceMidnight() const override { return loop_.SecondsSinceMidnight(); }
  toolkit::TimerId AddTimer(int intervalMs, std::function<void()> fn) override {
    return frames_->Add(intervalMs, &form_, std::move(fn));
  }
  void RemoveTimer(toolkit::TimerId id) override { frames_->Remove(id); }
  toolkit::WatchId WatchFd(int fd, int events, std::function<void(int)> fn) override {
    return loop_.WatchFd(fd, events, std::move(fn));
  }
  void SetWatchEvents(toolkit::WatchId id, int events) override { loop_.SetWatchEvents(id, events); }
  void RemoveWatch(toolkit::WatchId id) override { loop_.RemoveWatch(id); }
  void Post(std::function<void()> fn) override { loop_.Post(std::move(fn)); }
  void ProcessEvents() override { loop_.ProcessEvents(); }
  void RunOnce(std::int64_t deadlineMs) override { loop_.RunOnce(deadlineMs); }
  void Run() override { loop_.Run(); }
  void Quit() override { loop_.Quit(); }
  void Block(std::int64_t ms) override { loop_.Block(ms); }

 private:
  toolkit::Form& form_;
  toolkit::EventLoop& loop_;
  std::shared_ptr<FrameClock> frames_;
};

namespace {

int Truncated(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// Hands a form's mouse event on to the control's own, with whole pixels.
template <class Event>
std::function<void(int, int, double, double)> Truncating(Event& target) {
  return [&target](int button, int shift, double x, double y) {
    if (!target) return;
    auto handler = target;  // a handler may replace itself
    handler(button, shift, Truncated(x), Truncated(y));
  };
}

}  // namespace

AnimatedPicture::AnimatedPicture(toolkit::Container& parent, bool raisesLoopsEnded)
    : Control(parent),
      timers_(std::make_unique<FormTimers>(Control::OwnerForm())),
      engine_(timers_.get()) {
  // The engine builds every frame at load; the control's own setting only says whether to start.
  engine_.DelayAnimation = 0;
  engine_.Repaint = [this] {
    if (deferPaint_) return;  // the load paints once when it is done
    // A hidden control keeps the frame timing but composes no frame while nobody can see it;
    // the blank at the runs' end is still taken at once.
    if (!Visible() && engine_.CurrentFrame != 0) {
      hiddenFrames_ = true;
      return;
    }
    hiddenFrames_ = false;
    Paint();
  };
  if (raisesLoopsEnded) {
    engine_.LoopsEnded = [this] {
      if (!LoopsEnded) return;
      auto handler = LoopsEnded;
      handler();
    };
  }
  Control::MouseDown = Truncating(MouseDown);
  Control::MouseUp = Truncating(MouseUp);
  Control::MouseMove = Truncating(MouseMove);
  Control::OwnerForm().AddRuntimeUnloader(this, [this] { ClearAll(); });
  SyncSize();
}

AnimatedPicture::~AnimatedPicture() {
  Control::OwnerForm().RemoveRuntimeUnloader(this);
  engine_.ClearGif();
}

// The frame is composed at the control's size; no screen is larger than this, and a control
// sized beyond it by mistake must not ask for gigabytes per frame. The resize reaction then
// sizes the control to it.
constexpr double kLargestSide = 4096;

void AnimatedPicture::SyncSize() {
  engine_.ControlWidth = static_cast<int>(std::nearbyint(std::min(Width(), kLargestSide)));
  engine_.ControlHeight = static_cast<int>(std::nearbyint(std::min(Height(), kLargestSide)));
}

void AnimatedPicture::ClearAll() {
  unshown_.clear();
  engine_.GifData.clear();
  engine_.LoadGifData();  // fails on no data: frames released, timer stopped, nothing current
  keepDrawing_ = false;
  Paint();
}

bool AnimatedPicture::LoadAnimatedGIF_Array(std::span<const std::uint8_t> gif) {
  if (!gif.empty()) engine_.GifData.assign(gif.begin(), gif.end());
  return LoadWith([this] { return engine_.LoadGifData(); });
}

bool AnimatedPicture::LoadAnimatedResource(int number, std::string_view type) {
  // Looked up before the engine lets its frames go: a control playing the same picture again
  // finds it even when nothing else keeps it.
  std::shared_ptr<const DecodedGif> decoded = SharedAnimation(number, type);
  if (!decoded) return LoadAnimatedGIF_Array({});
  return LoadWith([this, &decoded] { return engine_.LoadDecoded(std::move(decoded)); });
}

template <class Load>
bool AnimatedPicture::LoadWith(Load&& load) {
  SyncSize();
  keepDrawing_ = false;
  unshown_.clear();  // frames of the picture the load lets go
  deferPaint_ = true;
  const int frames = load();
  deferPaint_ = false;
  if (frames > 0) {
    if ((delayAnimation_ & 2) != 0) engine_.StartAnimationTimer(0);
    if (engine_.Stretch == 1 || engine_.Stretch == 3 || engine_.Stretch == 4) ResizeReaction();
  }
  hiddenFrames_ = false;
  Paint();
  return frames > 0;
}

void AnimatedPicture::SetAnimatedGIF(std::nullptr_t) { ClearAll(); }

void AnimatedPicture::Refresh() { Paint(); }

toolkit::Picture AnimatedPicture::Drawing() const {
  // Making the pixels of what the control already shows changes nothing a caller can see.
  if (!unshown_.empty()) const_cast<AnimatedPicture*>(this)->Compose();
  return drawing_;
}

void AnimatedPicture::Paint() {
  const int shown = engine_.CurrentFrame;
  if (shown != 0) {
    // Without a canvas each frame is drawn on its own, and frame 1 clears the canvas: the frames
    // before it no longer matter. A frame shown right after itself lays nothing new.
    if (engine_.CanvasBitmap.Empty() || shown == 1) unshown_.clear();
    if (unshown_.empty() || unshown_.back() != shown) {
      if (unshown_.size() >= static_cast<std::size_t>(engine_.FrameTotal())) {
        engine_.LayOnCanvas(unshown_.front());
        unshown_.erase(unshown_.begin());
      }
      unshown_.push_back(shown);
    }
  } else {
    unshown_.clear();
    if (!keepDrawing_) {
      if (drawing_ && drawing_.use_count() == 1) spare_ = std::move(drawing_);
      drawing_ = nullptr;
    }
  }
  Changed();
  if (engine_.CurrentFrame != 0 && engine_.CurrentFrame == engine_.ParsedFrames) LastFramePainted();
}

void AnimatedPicture::Compose() {
  if (unshown_.empty()) return;
  int number = unshown_.back();
  for (std::size_t i = 0; i + 1 < unshown_.size(); ++i) engine_.LayOnCanvas(unshown_[i]);
  unshown_.clear();
  const int w = engine_.ControlWidth;
  const int h = engine_.ControlHeight;
  // A drawing is never changed once shown (the view knows a picture by its object), so the next
  // one is a new picture; when nothing else holds the last one, it takes over its pixels and the
  // engine redraws only what the frame changed.
  const bool reuse = drawing_ && drawing_.use_count() == 1 && drawing_->Width == w && drawing_->Height == h;
  std::shared_ptr<toolkit::Bitmap> frame;
  if (reuse) {
    frame = std::make_shared<toolkit::Bitmap>(std::move(*drawing_));
  } else if (spare_ && spare_->Width == w && spare_->Height == h) {
    // A new picture on the spare's pixels, cleared: what a new drawing starts as.
    frame = std::make_shared<toolkit::Bitmap>(std::move(*spare_));
    // memset, not a loop: a pixel loop here would run a coverage hook per pixel in the fuzz build.
    std::memset(frame->Pixels.data(), 0, frame->Pixels.size() * sizeof(frame->Pixels[0]));
  } else {
    frame = std::make_shared<toolkit::Bitmap>(w, h, 0u);
  }
  spare_ = nullptr;
  drawing_ = nullptr;  // the emptied bitmap goes
  engine_.PaintFrame(number, *frame, reuse, !reuse);  // a new drawing starts transparent
  drawing_ = std::move(frame);
}

void AnimatedPicture::ReleaseKeepingDrawing() {
  Compose();  // the image just shown stays: made before its frames go
  engine_.ClearGif();
  keepDrawing_ = true;
}

void AnimatedPicture::ResizeReaction() {
  if (engine_.CurrentFrame == 0 || resizing_) return;
  int w = engine_.ControlWidth;
  int h = engine_.ControlHeight;
  engine_.ComputeScale(w, h, engine_.DrawScaleX, engine_.DrawScaleY);
  resizing_ = true;
  SetSizeInternal(w, h);
  resizing_ = false;
  SyncSize();
}

void AnimatedPicture::OnResize() {
  if (resizing_) return;
  SyncSize();
  if (engine_.CurrentFrame == 0) return;
  ResizeReaction();
  Paint();
}

void AnimatedPicture::OnShow() {
  if (hiddenFrames_) {
    hiddenFrames_ = false;
    Paint();
  }
  if (engine_.FrameTotal() > 1) engine_.StartAnimationTimer(1);
}

void AnimatedPicture::OnHide() { SetAction(2); }

int AnimatedPicture::FrameCount() const {
  return engine_.CurrentFrame == 0 ? 0 : engine_.FrameTotal();
}

std::int32_t AnimatedPicture::LoopsRemaining() const {
  if (engine_.CurrentFrame == 0) return -1;
  if (engine_.loops == 0) return 0;
  return engine_.loops - engine_.LoopsDone;
}

void AnimatedPicture::SetStretch(int v) {
  if (v < 0 || v > 4 || v == engine_.Stretch) return;
  const int remembered = engine_.PlayState;
  engine_.Stretch = v;
  SetAction(2);
  ResizeReaction();
  // A still frame (state 0) stays shown; a paused one stays paused.
  if (remembered == 1) SetAction(1);
  Paint();
}

void AnimatedPicture::SetMinFrameDelay(std::int32_t v) {
  engine_.MinFrameDelay = std::clamp<std::int32_t>(v, 10, 32700);
}

void AnimatedPicture::SetLoops(std::int32_t v) {
  if (v == engine_.loops) return;
  engine_.loops = v == std::numeric_limits<std::int32_t>::min()
                      ? std::numeric_limits<std::int32_t>::max()
                      : std::abs(v);
}

void AnimatedPicture::SetMirrored(int v) {
  if (v < 0 || v > 3) return;
  if (engine_.CurrentFrame == 0) {
    engine_.Mirrored = v;
    return;
  }
  if (v == engine_.Mirrored) return;
  const int remembered = engine_.PlayState;
  SetAction(2);
  Compose();  // the flip turns the canvas as the frames shown so far left it
  engine_.MirrorFrames(v, false, true);
  engine_.Mirrored = v;
  if (remembered == 1) {
    SetAction(1);
  } else {
    Paint();
  }
}

void AnimatedPicture::SetDelayAnimation(int v) {
  if (v < 0 || v > 3) return;
  delayAnimation_ = v;
}

void AnimatedPicture::SetAction(int v) {
  if (engine_.CurrentFrame == 0) return;
  switch (v) {
    case 0:
      engine_.StopAndBlank();
      return;
    case 1:
      engine_.StartAnimationTimer(1);
      return;
    case 2:
      if (engine_.PlayState != 0) {
        engine_.StartAnimationTimer(0);
        engine_.PlayState = 2;
      }
      return;
    case 3:
      engine_.StartAnimationTimer(0);
      engine_.CurrentFrame = engine_.CurrentFrame % engine_.FrameTotal() + 1;
      engine_.PlayState = 2;
      Paint();
      return;
    case 4:
      engine_.StartAnimationTimer(0);
      engine_.LoopsDone = 0;
      engine_.CurrentFrame = 1;
      Paint();
      SetAction(1);
      return;
    default:
      return;
  }
}

void AnimatedPicture::CopySettingsFrom(const toolkit::Control& other) {
  Control::CopySettingsFrom(other);
  if (const auto* o = dynamic_cast<const AnimatedPicture*>(&other)) {
    engine_.MinFrameDelay = o->engine_.MinFrameDelay;
    engine_.Stretch = o->engine_.Stretch;
    engine_.loops = o->engine_.loops;
    engine_.Mirrored = o->engine_.Mirrored;
    delayAnimation_ = o->delayAnimation_;
  }
  SyncSize();
}

// ---- ucAniGIF_pmk ----

void ucAniGIF_pmk::LastFramePainted() {
  if (!reportOver) return;
  auto handler = reportOver;
  handler(engine().CurrentFrame);
}

// ---- ucAniGIF ----

namespace {

constexpr double kLabelLeft = 40;
constexpr double kLabelTop = 29;
constexpr double kLabelWidth = 299;
constexpr double kLabelHeight = 21;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Characters are code points of the UTF-8 text.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char b : s) n += IsContinuation(b) ? 0 : 1;
  return n;
}

// The bytes of code point `index` (from 0), empty past the end.
std::string CodePointAt(const std::string& s, std::size_t index) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (n++ != index) continue;
    std::size_t j = i + 1;
    while (j < s.size() && IsContinuation(static_cast<unsigned char>(s[j]))) ++j;
    return s.substr(i, j - i);
  }
  return {};
}

// The label's top for a caption of `length` characters: higher for longer texts.
double CaptionTop(std::size_t length, double scale) {
  double top = kLabelTop * scale;
  if (length >= 31) {
    top -= 12 * scale;
  } else if (length >= 21) {
    top -= 10 * scale;
  }
  return top;
}

}  // namespace

ucAniGIF::ucAniGIF(toolkit::Container& parent)
    : AnimatedPicture(parent, false), lblFont(*this), Timer1(Control::OwnerForm()) {
  lblFont.Name = "lblFont";
  lblFont.SetBackStyle(toolkit::kTransparent);
  lblFont.SetForeColor(toolkit::kBlack);
  lblFont.Move(kLabelLeft, kLabelTop, kLabelWidth, kLabelHeight);
  // A brush-script face; the view falls back to the CJK face where it is missing.
  lblFont.SetFont(toolkit::Font{"隶书", 15.75});
  lblFont.SetWordWrap(true);
  lblFont.SetAutoSize(true);
  Timer1.SetEnabled(false);
  Timer1.OnTimer = [this] { TypeNext(); };
}

void ucAniGIF::LastFramePainted() {
  ReleaseKeepingDrawing();
  if (!reportOver) return;
  auto handler = reportOver;
  handler(engine().CurrentFrame);
}

void ucAniGIF::setTimerEnable(bool on) { Timer1.SetEnabled(on); }

void ucAniGIF::getTimerInv(std::int16_t ms) { Timer1.SetInterval(ms); }

void ucAniGIF::getCaptionString(const std::string& text, float scale) {
  const double s = scale;
  text_ = text;
  const std::size_t length = CodePoints(text_);
  lblFont.SetTop(CaptionTop(length, s));
  if (length >= 31) {
    lblFont.SetFontSize(s >= 1.0 ? 12 : 8);
  } else {
    lblFont.SetFontSize(s >= 1.0 ? 15 : 11);
  }
}

void ucAniGIF::setLblFontBlank(float scale) {
  const double s = scale;
  const std::size_t length = CodePoints(text_);
  // Set, not moved: the table resets it before every hand.
  lblFont.SetTop(CaptionTop(length, s) + (length > 15 ? 10 * s : 0.0));
  lblFont.SetCaption("");
}

void ucAniGIF::setName(const std::string& caption) {
  lblFont.SetCaption(caption);
  lblFont.BringToFront();
}

void ucAniGIF::TypeNext() {
  const std::string& shown = lblFont.Caption();
  const std::string next = CodePointAt(text_, CodePoints(shown));
  if (!next.empty()) lblFont.SetCaption(shown + next);
}

}  // namespace pelmark::pictures
