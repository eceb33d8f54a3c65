#pragma once

#include <string>
#include <string_view>

class QString;

// The 8-bit text of the archive: Windows code page 1252, with the five bytes it leaves
// undefined and the control bytes mapped to the code points of the same value, so that every
// byte survives a round trip. A typed character that 1252 lacks becomes one "?", also one
// outside the Basic Multilingual Plane, which QString holds as two UTF-16 units. Text is
// composed first (Unicode NFC), so that a letter typed or pasted with a separate accent is the
// accented letter of the code page; NFC leaves each of the code page's own characters as it is.
std::string ToAnsi(const QString& text);
QString FromAnsi(std::string_view bytes);
// The text as the code page holds it: what a field stores, and so what prints.
QString AnsiText(const QString& text);
