/*
 * Gives a test a main window whose relative file names resolve in a temporary folder, and reads
 * and builds archive records to compare. The constructor enters the folder and creates the window,
 * Show puts it on screen, and the destructor takes both back. Records reads the archive from that
 * same folder.
 */
#include "support/mainfixture.h"

#include <QFile>
#include <QTest>
#include <QTimer>

TMainFixture::TMainFixture(const std::function<void()>& prepare) : previousDir_(QDir::currentPath())
{
    // The folder is changed first, so that files prepare writes under relative names are already
    // there when the window's constructor runs.
    QDir::setCurrent(work_.path());
    if (prepare)
        prepare();
    form_ = std::make_unique<TMainFM>();
    MainFM = form_.get();
    form_->SettingsPath = SettingsFile();
}

TMainFixture::~TMainFixture()
{
    const bool ended = Application->Terminated();
    form_.reset();
    if (ended) {
        // The end request stops every loop until the application's own loop has run once.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    // Done before work_ is destroyed and removes its folder, so that the process is not left in a
    // deleted one.
    QDir::setCurrent(previousDir_);
}

void TMainFixture::Show()
{
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get()))
        qWarning("main window not exposed");
    form_->activateWindow();
    if (!QTest::qWaitForWindowActive(form_.get()))
        qWarning("main window not active");
    if (!QTest::qWaitFor([this] { return Application->RoleHolder() == form_.get(); }))
        qWarning("main window not activated");
}

std::vector<TSlipRecord> TMainFixture::Records() const
{
    QFile file(work_.filePath(QStringLiteral("Quenel3.qnl")));
    std::vector<TSlipRecord> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    // Only whole records are taken: with two and a half in the file, the loop stops after two and
    // drops the rest.
    for (qsizetype at = 0; at + qsizetype(TSlipRecord::Size) <= bytes.size(); at += TSlipRecord::Size) {
        TSlipRecord rec;
        std::copy_n(bytes.constData() + at, TSlipRecord::Size, reinterpret_cast<char*>(rec.Bytes.data()));
        out.push_back(rec);
    }
    return out;
}

void TMainFixture::WriteArchive(const QString& path, const std::vector<TSlipRecord>& records)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const auto& rec : records)
        file.write(reinterpret_cast<const char*>(rec.Bytes.data()), TSlipRecord::Size);
}

TSlipRecord TMainFixture::Record(int number, const std::string& holder, bool deleted)
{
    TSlipRecord rec;
    rec.SetText(TSlipField::Status, deleted ? "*" : " ");
    rec.SetText(TSlipField::Number, std::to_string(number));
    rec.SetText(TSlipField::Holder1, holder);
    rec.SetText(TSlipField::Account, "1234567");
    rec.SetText(TSlipField::Euros, "150");
    rec.SetText(TSlipField::Cents, "00");
    return rec;
}
