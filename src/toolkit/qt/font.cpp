#include <QStringList>
#include <algorithm>

#include "toolkit/qt/qt_convert.h"

namespace pelmark::toolkit::qt {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;
// Installed on every system by the project's dependencies; it carries the Chinese glyphs.
const char* const kCjkFace = "WenQuanYi Micro Hei";

}  // namespace

QFont ToQFont(const Font& font) {
  QFont f;
  QStringList faces;
  if (!font.Name.empty()) faces << Q(font.Name);
  faces << QString::fromLatin1(kCjkFace);
  f.setFamilies(faces);
  f.setPixelSize(std::max(1, Px(font.Size * kPixelsPerPoint)));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  return f;
}

}  // namespace pelmark::toolkit::qt
