// Small conversions between the toolkit's values and Qt's, shared by the view's files.
#pragma once

#include <QColor>
#include <QFont>
#include <QKeyEvent>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <string>

#include "toolkit/colour.h"
#include "toolkit/controls.h"

namespace pelmark::toolkit::qt {

// Positions are doubles in the model; the screen has whole pixels. Any finite position is
// allowed in the model, so clamp first: converting a double beyond int's range is undefined, and
// Qt adds widths to positions in int. Nothing on a screen lies 2^24 pixels away.
inline int Px(double v) {
  constexpr double kFarthest = 1 << 24;
  return static_cast<int>(std::nearbyint(std::clamp(v, -kFarthest, kFarthest)));
}

inline QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The platform writes line breaks as CR LF, and some texts as LF CR: either pair is one break.
// A lone CR would show as a box.
inline QString DisplayText(const std::string& utf8) {
  QString s = Q(utf8);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

// The font that draws a toolkit Font: its face, falling back to a CJK face so that Chinese text
// shows; sized in pixels at 96 per inch as the original screen had.
QFont ToQFont(const Font& font);

// Key codes and key characters as the platform's events carry them (its virtual-key codes);
// 0 when a key has none.
int PlatformKeyCode(const QKeyEvent& e);
int PlatformKeyAscii(const QKeyEvent& e);
int PlatformShift(Qt::KeyboardModifiers m);

}  // namespace pelmark::toolkit::qt
