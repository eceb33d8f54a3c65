/*
 * Points HOME and CUPS_SERVER into a temporary folder and clears PRINTER and LPDEST, ending the
 * program if that folder cannot be made.
 */
#include "support/noprintsystem.h"

#include <QFile>

TNoPrintSystem::TNoPrintSystem()
{
    if (!home_.isValid())
        qFatal("no temporary folder for HOME: %s", qPrintable(home_.errorString()));
    qputenv("HOME", QFile::encodeName(home_.path()));
    qputenv("CUPS_SERVER", QFile::encodeName(Socket()));
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
}

QString TNoPrintSystem::Socket() const
{
    return home_.filePath(QStringLiteral("no-scheduler.sock"));
}
