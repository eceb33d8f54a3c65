/*
 * Records and answers modal message boxes from a 10 ms timer, which keeps firing inside the nested
 * event loop a modal box runs, so a test can call blocking code and still get its box closed. Each
 * tick looks at the active modal widget; a box not met before is first copied into the list of
 * seen boxes and then given the next queued answer.
 */
#include "support/boxanswer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

QString ButtonName(QMessageBox* box, QAbstractButton* button)
{
    switch (box->standardButton(button)) {
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    case QMessageBox::Yes: return QStringLiteral("Yes");
    case QMessageBox::No: return QStringLiteral("No");
    // A box with no default or escape button passes null here, which gives an empty name.
    default: return button ? button->text() : QString();
    }
}

QMessageBox::StandardButton ButtonOf(const QString& name)
{
    if (name == QLatin1String("OK")) return QMessageBox::Ok;
    if (name == QLatin1String("Cancel")) return QMessageBox::Cancel;
    if (name == QLatin1String("Yes")) return QMessageBox::Yes;
    if (name == QLatin1String("No")) return QMessageBox::No;
    return QMessageBox::NoButton;
}

} // namespace

TBoxAnswerer::TBoxAnswerer(QStringList answers) : answers_(std::move(answers))
{
    connect(&timer_, &QTimer::timeout, this, &TBoxAnswerer::Poll);
    timer_.start(10);
}

void TBoxAnswerer::Poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("answered").toBool())
        return;
    // Set before the answer is sent, so a tick that comes while the box is still closing neither
    // records it twice nor uses up a second answer.
    box->setProperty("answered", true);

    TSeenBox seen;
    seen.Caption = box->windowTitle();
    seen.Text = box->property("messageText").toString();
    seen.Icon = box->icon();
    for (QAbstractButton* b : box->buttons())
        seen.Buttons.append(ButtonName(box, b));
    seen.DefaultButton = ButtonName(box, box->defaultButton());
    seen.EscapeButton = ButtonName(box, box->escapeButton());
    seen_.append(seen);

    const QString answer = answers_.isEmpty() ? QStringLiteral("Enter") : answers_.takeFirst();
    if (answer == QLatin1String("Enter") || answer == QLatin1String("Escape")) {
        const int key = answer == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    } else if (answer == QLatin1String("Close")) {
        box->close();
    } else if (QAbstractButton* b = box->button(ButtonOf(answer))) {
        b->click();
    }
}
