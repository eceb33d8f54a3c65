#include "platform/application.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <QFont>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

namespace {

// How long the window system gets to hand the focus back to a window of ours.
constexpr int kHandBackMs = 300;

// The window of a spontaneous press into one of its controls: Qt gives such a press the click
// focus before any filter sees it.
QWidget* PressedWindow(QObject* receiver, const QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return nullptr;
    if (!event->spontaneous() || !receiver->isWidgetType())
        return nullptr;
    return static_cast<QWidget*>(receiver)->window();
}

// What ends the wait for a press's focus: another press, a key, or a focus-in that is not its
// own, such as a message box's.
bool EndsPressFocus(QObject* receiver, const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Seen as it reaches its control; its window gets it first.
        return PressedWindow(receiver, event) != nullptr;
    case QEvent::KeyPress:
        return true;
    case QEvent::FocusIn:
        return receiver->isWidgetType();
    default:
        return false;
    }
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows were laid out for a narrow sans serif; the metric twin of Arial keeps their
    // captions inside their controls where fontconfig would pick a wider face.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

TApplication* TApplication::Instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::HandleException(QObject* sender, const std::exception& error)
{
    try {
        if (OnException)
            OnException(sender, error);
        else
            ShowException(error);
    } catch (const std::exception& inner) {
        // The handler itself failed; the platform's box still reports it.
        ShowException(inner);
    }
}

void TApplication::ShowException(const std::exception& error)
{
    ShowMessageBox(Title, QString::fromLocal8Bit(error.what()) + QLatin1Char('.'),
        QMessageBox::Critical, mbOK);
}

void TApplication::SetHintColor(TColor color)
{
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ColorToQColor(color));
    palette.setColor(QPalette::ToolTipText, ColorToQColor(clBlack));
    QToolTip::setPalette(palette);
}

void TApplication::SetMainForm(QWidget* form, std::function<void()> onActivate)
{
    mainForm_ = form;
    onActivate_ = std::move(onActivate);
    mainShown_ = false;
    roleHolder_ = nullptr;
    previousHolder_.clear();
    terminated_ = false;
}

void TApplication::AddRoleWindow(QWidget* window)
{
    roleWindows_.append(window);
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Ends every running loop, the nested ones of message boxes and the preview included.
    QCoreApplication::exit(0);
}

bool TApplication::IsRoleWindow(QObject* object) const
{
    for (const auto& w : roleWindows_)
        if (w && w == object)
            return true;
    return false;
}

void TApplication::TakeRole(QWidget* window)
{
    if (roleHolder_ == window)
        return;
    previousHolder_.insert(window, roleHolder_);
    roleHolder_ = window;
}

void TApplication::ActivateMainForm()
{
    if (!mainForm_ || roleHolder_ == mainForm_ || terminated_)
        return;
    roleHolder_ = mainForm_;
    if (!mainForm_->isActiveWindow())
        mainForm_->activateWindow();
    if (onActivate_)
        Guard(mainForm_, onActivate_);
}

void TApplication::TrackRole(QObject* receiver, QEvent* event)
{
    if (!mainForm_ || !receiver->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(receiver);
    const bool modalOpen = QApplication::activeModalWidget() != nullptr;

    switch (event->type()) {
    case QEvent::Show:
        if (widget == mainForm_ && !mainShown_) {
            // The first show activates the main form once the loop is running.
            mainShown_ = true;
            QTimer::singleShot(0, this, [this] { ActivateMainForm(); });
        } else if (IsRoleWindow(widget)) {
            TakeRole(widget);
        }
        break;
    case QEvent::Hide:
        if (IsRoleWindow(widget) && roleHolder_ == widget) {
            // The window is going away: the role goes back to the window that held it before,
            // and to the main form, with its activation, after the hide.
            QPointer<QWidget> previous = previousHolder_.value(widget);
            roleHolder_ = nullptr;
            if (previous && previous != mainForm_ && previous->isVisible()) {
                roleHolder_ = previous;
                // The window system may put the main form in front on the way; that is no
                // return to it, until the previous window is active again.
                handingBack_ = true;
                QTimer::singleShot(kHandBackMs, this, [this] { handingBack_ = false; });
                previous->activateWindow();
            } else {
                QTimer::singleShot(0, this, [this] { ActivateMainForm(); });
            }
        }
        break;
    case QEvent::WindowActivate:
        if (widget == mainForm_ && mainShown_ && roleHolder_ != mainForm_ && !modalOpen && !handingBack_) {
            ActivateMainForm();
        } else if (IsRoleWindow(widget) && widget->isVisible()) {
            handingBack_ = false;
            TakeRole(widget);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click into the main form while another window of ours holds the role activates
        // the form first; the click then reaches its control.
        if (!modalOpen && mainShown_ && roleHolder_ != mainForm_ && widget->window() == mainForm_)
            ActivateMainForm();
        break;
    default:
        break;
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        TrackRole(receiver, event);
        // Measured after the activation handler, which may have moved the focus itself.
        const QPointer<QWidget> pressed = PressedWindow(receiver, event);
        const QPointer<QWidget> focusBefore = pressed ? pressed->focusWidget() : nullptr;
        // In an active window the press's focus-in, and any handler of it, comes at once;
        // only a press into a window not active yet leaves it to the activation.
        const bool awaitsActivation = pressed && !pressed->isActiveWindow();
        const QPointer<QWidget> noted = pressFocus_;
        const bool pressFocusArrives = event->type() == QEvent::FocusIn && noted && receiver == noted.data();
        if (!pressFocusArrives && EndsPressFocus(receiver, event))
            pressFocus_ = nullptr;

        const bool handled = QApplication::notify(receiver, event);

        // Used once: the filters have seen it with this focus-in.
        if (pressFocusArrives && pressFocus_ == noted)
            pressFocus_ = nullptr;
        if (awaitsActivation && pressed) {
            // A control that is its window's focus widget now but has no focus yet gets it
            // with the window's activation; a second press into it before that still waits.
            QWidget* focusAfter = pressed->focusWidget();
            if (focusAfter && !focusAfter->hasFocus() && (focusAfter != focusBefore || focusAfter == noted))
                pressFocus_ = focusAfter;
        }
        return handled;
    } catch (const std::exception& error) {
        HandleException(receiver, error);
    } catch (...) {
        HandleException(receiver, Exception("Unknown exception"));
    }
    return false;
}
