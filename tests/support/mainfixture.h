#pragma once

#include "platform/application.h"
#include "slipdesk/MainU.h"
#include "slipdesk/sliprecord.h"
#include "ui_MainU.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

// A main window in a working folder of its own, with the settings file in another, shown and
// activated as at start.
class TMainFixture {
public:
    // prepare runs in the working folder before the window is created.
    explicit TMainFixture(const std::function<void()>& prepare = {});
    ~TMainFixture();

    TMainFM* Form() const { return form_.get(); }
    Ui::TMainFM* Ui() const { return form_->ui.get(); }
    QString WorkPath(const QString& name) const { return work_.filePath(name); }
    QString SettingsFile() const { return settings_.filePath(QStringLiteral("Allinea.ini")); }

    // Shows the window and lets the first activation run.
    void Show();

    // The archive's records as they stand in the file.
    std::vector<TSlipRecord> Records() const;
    // Writes records as a file written by other means would hold them.
    static void WriteArchive(const QString& path, const std::vector<TSlipRecord>& records);
    static TSlipRecord Record(int number, const std::string& holder, bool deleted = false);

private:
    QTemporaryDir work_;
    QTemporaryDir settings_;
    QString previousDir_;
    std::unique_ptr<TMainFM> form_;
};
