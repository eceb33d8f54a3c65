#include "platform/opendocument.h"

#include <QDesktopServices>
#include <QDir>
#include <QString>
#include <QUrl>

void OpenDocument(const QString& name)
{
    // A file URL, not the bare name: the viewer may start in another folder, and characters
    // such as '#' or '%' must reach it as part of the name.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(name)));
}
