// The controls of our window toolkit: a plain object model that the Qt view draws and feeds, so
// that everything on the screen is a property a test can read without a display.
//
// Ownership: a control belongs to a Form. Controls are members of their form class (or elements
// of a ControlArray member); a control is built with its container (the form itself or a
// PictureBox) and stays in it for life. Destroying a control takes it out of its container.
//
// Coordinates: Left, Top, Width, Height are pixels (double) in the container; mouse events give
// x, y in pixels relative to the control's own top-left corner.
//
// Change notification: every setter does nothing when the value is unchanged; otherwise it
// stores the value and calls Form::NoteChange(this), which bumps the form's change counter and
// tells the view (FormView::Changed).
//
// Events are std::function members with the platform's arguments; an empty one is not called.
// Mouse button codes: 1 left, 2 right, 4 middle; shift bits: 1 Shift, 2 Ctrl, 4 Alt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/colour.h"

namespace pelmark::toolkit {

class Control;
class Form;

enum MouseButton : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum ShiftState : int { kShiftMask = 1, kCtrlMask = 2, kAltMask = 4 };

// A font as the controls carry it; Size in points.
struct Font {
  std::string Name = "宋体";
  double Size = 9.0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool operator==(const Font&) const = default;
};

struct TextSize {
  double Width = 0;
  double Height = 0;
};

// Measures text for labels with AutoSize. The Qt view installs one that uses real font metrics;
// without it a simple estimate is used (a character below 0x80 is half the font's pixel size
// wide, any other one the full size; one line is 1.25 times the pixel size high).
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // wrapWidth <= 0: one line per line break; otherwise lines break to fit wrapWidth pixels.
  virtual TextSize Measure(const std::string& utf8, const Font& font, double wrapWidth) const = 0;
};
// Installs the measurer for every label (nullptr: the built-in estimate). Not owned.
void SetTextMeasurer(const TextMeasurer* measurer);
TextSize MeasureText(const std::string& utf8, const Font& font, double wrapWidth);

// Draws the rectangle (sx, sy, sw, sh) of `src` stretched into the rectangle (dx, dy, dw, dh) of
// `target`, nearest pixel; transparent source pixels leave the target as it was and pixels
// outside either picture are skipped. Returns whether any pixel was written.
bool StretchDraw(Bitmap& target, const Bitmap& src, double dx, double dy, double dw, double dh,
                 double sx, double sy, double sw, double sh);
// Resizes a kept drawing to width x height pixels (rounded), keeping what is painted.
void FitCanvas(Bitmap& canvas, double width, double height);
// Makes a blank drawing of width x height pixels ready, on the calling thread (any thread), for
// the next kept drawing that grows to exactly that size: a window's drawing is some MiB of fresh
// memory, which can so be taken from the system beside other work. One is kept at a time; a
// later call replaces it.
void PrepareBlankDrawing(int width, int height);
// Frees a drawing made ready that no kept drawing took.
void DropPreparedDrawing();
// Whether a drawing made ready waits to be taken.
bool PreparedDrawingWaiting();
// Stores a mouse icon; without a picture the pointer goes back to 0 (default). Returns whether
// either changed.
bool StoreMouseIcon(Picture& icon, int& pointer, Picture p);
// Moves a rectangle held as four numbers; a request that is no place (not finite) is ignored
// and negative sizes become 0. Returns 0 when nothing changed, 1 when only the place changed,
// 2 when the size changed too. Controls and forms share it.
int MoveRect(double& left, double& top, double& width, double& height, double newLeft,
             double newTop, double newWidth, double newHeight);
// Something that holds controls in z-order: a Form, a PictureBox, or a custom control with
// children of its own.
class Container {
 public:
  Container() = default;
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;
  virtual ~Container() = default;

  // The children, back to front: the last one is drawn last and hit first.
  const std::vector<Control*>& Children() const { return children_; }
  virtual Form& OwnerForm() = 0;
  // The control this container is, or nullptr for the form itself.
  virtual Control* AsControl() { return nullptr; }

 private:
  friend class Control;
  std::vector<Control*> children_;
};

// A container with a surface of its own under its children, a Form or a PictureBox: a back
// colour, a background picture drawn unscaled at the top-left, and a kept drawing over that, the
// container's size in pixels. The view draws every surface the same way.
class Surface : public Container {
 public:
  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour c);
  const Picture& GetPicture() const { return picture_; }
  // The kept drawing, the container's size in pixels; empty until something is painted.
  const Bitmap& Canvas() const { return canvas_; }
  // Draws the source rectangle (sx, sy, sw, sh) of `src` stretched into the rectangle (dx, dy,
  // dw, dh) of the drawing, nearest pixel; transparent source pixels leave the surface as it
  // was. Pixels outside either picture are skipped. A negative sw or sh means the whole source.
  void PaintPicture(const Picture& src, double dx, double dy, double dw, double dh, double sx = 0,
                    double sy = 0, double sw = -1, double sh = -1);
  // Clears the drawing.
  void Cls();
  // The colour of the surface at (x, y): the drawing, else the picture, else the back colour
  // (transparent pixels show what lies below); kNoColour outside the container.
  Colour Point(int x, int y) const;

 protected:
  // The surface's size in pixels, and how the container tells its view of a change.
  virtual double SurfaceWidth() const = 0;
  virtual double SurfaceHeight() const = 0;
  virtual void SurfaceChanged() = 0;
  // Stores the background picture; false (and no change noted) when it is the same.
  bool StorePicture(Picture p);
  // What a control-array element copies: the back colour and the picture, not the drawing.
  void CopySurfaceFrom(const Surface& other);

 private:
  Colour backColor_ = 0xF0F0F0;  // the platform's button face
  Picture picture_;
  Bitmap canvas_;
};

// What the view needs to know to draw a control without a chain of dynamic_casts.
enum class ControlKind { kImage, kPictureBox, kLabel, kListBox, kTextBox, kCustom };

class Control {
 public:
  // A new control goes in front of its container's other children, visible and enabled.
  explicit Control(Container& parent);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  virtual ControlKind Kind() const = 0;
  Form& OwnerForm() const { return *form_; }
  Container& Parent() const { return *parent_; }
  // -1 unless the control is an element of a ControlArray.
  int Index() const { return index_; }

  std::string Name;  // for messages and tests; not drawn
  std::string Tag;   // free text for the program's own use

  double Left() const { return left_; }
  double Top() const { return top_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  void SetLeft(double v);
  void SetTop(double v);
  // Negative sizes are stored as 0; values that are not finite numbers are ignored.
  void SetWidth(double v);
  void SetHeight(double v);
  void Move(double left, double top);
  void Move(double left, double top, double width, double height);
  // The control's top-left corner in form pixels (the sum of its containers' positions).
  double FormLeft() const;
  double FormTop() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  // Shown only when it and every container up to the form are visible.
  bool ReallyVisible() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool ReallyEnabled() const;

  // Z-order within the container: ZOrder(0) to the front, ZOrder(1) to the back.
  void ZOrder(int position = 0);
  void BringToFront() { ZOrder(0); }
  void SendToBack() { ZOrder(1); }

  // The cursor over the control (the platform's codes: 0 default, 1 arrow, 99 MouseIcon...).
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int v);
  const Picture& MouseIcon() const { return mouseIcon_; }
  // Setting no picture also resets MousePointer to 0.
  void SetMouseIcon(Picture p);

  // Gives the control the keyboard focus (GotFocus / LostFocus fire on the change).
  void SetFocus();
  bool HasFocus() const;
  // Whether a mouse press gives the control the focus: picture boxes, text and list boxes; an
  // image or label passes it to the picture box it lies on.
  virtual bool CanFocus() const { return false; }

  // Asks the view to repaint now; counts as a change.
  void Refresh();

  // The tip the view shows when the mouse rests over the control.
  const std::string& ToolTipText() const { return toolTip_; }
  void SetToolTipText(const std::string& v);

  // What a kCustom control shows: drawn at its top-left, scaled to Width x Height. Others draw
  // from their own properties and return nothing here. A kCustom control that is also a
  // Container (AsControl() returning itself) has its children drawn over its drawing, clipped to
  // it; the mouse still goes to the control itself, never to those children.
  virtual Picture Drawing() const { return nullptr; }

  // ---- Events ----
  std::function<void()> Click;
  std::function<void()> DblClick;
  std::function<void(int button, int shift, double x, double y)> MouseDown;
  std::function<void(int button, int shift, double x, double y)> MouseUp;
  // button: the buttons held down (0 when none is: moves are reported without a button too).
  std::function<void(int button, int shift, double x, double y)> MouseMove;
  // keyCode and keyAscii are passed by reference: a handler that sets them to 0 swallows the key.
  std::function<void(int& keyCode, int shift)> KeyDown;
  std::function<void(int& keyCode, int shift)> KeyUp;
  std::function<void(int& keyAscii)> KeyPress;
  std::function<void()> GotFocus;
  std::function<void()> LostFocus;

  // Copies what a new control-array element takes from element 0: size and place, stretching,
  // picture, font, colours, mouse pointer and enabled state; not Visible, events or contents
  // a program fills at run time (list items). Subclasses extend it and call the base.
  virtual void CopySettingsFrom(const Control& other);

 protected:
  // Stores v into field and notes the change; false when v equals the field.
  template <class T>
  bool Set(T& field, const T& v) {
    if (field == v) return false;
    field = v;
    Changed();
    return true;
  }
  void Changed();
  // Size changes that come from the control itself (an Image taking its picture's size).
  void SetSizeInternal(double width, double height);

  // Hooks for controls with behaviour of their own (an animation that scales to its size,
  // starts when shown and pauses when hidden). Called after the change is stored; a hook that
  // resizes its own control is called again, so it must guard against that itself.
  virtual void OnResize() {}
  virtual void OnShow() {}  // Visible switched on
  virtual void OnHide() {}  // Visible switched off

 private:
  friend class Form;
  template <class T>
  friend class ControlArray;
  void Detach();  // leaves its container for good (control-array Unload)

  Form* form_;
  Container* parent_;
  int index_ = -1;
  bool attached_ = true;
  double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  int mousePointer_ = 0;
  Picture mouseIcon_;
  std::string toolTip_;
};

// A picture on the form. Without Stretch the control takes the size of each picture put in it;
// with Stretch the picture is scaled to the control.
class Image : public Control {
 public:
  explicit Image(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kImage; }

  const Picture& GetPicture() const { return picture_; }
  // nullptr clears the picture; the control keeps its size.
  void SetPicture(Picture p);
  // A load that may have failed: a null or empty picture changes nothing (the old picture and
  // size stay) and gives false.
  bool TryLoadPicture(Picture p);

  bool Stretch() const { return stretch_; }
  // Switching Stretch off sizes the control to its picture.
  void SetStretch(bool v);

  void CopySettingsFrom(const Control& other) override;

 private:
  void FitToPicture();
  Picture picture_;
  bool stretch_ = false;
};

// A control that is a container: its surface (back colour, picture, kept drawing; see Surface)
// is drawn under its children, which it clips.
class PictureBox : public Control, public Surface {
 public:
  explicit PictureBox(Container& parent) : Control(parent) {}
  // A box inside another box (without this the deleted copy constructor would be chosen).
  explicit PictureBox(PictureBox& parent) : PictureBox(static_cast<Container&>(parent)) {}
  ControlKind Kind() const override { return ControlKind::kPictureBox; }
  bool CanFocus() const override { return true; }
  Form& OwnerForm() override { return Control::OwnerForm(); }
  Control* AsControl() override { return this; }

  // With AutoSize on, the box takes the picture's size.
  void SetPicture(Picture p);
  bool TryLoadPicture(Picture p);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  // 0 none, 1 a single line.
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int v);

  void CopySettingsFrom(const Control& other) override;

 private:
  double SurfaceWidth() const override { return Width(); }
  double SurfaceHeight() const override { return Height(); }
  void SurfaceChanged() override { Changed(); }

  bool autoSize_ = false;
  int borderStyle_ = 0;
};

enum AlignmentCode : int { kAlignLeft = 0, kAlignRight = 1, kAlignCenter = 2 };
enum BackStyleCode : int { kTransparent = 0, kOpaque = 1 };

// Plain text on the form (never rich text: labels show what other players send).
class Label : public Control {
 public:
  explicit Label(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kLabel; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v);
  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour c);
  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour c);
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int v);
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& f);
  void SetFontSize(double size);
  void SetFontBold(bool bold);
  int Alignment() const { return alignment_; }
  void SetAlignment(int v);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int v);
  // With AutoSize on, the label sizes itself to its caption: with WordWrap the width stays and
  // the height grows; without it both follow the text.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);

  void CopySettingsFrom(const Control& other) override;

 protected:
  void OnResize() override { Fit(); }  // a new width rewraps an auto-sized caption

 private:
  void Fit();
  std::string caption_;
  Colour foreColor_ = kBlack;
  Colour backColor_ = 0xF0F0F0;
  int backStyle_ = kOpaque;
  Font font_;
  int alignment_ = kAlignLeft;
  int borderStyle_ = 0;
  bool autoSize_ = false;
  bool wordWrap_ = false;
};

// A list of text lines; the view hosts a real list widget for it.
class ListBox : public Control {
 public:
  explicit ListBox(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kListBox; }
  bool CanFocus() const override { return true; }

  // Inserts at index (appends when index is -1 or the count); an index out of range throws
  // FatalError, as the platform's run-time error would end the program.
  void AddItem(const std::string& text, int index = -1);
  void RemoveItem(int index);  // FatalError when out of range
  void Clear();
  int ListCount() const { return static_cast<int>(items_.size()); }
  const std::string& List(int index) const;  // FatalError when out of range
  void SetList(int index, const std::string& text);
  const std::vector<std::string>& Items() const { return items_; }

  // The selected line, -1 for none. Setting a new value fires Click, as the platform does;
  // setting the current one does nothing. Out of range (below -1 or past the end) throws.
  int ListIndex() const { return listIndex_; }
  void SetListIndex(int v);
  // The first line shown; clamped to 0 .. ListCount - 1.
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int v);

  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour c);
  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour c);
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& f);
  // 1 a sunken frame and a scroll bar when the lines do not fit, the lines shown whole (what is
  // left of the height below the last whole line stays empty); 0 the one-line look: no frame,
  // no scroll bar, the lines drawn in exactly the height given.
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int v);

  // The view reports what the user did: a click on a line selects it (Click fires when the
  // selection changes); scrolling moves TopIndex without an event.
  void SelectFromView(int index);
  void ScrollFromView(int topIndex);

  void CopySettingsFrom(const Control& other) override;

 private:
  std::vector<std::string> items_;
  int listIndex_ = -1;
  int topIndex_ = 0;
  Colour foreColor_ = kBlack;
  Colour backColor_ = kWhite;
  Font font_;
  int borderStyle_ = 1;
};

// A one-line text input; the view hosts a real line edit for it.
class TextBox : public Control {
 public:
  explicit TextBox(Container& parent) : Control(parent) {}
  ControlKind Kind() const override { return ControlKind::kTextBox; }
  bool CanFocus() const override { return true; }

  const std::string& Text() const { return text_; }
  // Fires Change when the text changes (from code or from the user).
  void SetText(const std::string& v);
  // The most characters the user may type (0: no limit); text set by code is not cut.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int v);
  bool Locked() const { return locked_; }
  void SetLocked(bool v);
  Colour ForeColor() const { return foreColor_; }
  void SetForeColor(Colour c);
  Colour BackColor() const { return backColor_; }
  void SetBackColor(Colour c);
  const Font& GetFont() const { return font_; }
  void SetFont(const Font& f);
  // The caret position in characters; the view keeps it.
  int SelStart() const { return selStart_; }
  void SetSelStart(int v);

  std::function<void()> Change;

  // The view reports an edit by the user.
  void TextFromView(const std::string& v) { SetText(v); }

  void CopySettingsFrom(const Control& other) override;

 private:
  std::string text_;
  int maxLength_ = 0;
  bool locked_ = false;
  Colour foreColor_ = kBlack;
  Colour backColor_ = kWhite;
  Font font_;
  int selStart_ = 0;
};

}  // namespace pelmark::toolkit
