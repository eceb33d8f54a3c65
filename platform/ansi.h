#pragma once

#include <string>
#include <string_view>

class QString;

// The 8-bit text of the archive: Windows code page 1252, with the five bytes it leaves
// undefined and the control bytes mapped to the code points of the same value, so that every
// byte survives a round trip. A typed character that 1252 lacks becomes one "?", also one
// outside the Basic Multilingual Plane, which QString holds as two UTF-16 units.
std::string ToAnsi(const QString& text);
QString FromAnsi(std::string_view bytes);
