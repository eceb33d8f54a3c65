#include "platform/edit.h"

#include "platform/characters.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>

#include <limits>


TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(false);
    // QLineEdit cuts even the program's own text at its limit, 32767 by default.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
}

int TEdit::Room() const
{
    if (maxLength_ <= 0)
        return -1;
    const int used = int(CharacterCount(text()) - CharacterCount(selectedText()));
    return std::max(0, maxLength_ - used);
}

QString TEdit::CutToRoom(const QString& text) const
{
    const int room = Room();
    return room < 0 ? text : LeadingCharacters(text, room);
}

void TEdit::PasteLimited(QClipboard::Mode mode)
{
    if (isReadOnly())
        return;
    // A single-line field takes the clipboard's first line.
    QString clip = QGuiApplication::clipboard()->text(mode);
    const qsizetype lineEnd = clip.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        clip.truncate(lineEnd);
    clip = CutToRoom(clip);
    if (!clip.isEmpty())
        insert(clip);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteLimited();
        event->accept();
        return;
    }
    const QString typed = event->text();
    if (!isReadOnly() && !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0).isSurrogate())
        && Room() >= 0 && CharacterCount(typed) > Room()) {
        // Refused by the field itself: no room left for another character.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty() && Room() >= 0 && CharacterCount(commit) > Room()) {
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(CutToRoom(commit), event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&cut);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Older Qt leaves the menu's actions unnamed; its paste is then known by its text.
    const QString pasteText = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")
            || action->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
            // The menu's paste keeps to the length limit too.
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] { PasteLimited(); });
        }
    }
    menu->popup(event->globalPos());
}

void TEdit::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button's paste of the X11 selection keeps to the length limit as well.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly()) {
            deselect();
            PasteLimited(QClipboard::Selection);
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TEdit::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:
        // A click places the caret; a return after a box or a window switch keeps the selection.
        break;
    }
}
