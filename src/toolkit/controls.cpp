/*
 * Implements the toolkit's control model: text measurement, the base Control's place, size,
 * visibility, focus and stacking order, and the picture, surface, label, list and text box
 * controls built on it. Setters store a value and report to the owning form only when it really
 * changed, and a size change also runs OnResize. A control joins its parent's children list when
 * built and leaves it, and the form's records, through Detach. Surfaces paint into a canvas with
 * StretchDraw; FitCanvas grows that canvas and can take a blank drawing that PrepareBlankDrawing
 * made ready in advance. Each CopySettingsFrom copies what a run-time copy of a control takes from
 * its model.
 */
#include "toolkit/controls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/fatal_error.h"
#include "toolkit/form.h"

namespace pelmark::toolkit {

// ---- Text measurement ----

namespace {

// 96 pixels per inch over 72 points per inch, so a 9-point font is 12 pixels.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr double kLineHeightFactor = 1.25;

// The measurer installed by SetTextMeasurer, not owned here; while it is null MeasureText falls
// back to EstimateText.
const TextMeasurer* g_measurer = nullptr;

// The built-in estimate: half the pixel size for a character below 0x80, the full size for any
// other (Chinese text is what the labels mostly carry).
TextSize EstimateText(const std::string& utf8, const Font& font, double wrapWidth) {
  // At least one pixel, so a zero or negative font size still gives text a width. For size 9, px
  // is 12: an ASCII character counts 6 pixels and any other character 12.
  const double px = std::max(1.0, font.Size * kPixelsPerPoint);
  double widest = 0;
  double line = 0;
  int lines = 1;
  auto breakLine = [&] {
    widest = std::max(widest, line);
    line = 0;
    ++lines;
  };
  // A multi-byte character is counted once, at its lead byte; its continuation bytes are skipped
  // below.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '\r') continue;
    if (b == '\n') {
      breakLine();
      continue;
    }
    if (b >= 0x80 && b < 0xC0) continue;  // continuation byte of a multi-byte character
    double w = b < 0x80 ? px / 2 : px;
    // A line breaks only when it already holds something, so a character wider than wrapWidth
    // still gets a line to itself. With px 12 and wrapWidth 20, two wide characters give 12, then
    // 24 > 20, which breaks: two lines.
    if (wrapWidth > 0 && line > 0 && line + w > wrapWidth) breakLine();
    line += w;
  }
  widest = std::max(widest, line);
  // Each line is px × 1.25 high: two lines at 12 pixels come to 30. A trailing newline counts as
  // one more line.
  return TextSize{widest, lines * px * kLineHeightFactor};
}

}  // namespace

void SetTextMeasurer(const TextMeasurer* measurer) { g_measurer = measurer; }

TextSize MeasureText(const std::string& utf8, const Font& font, double wrapWidth) {
  // An installed measurer always takes precedence over the estimate.
  if (g_measurer != nullptr) return g_measurer->Measure(utf8, font, wrapWidth);
  return EstimateText(utf8, font, wrapWidth);
}

// ---- Control ----

Control::Control(Container& parent) : form_(&parent.OwnerForm()), parent_(&parent) {
  // Appended last, so a new control lies in front of the siblings made before it (ZOrder(0) also
  // moves a control to the end).
  parent_->children_.push_back(this);
  ++form_->changeCount_;  // the view is told once the control is in place (Form::NoteChange)
}

Control::~Control() {
  // Detach clears attached_ first, so a control detached earlier, for example by
  // ControlArray::Unload, is not detached twice.
  if (attached_) Detach();
}

void Control::Detach() {
  if (!attached_) return;
  attached_ = false;
  auto& siblings = parent_->children_;
  // A control is among its siblings once; the one going is most often among the last made or
  // brought to the front, so the search starts there.
  if (const auto at = std::find(siblings.rbegin(), siblings.rend(), this); at != siblings.rend()) {
    // std::next(at).base() is the forward iterator to the element that the reverse iterator at
    // points to.
    siblings.erase(std::next(at).base());
  }
  form_->Forget(this);
}

void Control::Changed() { form_->NoteChange(this); }

// A position that is not a number is a fault of the caller; storing it would make the control
// unreachable and count as a change on every write.
void Control::SetLeft(double v) {
  if (std::isfinite(v)) Set(left_, v);
}
void Control::SetTop(double v) {
  if (std::isfinite(v)) Set(top_, v);
}
void Control::SetWidth(double v) {
  // Widths below zero are stored as zero; OnResize runs only when Set reports a changed value.
  if (std::isfinite(v) && Set(width_, std::max(0.0, v))) OnResize();
}
void Control::SetHeight(double v) {
  if (std::isfinite(v) && Set(height_, std::max(0.0, v))) OnResize();
}

void Control::Move(double left, double top) {
  if (!std::isfinite(left) || !std::isfinite(top)) return;
  // Moving to the same place reports no change; a move never runs OnResize, because the size stays
  // the same.
  if (left == left_ && top == top_) return;
  left_ = left;
  top_ = top;
  Changed();
}

// Returns 0 for no change or a non-finite rectangle, 1 for a move at the same size, 2 when the
// size changed, so the caller knows whether OnResize is due.
int MoveRect(double& left, double& top, double& width, double& height, double newLeft,
             double newTop, double newWidth, double newHeight) {
  if (!std::isfinite(newLeft) || !std::isfinite(newTop) || !std::isfinite(newWidth) ||
      !std::isfinite(newHeight)) {
    return 0;  // not a place: a fault of the caller, ignored
  }
  newWidth = std::max(0.0, newWidth);
  newHeight = std::max(0.0, newHeight);
  if (newLeft == left && newTop == top && newWidth == width && newHeight == height) return 0;
  const bool resized = newWidth != width || newHeight != height;
  left = newLeft;
  top = newTop;
  width = newWidth;
  height = newHeight;
  return resized ? 2 : 1;
}

void Control::Move(double left, double top, double width, double height) {
  const int moved = MoveRect(left_, top_, width_, height_, left, top, width, height);
  if (moved == 0) return;
  Changed();
  if (moved == 2) OnResize();
}

// Used by auto-sizing (images, picture boxes, labels) to change both dimensions with a single
// change report and a single OnResize.
void Control::SetSizeInternal(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  width = std::max(0.0, width);
  height = std::max(0.0, height);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  Changed();
  OnResize();
}

double Control::FormLeft() const {
  double x = left_;
  // Adds the left of each enclosing control until the parent is no longer a control: a control at
  // left 10 inside one at left 100 gives 110.
  for (Control* c = parent_->AsControl(); c != nullptr; c = c->parent_->AsControl()) x += c->left_;
  return x;
}

double Control::FormTop() const {
  double y = top_;
  for (Control* c = parent_->AsControl(); c != nullptr; c = c->parent_->AsControl()) y += c->top_;
  return y;
}

void Control::SetVisible(bool v) {
  // OnShow or OnHide runs only when the flag actually flips.
  if (!Set(visible_, v)) return;
  if (v) {
    OnShow();
  } else {
    OnHide();
  }
}

bool Control::ReallyVisible() const {
  // A detached control, or one under any hidden ancestor, is not really visible, even when its own
  // flag is set.
  if (!attached_) return false;
  for (const Control* c = this; c != nullptr; c = c->parent_->AsControl()) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetEnabled(bool v) { Set(enabled_, v); }

// Unlike ReallyVisible, this does not check whether the control is attached.
bool Control::ReallyEnabled() const {
  for (const Control* c = this; c != nullptr; c = c->parent_->AsControl()) {
    if (!c->enabled_) return false;
  }
  return true;
}

// Position 0 moves the control to the end of its siblings (the front); any other value moves it to
// the start (the back). The other siblings keep their order: on [A,B,C,D], ZOrder(0) for B gives
// [A,C,D,B].
void Control::ZOrder(int position) {
  if (!attached_) return;
  auto& siblings = parent_->children_;
  // The search starts at the end the control goes to: what the table brings to the front (the
  // hand's cards, after each play) is mostly near the front already.
  if (position == 0) {
    const auto at = std::find(siblings.rbegin(), siblings.rend(), this);
    // A control that is not found, or is already in place, reports no change.
    if (at == siblings.rend() || at == siblings.rbegin()) return;
    std::rotate(std::next(at).base(), at.base(), siblings.end());
  } else {
    const auto at = std::find(siblings.begin(), siblings.end(), this);
    if (at == siblings.end() || at == siblings.begin()) return;
    std::rotate(siblings.begin(), at, std::next(at));
  }
  Changed();
}

void Control::SetMousePointer(int v) { Set(mousePointer_, v); }

// Clearing the icon also resets a nonzero pointer to 0. Returns whether either value changed, so
// the caller reports a change only once.
bool StoreMouseIcon(Picture& icon, int& pointer, Picture p) {
  bool changed = false;
  if (p != icon) {
    icon = std::move(p);
    changed = true;
  }
  if (!icon && pointer != 0) {
    pointer = 0;
    changed = true;
  }
  return changed;
}

void Control::SetMouseIcon(Picture p) {
  if (StoreMouseIcon(mouseIcon_, mousePointer_, std::move(p))) Changed();
}

void Control::SetFocus() {
  // Focus on a hidden or disabled control cannot be given; the request is dropped.
  if (!attached_ || !ReallyVisible() || !ReallyEnabled()) return;
  form_->MoveFocus(this, true);
}

bool Control::HasFocus() const { return form_->ActiveControl() == this; }

void Control::Refresh() { Changed(); }

void Control::SetToolTipText(const std::string& v) { Set(toolTip_, v); }

// Fields are assigned directly, so the copy reports no change and runs no OnResize; the visible
// flag is not copied here.
void Control::CopySettingsFrom(const Control& other) {
  left_ = other.left_;
  top_ = other.top_;
  width_ = other.width_;
  height_ = other.height_;
  enabled_ = other.enabled_;
  mousePointer_ = other.mousePointer_;
  mouseIcon_ = other.mouseIcon_;
  toolTip_ = other.toolTip_;
  Tag = other.Tag;
}

// ---- Image ----

void Image::SetPicture(Picture p) {
  // Without stretching, the size follows the picture even when the same picture is set again;
  // FitToPicture leaves the size alone for a null or empty picture.
  if (p != picture_) {
    picture_ = std::move(p);
    Changed();
  }
  if (!stretch_) FitToPicture();
}

// A null or empty picture is refused, and the current one is kept.
bool Image::TryLoadPicture(Picture p) {
  if (!p || p->Empty()) return false;
  SetPicture(std::move(p));
  return true;
}

void Image::SetStretch(bool v) {
  if (!Set(stretch_, v)) return;
  if (!stretch_) FitToPicture();
}

void Image::FitToPicture() {
  if (picture_ && !picture_->Empty()) SetSizeInternal(picture_->Width, picture_->Height);
}

void Image::CopySettingsFrom(const Control& other) {
  Control::CopySettingsFrom(other);
  // A model of another control type contributes only the base settings.
  if (const auto* o = dynamic_cast<const Image*>(&other)) {
    picture_ = o->picture_;
    stretch_ = o->stretch_;
  }
}

// ---- PictureBox ----

void PictureBox::SetPicture(Picture p) {
  StorePicture(std::move(p));
  const Picture& picture = GetPicture();
  // Auto-size takes the picture's size only when there is a non-empty picture; otherwise the box
  // keeps its size.
  if (autoSize_ && picture && !picture->Empty()) SetSizeInternal(picture->Width, picture->Height);
}

bool PictureBox::TryLoadPicture(Picture p) {
  if (!p || p->Empty()) return false;
  SetPicture(std::move(p));
  return true;
}

void PictureBox::SetAutoSize(bool v) {
  if (!Set(autoSize_, v)) return;
  const Picture& picture = GetPicture();
  if (autoSize_ && picture && !picture->Empty()) SetSizeInternal(picture->Width, picture->Height);
}

void PictureBox::SetBorderStyle(int v) { Set(borderStyle_, v); }

// Nearest-neighbour scaling: each destination pixel takes the source pixel under its centre.
// Returns true only if at least one pixel was written.
bool StretchDraw(Bitmap& target, const Bitmap& src, double dx, double dy, double dw, double dh,
                 double sx, double sy, double sw, double sh) {
  if (target.Empty() || src.Empty()) return false;
  // Written as !(x > 0) so that NaN sizes are refused too.
  if (!(dw > 0) || !(dh > 0) || !(sw > 0) || !(sh > 0)) return false;
  // Clamp before converting: a huge or NaN rectangle must not overflow the int conversions.
  auto clampTo = [](double v, int limit) { return std::clamp(v, 0.0, static_cast<double>(limit)); };
  // Floor and ceil take in every destination pixel the rectangle touches, clipped to the target.
  const int x0 = static_cast<int>(std::floor(clampTo(dx, target.Width)));
  const int y0 = static_cast<int>(std::floor(clampTo(dy, target.Height)));
  const int x1 = static_cast<int>(std::ceil(clampTo(dx + dw, target.Width)));
  const int y1 = static_cast<int>(std::ceil(clampTo(dy + dh, target.Height)));
  bool painted = false;
  for (int y = y0; y < y1; ++y) {
    // The source row under the centre of row y. With dy 0, dh 20, sy 0 and sh 10, row 5 maps to
    // 5.5 × 10 / 20 = 2.75, which is source row 2.
    const double fy = sy + ((y + 0.5) - dy) * sh / dh;
    // Rows that map outside the source rectangle or outside the source picture are skipped.
    if (!(fy >= sy && fy < sy + sh) || fy < 0 || fy >= src.Height) continue;
    const int py = static_cast<int>(std::floor(fy));
    for (int x = x0; x < x1; ++x) {
      const double fx = sx + ((x + 0.5) - dx) * sw / dw;
      if (!(fx >= sx && fx < sx + sw) || fx < 0 || fx >= src.Width) continue;
      const std::uint32_t pixel = src.At(static_cast<int>(std::floor(fx)), py);
      if ((pixel >> 24) == 0) continue;  // transparent: the surface shows through
      target.At(x, y) = pixel;
      painted = true;
    }
  }
  return painted;
}

namespace {

// A blank drawing of w x h pixels. A window's drawing is some MiB of fresh memory, and taking it
// a page at a time from the system, one fault per page, costs more than filling it: its pages
// are asked for in one call first (where the system can; otherwise they come as they are used).
Bitmap FreshDrawing(int w, int h) {
  Bitmap blank;
  blank.Width = w;
  blank.Height = h;
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // Reserving first gives the buffer its address before any pixel is written, so its pages can be
  // populated before resize fills them with zeros.
  blank.Pixels.reserve(count);
#ifdef MADV_POPULATE_WRITE
  // Below 256 KiB the extra system call is not worth making.
  constexpr std::size_t kWorthIt = 256 * 1024;
  const std::size_t bytes = count * sizeof(std::uint32_t);
  if (bytes >= kWorthIt) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(blank.Pixels.data());
    // The range is rounded inward to whole pages inside the buffer: with 4096-byte pages, a buffer
    // that starts at 0x1010 is advised from 0x2000.
    const std::uintptr_t first = (from + page - 1) / page * page;
    const std::uintptr_t end = (from + bytes) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  }
#endif
  blank.Pixels.resize(count, 0);
  return blank;
}

// At most one drawing is held ready, shared between threads under this mutex; BlankDrawing takes
// it out and clears the slot.
std::mutex g_preparedGuard;
std::optional<Bitmap> g_prepared;

// A blank drawing of w x h pixels: the one made ready when it has that size, else a fresh one.
Bitmap BlankDrawing(int w, int h) {
  {
    const std::lock_guard<std::mutex> lock(g_preparedGuard);
    // Only a drawing of exactly the requested size is used; any other stays waiting for a later
    // request.
    if (g_prepared && g_prepared->Width == w && g_prepared->Height == h) {
      Bitmap ready = std::move(*g_prepared);
      g_prepared.reset();
      return ready;
    }
  }
  return FreshDrawing(w, h);
}

}  // namespace

void PrepareBlankDrawing(int width, int height) {
  // Negative sizes are made zero.
  Bitmap ready = FreshDrawing(std::max(width, 0), std::max(height, 0));
  std::optional<Bitmap> replaced;  // freed outside the lock
  const std::lock_guard<std::mutex> lock(g_preparedGuard);
  replaced = std::exchange(g_prepared, std::move(ready));
}

void DropPreparedDrawing() {
  // Declared before the lock guard, so the old drawing is destroyed after the mutex has been
  // released.
  std::optional<Bitmap> dropped;
  const std::lock_guard<std::mutex> lock(g_preparedGuard);
  dropped = std::exchange(g_prepared, std::nullopt);
}

bool PreparedDrawingWaiting() {
  const std::lock_guard<std::mutex> lock(g_preparedGuard);
  return g_prepared.has_value();
}

// The kept drawing follows its owner's size; what was painted stays at its place.
void FitCanvas(Bitmap& canvas, double width, double height) {
  // Sizes are limited to 100000 pixels and rounded to the nearest pixel: 1040.4 gives 1040.
  const int cw = static_cast<int>(std::nearbyint(std::clamp(width, 0.0, 1e5)));
  const int ch = static_cast<int>(std::nearbyint(std::clamp(height, 0.0, 1e5)));
  if (cw == canvas.Width && ch == canvas.Height) return;
  Bitmap grown = BlankDrawing(cw, ch);
  // The old pixels keep their coordinates. Shrinking crops the right and bottom; an empty canvas
  // copies nothing.
  for (int y = 0; y < std::min(ch, canvas.Height); ++y) {
    for (int x = 0; x < std::min(cw, canvas.Width); ++x) grown.At(x, y) = canvas.At(x, y);
  }
  canvas = std::move(grown);
}

// ---- Surface ----

void Surface::SetBackColor(Colour c) {
  // The top byte is dropped, so colours differing only there compare equal.
  c &= 0xFFFFFFu;
  if (c == backColor_) return;
  backColor_ = c;
  SurfaceChanged();
}

bool Surface::StorePicture(Picture p) {
  if (p == picture_) return false;
  picture_ = std::move(p);
  SurfaceChanged();
  return true;
}

void Surface::CopySurfaceFrom(const Surface& other) {
  backColor_ = other.backColor_;
  picture_ = other.picture_;
}

// Returns kNoColour outside the surface. Otherwise it takes the first opaque pixel of the canvas,
// then of the picture, and falls back to the back colour, converted to 0x00BBGGRR.
Colour Surface::Point(int x, int y) const {
  if (x < 0 || y < 0 || x >= SurfaceWidth() || y >= SurfaceHeight()) return kNoColour;
  auto opaque = [x, y](const Bitmap& b, std::uint32_t& out) {
    // A canvas or picture smaller than the surface falls through to the next layer at points
    // outside it.
    if (x >= b.Width || y >= b.Height) return false;
    const std::uint32_t p = b.At(x, y);
    if ((p >> 24) == 0) return false;
    out = p;
    return true;
  };
  std::uint32_t argb = 0;
  if (opaque(canvas_, argb) || (picture_ && opaque(*picture_, argb))) return ArgbToColour(argb);
  return backColor_;
}

void Surface::PaintPicture(const Picture& src, double dx, double dy, double dw, double dh,
                             double sx, double sy, double sw, double sh) {
  if (!src || src->Empty()) return;
  // A negative source width or height stands for the whole source picture.
  if (sw < 0 || sh < 0) {
    sx = 0;
    sy = 0;
    sw = src->Width;
    sh = src->Height;
  }
  // The canvas is brought to the surface's current size before painting, so drawing lands in a
  // buffer of the right size.
  FitCanvas(canvas_, SurfaceWidth(), SurfaceHeight());
  // A change is reported only if some pixel was painted; a fully transparent or off-canvas draw
  // reports nothing.
  if (StretchDraw(canvas_, *src, dx, dy, dw, dh, sx, sy, sw, sh)) SurfaceChanged();
}

void Surface::Cls() {
  // Only the painted canvas is dropped; the picture and the back colour stay.
  if (canvas_.Empty()) return;
  canvas_ = Bitmap();
  SurfaceChanged();
}

void PictureBox::CopySettingsFrom(const Control& other) {
  Control::CopySettingsFrom(other);
  if (const auto* o = dynamic_cast<const PictureBox*>(&other)) {
    CopySurfaceFrom(*o);
    autoSize_ = o->autoSize_;
    borderStyle_ = o->borderStyle_;
  }
}

// ---- Label ----

void Label::SetCaption(const std::string& v) {
  if (Set(caption_, v)) Fit();
}
void Label::SetForeColor(Colour c) { Set(foreColor_, c & 0xFFFFFFu); }
void Label::SetBackColor(Colour c) { Set(backColor_, c & 0xFFFFFFu); }
void Label::SetBackStyle(int v) {
  // Any value other than kTransparent is stored as opaque.
  Set(backStyle_, v == kTransparent ? int{kTransparent} : int{kOpaque});
}
void Label::SetFont(const Font& f) {
  if (Set(font_, f)) Fit();
}
void Label::SetFontSize(double size) {
  Font f = font_;
  f.Size = size;
  SetFont(f);
}
void Label::SetFontBold(bool bold) {
  Font f = font_;
  f.Bold = bold;
  SetFont(f);
}
void Label::SetAlignment(int v) { Set(alignment_, v); }
void Label::SetBorderStyle(int v) { Set(borderStyle_, v); }
void Label::SetAutoSize(bool v) {
  if (Set(autoSize_, v)) Fit();
}
void Label::SetWordWrap(bool v) {
  if (Set(wordWrap_, v)) Fit();
}

// Without word wrap the label takes the text's measured width and height: "ab" in a 12-pixel font
// gives 12 × 15. With word wrap it keeps its width and takes the wrapped height.
void Label::Fit() {
  if (!autoSize_) return;
  if (wordWrap_) {
    TextSize s = MeasureText(caption_, font_, Width());
    SetSizeInternal(Width(), s.Height);
  } else {
    TextSize s = MeasureText(caption_, font_, 0);
    SetSizeInternal(s.Width, s.Height);
  }
}

void Label::CopySettingsFrom(const Control& other) {
  Control::CopySettingsFrom(other);
  if (const auto* o = dynamic_cast<const Label*>(&other)) {
    caption_ = o->caption_;
    foreColor_ = o->foreColor_;
    backColor_ = o->backColor_;
    backStyle_ = o->backStyle_;
    font_ = o->font_;
    alignment_ = o->alignment_;
    borderStyle_ = o->borderStyle_;
    autoSize_ = o->autoSize_;
    wordWrap_ = o->wordWrap_;
  }
}

// ---- ListBox ----

namespace {
[[noreturn]] void BadIndex(const char* what, int index) {
  throw FatalError(std::string("list box: invalid ") + what + " " + std::to_string(index));
}
}  // namespace

void ListBox::AddItem(const std::string& text, int index) {
  const int count = ListCount();
  // Index -1 appends. Valid indexes run from 0 to the count inclusive, and any other value throws
  // FatalError.
  if (index == -1) index = count;
  if (index < 0 || index > count) BadIndex("item index", index);
  items_.insert(items_.begin() + index, text);
  // Inserting at or above the selected line shifts the selection with it: selection 2 with an
  // insert at 1 becomes 3. No selection (-1) is never moved.
  if (listIndex_ >= index) ++listIndex_;  // the selection stays on its line
  Changed();
}

void ListBox::RemoveItem(int index) {
  if (index < 0 || index >= ListCount()) BadIndex("item index", index);
  items_.erase(items_.begin() + index);
  // Removing the selected line clears the selection without firing Click, because listIndex_ is
  // assigned directly.
  if (listIndex_ == index) {
    listIndex_ = -1;
  } else if (listIndex_ > index) {
    --listIndex_;
  }
  // The top line is kept on an existing item, or at 0 once the list is empty.
  topIndex_ = std::clamp(topIndex_, 0, std::max(0, ListCount() - 1));
  Changed();
}

void ListBox::Clear() {
  // Clearing a list that is already clear reports no change.
  if (items_.empty() && listIndex_ == -1 && topIndex_ == 0) return;
  items_.clear();
  listIndex_ = -1;
  topIndex_ = 0;
  Changed();
}

const std::string& ListBox::List(int index) const {
  if (index < 0 || index >= ListCount()) BadIndex("item index", index);
  return items_[static_cast<std::size_t>(index)];
}

void ListBox::SetList(int index, const std::string& text) {
  if (index < 0 || index >= ListCount()) BadIndex("item index", index);
  Set(items_[static_cast<std::size_t>(index)], text);
}

void ListBox::SetListIndex(int v) {
  // Out-of-range values throw FatalError. Click fires only when the selection really changes, and
  // this includes a change to -1.
  if (v < -1 || v >= ListCount()) BadIndex("ListIndex", v);
  if (!Set(listIndex_, v)) return;
  if (Click) Click();
}

void ListBox::SetTopIndex(int v) { Set(topIndex_, std::clamp(v, 0, std::max(0, ListCount() - 1))); }

void ListBox::SetForeColor(Colour c) { Set(foreColor_, c & 0xFFFFFFu); }
void ListBox::SetBackColor(Colour c) { Set(backColor_, c & 0xFFFFFFu); }
void ListBox::SetFont(const Font& f) { Set(font_, f); }
// Any nonzero style is stored as 1.
void ListBox::SetBorderStyle(int v) { Set(borderStyle_, v == 0 ? 0 : 1); }

void ListBox::SelectFromView(int index) {
  // Unlike SetListIndex, a row out of range is ignored rather than thrown on.
  if (index < -1 || index >= ListCount()) return;  // a stale row from the widget
  SetListIndex(index);
}

void ListBox::ScrollFromView(int topIndex) { SetTopIndex(topIndex); }

void ListBox::CopySettingsFrom(const Control& other) {
  Control::CopySettingsFrom(other);
  if (const auto* o = dynamic_cast<const ListBox*>(&other)) {
    foreColor_ = o->foreColor_;
    backColor_ = o->backColor_;
    font_ = o->font_;
    borderStyle_ = o->borderStyle_;
  }
}

// ---- TextBox ----

void TextBox::SetText(const std::string& v) {
  // Change fires only when the text differs from the stored text.
  if (!Set(text_, v)) return;
  if (Change) Change();
}
void TextBox::SetMaxLength(int v) { Set(maxLength_, std::max(0, v)); }
void TextBox::SetLocked(bool v) { Set(locked_, v); }
void TextBox::SetForeColor(Colour c) { Set(foreColor_, c & 0xFFFFFFu); }
void TextBox::SetBackColor(Colour c) { Set(backColor_, c & 0xFFFFFFu); }
void TextBox::SetFont(const Font& f) { Set(font_, f); }
void TextBox::SetSelStart(int v) { Set(selStart_, std::max(0, v)); }

void TextBox::CopySettingsFrom(const Control& other) {
  Control::CopySettingsFrom(other);
  // The selection start is not copied; the copy keeps its own.
  if (const auto* o = dynamic_cast<const TextBox*>(&other)) {
    text_ = o->text_;
    maxLength_ = o->maxLength_;
    locked_ = o->locked_;
    foreColor_ = o->foreColor_;
    backColor_ = o->backColor_;
    font_ = o->font_;
  }
}

}  // namespace pelmark::toolkit
