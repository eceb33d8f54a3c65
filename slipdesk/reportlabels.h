#pragma once

#include "platform/report.h"

#include <array>

class QWidget;
class TQRFM;

// The slip's print layout: 26 labels, two for each of the thirteen fields, one on the left
// part of the pre-printed form (names ending in 1 or 2) and one on the right part (11, 12).

struct TReportLabelLayout {
    const char* Name;
    const char* Font; // "Spaziato" or "Arial", bold, 10 points
    TAlignment Alignment;
    int Width; // report pixels; 0 for a label as wide as its text
};
// Layout order, which is the order they print in, each over the ones before.
extern const std::array<TReportLabelLayout, 26> kReportLabelLayout;
constexpr int kReportLabelHeight = 17;

// Where each label stands before the offsets move it, in report pixels from the band's
// top left corner, in the order the placement visits them.
struct TReportLabelBase {
    const char* Name;
    int Top;
    int Left;
};
extern const std::array<TReportLabelBase, 26> kReportLabelBases;

// The main window's field each pair of labels prints, in the order they are filled.
struct TReportLabelFill {
    const char* Field;
    const char* Labels[2];
};
extern const std::array<TReportLabelFill, 13> kReportLabelFill;

// Copies the texts of the thirteen fields of MainFM into the captions of QRFM's labels, as
// they stand, empty ones included, and as the archive holds them: in the 8-bit code page, a
// character it lacks as "?", but whole, not cut to a record field's capacity.
void FillReportLabels();
// Puts QRFM's labels at their bases moved down by the offset in Edit1 and right by the one in
// Edit2. Raises EConvertError for an offset that is not a whole number or that takes a label
// outside the whole numbers; the tops are set before the second offset is read, so a bad
// horizontal offset leaves the new tops and the old lefts.
void PlaceReportLabels();

// The same on the given windows; the form has the fields as line edits of those names.
void FillReportLabels(const QWidget& form, TQRFM& report);
void PlaceReportLabels(const QWidget& form, TQRFM& report);
