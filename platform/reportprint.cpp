#include "platform/reportprint.h"

#include "platform/application.h"
#include "platform/errors.h"
#include "platform/regularfile.h"
#include "platform/report.h"

// Qt includes
#include <QCoreApplication>
#include <QLabel>
#include <QPrintEngine>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// system includes
#include <algorithm>
#include <cups/cups.h>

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

// The options a printer setup leaves in the printer's CUPS engine (pages per sheet, page
// set, banners, holding, the printer's own options): name and value by turns. The key is a
// private value of Qt, PPK_CupsOptions in its qcups_p.h, which no public header gives: Qt's
// print dialog and CUPS engine agree on it among themselves. Should a Qt release move it, the
// property reads empty and a print goes out without those choices.
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The job's options as the printer object holds them, named as Qt's own CUPS engine names
// them: the paper, the copies, the sides, the orientation, and what the setup chose besides.
class TJobOptions {
public:
    explicit TJobOptions(const QPrinter& printer)
    {
        const QPageLayout layout = printer.pageLayout();
        Add("media", layout.pageSize().key());
        const int copies = printer.copyCount();
        if (copies > 1) {
            Add("copies", QString::number(copies));
            if (printer.collateCopies())
                Add("Collate", QStringLiteral("True"));
        }
        const bool portrait = layout.orientation() == QPageLayout::Portrait;
        switch (printer.duplex()) {
        case QPrinter::DuplexNone: Add("sides", QStringLiteral("one-sided")); break;
        case QPrinter::DuplexAuto:
            Add("sides", portrait ? QStringLiteral("two-sided-long-edge") : QStringLiteral("two-sided-short-edge"));
            break;
        case QPrinter::DuplexLongSide: Add("sides", QStringLiteral("two-sided-long-edge")); break;
        case QPrinter::DuplexShortSide: Add("sides", QStringLiteral("two-sided-short-edge")); break;
        }
        if (!portrait)
            Add("landscape", QString());
        if (const QPrintEngine* engine = printer.printEngine()) {
            // Read through Qt's private PPK_CupsOptions key (above).
            const QStringList chosen = engine->property(kCupsOptions).toStringList();
            for (int i = 0; i + 1 < int(chosen.size()); i += 2)
                Add(chosen[i].toLocal8Bit().constData(), chosen[i + 1]);
        }
    }
    ~TJobOptions() { cupsFreeOptions(count_, options_); }
    TJobOptions(const TJobOptions&) = delete;
    TJobOptions& operator=(const TJobOptions&) = delete;

    int Count() const { return count_; }
    cups_option_t* Options() const { return options_; }

private:
    void Add(const char* name, const QString& value)
    {
        count_ = cupsAddOption(name, value.toLocal8Bit().constData(), count_, &options_);
    }

    int count_ = 0;
    cups_option_t* options_ = nullptr;
};

[[noreturn]] void Fail(const QString& message)
{
    throw Exception(message.toLocal8Bit().toStdString());
}

// Why the last call to the print system failed, without a full stop of its own: the error
// box adds one.
QString CupsReason()
{
    QString reason = QString::fromUtf8(cupsLastErrorString()).trimmed();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

// Hands the document to the print system as one job, through the connection to the
// scheduler the environment names (CUPS_SERVER and the client settings); every step's
// answer is checked, and a job that did not get its document whole is cancelled again.
void SubmitJob(const QPrinter& printer, const QByteArray& document)
{
    // An instance ("name/instance") prints on its queue.
    const QString queue = printer.printerName().section(QLatin1Char('/'), 0, 0);
    const QByteArray name = queue.toLocal8Bit();
    const QByteArray title = printer.docName().toLocal8Bit();
    const auto failure = [&queue] {
        return QStringLiteral("Printing on \"%1\" failed: %2").arg(queue, CupsReason());
    };

    const TJobOptions options(printer);
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), title.constData(), options.Count(),
        options.Options());
    if (job <= 0)
        Fail(failure());
    QString failed;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        failed = failure();
    } else {
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.constData(), size_t(document.size()))
            != HTTP_STATUS_CONTINUE)
            failed = failure();
        // The request is finished in any case, so that the connection is ready for the next.
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE
            && failed.isEmpty())
            failed = failure();
    }
    if (!failed.isEmpty()) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        Fail(failed);
    }
}

// Sends the pages where the printer object points: a file when the setup chose one, else a
// queue of the print system.
void SendPages(const QPrinter& printer, const TQRPages& pages, const QList<int>& order)
{
    const QByteArray document = TQuickRep::PagesToPdf(pages, order, printer.pageLayout(), printer.docName());
    if (document.isEmpty())
        Fail(QStringLiteral("The pages could not be made ready for printing"));
    if (!printer.outputFileName().isEmpty()) {
        if (!SaveWholeFile(printer.outputFileName(), document).isEmpty())
            Fail(QStringLiteral("Printing to \"%1\" failed").arg(printer.outputFileName()));
        return;
    }
    SubmitJob(printer, document);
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
    // With no printer at all, nor a file chosen to print into, the print ends without a word.
    QPrinter* printer = CurrentPrinter();
    if (!printer || (printer->printerName().isEmpty() && printer->outputFileName().isEmpty()))
        return;
    RequirePage(*printer);
    printing_ = true;
    TQRProgressForm* progress = nullptr;
    // However the print ends, the progress window has gone before anything else shows,
    // the error box of a failed print included.
    struct Done {
        bool& printing;
        TQRProgressForm*& progress;
        ~Done()
        {
            if (progress)
                progress->hide();
            printing = false;
        }
    } done{printing_, progress};
    printer->setFullPage(true);

    const QList<int> order = PagesToPrint(*printer, pages.Count);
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
    const int dpi = std::min(PdfResolution, kMaxPictureDpi);
    for (int i = 0; go && i < int(order.size()); ++i) {
        if (pages.Prepare)
            pages.Prepare(order[i], dpi);
        if (progress)
            progress->SetPagesDone(i + 1);
        go = goOn();
    }
    // The pages go to the printer in one piece once nothing can stop them any more: the
    // print system has no way to take back part of a job.
    if (go && !order.isEmpty())
        SendPages(*printer, pages, order);
}
