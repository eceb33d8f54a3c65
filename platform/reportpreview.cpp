#include "platform/reportpreview.h"

#include "platform/application.h"
#include "platform/messagebox.h"
#include "platform/regularfile.h"

// Qt includes
#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Loaded pages show as pictures; finer than this would only cost memory.
constexpr int kMaxPictureDpi = 300;

const QString kFileFilter = QStringLiteral("Report files (*.pdf)");

} // namespace

// A report file loaded from disk: its bytes, kept whole so that saving writes them back
// unchanged, and the pictures of its pages at the resolutions asked for.
struct TQRStandardPreview::TLoadedFile {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    QHash<QPair<int, int>, QImage> pictures;

    const QImage& Picture(int page, int dpi)
    {
        const QPair<int, int> key(page, dpi);
        auto found = pictures.find(key);
        if (found == pictures.end()) {
            const QSizeF points = document.pagePointSize(page);
            const QSize pixels = (points * dpi / 72.0).toSize();
            found = pictures.insert(key, document.render(page, pixels));
        }
        return *found;
    }
};

TQRStandardPreview::TQRStandardPreview(TQuickRep* report, QWidget* parent)
    : QWidget(parent, Qt::Window), report_(report)
{
    setObjectName(QStringLiteral("QRStandardPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(960, 700);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    view_ = new QPrintPreviewWidget(report_->PrinterSettings(), this);
    view_->setObjectName(QStringLiteral("PreviewView"));
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("PageLbl"));

    const auto add = [this, tools](const char* name, const QString& text, auto slot) {
        QAction* action = tools->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("ZoomFitBtn", QStringLiteral("Zoom to fit"), &TQRStandardPreview::ZoomToFit);
    add("Zoom100Btn", QStringLiteral("100%"), &TQRStandardPreview::ZoomTo100);
    add("ZoomWidthBtn", QStringLiteral("Zoom to width"), &TQRStandardPreview::ZoomToWidth);
    tools->addSeparator();
    add("FirstPageBtn", QStringLiteral("First page"), &TQRStandardPreview::FirstPage);
    add("PriorPageBtn", QStringLiteral("Prior page"), &TQRStandardPreview::PriorPage);
    add("NextPageBtn", QStringLiteral("Next page"), &TQRStandardPreview::NextPage);
    add("LastPageBtn", QStringLiteral("Last page"), &TQRStandardPreview::LastPage);
    tools->addWidget(pageLabel_);
    tools->addSeparator();
    add("PrinterSetupBtn", QStringLiteral("Printer setup"), &TQRStandardPreview::PrinterSetup);
    add("PrintBtn", QStringLiteral("Print"), &TQRStandardPreview::PrintReport);
    tools->addSeparator();
    add("SaveBtn", QStringLiteral("Save"), &TQRStandardPreview::SaveReport);
    add("LoadBtn", QStringLiteral("Open"), &TQRStandardPreview::LoadReport);
    tools->addSeparator();
    add("CloseBtn", QStringLiteral("Close"), &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(view_, 1);

    connect(view_, &QPrintPreviewWidget::paintRequested, this, &TQRStandardPreview::Paint);
    connect(view_, &QPrintPreviewWidget::previewChanged, this, &TQRStandardPreview::ShowPageNumber);

    if (Application)
        Application->AddRoleWindow(this);
}

TQRStandardPreview::~TQRStandardPreview() = default;

TQRPages TQRStandardPreview::Pages() const
{
    if (!loaded_)
        return report_->ReportPages();
    const std::shared_ptr<TLoadedFile> loaded = loaded_;
    TQRPages pages;
    pages.Count = loaded->document.pageCount();
    pages.Prepare = [loaded](int page, int dpi) { loaded->Picture(page, dpi); };
    pages.Paint = [loaded](QPainter& painter, int page) {
        const QPaintDevice* device = painter.device();
        const int dpi = std::min(std::max(device->logicalDpiX(), device->logicalDpiY()), kMaxPictureDpi);
        const QSizeF points = loaded->document.pagePointSize(page);
        // The page keeps its own size, from the sheet's corner.
        const QRectF target(0, 0, points.width() / 72.0 * device->logicalDpiX(),
            points.height() / 72.0 * device->logicalDpiY());
        painter.drawImage(target, loaded->Picture(page, dpi));
    };
    return pages;
}

void TQRStandardPreview::Paint(QPrinter* printer)
{
    const TQRPages pages = Pages();
    QPainter painter(printer);
    for (int page = 0; page < pages.Count; ++page) {
        if (page > 0)
            printer->newPage();
        pages.Paint(painter, page);
    }
}

void TQRStandardPreview::Regenerate()
{
    view_->updatePreview();
    ShowPageNumber();
}

void TQRStandardPreview::ShowReport()
{
    loaded_.reset();
    Regenerate();
    view_->setCurrentPage(1);
    ShowPageNumber();
}

int TQRStandardPreview::PageCount() const
{
    return view_->pageCount();
}

int TQRStandardPreview::CurrentPage() const
{
    return view_->currentPage();
}

void TQRStandardPreview::ShowPageNumber()
{
    pageLabel_->setText(QStringLiteral("  Page %1 of %2  ").arg(view_->currentPage()).arg(view_->pageCount()));
}

void TQRStandardPreview::ZoomToFit()
{
    view_->fitInView();
}

void TQRStandardPreview::ZoomTo100()
{
    view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    view_->setZoomFactor(1.0);
}

void TQRStandardPreview::ZoomToWidth()
{
    view_->fitToWidth();
}

void TQRStandardPreview::FirstPage()
{
    view_->setCurrentPage(1);
    ShowPageNumber();
}

void TQRStandardPreview::PriorPage()
{
    view_->setCurrentPage(std::max(1, view_->currentPage() - 1));
    ShowPageNumber();
}

void TQRStandardPreview::NextPage()
{
    view_->setCurrentPage(std::min(view_->pageCount(), view_->currentPage() + 1));
    ShowPageNumber();
}

void TQRStandardPreview::LastPage()
{
    view_->setCurrentPage(view_->pageCount());
    ShowPageNumber();
}

void TQRStandardPreview::PrinterSetup()
{
    // A printer not chosen yet is the system's default at this moment.
    report_->CurrentPrinter();
    QPrintDialog dialog(report_->PrinterSettings(), this);
    dialog.setWindowTitle(QStringLiteral("Printer setup"));
    dialog.setMinMax(1, std::max(1, Pages().Count));
    // The setup only chooses; printing is the window's own Print.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("OK"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    report_->PrinterChosen = true;
    Regenerate();
}

void TQRStandardPreview::PrintReport()
{
    TApplication::Guard(this, [this] { report_->PrintPages(Pages()); });
}

void TQRStandardPreview::SaveReport()
{
    QFileDialog dialog(this, QStringLiteral("Save report"), QString(), kFileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SaveTo(dialog.selectedFiles().first());
}

void TQRStandardPreview::LoadReport()
{
    QFileDialog dialog(this, QStringLiteral("Open report"), QString(), kFileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        LoadFrom(dialog.selectedFiles().first());
}

bool TQRStandardPreview::SaveTo(const QString& path)
{
    const bool saved = loaded_ ? SaveWholeFile(path, loaded_->bytes).isEmpty() : report_->SaveToPdf(path);
    if (!saved)
        MessageDlg(QStringLiteral("The report could not be saved to \"%1\".").arg(path),
            TMsgDlgType::mtError, mbOK);
    return saved;
}

bool TQRStandardPreview::LoadFrom(const QString& path)
{
    auto loaded = std::make_shared<TLoadedFile>();
    // A regular file only, opened without blocking, and of a size a report can have (a saved
    // page takes about 20 KB): a FIFO would hang the window, and a device or a huge file holds
    // no report of ours.
    std::optional<QByteArray> bytes = ReadRegularFile(path, MaxFileBytes);
    bool ok = bytes.has_value();
    if (ok) {
        loaded->bytes = std::move(*bytes);
        loaded->buffer.setData(loaded->bytes);
        ok = loaded->buffer.open(QIODevice::ReadOnly);
    }
    if (ok) {
        QEventLoop wait;
        connect(&loaded->document, &QPdfDocument::statusChanged, &wait, [&wait](QPdfDocument::Status status) {
            if (status != QPdfDocument::Status::Loading)
                wait.quit();
        });
        loaded->document.load(&loaded->buffer);
        if (loaded->document.status() == QPdfDocument::Status::Loading)
            wait.exec();
        // Only the files this pack saved are its reports; a PDF of any other program is not.
        ok = loaded->document.status() == QPdfDocument::Status::Ready
            && loaded->document.pageCount() > 0
            && loaded->document.metaData(QPdfDocument::MetaDataField::Creator).toString()
                == TQuickRep::FileCreator();
    }
    if (!ok) {
        MessageDlg(QStringLiteral("\"%1\" is not a report saved by this program and cannot be loaded.").arg(path),
            TMsgDlgType::mtError, mbOK);
        return false;
    }
    loaded_ = std::move(loaded);
    Regenerate();
    FirstPage();
    return true;
}

void TQRStandardPreview::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// ---- the preview operation -------------------------------------------------------------

void TQuickRep::Preview()
{
    // While a print is under way the page it sends must stay as it is.
    if (printing_)
        return;
    // The window shows the page as the printer will print it, the system's default printer's
    // until a printer setup chose one; with no printer at all, the report's own page.
    QPrinter* printer = CurrentPrinter();
    RequirePage(printer ? *printer : *PrinterSettings());
    if (!preview_)
        preview_ = std::make_unique<TQRStandardPreview>(this);
    TQRStandardPreview* window = preview_.get();
    window->ShowReport();
    window->show();
    window->raise();
    window->activateWindow();
    if (Application && Application->Terminated())
        return;

    // Non-modal: the rest of the program goes on inside this loop until the window closes or
    // the program ends, which ends every loop.
    QEventLoop loop;
    connect(window, &TQRStandardPreview::Closed, &loop, &QEventLoop::quit);
    if (window->isVisible())
        loop.exec();
}
