#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "support/noprintsystem.h"

// Answers the modal message boxes a test sets off, from a timer that looks for the active
// modal widget, and records what each box showed.
struct TSeenBox {
    QString Caption;
    QString Text;  // as the program gave it, carriage returns included
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;  // "OK", "Cancel", "Yes", "No"
    QString DefaultButton;
    QString EscapeButton;
};

class TBoxAnswerer : public QObject {
public:
    // Answers, in order: "OK", "Cancel", "Yes", "No" press that button; "Enter" and "Escape"
    // press the key; "Close" closes the box through its title bar. With no answer left, boxes
    // get "Enter".
    explicit TBoxAnswerer(QStringList answers = {});

    void Queue(const QString& answer) { answers_.append(answer); }
    const QList<TSeenBox>& Seen() const { return seen_; }
    void Clear() { seen_.clear(); answers_.clear(); }

private:
    void Poll();

    QStringList answers_;
    QList<TSeenBox> seen_;
    QTimer timer_;
};

// A test program's main with the program's own application object, kept off the print system.
#define SLIPDESK_TEST_MAIN(TestClass)                                  \
    int main(int argc, char* argv[])                                   \
    {                                                                  \
        TNoPrintSystem noPrintSystem;                                  \
        TApplication app(argc, argv);                                  \
        app.Title = QStringLiteral("Tarvuline 1Qev ver.3");            \
        TestClass test;                                                \
        return QTest::qExec(&test, argc, argv);                        \
    }
