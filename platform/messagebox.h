#pragma once

#include <QString>

// Modal message boxes of the fixed kinds, centred on the screen. A carriage return in the text
// shows as a line break. Enter presses OK where the box has it, else Yes; Escape presses
// Cancel, else No, else OK; the title bar's close button answers Cancel whatever the buttons.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TMsgDlgBtn : unsigned { mbOK = 1, mbCancel = 2, mbYes = 4, mbNo = 8 };
using TMsgDlgButtons = unsigned;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons);

// The plain box: the application title as caption, no icon, one OK button.
void ShowMessage(const QString& text);

// The box of the given parts; MessageDlg and ShowMessage are made of it.
int ShowMessageBox(const QString& caption, const QString& text, int icon, TMsgDlgButtons buttons);
