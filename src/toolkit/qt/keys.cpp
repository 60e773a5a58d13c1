/*
 * Turns a Qt key event into the numeric key code, ASCII value and modifier mask the toolkit's
 * controls take. PlatformKeyCode tries the number pad first, then letter, digit and F-key ranges,
 * then a fixed table, and answers 0 for any key it cannot place. PlatformKeyAscii gives fixed
 * codes for four control keys and otherwise reports only a single character below 0x80.
 * PlatformShift folds Qt's modifiers into the toolkit's mask bits.
 */
#include <QKeyEvent>

#include "toolkit/controls.h"
#include "toolkit/qt/qt_convert.h"

namespace pelmark::toolkit::qt {

namespace {

// One Qt key and the code reported for it; several Qt keys may share a code, and the scan takes
// the first pair that matches.
struct KeyPair {
  int qt;
  int code;
};

// Keys whose platform code is not their ASCII letter or digit. Shifted symbols map to the key
// they are typed on (a US layout), as the platform reports the key, not the character.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},         {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},      {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},      {Qt::Key_Control, 17},    {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},      {Qt::Key_CapsLock, 20},   {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},      {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},        {Qt::Key_Home, 36},       {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},         {Qt::Key_Right, 39},      {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},      {Qt::Key_Insert, 45},     {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},       {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},     {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},     {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},     {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},   {Qt::Key_Slash, 191},     {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192}, {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},  {Qt::Key_Exclam, 49},     {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51}, {Qt::Key_Dollar, 52},     {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55}, {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},  {Qt::Key_ParenRight, 48},
};

// The number pad has codes of its own.
int KeypadCode(int key) {
  // Number-pad digits run from 96, so number-pad 5 gives 96 + 5 = 101.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 96 + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    // 0 tells the caller this is not a number-pad key, so it goes on to the general mapping.
    default: return 0;
  }
}

}  // namespace

int PlatformKeyCode(const QKeyEvent& e) {
  const int key = e.key();
  // Checked first so that number-pad 5 gives 101, not '5' (53); number-pad Enter is not in
  // KeypadCode and falls through to 13 from the table.
  if (e.modifiers() & Qt::KeypadModifier) {
    if (int code = KeypadCode(key); code != 0) return code;
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  // F1 gives 112 and F12 gives 123.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  // A linear scan of kKeys; any key not listed there answers 0.
  for (const auto& k : kKeys) {
    if (k.qt == key) return k.code;
  }
  return 0;
}

int PlatformKeyAscii(const QKeyEvent& e) {
  switch (e.key()) {
    // These keys answer fixed codes, whatever text the event carries.
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    default: break;
  }
  const QString text = e.text();
  // Empty text (a modifier pressed alone) or more than one UTF-16 unit gives 0.
  if (text.size() != 1) return 0;
  const char16_t ch = text.at(0).unicode();
  // Only single-byte characters travel as KeyPress; typed Chinese arrives through the input
  // method and goes straight into the text box.
  return ch < 0x80 ? static_cast<int>(ch) : 0;
}

int PlatformShift(Qt::KeyboardModifiers m) {
  // Only Shift, Control and Alt set bits; any other modifier adds nothing.
  int shift = 0;
  if (m & Qt::ShiftModifier) shift |= kShiftMask;
  if (m & Qt::ControlModifier) shift |= kCtrlMask;
  if (m & Qt::AltModifier) shift |= kAltMask;
  return shift;
}

}  // namespace pelmark::toolkit::qt
