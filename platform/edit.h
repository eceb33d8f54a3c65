#pragma once

#include <QClipboard>
#include <QLineEdit>

// A single-line entry field whose MaxLength limits only what the operator types or pastes:
// text the program sets shows whole (QLineEdit::maxLength would cut it). Entered by Tab or by
// the program, the field selects its whole text; dropping text onto it is off.
class TEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TEdit(QWidget* parent = nullptr);

    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }

    // Puts the clipboard's text in at the caret, cut to the room MaxLength leaves.
    void PasteLimited(QClipboard::Mode mode = QClipboard::Clipboard);

    // The program moving the focus here: the whole text is selected, also where the window
    // is not active yet and takes the focus only when it becomes so.
    void SetFocus();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // How many characters may still be typed over the current selection; -1 for no limit.
    int Room() const;
    QString CutToRoom(const QString& text) const;

    int maxLength_ = 0;
};
