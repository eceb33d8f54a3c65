/*
 * Hooks handlers onto widgets through event filters, each a child of the widget it watches and so
 * deleted with it. A key press is reduced to one character and offered to the handler; a key that
 * gives several is sent again as an input method commit, which comes back through the same filter
 * and is split there. A filter that returns true ends the event, while false lets the widget have
 * it.
 */
#include "platform/eventbinding.h"

#include "platform/application.h"
#include "platform/characters.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

class TKeyPressFilter : public QObject {
public:
    TKeyPressFilter(QWidget* field, std::function<void(QChar&)> handler)
        : QObject(field), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* keyEvent = static_cast<QKeyEvent*>(event);
            QChar key = KeyCharacter(*keyEvent);
            // Keys without a character, such as the arrows, reach the field without the handler
            // being asked.
            if (key.isNull())
                return false;
            const QString text = keyEvent->text();
            // The comparison with the first unit leaves out keys whose character KeyCharacter made
            // itself, such as Ctrl+letter. A lone surrogate pair has size 2 and length 2, so it is
            // not taken for several characters.
            if (!text.isEmpty() && key == text.at(0) && text.size() > CharacterLength(text, 0)) {
                // Several characters from one key go in as a commit, so that each is
                // filtered on its own and the field's length limit cuts them.
                QInputMethodEvent commit;
                commit.setCommitString(text);
                // Delivered before the call returns, which the commit on the stack needs. The key
                // press itself is then dropped, or the text would go in twice.
                QCoreApplication::sendEvent(watched, &commit);
                return true;
            }
            return !Pass(watched, key);
        }
        if (event->type() == QEvent::InputMethod) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            const QString commit = im->commitString();
            if (commit.isEmpty())
                return false;
            QString passed;
            // Steps by whole characters: for a letter followed by a surrogate pair, i goes 0, 1,
            // 3. The handler sees only the first unit of a pair, and leaving it unchanged keeps
            // both units.
            for (qsizetype i = 0; i < commit.size();) {
                const qsizetype length = CharacterLength(commit, i);
                QChar key = commit.at(i);
                if (Pass(watched, key))
                    passed.append(key == commit.at(i) ? commit.mid(i, length) : QString(key));
                i += length;
            }
            // The field goes on with what passed and the preedit as it came; a commit rejected
            // whole replaces nothing either.
            if (passed.isEmpty())
                im->setCommitString(QString());
            else if (passed != commit)
                im->setCommitString(passed, im->replacementStart(), im->replacementLength());
            return false;
        }
        return false;
    }

private:
    bool Pass(QObject* watched, QChar& key)
    {
        // Starts as true so that a handler that throws, and never reaches the assignment, leaves
        // its character rejected.
        bool swallowed = true;
        TApplication::Guard(watched, [&] {
            handler_(key);
            swallowed = key.isNull();
        });
        return !swallowed;
    }

    std::function<void(QChar&)> handler_;
};

class TEnterFilter : public QObject {
public:
    TEnterFilter(QWidget* field, std::function<void()> handler) : QObject(field), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A return of the focus, unless a click moved it here before the window was active.
            const bool returning = (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                && !(Application && Application->PressFocus() == watched);
            // Runs before the widget's own handling of the focus, since a filter sees the event
            // first. Returning false afterwards lets that handling go on as usual.
            if (!returning)
                TApplication::Guard(watched, handler_);
        }
        return false;
    }

private:
    std::function<void()> handler_;
};

class TEnterClickFilter : public QObject {
public:
    explicit TEnterClickFilter(QAbstractButton* button) : QObject(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The cast holds because BindEnterClicks installs this filter only on the button it is
        // given.
        static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
};

} // namespace

QChar KeyCharacter(const QKeyEvent& event)
{
    const int key = event.key();
    const auto mods = event.modifiers();
    switch (key) {
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Escape: return QChar(27);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return QChar();
    default: break;
    }
    // Ctrl+C gives 'C' - 'A' + 1 = 3. Ctrl together with Alt is left to the event's text, because
    // AltGr can arrive as that pair and types ordinary characters.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(key - Qt::Key_A + 1);
    // Other control characters (Ctrl+[ gives Escape) are characters too; 127 is left out with
    // the Delete key that gives it.
    const QString text = event.text();
    if (text.isEmpty() || text.at(0).isNull() || text.at(0).unicode() == 0x7F)
        return QChar();
    // For a surrogate pair this is the first unit only; callers that need the whole character must
    // go back to the event's text.
    return text.at(0);
}

void BindKeyPress(QWidget* field, std::function<void(QChar&)> handler)
{
    // A second binding on the same field adds a filter and does not replace the first; Qt runs the
    // one installed last before the others.
    field->installEventFilter(new TKeyPressFilter(field, std::move(handler)));
}

void BindEnter(QWidget* field, std::function<void()> handler)
{
    field->installEventFilter(new TEnterFilter(field, std::move(handler)));
}

void BindEnterClicks(QAbstractButton* button)
{
    button->installEventFilter(new TEnterClickFilter(button));
}
