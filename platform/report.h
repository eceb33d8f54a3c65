#pragma once

#include "platform/colors.h"

// Qt includes
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class TQRProgressForm;
class TQRStandardPreview;

// The report pack: a report with one title band of text labels, printed onto a page whose
// lengths are tenths of a millimetre and whose positions are report pixels. A report pixel
// is 1/96 inch on paper, whatever the screen.

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TQRFont {
    QString Name = QStringLiteral("Arial");
    int Size = 10; // points
    bool Bold = false;
    TColor Color = clWindowText;
};

// One text label, one line high. Setting the caption formats it at once: an automatic-width
// label takes its whole caption and the width of that text plus one pixel; a fixed-width
// label keeps its width and prints the first line its caption breaks into.
class TQRLabel {
public:
    TQRLabel(const QString& name, const TQRFont& font, TAlignment alignment, bool autoSize,
        int width, int height);

    const QString& Name() const { return name_; }
    const TQRFont& Font() const { return font_; }
    TAlignment Alignment() const { return alignment_; }
    bool AutoSize() const { return autoSize_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TColor Color = clWhite;

    // Report pixels from the band's top left corner; any whole number.
    int Left = 0;
    int Top = 0;

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    // The one line that prints.
    const QString& Line() const { return line_; }

private:
    QString name_;
    TQRFont font_;
    TAlignment alignment_;
    bool autoSize_;
    int width_;
    int height_;
    QString caption_;
    QString line_;
};

// The report's title band: a white ground and its labels, printed in the order they were
// added, each over the ones before.
class TQRBand {
public:
    // Height and width in tenths of a millimetre.
    double Height = 0;
    double Width = 0;
    TColor Color = clWhite;

    TQRLabel* AddLabel(const QString& name, const TQRFont& font, TAlignment alignment,
        bool autoSize, int width, int height);
    // The label of that name, or null.
    TQRLabel* Label(const QString& name);
    const TQRLabel* Label(const QString& name) const;
    const std::deque<TQRLabel>& Labels() const { return labels_; }

private:
    // A deque keeps the labels where they are as more are added.
    std::deque<TQRLabel> labels_;
};

// The sheet: paper, orientation and margins in tenths of a millimetre.
struct TQRPage {
    QPageSize::PageSizeId PaperSize = QPageSize::A4;
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    double TopMargin = 0;
    double BottomMargin = 0;
    double LeftMargin = 0;
    double RightMargin = 0;
    int Columns = 1;
};

// Pages to print or to show: the report's own page, or those of a report file loaded into the
// preview. Prepare does the slow work for one page ahead of the printing (a print may be
// cancelled between pages); Paint draws a page onto the painter's device, which may be any.
struct TQRPages {
    int Count = 1;
    std::function<void(int page, int dpi)> Prepare;
    std::function<void(QPainter& painter, int page)> Paint;
};

class TQuickRep : public QObject {
    Q_OBJECT
public:
    explicit TQuickRep(QObject* parent = nullptr);
    ~TQuickRep() override;

    TQRPage Page;
    // Printing shows the progress window with its Cancel button.
    bool ShowProgress = true;

    TQRBand* TitleBand() { return &band_; }
    const TQRBand* TitleBand() const { return &band_; }

    // Sends the page to the current printer with no dialog, showing the progress window while
    // it works. Returns once the page has been sent or the job cancelled. With no printer at
    // all, or while another print is under way, it does nothing. Raises, sending nothing, when
    // the printer does not take the page.
    void Print();
    // Opens the preview window on the page as the current printer will print it, or refreshes
    // it and brings it to the front when it is open already. Returns once the window has been
    // closed or the program is ending. Raises, opening nothing, when the printer does not take
    // the page.
    void Preview();

    // The one paint routine: the band and its labels as they stand, onto any device, lengths
    // converted with the device's own pixels per inch.
    void PaintPage(QPainter& painter) const;
    // The page as a PDF file of this pack, which the preview can load again; false when the
    // file could not be written whole, and then an older file of that name stays as it was.
    bool SaveToPdf(const QString& path) const;
    // The report's own page, as the labels stand when it is called.
    TQRPages ReportPages() const;
    // The print operation on the given pages, as Print does it for the report's own page.
    void PrintPages(const TQRPages& pages);

    // The printer the report prints on: at first the system's default, with the page's
    // paper, orientation and one copy. Null when no printer is installed and none was chosen.
    QPrinter* CurrentPrinter();
    // The printer object itself, made on first use whether or not a printer exists; the
    // printer setup works on it.
    QPrinter* PrinterSettings();
    // Set once a printer setup has been accepted: from then on prints keep that printer,
    // its copies, orientation and page range, for the rest of the run.
    bool PrinterChosen = false;

    bool Printing() const { return printing_; }
    TQRStandardPreview* PreviewWindow() const { return preview_.get(); }
    TQRProgressForm* ProgressWindow() const { return progress_.get(); }

    // The PDF creator that marks the files this pack saves.
    static QString FileCreator();
    // The resolution of the PDFs this pack makes.
    static constexpr int PdfResolution = 1200;
    // The pages at those indexes, in that order, as a PDF of this pack, each drawn by its own
    // paint routine onto a sheet of that layout from the sheet's corner; empty when no PDF
    // could be made. What is saved and what is printed are both made here.
    static QByteArray PagesToPdf(const TQRPages& pages, const QList<int>& order, const QPageLayout& layout,
        const QString& title = QString());

private:
    // Gives the printer the page's paper and orientation in full-page mode; false when the
    // printer does not take them.
    bool ApplyPage(QPrinter& printer) const;
    // The page a print or preview goes out on: the report's own, given to the printer anew,
    // unless a printer setup chose another. Raises when the printer does not take it.
    void RequirePage(QPrinter& printer) const;

    TQRBand band_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TQRStandardPreview> preview_;
    std::unique_ptr<TQRProgressForm> progress_;
    bool printing_ = false;
};
