#include "toolkit/qt/paint.h"

#include <algorithm>
#include <vector>

#include "toolkit/qt/qt_convert.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::toolkit::qt {

namespace {

// Whether ARGB pixels read the same premultiplied: every one wholly opaque, or wholly transparent
// and black. The decoded pictures are nearly all so (a GIF has no partial transparency), and such
// a picture is drawn from its own pixels instead of from a premultiplied copy of them.
bool ReadsPremultiplied(const std::vector<std::uint32_t>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >= 0xFF000000u || p == 0; });
}

// The image painting reads for `bitmap`: a view of its pixels when it is known opaque or they read
// the same premultiplied (valid while the bitmap keeps them), else a premultiplied copy.
QImage PaintableImage(const Bitmap& bitmap) {
  const auto* bits = reinterpret_cast<const uchar*>(bitmap.Pixels.data());
  if (bitmap.Opaque) {
    // Opaque 0xFFRRGGBB words are already the window's pixels: shown as they are, without blending.
    return QImage(bits, bitmap.Width, bitmap.Height, bitmap.Width * 4, QImage::Format_RGB32);
  }
  if (ReadsPremultiplied(bitmap.Pixels)) {
    return QImage(bits, bitmap.Width, bitmap.Height, bitmap.Width * 4, QImage::Format_ARGB32_Premultiplied);
  }
  // Bitmap pixels are 0xAARRGGBB words, which is QImage's ARGB32 layout. Premultiplied once here
  // so that painting does not convert on every repaint.
  const QImage view(bits, bitmap.Width, bitmap.Height, bitmap.Width * 4, QImage::Format_ARGB32);
  return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

const QImage& ImageCache::Get(const Picture& picture) {
  static const QImage kNone;
  if (!picture || picture->Empty()) return kNone;
  auto it = entries_.find(picture.get());
  if (it != entries_.end() && !it->second.source.expired()) return it->second.image;
  // A picture never changes once built, and an entry whose picture has gone is never read: a
  // view of its pixels stays valid for as long as it is used.
  Entry e{picture, PaintableImage(*picture)};
  auto [pos, inserted] = entries_.insert_or_assign(picture.get(), std::move(e));
  (void)inserted;
  return pos->second.image;
}

const QImage& ImageCache::GetScaled(const Picture& picture, int width, int height) {
  const QImage& full = Get(picture);
  if (full.isNull() || (full.width() == width && full.height() == height)) return full;
  ScaledEntry& e = scaled_[picture.get()];
  if (e.source.expired() || e.source.lock() != picture || e.width != width || e.height != height) {
    e.source = picture;
    e.width = width;
    e.height = height;
    e.image = full.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  e.drawnAt = repaints_;
  return e.image;
}

const QImage& ImageCache::GetCanvas(const Bitmap& canvas, std::uint64_t version) {
  CanvasEntry& e = canvases_[&canvas];
  // A drawing is changed in place and may move when resized: a view of it is made again at every
  // change, as a copy is.
  if (e.image.isNull() || e.version != version || e.image.width() != canvas.Width ||
      e.image.height() != canvas.Height || e.pixels != canvas.Pixels.data()) {
    e.image = PaintableImage(canvas);
    e.version = version;
    e.pixels = canvas.Pixels.data();
  }
  return e.image;
}

void ImageCache::Prune() {
  ++repaints_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.source.expired() ? entries_.erase(it) : std::next(it);
  }
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    const bool undrawn = repaints_ - it->second.drawnAt > kScaledCopyRepaints;
    it = it->second.source.expired() || undrawn ? scaled_.erase(it) : std::next(it);
  }
}

namespace {

// A control's rectangle in form pixels.
QRect RectOf(const Control& c) {
  return QRect(Px(c.FormLeft()), Px(c.FormTop()), Px(c.Width()), Px(c.Height()));
}

// Draws a picture unscaled at the rectangle's top-left, cut to the rectangle.
void DrawUnscaled(QPainter& p, const QRect& r, const QImage& img) {
  if (img.isNull() || r.isEmpty()) return;
  p.drawImage(r.topLeft(), img, QRect(0, 0, std::min(r.width(), img.width()),
                                      std::min(r.height(), img.height())));
}

void PaintLabel(QPainter& p, const Label& label, const QRect& r) {
  if (label.BackStyle() == kOpaque) p.fillRect(r, ToQColor(label.BackColor()));
  if (label.BorderStyle() != 0) {
    p.setPen(QColor(0, 0, 0));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  if (label.Caption().empty()) return;
  int flags = Qt::AlignTop;
  switch (label.Alignment()) {
    case kAlignRight: flags |= Qt::AlignRight; break;
    case kAlignCenter: flags |= Qt::AlignHCenter; break;
    default: flags |= Qt::AlignLeft; break;
  }
  if (label.WordWrap() || !label.AutoSize()) flags |= Qt::TextWordWrap;
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  p.setFont(ToQFont(label.GetFont()));
  // A disabled label shows its text greyed, as the platform draws it.
  p.setPen(label.ReallyEnabled() ? ToQColor(label.ForeColor()) : QColor(128, 128, 128));
  // Plain text always: captions carry what the server and other players send.
  p.drawText(r, flags, DisplayText(label.Caption()));
  p.restore();
}

void PaintChildren(QPainter& p, const Container& container, ImageCache& images, const QRect& area,
                   std::size_t from = 0);

// A form's or a picture box's own surface: back colour, picture, then the kept drawing. A form's
// kept drawing (the window frame) comes converted from the cache by its version; a picture box's
// is converted as it is painted.
void PaintSurface(QPainter& p, const Surface& surface, const QRect& r, ImageCache& images,
                  const QImage* keptDrawing = nullptr) {
  p.fillRect(r, ToQColor(surface.BackColor()));
  DrawUnscaled(p, r, images.Get(surface.GetPicture()));
  if (keptDrawing != nullptr) {
    DrawUnscaled(p, r, *keptDrawing);
    return;
  }
  const Bitmap& canvas = surface.Canvas();
  if (!canvas.Empty()) {
    const QImage view(reinterpret_cast<const uchar*>(canvas.Pixels.data()), canvas.Width,
                      canvas.Height, canvas.Width * 4, QImage::Format_ARGB32);
    DrawUnscaled(p, r, view);
  }
}

void PaintBorder(QPainter& p, const PictureBox& box, const QRect& r) {
  if (box.BorderStyle() != 0) {
    p.setPen(QColor(64, 64, 64));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

void PaintPictureBox(QPainter& p, const PictureBox& box, const QRect& r, ImageCache& images,
                     const QRect& area) {
  PaintSurface(p, box, r, images);
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  PaintChildren(p, box, images, area);
  p.restore();
  PaintBorder(p, box, r);
}

void PaintControl(QPainter& p, const Control& c, ImageCache& images, const QRect& area) {
  const QRect r = RectOf(c);
  if (!r.intersects(area)) return;
  switch (c.Kind()) {
    case ControlKind::kImage: {
      const auto& image = static_cast<const Image&>(c);
      const QImage& img = images.Get(image.GetPicture());
      if (img.isNull()) return;
      if (image.Stretch()) {
        if (!r.isEmpty()) p.drawImage(r.topLeft(), images.GetScaled(image.GetPicture(), r.width(), r.height()));
      } else {
        DrawUnscaled(p, r, img);
      }
      return;
    }
    case ControlKind::kPictureBox:
      PaintPictureBox(p, static_cast<const PictureBox&>(c), r, images, area);
      return;
    case ControlKind::kLabel:
      PaintLabel(p, static_cast<const Label&>(c), r);
      return;
    case ControlKind::kCustom: {
      const QImage& img = images.Get(c.Drawing());
      if (!img.isNull() && !r.isEmpty()) p.drawImage(r, img);
      // A custom control may hold controls of its own (a caption over an animation).
      if (const auto* inner = dynamic_cast<const Container*>(&c)) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        PaintChildren(p, *inner, images, area);
        p.restore();
      }
      return;
    }
    case ControlKind::kListBox:
    case ControlKind::kTextBox:
      return;  // real widgets, drawn by Qt over the painted controls
  }
}

void PaintChildren(QPainter& p, const Container& container, ImageCache& images, const QRect& area,
                   std::size_t from) {
  const auto& children = container.Children();
  for (std::size_t i = from; i < children.size(); ++i) {
    if (children[i]->Visible()) PaintControl(p, *children[i], images, area);
  }
}

// Whether something in `container` hides all of `area`: a control with an opaque drawing (a
// video view's frame) or a picture box, whose back colour is opaque; the path of indexes to the
// topmost one, down through the picture boxes that hold it, is added to `path`. Nothing under it
// needs painting.
bool FindCover(const Container& container, const QRect& area, std::vector<std::size_t>& path) {
  const auto& children = container.Children();
  for (std::size_t i = children.size(); i-- > 0;) {
    const Control& c = *children[i];
    if (!c.Visible()) continue;
    const QRect r = RectOf(c);
    if (!r.contains(area)) continue;
    if (c.Kind() == ControlKind::kCustom) {
      const Picture drawing = c.Drawing();
      if (drawing && drawing->Opaque && !drawing->Empty()) {
        path.push_back(i);
        return true;
      }
    } else if (c.Kind() == ControlKind::kPictureBox) {
      path.push_back(i);
      // A cover inside the box hides the box's own surface too.
      FindCover(static_cast<const PictureBox&>(c), area, path);
      return true;
    }
  }
  return false;
}

// Paints `container`'s children from the cover that path[depth] leads to, and all in front.
void PaintFromCover(QPainter& p, const Container& container, const std::vector<std::size_t>& path,
                    std::size_t depth, ImageCache& images, const QRect& area) {
  const std::size_t i = path[depth];
  const Control& first = *container.Children()[i];
  if (depth + 1 < path.size()) {
    const auto& box = static_cast<const PictureBox&>(first);
    const QRect r = RectOf(box);
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    PaintFromCover(p, box, path, depth + 1, images, area);
    p.restore();
    PaintBorder(p, box, r);
  } else {
    PaintControl(p, first, images, area);
  }
  PaintChildren(p, container, images, area, i + 1);
}

}  // namespace

void PaintForm(QPainter& painter, Form& form, ImageCache& images, const QRect& area,
               std::uint64_t canvasVersion) {
  // Stretched pictures scale by nearest pixel, as the platform's blits do.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QRect all(0, 0, Px(form.Width()), Px(form.Height()));
  painter.setClipRect(area, Qt::IntersectClip);
  std::vector<std::size_t> cover;
  if (FindCover(form, area, cover)) {
    PaintFromCover(painter, form, cover, 0, images, area);
    return;
  }
  const Bitmap& canvas = form.Canvas();
  PaintSurface(painter, form, all, images,
               canvas.Empty() ? nullptr : &images.GetCanvas(canvas, canvasVersion));
  PaintChildren(painter, form, images, area);
}

}  // namespace pelmark::toolkit::qt
