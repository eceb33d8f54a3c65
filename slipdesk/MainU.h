#pragma once

#include "slipdesk/slipfile.h"

#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>

namespace Ui {
class TMainFM;
}
class TEdit;

// The main window: the slip's entry fields, the archive buttons and list, the print offsets.
// All its behaviour lies in the handlers its layout binds.
class TMainFM : public QWidget {
    Q_OBJECT
public:
    explicit TMainFM(QWidget* parent = nullptr);
    ~TMainFM() override;

    std::unique_ptr<Ui::TMainFM> ui;
    TSlipFile SlipFile;
    // Where the alignment settings live: beside the program's executable.
    QString SettingsPath;

    // The thirteen slip fields in the order saving, loading, changing and clearing go through.
    struct TFieldMap {
        TSlipField Field;
        TEdit* Edit;
    };
    std::array<TFieldMap, 13> SlipFields() const;

public slots:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void ChiudiBtnClick();
    void SalvaBtnClick();
    void MostraBtnClick();
    void ListBox1Click();
    void ModificaBtnClick();
    void CancellabtnClick();
    void INTEST1Enter();
    void CCNRKeyPress(QChar& Key);
    void IMPORTOKeyPress(QChar& Key);
    void CENTESKeyPress(QChar& Key);
    void CAPKeyPress(QChar& Key);
    void StampaBtnClick();
    void PreviewBtnClick();
    void ResetBtnClick();
    void SalvaallbtnClick();
    void INFOBTNClick();

public:
    void AppException(QObject* Sender, const std::exception& E);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The bodies that other handlers run as steps of their own; they raise on failure.
    void RebuildList();
    void LoadOffsets();
    void CloseAndEnd();
    void ClearSlipFields();
    QString SelectedKey() const;
    bool exceptionBound_ = false;
};

extern TMainFM* MainFM;

// The filter of the digit-only fields: anything but the ten digits is swallowed and reported.
void AcceptDigitsOnly(QChar& key);
