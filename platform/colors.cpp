/*
 * Turns a TColor into the QColor to paint with. The one-argument form reads the application
 * palette at each call, so a colour already converted does not follow a later palette change.
 */
#include "platform/colors.h"

#include <QGuiApplication>
#include <QPalette>

QColor ColorToQColor(TColor color)
{
    return ColorToQColor(color, QGuiApplication::palette());
}

QColor ColorToQColor(TColor color, const QPalette& palette)
{
    // Red sits in the lowest byte: clNavy, 0x800000, gives red 0, green 0, blue 128.
    if ((color & 0xFF000000u) == 0)
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));

    // The one table of system colours onto the desktop's palette roles.
    switch (color) {
    case clBtnFace: return palette.color(QPalette::Button);
    case clBtnHighlight: return palette.color(QPalette::Light);
    case clBtnShadow: return palette.color(QPalette::Dark);
    case clWindowFrame: return palette.color(QPalette::Shadow);
    case clWindowText: return palette.color(QPalette::WindowText);
    case clBtnText: return palette.color(QPalette::ButtonText);
    // A system reference without a case above paints as window text.
    default: return palette.color(QPalette::WindowText);
    }
}
