// A top-level window of the toolkit. A form class derives from Form and holds its controls as
// members (built in its constructor with the form, or a PictureBox of it, as container), its
// control arrays and its timers; Design() sets their starting values.
//
// Life cycle: a form is built once and loaded on first use. LoadForm() (also run by Show() and
// SetVisible(true)) runs Design() and then the Load event; UnloadForm() runs the Unload event,
// and unless cancelled hides the form, drops its topmost mark, unloads the control-array
// elements loaded at run time, stops the form's timers and ends every wait on the form's token.
// A later load starts afresh.
// Touching a control does not load its form: code that relies on that calls LoadForm() first.
//
// The view (toolkit/qt) attaches a FormView to learn of changes and feeds the user's input back
// through the *FromView / *At entry points below, in form pixels, so that hit testing and event
// delivery live here and are tested without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/colour.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "base/lifetime.h"

namespace pelmark::toolkit {

class Timer;

enum WindowState : int { kNormal = 0, kMinimized = 1, kMaximized = 2 };

// Window layouts are given in twips, 15 to a pixel on the screens the game was made for; the
// model works in pixels.
constexpr double kTwipsPerPixel = 15.0;
constexpr double TwipsToPixels(double twips) { return twips / kTwipsPerPixel; }
constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

// A rectangle in pixels; right and bottom edges excluded.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const Rect&) const = default;
};

// The view's side of a form.
class FormView {
 public:
  virtual ~FormView() = default;
  // Something about the control changed (nullptr: the form itself). Called once per change.
  virtual void Changed(Control* control) = 0;
  // The control left the form for good (control-array Unload or destruction): drop any widget
  // made for it now; the pointer must not be used afterwards.
  virtual void Removed(Control* control) { (void)control; }
  // The program moved the keyboard focus (nullptr: to the form itself).
  virtual void FocusChanged(Control* control) { (void)control; }
  // The user presses a button on a borderless window to drag it: let the window follow the
  // mouse until the button is released.
  virtual void StartMove() {}
  // Bring the window to the front and give it the keyboard focus, to the form's active control.
  virtual void Activate() {}
  // Bring the window to the top of its band (always on top or not), leaving the focus alone.
  virtual void Raise() {}
  // The window system's own window of the form (a QWidget*), nullptr for none.
  virtual void* NativeWindow() { return nullptr; }
  // Lays a window another part made (a child of NativeWindow(), such as a web view) over
  // `control`: it follows the control's place, size, visibility and z-order, and goes with it.
  virtual void HostWindow(Control* control, void* window) {
    (void)control;
    (void)window;
  }
};

class Form : public Surface {
 public:
  explicit Form(EventLoop& loop);
  ~Form() override;

  EventLoop& Loop() const { return loop_; }
  Form& OwnerForm() override { return *this; }

  std::string Name;

  // ---- Life cycle ----
  bool Loaded() const { return loaded_; }
  void LoadForm();
  // Returns false when the Unload handler cancelled.
  bool UnloadForm();
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Alive while the form stays loaded; waits inside the form's handlers pass it so that they
  // end when the form is unloaded or destroyed.
  base::AliveToken Token() const { return liveness_.Token(); }
  // Alive while the form object exists, loaded or not.
  base::AliveToken ObjectToken() const { return objectLife_.Token(); }
  // Runs fn as one of the form's events: controls it unloads, even inside a wait, are freed
  // only after every event of the form has returned. The form's timers run through it, and so
  // do the events of the socket and the hall that the window owns.
  void RunAsEvent(const std::function<void()>& fn);

  // ---- Properties (pixels on the screen) ----
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  void SetLeft(double v);
  void SetTop(double v);
  void SetWidth(double v);
  void SetHeight(double v);
  void Move(double left, double top);
  void Move(double left, double top, double width, double height);
  // Fires Resize when the state changes.
  int GetWindowState() const { return windowState_; }
  void SetWindowState(int v);
  // SetVisible(true) loads the form first.
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // A disabled form takes no mouse or keyboard input.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // The window's surface under its controls is a picture box's (see Surface): BackColor, the
  // background picture, and the kept drawing of PaintPicture, Cls and Point.
  void SetPicture(Picture p) { StorePicture(std::move(p)); }
  // 255 opaque .. 0 invisible: the whole window's constant alpha.
  int Opacity() const { return opacity_; }
  void SetOpacity(int alpha);  // clamped to 0..255
  bool TopMost() const { return topMost_; }
  void SetTopMost(bool v);
  // The window's shape as a union of rectangles in form pixels; nullopt: the whole rectangle.
  const std::optional<std::vector<Rect>>& Shape() const { return shape_; }
  void SetShape(std::optional<std::vector<Rect>> shape);
  // With KeyPreview on, the form's key events run before the focused control's.
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v);
  bool ShowInTaskbar() const { return showInTaskbar_; }
  void SetShowInTaskbar(bool v);
  // 0 no border (the usual case here), 1 a fixed single frame with a title bar.
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int v);
  const Picture& MouseIcon() const { return mouseIcon_; }
  void SetMouseIcon(Picture p);
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int v);
  // The window's icon (title bar, task bar); nothing by default.
  const Picture& Icon() const { return icon_; }
  void SetIcon(Picture p);
  // The window this one belongs to, nullptr for none (or once the owner is gone). A window
  // manager keeps an owned window above its owner, whatever the owner's place in its stacking
  // (a table that fills the screen is raised over every other window), and minimises it with
  // the owner. The view takes it when it next shows the window.
  Form* Owner() const { return owner_.Get(); }
  void SetOwner(Form* owner);

  // The control with the keyboard focus, nullptr for none.
  Control* ActiveControl() const { return focus_; }
  // Brings the window to the front with the keyboard (FormView::Activate): the focus stays on the
  // control that had it while that one can still take it, else it is the window's own.
  void SetFocus();
  // Lets the user drag this borderless window with the mouse (the pressed button moves it).
  void BeginDrag();

  // ---- Events ----
  std::function<void()> Load;
  std::function<void(int& cancel)> Unload;
  std::function<void()> Resize;
  // Mouse events over the form's own background (no control under the pointer).
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int button, int shift, double x, double y)> MouseDown;
  std::function<void(int button, int shift, double x, double y)> MouseUp;
  std::function<void(int button, int shift, double x, double y)> MouseMove;
  // The window system asks the window to close (the desktop's close: Alt+F4, a task bar's or a
  // window manager's close). Set, it runs, so that the desktop's close does what the window's
  // own close or cancel does (asks first, hides, undoes); unset, the request is ignored: a
  // window with no close of its own is put away only by the code that opened it, and an unload
  // behind that code's back would leave what it set up for the window half done.
  std::function<void()> CloseRequest;
  std::function<void(int& keyCode, int shift)> KeyDown;
  std::function<void(int& keyCode, int shift)> KeyUp;
  std::function<void(int& keyAscii)> KeyPress;

  // ---- The view ----
  // Not owned. The view must outlive the form or detach first (SetView(nullptr)): the form's
  // controls report their removal to it as they are destroyed.
  void SetView(FormView* view) { view_ = view; }
  FormView* View() const { return view_; }
  // Counts every change of the form or one of its controls; the view may compare it instead of
  // listening to Changed.
  std::uint64_t ChangeCount() const { return changeCount_; }
  void NoteChange(Control* control);

  // The topmost visible, enabled control under the point (form pixels), looking into picture
  // boxes; nullptr for the form's background.
  Control* HitTest(double x, double y) const;

  // Something on the form that must be told when the form unloads (control arrays, timers,
  // animated pictures); `owner` removes it again before it goes.
  void AddRuntimeUnloader(void* owner, std::function<void()> fn);
  void RemoveRuntimeUnloader(void* owner);

  // Raw mouse input in form pixels. A press first gives the focus to the control under the
  // pointer, or to the picture box it lies on, when that can take it (Control::CanFocus); then
  // it goes to the control under the pointer and captures the mouse: moves and the release go
  // to it until every button is up. Events do not bubble to the container. Releasing the left
  // or right button over the control it was pressed on fires Click after MouseUp (a list box
  // clicks by selecting instead). A double click of the left button delivers DblClick in place
  // of the second press, and its release makes no Click; for other buttons it is a second
  // press. Moves are delivered with the buttons held, 0 for none.
  void MouseDownAt(int button, int shift, double x, double y);
  void MouseUpAt(int button, int shift, double x, double y);
  void MouseMoveAt(int buttons, int shift, double x, double y);
  void DoubleClickAt(int button, int shift, double x, double y);

  // Raw keys. They go to the focused control, or to the form when none has the focus; with
  // KeyPreview the form sees them first. Returns the key after the handlers: 0 means a handler
  // swallowed it and the view must not pass it on to the widget.
  int KeyDownFromView(int keyCode, int shift);
  int KeyUpFromView(int keyCode, int shift);
  int KeyPressFromView(int keyAscii);
  // The user moved the focus (nullptr: to the form); fires LostFocus and GotFocus.
  void FocusFromView(Control* control);
  // The user moved, minimised or restored the window, or asked to close it (the CloseRequest
  // event, else nothing). A window's size is the form's alone: the view puts back a window the
  // window manager sized otherwise, and tells the form nothing.
  void MovedFromView(double left, double top);
  void WindowStateFromView(int state);
  void CloseFromView();

 protected:
  // Sets the starting values of the form and its controls; runs at each load before Load.
  virtual void Design() {}

 private:
  double SurfaceWidth() const override { return width_; }
  double SurfaceHeight() const override { return height_; }
  void SurfaceChanged() override { NoteChange(nullptr); }

  friend class Control;
  friend class Timer;
  template <class T>
  friend class ControlArray;

  struct Dispatch;  // counts event deliveries, for freeing unloaded controls safely

  void Forget(Control* control);                 // a control leaves: drop focus and capture
  void Bury(std::unique_ptr<Control> control);   // freed when no event is being delivered
  void FreeBuried();
  void MoveFocus(Control* control, bool tellView);
  void Deliver(Control* target, const std::function<void(Control&)>& toControl,
               const std::function<void()>& toForm);

  EventLoop& loop_;
  FormView* view_ = nullptr;
  base::Liveness liveness_;
  std::uint64_t changeCount_ = 0;
  bool loaded_ = false;
  bool loading_ = false;
  std::string caption_;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int windowState_ = kNormal;
  bool visible_ = false;
  bool enabled_ = true;
  int opacity_ = 255;
  bool topMost_ = false;
  std::optional<std::vector<Rect>> shape_;
  bool keyPreview_ = false;
  bool showInTaskbar_ = true;
  int borderStyle_ = 0;
  Picture mouseIcon_;
  int mousePointer_ = 0;
  Picture icon_;
  base::Guarded<Form> owner_;  // by the owner object's life, not renewed by its unloads

  Control* focus_ = nullptr;
  Control* capture_ = nullptr;   // the control that took the press (valid while pressed_)
  bool captureIsForm_ = false;   // the press went to the form's background
  int pressed_ = 0;              // buttons held, as the view last reported
  bool afterDoubleClick_ = false;
  int dispatchDepth_ = 0;
  bool freePosted_ = false;
  std::vector<std::unique_ptr<Control>> buried_;
  std::vector<std::pair<void*, std::function<void()>>> unloaders_;  // arrays and timers
  // Posted frees need the form object, loaded or not; liveness_ above ends with each load.
  base::Liveness objectLife_;
};

// `form` for as long as the form object lives (nullptr: none).
inline base::Guarded<Form> Guard(Form* form) {
  return form != nullptr ? base::Guarded<Form>(form, form->ObjectToken()) : base::Guarded<Form>();
}

}  // namespace pelmark::toolkit
