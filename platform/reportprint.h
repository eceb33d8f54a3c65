#pragma once

// Qt includes
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The window a print shows while it works: how far it has come, and Cancel, which stops the
// job before its page reaches the printer. Escape and the title bar's close button cancel too.
class TQRProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TQRProgressForm(QWidget* parent = nullptr);

    void Start(int pages);
    void SetPagesDone(int pages);
    bool Cancelled() const { return cancelled_; }

public slots:
    void reject() override;

private:
    QLabel* status_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    int pages_ = 0;
    bool cancelled_ = false;
};
