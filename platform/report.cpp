#include "platform/report.h"

#include "platform/errors.h"
#include "platform/regularfile.h"
#include "platform/reportpreview.h"
#include "platform/reportprint.h"
#include "platform/reporttext.h"

// Qt includes
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

namespace {

// Paints the band at the top and left margin of the sheet, then its labels in order, each on
// its own ground. Lengths go onto the device once, at its own pixels per inch: a report pixel
// is 1/96 inch and a length of the layout a tenth of a millimetre.
void PaintBand(QPainter& painter, const TQRPage& page, const TQRBand& band)
{
    const QPaintDevice* device = painter.device();
    const double dpiX = device->logicalDpiX();
    const double dpiY = device->logicalDpiY();
    const auto tenthsX = [dpiX](double tenths) { return tenths / 254.0 * dpiX; };
    const auto tenthsY = [dpiY](double tenths) { return tenths / 254.0 * dpiY; };
    const auto pixelsX = [dpiX](double pixels) { return pixels / 96.0 * dpiX; };
    const auto pixelsY = [dpiY](double pixels) { return pixels / 96.0 * dpiY; };

    painter.save();
    const QPointF origin(tenthsX(page.LeftMargin), tenthsY(page.TopMargin));
    painter.fillRect(QRectF(origin, QSizeF(tenthsX(band.Width), tenthsY(band.Height))),
        ColorToQColor(band.Color));

    for (const TQRLabel& label : band.Labels()) {
        // An auto-size label with nothing to say leaves no trace, not even its ground.
        if (label.AutoSize() && label.Caption().isEmpty())
            continue;
        const QRectF rect(origin.x() + pixelsX(label.Left), origin.y() + pixelsY(label.Top),
            pixelsX(label.Width()), pixelsY(label.Height()));
        painter.fillRect(rect, ColorToQColor(label.Color));
        if (label.Line().isEmpty())
            continue;

        QFont font = ReportFace(label.Font());
        font.setPointSize(label.Font().Size);
        painter.setFont(font);
        painter.setPen(ColorToQColor(label.Font().Color));
        int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        switch (label.Alignment()) {
        case taLeftJustify: flags |= Qt::AlignLeft; break;
        case taRightJustify: flags |= Qt::AlignRight; break;
        case taCenter: flags |= Qt::AlignHCenter; break;
        }
        painter.drawText(rect, flags, label.Line());
    }
    painter.restore();
}

} // namespace

// ---- label and band --------------------------------------------------------------------

TQRLabel::TQRLabel(const QString& name, const TQRFont& font, TAlignment alignment, bool autoSize,
    int width, int height)
    : name_(name), font_(font), alignment_(alignment), autoSize_(autoSize), width_(width),
      height_(height)
{
}

void TQRLabel::SetCaption(const QString& caption)
{
    caption_ = caption;
    const TTextWidth measure = ReportTextWidth(font_);
    if (autoSize_) {
        line_ = caption;
        width_ = int(std::ceil(measure(caption))) + 1;
    } else {
        line_ = FirstWrappedLine(caption, width_, measure);
    }
}

TQRLabel* TQRBand::AddLabel(const QString& name, const TQRFont& font, TAlignment alignment,
    bool autoSize, int width, int height)
{
    labels_.emplace_back(name, font, alignment, autoSize, width, height);
    return &labels_.back();
}

TQRLabel* TQRBand::Label(const QString& name)
{
    for (TQRLabel& label : labels_)
        if (label.Name() == name)
            return &label;
    return nullptr;
}

const TQRLabel* TQRBand::Label(const QString& name) const
{
    return const_cast<TQRBand*>(this)->Label(name);
}

// ---- report ----------------------------------------------------------------------------

TQuickRep::TQuickRep(QObject* parent) : QObject(parent) {}

// The windows go before the printer that the preview shows.
TQuickRep::~TQuickRep()
{
    preview_.reset();
    progress_.reset();
}

QString TQuickRep::FileCreator()
{
    return QStringLiteral("Slip desk report");
}

void TQuickRep::PaintPage(QPainter& painter) const
{
    PaintBand(painter, Page, band_);
}

TQRPages TQuickRep::ReportPages() const
{
    // A copy, so that the page prints as it stood when the print began.
    const auto band = std::make_shared<const TQRBand>(band_);
    const TQRPage page = Page;
    TQRPages pages;
    pages.Count = 1;
    pages.Paint = [band, page](QPainter& painter, int) { PaintBand(painter, page, *band); };
    return pages;
}

QByteArray TQuickRep::PagesToPdf(const TQRPages& pages, const QList<int>& order, const QPageLayout& layout,
    const QString& title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    bool made = false;
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(FileCreator());
        if (!title.isEmpty())
            writer.setTitle(title);
        writer.setResolution(PdfResolution);
        // No margins on the writer: the pages paint from the sheet's corner, as on a printer.
        writer.setPageLayout(QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(),
            QPageLayout::Millimeter));
        QPainter painter;
        if (painter.begin(&writer)) {
            made = true;
            for (int i = 0; made && i < int(order.size()); ++i) {
                if (i > 0)
                    made = writer.newPage();
                if (made)
                    pages.Paint(painter, order[i]);
            }
            made = painter.end() && made;
        }
    }
    if (!made || bytes.isEmpty())
        return {};
    return bytes;
}

bool TQuickRep::SaveToPdf(const QString& path) const
{
    const QByteArray bytes = PagesToPdf(ReportPages(), {0},
        QPageLayout(QPageSize(Page.PaperSize), Page.Orientation, QMarginsF()));
    return !bytes.isEmpty() && SaveWholeFile(path, bytes).isEmpty();
}

// The page's margins are the report's, where its band starts on the sheet; they are not asked
// of the printer, whose driver refuses margins narrower than its unprintable border. In
// full-page mode the pages paint from the sheet's corner, as they are made for, and each label
// lands where it lands on any queue; what falls into the border is the printer's business.
bool TQuickRep::ApplyPage(QPrinter& printer) const
{
    const QPageSize paper(Page.PaperSize);
    // Qt's print engine takes a paper the driver lacks as a size of its own, which the queue
    // would then print on another; it is refused here by the rule Qt's engine applies to a
    // whole layout: the driver lists the paper, takes sizes of any kind, or lists none at all
    // (a queue without a driver).
    if (printer.outputFormat() == QPrinter::NativeFormat) {
        const QPrinterInfo device(printer);
        const QList<QPageSize> sizes = device.supportedPageSizes();
        const bool listed = std::any_of(sizes.begin(), sizes.end(),
            [&paper](const QPageSize& size) { return size.isEquivalentTo(paper); });
        if (!listed && !sizes.isEmpty() && !device.supportsCustomPageSizes())
            return false;
    }
    printer.setFullPage(true);
    return printer.setPageSize(paper) && printer.setPageOrientation(Page.Orientation) && printer.fullPage();
}

void TQuickRep::RequirePage(QPrinter& printer) const
{
    if (PrinterChosen || ApplyPage(printer))
        return;
    // Never another page than the report's: nothing goes out at all.
    const QString orientation = Page.Orientation == QPageLayout::Landscape ? QStringLiteral("landscape")
                                                                           : QStringLiteral("portrait");
    throw Exception(QStringLiteral("The printer \"%1\" does not take the report's page, %2 %3")
                        .arg(printer.printerName(), QPageSize(Page.PaperSize).name(), orientation)
                        .toLocal8Bit()
                        .toStdString());
}

QPrinter* TQuickRep::PrinterSettings()
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // A page the printer refuses shows when the report is printed or previewed.
        ApplyPage(*printer_);
        printer_->setCopyCount(1);
        printer_->setDuplex(QPrinter::DuplexNone);
        printer_->setPaperSource(QPrinter::Auto);
        printer_->setDocName(QStringLiteral("Report"));
        printer_->setCreator(FileCreator());
    }
    return printer_.get();
}

QPrinter* TQuickRep::CurrentPrinter()
{
    QPrinter* printer = PrinterSettings();
    if (PrinterChosen)
        return printer;
    // Until a printer setup says otherwise, the print follows the system's default printer.
    QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) {
        const QStringList names = QPrinterInfo::availablePrinterNames();
        if (names.isEmpty())
            return nullptr;
        name = names.first();
    }
    if (printer->outputFormat() != QPrinter::NativeFormat)
        printer->setOutputFormat(QPrinter::NativeFormat);
    if (printer->printerName() != name)
        printer->setPrinterName(name);
    // Another printer may bring its own paper; the layout's goes back on where the printer
    // takes it, and a refusal shows when the report is printed or previewed.
    ApplyPage(*printer);
    return printer;
}
