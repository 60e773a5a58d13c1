// Small conversions between the toolkit's values and Qt's, shared by the view's files.
#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <string>

#include "toolkit/colour.h"

namespace pelmark::toolkit::qt {

// Positions are doubles in the model; the screen has whole pixels.
inline int Px(double v) { return static_cast<int>(std::nearbyint(v)); }

inline QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The platform writes line breaks as CR LF; a lone CR would show as a box.
inline QString DisplayText(const std::string& utf8) {
  QString s = Q(utf8);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  return s;
}

// Key codes and key characters as the platform's events carry them (its virtual-key codes);
// 0 when a key has none.
int PlatformKeyCode(const QKeyEvent& e);
int PlatformKeyAscii(const QKeyEvent& e);
int PlatformShift(Qt::KeyboardModifiers m);

}  // namespace pelmark::toolkit::qt
