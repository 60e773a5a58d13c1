#include "toolkit/qt/paint.h"

#include "toolkit/qt/qt_convert.h"
#include "toolkit/qt/qt_view.h"

namespace pelmark::toolkit::qt {

namespace {

// Whether every pixel is either opaque or wholly clear (0): then the picture's words are already
// what premultiplied ARGB32 holds. GIF pictures, the program's own, are always so.
bool PremultipliedAlready(const Bitmap& b) {
  for (const std::uint32_t px : b.Pixels) {
    if (px < 0xFF000000u && px != 0) return false;
  }
  return true;
}

}  // namespace

const QImage& ImageCache::Get(const Picture& picture) {
  static const QImage kNone;
  if (!picture || picture->Empty()) return kNone;
  auto it = entries_.find(picture.get());
  if (it != entries_.end() && !it->second.source.expired()) return it->second.image;
  // Bitmap pixels are 0xAARRGGBB words, which is QImage's ARGB32 layout. Painting wants them
  // premultiplied: a picture whose words are so already is drawn from its own pixels (a picture
  // never changes, and the entry is used only while the picture lives), any other is converted
  // once here so that painting does not convert on every repaint. A second copy of every picture
  // shown would double what the table's pictures take.
  const uchar* bits = reinterpret_cast<const uchar*>(picture->Pixels.data());
  const int stride = picture->Width * 4;
  Entry e{picture, PremultipliedAlready(*picture)
                       ? QImage(bits, picture->Width, picture->Height, stride, QImage::Format_ARGB32_Premultiplied)
                       : QImage(bits, picture->Width, picture->Height, stride, QImage::Format_ARGB32)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied)};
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
  return e.image;
}

const QImage& ImageCache::GetCanvas(const Bitmap& canvas, std::uint64_t version) {
  CanvasEntry& e = canvases_[&canvas];
  if (e.image.isNull() || e.version != version || e.image.width() != canvas.Width ||
      e.image.height() != canvas.Height) {
    const QImage view(reinterpret_cast<const uchar*>(canvas.Pixels.data()), canvas.Width,
                      canvas.Height, canvas.Width * 4, QImage::Format_ARGB32);
    e.image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    e.version = version;
  }
  return e.image;
}

void ImageCache::Prune() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.source.expired() ? entries_.erase(it) : std::next(it);
  }
  for (auto it = scaled_.begin(); it != scaled_.end();) {
    it = it->second.source.expired() ? scaled_.erase(it) : std::next(it);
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

void PaintChildren(QPainter& p, const Container& container, ImageCache& images, const QRect& area);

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

void PaintPictureBox(QPainter& p, const PictureBox& box, const QRect& r, ImageCache& images,
                     const QRect& area) {
  PaintSurface(p, box, r, images);
  p.save();
  p.setClipRect(r, Qt::IntersectClip);
  PaintChildren(p, box, images, area);
  p.restore();
  if (box.BorderStyle() != 0) {
    p.setPen(QColor(64, 64, 64));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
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

void PaintChildren(QPainter& p, const Container& container, ImageCache& images, const QRect& area) {
  for (const Control* c : container.Children()) {
    if (c->Visible()) PaintControl(p, *c, images, area);
  }
}

}  // namespace

void PaintForm(QPainter& painter, Form& form, ImageCache& images, const QRect& area,
               std::uint64_t canvasVersion) {
  // Stretched pictures scale by nearest pixel, as the platform's blits do.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QRect all(0, 0, Px(form.Width()), Px(form.Height()));
  painter.setClipRect(area, Qt::IntersectClip);
  const Bitmap& canvas = form.Canvas();
  PaintSurface(painter, form, all, images,
               canvas.Empty() ? nullptr : &images.GetCanvas(canvas, canvasVersion));
  PaintChildren(painter, form, images, area);
}

}  // namespace pelmark::toolkit::qt
