/*
 * Builds a modal message box, waits for the answer and returns it as a TModalResult value.
 * MessageDlg and ShowMessage only choose the caption, icon and buttons; ShowMessageBox does the
 * work, keeping a table from each button it adds to its result. A close through the title bar is
 * noted by the box itself and overrides that table.
 */
#include "platform/messagebox.h"

#include "platform/application.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A standard box that tells a close through its title bar apart from a button press.
class TMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool ClosedByTitleBar = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Must come before the base class handles the close, which can record the escape button as
        // clicked. A Yes/No box closed by its title bar would then answer mrNo instead of
        // mrCancel.
        if (!clickedButton())
            ClosedByTitleBar = true;
        QMessageBox::closeEvent(event);
        event->accept();
        // Ends exec() where the base class has left the box open.
        if (isVisible())
            done(QDialog::Rejected);
    }
};

QString Caption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    }
    // Reached only by a value that is none of the enumerators; the caption is then empty.
    return {};
}

QMessageBox::Icon Icon(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int ShowMessageBox(const QString& caption, const QString& text, int icon, TMsgDlgButtons buttons)
{
    TMessageBox box;
    box.setWindowTitle(caption);
    box.setIcon(QMessageBox::Icon(icon));
    box.setTextFormat(Qt::PlainText);
    // A carriage return shows as a line break; the text itself stays as given.
    QString shown = text;
    // The pair goes first: replacing single carriage returns before it would turn one "\r\n" into
    // two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    // Keeps the text as given, carriage returns included, readable from the box.
    box.setProperty("messageText", text);

    struct Choice { TMsgDlgBtn flag; QMessageBox::StandardButton button; int result; };
    const Choice choices[] = {
        {mbYes, QMessageBox::Yes, mrYes},
        {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},
        {mbCancel, QMessageBox::Cancel, mrCancel},
    };
    // Keyed by the button objects, which belong to the box, so the table is of use only while the
    // box lives.
    QMap<QAbstractButton*, int> results;
    for (const auto& c : choices)
        if (buttons & c.flag)
            results.insert(box.addButton(c.button), c.result);

    // Enter presses OK where the box has it, else Yes; Escape Cancel, else No, else OK.
    if (box.button(QMessageBox::Ok))
        box.setDefaultButton(QMessageBox::Ok);
    else if (box.button(QMessageBox::Yes))
        box.setDefaultButton(QMessageBox::Yes);
    // The order is the priority, and the first button present wins: Yes with No makes Escape
    // answer mrNo, a lone OK makes it answer mrOk.
    for (auto which : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
        if (auto* b = box.button(which)) {
            box.setEscapeButton(b);
            break;
        }
    }

    box.exec();
    // Asked before the table, since the clicked button may by now be the escape button.
    if (box.ClosedByTitleBar)
        return mrCancel;
    // No clicked button, or one that is not in the table, counts as Cancel.
    return results.value(box.clickedButton(), mrCancel);
}

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return ShowMessageBox(Caption(type), text, Icon(type), buttons);
}

void ShowMessage(const QString& text)
{
    // Without an application object the box still shows, with an empty caption.
    ShowMessageBox(Application ? Application->Title : QString(), text, QMessageBox::NoIcon, mbOK);
}
