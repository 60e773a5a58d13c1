#include "toolkit/form.h"

#include <algorithm>
#include <cmath>

namespace pelmark::toolkit {

// While any event of the form is being delivered, unloaded controls stay in memory: the handler
// that unloaded one may still be running inside it.
struct Form::Dispatch {
  explicit Dispatch(Form& f) : form(f) { ++form.dispatchDepth_; }
  ~Dispatch() {
    if (--form.dispatchDepth_ == 0) form.FreeBuried();
  }
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  Form& form;
};

namespace {

bool Contains(const Control& c, double x, double y) {
  const double l = c.FormLeft();
  const double t = c.FormTop();
  return x >= l && x < l + c.Width() && y >= t && y < t + c.Height();
}

// Front to back through one container; a picture box is looked into before it counts itself.
Control* HitIn(const Container& container, double x, double y) {
  const auto& children = container.Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    Control* c = *it;
    if (!c->Visible() || !c->Enabled() || !Contains(*c, x, y)) continue;
    if (auto* box = dynamic_cast<PictureBox*>(c)) {
      if (Control* inner = HitIn(*box, x, y)) return inner;
    }
    return c;
  }
  return nullptr;
}

bool IsWithin(const Control* c, const Control* ancestor) {
  for (; c != nullptr; c = c->Parent().AsControl()) {
    if (c == ancestor) return true;
  }
  return false;
}

}  // namespace

Form::Form(EventLoop& loop) : loop_(loop) {}

Form::~Form() { buried_.clear(); }

// ---- Life cycle ----

void Form::LoadForm() {
  if (loaded_ || loading_) return;
  loading_ = true;
  Design();
  loaded_ = true;
  NoteChange(nullptr);
  {
    Dispatch d(*this);
    if (Load) Load();
  }
  loading_ = false;
}

bool Form::UnloadForm() {
  if (!loaded_) return true;
  {
    Dispatch d(*this);
    int cancel = 0;
    if (Unload) Unload(cancel);
    if (cancel != 0) return false;
  }
  if (!loaded_) return true;  // the handler unloaded it already
  loaded_ = false;
  visible_ = false;
  // The always-on-top mark belongs to the window, which goes with the unload: a later load
  // starts as a plain window, topmost only if its opener asks again.
  topMost_ = false;
  MoveFocus(nullptr, false);
  capture_ = nullptr;
  captureIsForm_ = false;
  pressed_ = 0;
  // Copy: an unloader may remove itself (a timer destroyed by an array's unload).
  auto unloaders = unloaders_;
  for (auto& u : unloaders) u.second();
  liveness_.Renew();
  NoteChange(nullptr);
  return true;
}

// ---- Properties ----

void Form::SetCaption(const std::string& v) {
  if (caption_ == v) return;
  caption_ = v;
  NoteChange(nullptr);
}

void Form::SetLeft(double v) { Move(v, top_); }
void Form::SetTop(double v) { Move(left_, v); }
void Form::SetWidth(double v) { Move(left_, top_, v, height_); }
void Form::SetHeight(double v) { Move(left_, top_, width_, v); }

void Form::Move(double left, double top) { Move(left, top, width_, height_); }

void Form::Move(double left, double top, double width, double height) {
  const int moved = MoveRect(left_, top_, width_, height_, left, top, width, height);
  if (moved == 0) return;
  NoteChange(nullptr);
  if (moved == 2 && loaded_ && Resize) {
    Dispatch d(*this);
    Resize();
  }
}

void Form::SetWindowState(int v) {
  if (v != kNormal && v != kMinimized && v != kMaximized) return;
  if (v == windowState_) return;
  windowState_ = v;
  NoteChange(nullptr);
  if (loaded_ && Resize) {
    Dispatch d(*this);
    Resize();
  }
}

void Form::SetVisible(bool v) {
  if (v) LoadForm();
  if (v == visible_) return;
  visible_ = v;
  if (!v) {
    capture_ = nullptr;
    captureIsForm_ = false;
    pressed_ = 0;
  }
  NoteChange(nullptr);
}

void Form::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (!v) {
    capture_ = nullptr;
    captureIsForm_ = false;
    pressed_ = 0;
  }
  NoteChange(nullptr);
}

void Form::SetOpacity(int alpha) {
  alpha = std::clamp(alpha, 0, 255);
  if (alpha == opacity_) return;
  opacity_ = alpha;
  NoteChange(nullptr);
}

void Form::SetTopMost(bool v) {
  // Moving a window into the always-on-top band or out of it also puts it on top of that band:
  // setting and clearing the flag in turn is how a window is brought to the front.
  if (v != topMost_) {
    topMost_ = v;
    NoteChange(nullptr);
  }
  if (view_ != nullptr && visible_) view_->Raise();
}

void Form::SetShape(std::optional<std::vector<Rect>> shape) {
  if (shape == shape_) return;
  shape_ = std::move(shape);
  NoteChange(nullptr);
}

void Form::SetKeyPreview(bool v) {
  if (v == keyPreview_) return;
  keyPreview_ = v;
  NoteChange(nullptr);
}

void Form::SetShowInTaskbar(bool v) {
  if (v == showInTaskbar_) return;
  showInTaskbar_ = v;
  NoteChange(nullptr);
}

void Form::SetBorderStyle(int v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  NoteChange(nullptr);
}

void Form::SetMouseIcon(Picture p) {
  if (StoreMouseIcon(mouseIcon_, mousePointer_, std::move(p))) NoteChange(nullptr);
}

void Form::SetMousePointer(int v) {
  if (v == mousePointer_) return;
  mousePointer_ = v;
  NoteChange(nullptr);
}

void Form::SetIcon(Picture p) {
  if (p == icon_) return;
  icon_ = std::move(p);
  NoteChange(nullptr);
}

void Form::SetOwner(Form* owner) {
  if (owner == this) owner = nullptr;
  if (owner == Owner()) return;
  owner_ = Guard(owner);
  NoteChange(nullptr);
}

void Form::SetFocus() {
  // As on the platform, a window given the focus hands it to the control that last had it (a
  // picture box, a text box), not to nothing: keys to nothing reach only the form's own handler.
  const bool keep = focus_ != nullptr && focus_->ReallyVisible() && focus_->ReallyEnabled();
  MoveFocus(keep ? focus_ : nullptr, true);
  if (view_ != nullptr) view_->Activate();
}

void Form::BeginDrag() {
  // The window manager takes the mouse from here; no release will reach our controls.
  capture_ = nullptr;
  captureIsForm_ = false;
  pressed_ = 0;
  if (view_ != nullptr) view_->StartMove();
}

// ---- The view ----

void Form::NoteChange(Control* control) {
  ++changeCount_;
  if (view_ != nullptr) view_->Changed(control);
}

Control* Form::HitTest(double x, double y) const { return HitIn(*this, x, y); }

void Form::Forget(Control* control) {
  if (focus_ != nullptr && IsWithin(focus_, control)) focus_ = nullptr;
  if (capture_ != nullptr && IsWithin(capture_, control)) capture_ = nullptr;
  ++changeCount_;
  if (view_ != nullptr) view_->Removed(control);
}

void Form::Bury(std::unique_ptr<Control> control) {
  buried_.push_back(std::move(control));
  if (dispatchDepth_ > 0 || freePosted_) return;
  // Not inside one of our own events, but perhaps inside a timer or socket handler that belongs
  // to the control: free it on a later pass of the loop.
  freePosted_ = true;
  base::PostUnlessGone(loop_, objectLife_.Token(), [this] {
    freePosted_ = false;
    if (dispatchDepth_ == 0) FreeBuried();
  });
}

void Form::FreeBuried() {
  // Destroying a control can run code that buries another; take the list first.
  while (!buried_.empty()) {
    auto batch = std::move(buried_);
    buried_.clear();
    batch.clear();
  }
}

void Form::AddRuntimeUnloader(void* owner, std::function<void()> fn) {
  unloaders_.emplace_back(owner, std::move(fn));
}

void Form::RemoveRuntimeUnloader(void* owner) {
  unloaders_.erase(std::remove_if(unloaders_.begin(), unloaders_.end(),
                                  [owner](const auto& u) { return u.first == owner; }),
                   unloaders_.end());
}

void Form::MoveFocus(Control* control, bool tellView) {
  if (control == focus_) return;
  Control* old = focus_;
  focus_ = control;
  Dispatch d(*this);
  if (old != nullptr && old->LostFocus) old->LostFocus();
  // LostFocus may have moved the focus on, or unloaded the control.
  if (focus_ == control && control != nullptr && control->GotFocus) control->GotFocus();
  if (tellView && view_ != nullptr) view_->FocusChanged(focus_);
}

void Form::Deliver(Control* target, const std::function<void(Control&)>& toControl,
                   const std::function<void()>& toForm) {
  Dispatch d(*this);
  if (target != nullptr) {
    toControl(*target);
  } else {
    toForm();
  }
}

void Form::RunAsEvent(const std::function<void()>& fn) {
  Dispatch d(*this);
  fn();
}

// ---- Mouse ----

void Form::MouseDownAt(int button, int shift, double x, double y) {
  if (!loaded_ || !enabled_ || !visible_) return;
  Control* target = HitTest(x, y);
  // The first press takes the mouse; a second button pressed meanwhile goes to the same place.
  if (pressed_ == 0) {
    capture_ = target;
    captureIsForm_ = target == nullptr;
    afterDoubleClick_ = false;
  } else {
    target = capture_;
  }
  pressed_ |= button;
  if (target == nullptr && !captureIsForm_) return;  // the captured control has gone
  if (target != nullptr) {
    Control* focusable = target;
    while (focusable != nullptr && !focusable->CanFocus()) {
      focusable = focusable->Parent().AsControl();
    }
    if (focusable != nullptr) MoveFocus(focusable, true);
    // A focus handler may have hidden or unloaded the pressed control.
    if (capture_ != target) return;
  }
  Deliver(
      target,
      [&](Control& c) {
        if (c.MouseDown) c.MouseDown(button, shift, x - c.FormLeft(), y - c.FormTop());
      },
      [&] {
        if (MouseDown) MouseDown(button, shift, x, y);
      });
}

void Form::MouseUpAt(int button, int shift, double x, double y) {
  if (!loaded_ || !enabled_ || !visible_) return;
  const bool captured = pressed_ != 0;
  Control* target = captured ? capture_ : HitTest(x, y);
  const bool toForm = captured ? captureIsForm_ : target == nullptr;
  pressed_ &= ~button;
  const bool last = pressed_ == 0;
  const bool wasDouble = afterDoubleClick_;
  if (last) {
    capture_ = nullptr;
    captureIsForm_ = false;
    afterDoubleClick_ = false;
  }
  if (target == nullptr && !toForm) return;  // the pressed control went away meanwhile

  Dispatch d(*this);  // keeps `target` in memory through MouseUp and Click
  if (target != nullptr) {
    if (target->MouseUp) {
      target->MouseUp(button, shift, x - target->FormLeft(), y - target->FormTop());
    }
  } else if (MouseUp) {
    MouseUp(button, shift, x, y);
  }
  // A press and release over the same place is a click (a list box clicks by selecting). A
  // MouseUp handler that unloaded, hid or disabled the window took the click with it.
  if (!captured || wasDouble || (button != kLeftButton && button != kRightButton)) return;
  if (!loaded_ || !visible_ || !enabled_) return;
  if (target != nullptr) {
    if (target->Kind() == ControlKind::kListBox) return;
    if (!target->ReallyVisible() || !target->ReallyEnabled() || HitTest(x, y) != target) return;
    if (target->Click) target->Click();
  } else {
    if (HitTest(x, y) != nullptr) return;
    if (Click) Click();
  }
}

void Form::MouseMoveAt(int buttons, int shift, double x, double y) {
  if (!loaded_ || !enabled_ || !visible_) return;
  Control* target = nullptr;
  if (pressed_ != 0) {
    if (capture_ == nullptr && !captureIsForm_) return;
    target = capture_;
  } else {
    target = HitTest(x, y);
  }
  Deliver(
      target,
      [&](Control& c) {
        if (c.MouseMove) c.MouseMove(buttons, shift, x - c.FormLeft(), y - c.FormTop());
      },
      [&] {
        if (MouseMove) MouseMove(buttons, shift, x, y);
      });
}

void Form::DoubleClickAt(int button, int shift, double x, double y) {
  if (!loaded_ || !enabled_ || !visible_) return;
  if (button != kLeftButton || pressed_ != 0) {
    MouseDownAt(button, shift, x, y);
    return;
  }
  Control* target = HitTest(x, y);
  capture_ = target;
  captureIsForm_ = target == nullptr;
  pressed_ |= button;
  afterDoubleClick_ = true;
  Deliver(
      target,
      [&](Control& c) {
        if (c.DblClick) c.DblClick();
      },
      [&] {
        if (DblClick) DblClick();
      });
}

// ---- Keys ----

namespace {

// With preview the form looks first and may swallow the key (set it to 0); then the focused
// control gets it, or the form when nothing has the focus. `focus` is read after the preview,
// which may have moved the focus or unloaded the control that had it.
template <class ToForm, class ToControl>
int RouteKey(int key, bool preview, bool formListens, Control* const& focus, ToForm&& toForm,
             ToControl&& toControl) {
  if (preview && formListens) {
    toForm(key);
    if (key == 0) return 0;
  }
  if (focus != nullptr) {
    toControl(*focus, key);
  } else if (!preview && formListens) {
    toForm(key);
  }
  return key;
}

}  // namespace

int Form::KeyDownFromView(int keyCode, int shift) {
  if (!loaded_ || !enabled_) return keyCode;
  Dispatch d(*this);
  return RouteKey(
      keyCode, keyPreview_, static_cast<bool>(KeyDown), focus_, [&](int& k) { KeyDown(k, shift); },
      [&](Control& c, int& k) {
        if (c.KeyDown) c.KeyDown(k, shift);
      });
}

int Form::KeyUpFromView(int keyCode, int shift) {
  if (!loaded_ || !enabled_) return keyCode;
  Dispatch d(*this);
  return RouteKey(
      keyCode, keyPreview_, static_cast<bool>(KeyUp), focus_, [&](int& k) { KeyUp(k, shift); },
      [&](Control& c, int& k) {
        if (c.KeyUp) c.KeyUp(k, shift);
      });
}

int Form::KeyPressFromView(int keyAscii) {
  if (!loaded_ || !enabled_) return keyAscii;
  Dispatch d(*this);
  return RouteKey(
      keyAscii, keyPreview_, static_cast<bool>(KeyPress), focus_, [&](int& k) { KeyPress(k); },
      [&](Control& c, int& k) {
        if (c.KeyPress) c.KeyPress(k);
      });
}

void Form::FocusFromView(Control* control) {
  if (control != nullptr && &control->OwnerForm() != this) return;
  MoveFocus(control, false);
}

void Form::MovedFromView(double left, double top) {
  if (left == left_ && top == top_) return;
  left_ = left;
  top_ = top;
  ++changeCount_;
}

void Form::CloseFromView() {
  if (!loaded_ || !CloseRequest) return;
  Dispatch d(*this);
  CloseRequest();
}

void Form::WindowStateFromView(int state) {
  if (state != kNormal && state != kMinimized && state != kMaximized) return;
  if (state == windowState_) return;
  windowState_ = state;
  ++changeCount_;
  if (loaded_ && Resize) {
    Dispatch d(*this);
    Resize();
  }
}

}  // namespace pelmark::toolkit
