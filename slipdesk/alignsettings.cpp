#include "slipdesk/alignsettings.h"

// Qt includes
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

// project includes
#include "platform/ansi.h"
#include "platform/errors.h"

// Bytes pass through untouched; FromAnsi gives them their code page 1252 meaning.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <string>

namespace {

const char kSection[] = "ALLINEA";

// Windows profile reading drops one pair of matching single or double quotes around a value.
std::string StripQuotes(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

QString ReadValue(const CSimpleIniA& ini, const char* key)
{
    return FromAnsi(StripQuotes(ini.GetValue(kSection, key, "0")));
}

} // namespace

QString AlignSettingsPath()
{
    Q_ASSERT(QCoreApplication::instance());
    return QDir(QCoreApplication::applicationDirPath()).filePath("Allinea.ini");
}

TAlignSettings LoadAlignSettings(const QString& path)
{
    TAlignSettings values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return values;

    // CSimpleIniA is SimpleIni's case-insensitive form (CSimpleIniCaseA is the case-sensitive one).
    CSimpleIniA ini;
    ini.SetUnicode(false);
    // A key given twice keeps its first value, as the profile functions find it.
    ini.SetMultiKey(true);
    if (ini.LoadData(data.constData(), size_t(data.size())) < 0)
        return values;

    values.Edit1 = ReadValue(ini, "EDIT1");
    values.Edit2 = ReadValue(ini, "EDIT2");
    values.EditC = ReadValue(ini, "EDITC");
    return values;
}

void SaveAlignSettings(const QString& path, const TAlignSettings& values)
{
    // Composed by hand: SimpleIni writes LF line ends off Windows and blanks around "=".
    const std::string text = std::string("[") + kSection + "]\r\n"
        + "EDITC=" + ToAnsi(values.EditC) + "\r\n"
        + "EDIT1=" + ToAnsi(values.Edit1) + "\r\n"
        + "EDIT2=" + ToAnsi(values.Edit2) + "\r\n";

    // The new file is written beside the old one and renamed over it, so a failed save never
    // loses the stored offsets; where the folder refuses a new file, it is written in place.
    // Unbuffered, because a buffered write that fails at commit's flush still gets renamed
    // over the old file (Qt 6.4); a short write shows here instead.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit()) {
        const QString reason = file.error() == QFileDevice::NoError
            ? QStringLiteral("the file was not written whole")
            : file.errorString();
        file.cancelWriting();
        throw Exception(("Cannot save " + QDir::toNativeSeparators(path) + ": " + reason)
                            .toStdString());
    }
}
