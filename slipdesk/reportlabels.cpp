/*
 * Puts the texts of the main window's fields on the slip report's labels and moves the labels by
 * the two offsets entered there. Fixed tables tie field names, label names and base positions
 * together; the controls are looked up by name at run time, so a mismatch there raises an
 * exception. Filling and placing are separate steps, and neither needs the other to have run.
 */
#include "slipdesk/reportlabels.h"

#include "platform/ansi.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "slipdesk/MainU.h"
#include "slipdesk/QREPU.h"

// Qt includes
#include <QLineEdit>

#include <cstdint>
#include <limits>

// The TQRFM constructor creates one label per row and looks its name up in kReportLabelBases, so
// each name needs a row there too; a missing one reaches Q_UNREACHABLE.
const std::array<TReportLabelLayout, 26> kReportLabelLayout = {{
    {"QRCCNR1", "Spaziato", taLeftJustify, 138},
    {"QRIMP1", "Spaziato", taRightJustify, 137},
    {"QRCENT1", "Spaziato", taLeftJustify, 41},
    {"QRCCNR11", "Spaziato", taLeftJustify, 0},
    {"QRIMP11", "Spaziato", taRightJustify, 137},
    {"QRCENT11", "Spaziato", taLeftJustify, 40},
    {"QRIMPLETT1", "Arial", taLeftJustify, 377},
    {"QRIMPLETT11", "Arial", taLeftJustify, 0},
    {"QRINTEST1", "Arial", taLeftJustify, 0},
    {"QRINTEST11", "Spaziato", taLeftJustify, 0},
    {"QRINTEST2", "Arial", taLeftJustify, 0},
    {"QRINTEST12", "Spaziato", taLeftJustify, 0},
    {"QRCAUS1", "Arial", taLeftJustify, 0},
    {"QRCAUS2", "Arial", taLeftJustify, 0},
    {"QRCAUS11", "Arial", taLeftJustify, 0},
    {"QRCAUS12", "Arial", taLeftJustify, 0},
    {"QRESEG1", "Arial", taLeftJustify, 0},
    {"QRESEG2", "Arial", taLeftJustify, 0},
    {"QRESEG11", "Spaziato", taLeftJustify, 0},
    {"QRESEG12", "Spaziato", taLeftJustify, 0},
    {"QRVIA1", "Arial", taLeftJustify, 0},
    {"QRCAP1", "Arial", taLeftJustify, 0},
    {"QRLOC1", "Arial", taLeftJustify, 0},
    {"QRVIA11", "Spaziato", taLeftJustify, 0},
    {"QRCAP11", "Spaziato", taLeftJustify, 89},
    {"QRLOC11", "Spaziato", taLeftJustify, 0},
}};

// Top, then Left, before the offsets: an Edit1 of 5 puts QRCAP1 at Top 234. The moved positions
// are matched to labels by this table's index.
const std::array<TReportLabelBase, 26> kReportLabelBases = {{
    {"QRCAP1", 229, 54},
    {"QRCAP11", 244, 684},
    {"QRCAUS1", 107, 30},
    {"QRCAUS11", 113, 501},
    {"QRCAUS12", 131, 501},
    {"QRCAUS2", 131, 30},
    {"QRCCNR1", 3, 92},
    {"QRCCNR11", 3, 596},
    {"QRCENT1", 3, 416},
    {"QRCENT11", 3, 1041},
    {"QRESEG1", 165, 34},
    {"QRESEG11", 165, 684},
    {"QRESEG12", 184, 684},
    {"QRESEG2", 182, 34},
    {"QRIMP1", 3, 276},
    {"QRIMP11", 3, 903},
    {"QRIMPLETT1", 27, 86},
    {"QRIMPLETT11", 27, 654},
    {"QRINTEST1", 59, 30},
    {"QRINTEST11", 59, 501},
    {"QRINTEST12", 79, 501},
    {"QRINTEST2", 79, 30},
    {"QRLOC1", 251, 54},
    {"QRLOC11", 244, 782},
    {"QRVIA1", 208, 54},
    {"QRVIA11", 214, 684},
}};

// Each field feeds two labels, and the thirteen rows cover all 26 labels once; a label left out
// would keep its old caption.
const std::array<TReportLabelFill, 13> kReportLabelFill = {{
    {"CAP", {"QRCAP1", "QRCAP11"}},
    {"CAUSAL1", {"QRCAUS1", "QRCAUS11"}},
    {"CAUSAL2", {"QRCAUS12", "QRCAUS2"}},
    {"CCNR", {"QRCCNR1", "QRCCNR11"}},
    {"CENTES", {"QRCENT1", "QRCENT11"}},
    {"ESEG1", {"QRESEG1", "QRESEG11"}},
    {"ESEG2", {"QRESEG12", "QRESEG2"}},
    {"IMPORTO", {"QRIMP1", "QRIMP11"}},
    {"IMPLETT", {"QRIMPLETT1", "QRIMPLETT11"}},
    {"INTEST1", {"QRINTEST1", "QRINTEST11"}},
    {"INTEST2", {"QRINTEST12", "QRINTEST2"}},
    {"LOCAL", {"QRLOC1", "QRLOC11"}},
    {"VIA", {"QRVIA1", "QRVIA11"}},
}};

namespace {

QString FieldText(const QWidget& form, const char* name)
{
    // The search includes nested children and goes by object name, so the names in the tables must
    // equal those in the window.
    const auto* edit = form.findChild<QLineEdit*>(QLatin1String(name));
    if (!edit)
        throw Exception(std::string("The window has no field ") + name);
    return edit->text();
}

TQRLabel& ReportLabel(TQRFM& report, const char* name)
{
    TQRLabel* label = report.QRBAND->Label(QLatin1String(name));
    if (!label)
        throw Exception(std::string("The report has no label ") + name);
    return *label;
}

// Every label's base moved by the offset, or EConvertError, as for a bad offset, when one of
// them would leave the whole numbers: then no label moves.
std::array<int, 26> Moved(const QString& text, int TReportLabelBase::*base)
{
    const int64_t offset = StrToInt(text);
    std::array<int, 26> moved{};
    for (size_t i = 0; i < kReportLabelBases.size(); ++i) {
        // Summed in 64 bits so that the check sees the true value: offset 2147483647 on a base of
        // 3 gives 2147483650 and is refused. Negative positions pass.
        const int64_t position = kReportLabelBases[i].*base + offset;
        if (position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max())
            throw EConvertError("'" + text.toStdString() + "' is not a valid integer value");
        moved[i] = int(position);
    }
    return moved;
}

} // namespace

void FillReportLabels(const QWidget& form, TQRFM& report)
{
    // Captions change one by one, so an exception leaves the earlier labels already filled.
    for (const TReportLabelFill& fill : kReportLabelFill)
        for (const char* label : fill.Labels)
            ReportLabel(report, label).SetCaption(AnsiText(FieldText(form, fill.Field)));
}

void PlaceReportLabels(const QWidget& form, TQRFM& report)
{
    // The tops are set before Edit2 is read: a bad Edit1 moves nothing, a bad Edit2 raises with
    // the tops already moved. Counting from the base, not the current position, keeps repeated
    // calls from adding up.
    const std::array<int, 26> tops = Moved(FieldText(form, "Edit1"), &TReportLabelBase::Top);
    for (size_t i = 0; i < kReportLabelBases.size(); ++i)
        ReportLabel(report, kReportLabelBases[i].Name).Top = tops[i];
    const std::array<int, 26> lefts = Moved(FieldText(form, "Edit2"), &TReportLabelBase::Left);
    for (size_t i = 0; i < kReportLabelBases.size(); ++i)
        ReportLabel(report, kReportLabelBases[i].Name).Left = lefts[i];
}

void FillReportLabels()
{
    // Both pointers are followed unchecked, so the two windows must exist before the call.
    FillReportLabels(*MainFM, *QRFM);
}

void PlaceReportLabels()
{
    PlaceReportLabels(*MainFM, *QRFM);
}
