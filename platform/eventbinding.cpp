#include "platform/eventbinding.h"

#include "platform/application.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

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
            QChar key = KeyCharacter(*static_cast<QKeyEvent*>(event));
            if (key.isNull())
                return false;
            return !Pass(watched, key);
        }
        if (event->type() == QEvent::InputMethod) {
            auto* im = static_cast<QInputMethodEvent*>(event);
            const QString commit = im->commitString();
            if (commit.isEmpty())
                return false;
            QString passed;
            for (QChar c : commit)
                if (Pass(watched, c))
                    passed.append(c);
            if (passed == commit)
                return false;
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !passed.isEmpty())
                edit->insert(passed);
            return true;
        }
        return false;
    }

private:
    bool Pass(QObject* watched, QChar& key)
    {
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
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                TApplication::Guard(watched, handler_);
        }
        return false;
    }

private:
    std::function<void()> handler_;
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
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(key - Qt::Key_A + 1);
    const QString text = event.text();
    if (text.isEmpty() || (text.at(0).unicode() < 0x20) || text.at(0).unicode() == 0x7F)
        return QChar();
    return text.at(0);
}

void BindKeyPress(QWidget* field, std::function<void(QChar&)> handler)
{
    field->installEventFilter(new TKeyPressFilter(field, std::move(handler)));
}

void BindEnter(QWidget* field, std::function<void()> handler)
{
    field->installEventFilter(new TEnterFilter(field, std::move(handler)));
}
