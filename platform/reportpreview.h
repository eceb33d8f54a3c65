#pragma once

#include "platform/report.h"

// Qt includes
#include <QWidget>

#include <memory>

class QLabel;
class QPrintPreviewWidget;
class QPrinter;

// The report's standard preview window, non-modal: the page as it comes on paper, with zoom,
// page moves, printer setup, print, saving the report to a file and loading a saved one,
// whose pages the window then shows and prints.
class TQRStandardPreview : public QWidget {
    Q_OBJECT
public:
    explicit TQRStandardPreview(TQuickRep* report, QWidget* parent = nullptr);
    ~TQRStandardPreview() override;

    // Shows the report's own page as the labels stand now, dropping any loaded file.
    void ShowReport();
    // What the window shows and prints.
    TQRPages Pages() const;
    bool HasLoadedFile() const { return loaded_ != nullptr; }
    int PageCount() const;
    int CurrentPage() const;
    QPrintPreviewWidget* View() const { return view_; }

    // Save and load without their file dialogs; false when it did not work, after telling
    // the operator why. A failed save leaves an older file of that name as it was; load
    // reads only a regular file of up to MaxFileBytes.
    static constexpr qint64 MaxFileBytes = qint64(256) << 20;
    bool SaveTo(const QString& path);
    bool LoadFrom(const QString& path);

public slots:
    void ZoomToFit();
    void ZoomTo100();
    void ZoomToWidth();
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void PrinterSetup();
    void PrintReport();
    void SaveReport();
    void LoadReport();

signals:
    // After the window has been closed.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TLoadedFile;
    void Paint(QPrinter* printer);
    void Regenerate();
    void ShowPageNumber();

    TQuickRep* report_;
    QPrintPreviewWidget* view_;
    QLabel* pageLabel_;
    std::shared_ptr<TLoadedFile> loaded_;
};
