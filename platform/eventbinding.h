#pragma once

#include <QChar>
#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// Bindings for the events Qt gives no signal for. Each installs a small event filter on the
// widget that calls the handler; whatever the handler throws goes to the application's
// exception event.

// Every character the field receives from a key press or an input method, one at a time, as
// the character messages of a key go: Backspace 8, Enter 13, Escape 27, Ctrl+letter 1 to 26
// and the other control characters included, keys that give no character (Delete, arrows,
// Home, End, Shift+Insert) left out. A handler that sets the character to 0 swallows it.
void BindKeyPress(QWidget* field, std::function<void(QChar& key)> handler);

// The focus moving into the widget from another control: Tab, Shift+Tab, a click (one that
// activates the window too), the program; not its return after a message box or a window
// switch.
void BindEnter(QWidget* field, std::function<void()> handler);

// Enter and Return click the button while it has the focus, as Space does. Qt's push button
// takes them only as a default button, and outside a dialog there is none; none is made here.
void BindEnterClicks(QAbstractButton* button);

// The character a key press delivers, or a null QChar when it delivers none.
QChar KeyCharacter(const QKeyEvent& event);
