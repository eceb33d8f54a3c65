#include "slipdesk/QREPU.h"

#include "platform/report.h"
#include "slipdesk/reportlabels.h"

TQRFM* QRFM = nullptr;

namespace {

const TReportLabelBase& BaseOf(const char* name)
{
    for (const TReportLabelBase& base : kReportLabelBases)
        if (qstrcmp(base.Name, name) == 0)
            return base;
    Q_UNREACHABLE();
}

} // namespace

TQRFM::TQRFM(QWidget* parent) : QWidget(parent), QREP(new TQuickRep(this))
{
    setObjectName(QStringLiteral("QRFM"));
    setWindowTitle(QStringLiteral("Tarvuline  1 Qev  vers.3          zorvelin"));

    // A4 across, margins of 5 mm, one column; lengths in tenths of a millimetre.
    QREP->setObjectName(QStringLiteral("QREP"));
    QREP->Page.PaperSize = QPageSize::A4;
    QREP->Page.Orientation = QPageLayout::Landscape;
    QREP->Page.TopMargin = 50.0;
    QREP->Page.BottomMargin = 50.0;
    QREP->Page.LeftMargin = 50.0;
    QREP->Page.RightMargin = 50.0;
    QREP->Page.Columns = 1;

    // Taller than the room between the margins, and printed whole all the same.
    QRBAND = QREP->TitleBand();
    QRBAND->Height = 2047.875;
    QRBAND->Width = 2870.729166666667;
    QRBAND->Color = clWhite;

    for (const TReportLabelLayout& layout : kReportLabelLayout) {
        const TQRFont font{QLatin1String(layout.Font), 10, true, clWindowText};
        TQRLabel* label = QRBAND->AddLabel(QLatin1String(layout.Name), font, layout.Alignment,
            layout.Width == 0, layout.Width, kReportLabelHeight);
        label->Color = clWhite;
        // Stored at the placement for offsets 0 and 10; every print places them anew.
        const TReportLabelBase& base = BaseOf(layout.Name);
        label->Top = base.Top;
        label->Left = base.Left + 10;
        label->SetCaption(label->Name());
    }

    if (!QRFM)
        QRFM = this;
}

TQRFM::~TQRFM()
{
    if (QRFM == this)
        QRFM = nullptr;
}
