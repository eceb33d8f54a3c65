#pragma once

#include <cstdint>

class QColor;
class QPalette;

// A colour as layouts give it: blue-green-red in the low three bytes, or, with the high byte
// set, a reference to a system colour that the running desktop's palette resolves.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clNavy = 0x800000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor clWindowFrame = 0xFF000006;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnText = 0xFF000012;
constexpr TColor clBtnHighlight = 0xFF000014;

// The colour to paint with: a plain value as it stands, a system colour from the palette.
QColor ColorToQColor(TColor color);
QColor ColorToQColor(TColor color, const QPalette& palette);
