#pragma once

// Qt includes
#include <QFont>
#include <QString>

#include <functional>

struct TQRFont;

// The face of a label as the report both measures and draws it, size not yet set: every
// character as itself, with no ligature or kerning, so that a measured cut is the one drawn.
QFont ReportFace(const TQRFont& font);

// The width of a text in report pixels.
using TTextWidth = std::function<double(const QString& text)>;

// Widths in the label's font as the layout measures them: at 96 pixels per inch, whatever the
// screen, so that auto-size widths and cuts are the same on every machine.
TTextWidth ReportTextWidth(const TQRFont& font);

// The first line of the caption's word breaking within a label of the given width. A word runs
// up to and including a blank, a hyphen or a carriage return; a carriage return also ends the
// line and line feeds are dropped. A word joins the line while the line with it is no wider
// than the label; a first word that is wider keeps only its leading characters whose width
// stays below the label's.
QString FirstWrappedLine(const QString& caption, double width, const TTextWidth& measure);
