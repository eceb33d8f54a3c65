#pragma once

#include "platform/colors.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <exception>
#include <functional>

// The application object: its title, its exception event, and the program's own tracking of
// which of its windows holds the focused-window role (the main form, or one of the non-modal
// windows such as the print preview). The main form's activation handler runs when the role
// comes back to it from another of the program's windows, or at its first show; modal boxes
// and other applications never take the role.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using TExceptionEvent = std::function<void(QObject* sender, const std::exception& error)>;

    TApplication(int& argc, char** argv);

    // The running TApplication, or null where a plain QApplication runs (some tests).
    static TApplication* Instance();

    QString Title;
    // Receives every exception that leaves a handler once it is bound; before that the
    // platform's own exception box reports it.
    TExceptionEvent OnException;

    void HandleException(QObject* sender, const std::exception& error);
    // The platform's exception box: the title as caption, the error icon, the message with a
    // full stop.
    void ShowException(const std::exception& error);

    // Runs a handler body; whatever it throws goes to HandleException, so no exception
    // crosses Qt's own frames.
    template <class Body>
    static void Guard(QObject* sender, Body&& body)
    {
        try {
            body();
        } catch (const std::exception& error) {
            if (!Instance())
                throw;
            Instance()->HandleException(sender, error);
        }
    }

    void SetHintColor(TColor color);

    // The main form and its activation handler.
    void SetMainForm(QWidget* form, std::function<void()> onActivate);
    // A non-modal window of the program: it takes the role while it is shown and active, and
    // hands it back to the main form when it goes away.
    void AddRoleWindow(QWidget* window);
    QWidget* RoleHolder() const { return roleHolder_; }

    // The control a click moved the focus to while its window was not active yet, until that
    // control's focus-in has been delivered. On X11 such a press arrives before the window is
    // active, so the focus it gives comes only with the activation and is marked as the
    // window's return, as if the control had held the focus all along. The note serves that
    // one focus-in; the next press, key or focus-in elsewhere drops it, so that a focus that
    // comes back later (after a message box, at a new activation) stays a return.
    QWidget* PressFocus() const { return pressFocus_; }

    // Asks the message loop, nested ones included, to end.
    void Terminate();
    bool Terminated() const { return terminated_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void TrackRole(QObject* receiver, QEvent* event);
    void ActivateMainForm();
    void TakeRole(QWidget* window);
    bool IsRoleWindow(QObject* object) const;

    QPointer<QWidget> mainForm_;
    std::function<void()> onActivate_;
    QList<QPointer<QWidget>> roleWindows_;
    QPointer<QWidget> roleHolder_;
    QPointer<QWidget> pressFocus_;
    // Who held the role before each of the non-modal windows took it.
    QHash<QWidget*, QPointer<QWidget>> previousHolder_;
    bool mainShown_ = false;
    bool handingBack_ = false;
    bool terminated_ = false;
};

#define Application (TApplication::Instance())
