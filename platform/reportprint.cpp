#include "platform/reportprint.h"

#include "platform/application.h"
#include "platform/report.h"

// Qt includes
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Loaded pages are drawn as pictures; past this their size only costs memory.
constexpr int kMaxPictureDpi = 300;

bool Ending()
{
    return Application && Application->Terminated();
}

// The pages the printer's range asks for, in the printer's page order.
QList<int> PagesToPrint(const QPrinter& printer, int count)
{
    int first = 1;
    int last = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    QList<int> pages;
    for (int page = first; page <= last; ++page)
        pages.append(page - 1);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

} // namespace

// ---- progress window -------------------------------------------------------------------

TQRProgressForm::TQRProgressForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QRProgressForm"));
    setWindowTitle(QStringLiteral("Printing progress"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLbl"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelBtn"));
    connect(cancel_, &QPushButton::clicked, this, &TQRProgressForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    setFixedWidth(300);
}

void TQRProgressForm::Start(int pages)
{
    pages_ = pages;
    cancelled_ = false;
    bar_->setRange(0, std::max(pages, 1));
    SetPagesDone(0);
}

void TQRProgressForm::SetPagesDone(int pages)
{
    bar_->setValue(pages);
    status_->setText(QStringLiteral("Page %1 of %2").arg(std::min(pages + 1, pages_)).arg(pages_));
}

void TQRProgressForm::reject()
{
    // The print notices at its next step and takes the window away itself.
    cancelled_ = true;
}

// ---- the print operation ---------------------------------------------------------------

void TQuickRep::Print()
{
    PrintPages(ReportPages());
}

void TQuickRep::PrintPages(const TQRPages& pages)
{
    // One print at a time: another asked for meanwhile is refused without a word.
    if (printing_)
        return;
    QPrinter* printer = CurrentPrinter();
    if (!printer)
        return;
    printing_ = true;
    struct Done {
        bool& printing;
        ~Done() { printing = false; }
    } done{printing_};
    printer->setFullPage(true);

    const QList<int> order = PagesToPrint(*printer, pages.Count);
    TQRProgressForm* progress = nullptr;
    if (ShowProgress) {
        if (!progress_) {
            progress_ = std::make_unique<TQRProgressForm>();
            if (Application)
                Application->AddRoleWindow(progress_.get());
        }
        progress = progress_.get();
        progress->Start(int(order.size()));
        progress->show();
        progress->raise();
    }
    // The message loop runs between the steps, so that Cancel answers; the program's own
    // end stops the job as well.
    const auto goOn = [progress] {
        QCoreApplication::processEvents();
        return !(progress && progress->Cancelled()) && !Ending();
    };

    bool go = goOn();
    const int dpi = std::min(printer->resolution(), kMaxPictureDpi);
    for (int i = 0; go && i < int(order.size()); ++i) {
        if (pages.Prepare)
            pages.Prepare(order[i], dpi);
        if (progress)
            progress->SetPagesDone(i + 1);
        go = goOn();
    }
    // The pages go to the printer in one piece once nothing can stop them any more: the
    // print system takes the job when the painter ends, and has no way to take back part of it.
    if (go && !order.isEmpty()) {
        QPainter painter;
        if (painter.begin(printer)) {
            for (int i = 0; i < int(order.size()); ++i) {
                if (i > 0)
                    printer->newPage();
                pages.Paint(painter, order[i]);
            }
            painter.end();
        }
    }
    if (progress)
        progress->hide();
}
