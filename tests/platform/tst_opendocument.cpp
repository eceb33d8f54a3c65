#include "platform/opendocument.h"
#include "support/childprocess.h"

#include <sched.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

namespace {

// A stand-in for the desktop's opener: each start leaves its arguments, one a line, in a file
// of its own, written whole before it gets its final name.
const char kStandIn[] = R"(#!/bin/sh
out="$RECORD_DIR/call.$$"
printf '%s\n' "$@" > "$out.part" && mv "$out.part" "$out"
)";

bool gIsolated = false;
// Why the desktop's opener could not be started here, when it could not.
QString gNotIsolated;

// Records a request as the stand-in opener would.
class TFileHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url)
    {
        QFile out(QString::fromLocal8Bit(qgetenv("RECORD_DIR")) + QStringLiteral("/call.%1").arg(++calls_));
        if (out.open(QIODevice::WriteOnly))
            out.write(url.toEncoded() + '\n');
    }

private:
    int calls_ = 0;
};

} // namespace

class TestOpenDocument : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FTools;
    QTemporaryDir FRecords;
    QString FStartFolder;
    QTemporaryDir* FWork = nullptr;

    QList<QStringList> Calls() const
    {
        QList<QStringList> calls;
        const QDir records(FRecords.path());
        for (const QString& name : records.entryList({"call.*"}, QDir::Files)) {
            if (name.endsWith(".part"))
                continue;
            QFile file(records.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                calls.append(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts));
        }
        return calls;
    }

    // The request went to the stand-in handler only: what the desktop's opener makes of it was
    // not seen.
    static void SkipWhereNotIsolated()
    {
        if (!gIsolated)
            QSKIP(qPrintable(QStringLiteral("only the request was checked, not the desktop's opener: ") + gNotIsolated));
    }

    void ClearCalls()
    {
        const QDir records(FRecords.path());
        for (const QString& name : records.entryList(QDir::Files))
            QFile::remove(records.filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FTools.isValid() && FRecords.isValid());
        QFile script(FTools.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(kStandIn);
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Qt looks the opener up on PATH at the first request.
        qputenv("PATH", FTools.path().toLocal8Bit() + ':' + qgetenv("PATH"));
        qputenv("RECORD_DIR", FRecords.path().toLocal8Bit());
        FStartFolder = QDir::currentPath();
    }

    void init()
    {
        ClearCalls();
        FWork = new QTemporaryDir;
        QVERIFY(FWork->isValid());
        QVERIFY(QDir::setCurrent(FWork->path()));
    }

    void cleanup()
    {
        QDir::setCurrent(FStartFolder);
        delete FWork;
        FWork = nullptr;
    }

    void opensNameInWorkingFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("read-me") << "leggimiprima_qnl.pdf";
        QTest::newRow("blanks and URL signs") << QString::fromUtf8("già letto #1 %20?.pdf");
        QTest::newRow("over 800 characters") << QString(1000, 'x') + ".pdf";
    }

    void opensNameInWorkingFolder()
    {
        QFETCH(QString, name);
        const QString expected = QDir(FWork->path()).filePath(name);
        OpenDocument(name);
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), 1, 20000);
        const QStringList args = Calls().first();
        QCOMPARE(args.size(), 1);
        const QUrl url = QUrl::fromEncoded(args.first().toUtf8());
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), expected);
        SkipWhereNotIsolated();
    }

    // The document is missing: the desktop is asked each time, and nothing shows or changes.
    void missingDocumentChangesNothing()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QWidgetList before = QApplication::topLevelWidgets();

        OpenDocument("leggimiprima_qnl.pdf");
        OpenDocument("leggimiprima_qnl.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(Calls().size(), 2, 20000);
        QCoreApplication::processEvents();

        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QVERIFY(window.isVisible());
        QCOMPARE(QDir::currentPath(), QDir(FWork->path()).absolutePath());
        QVERIFY(QDir(FWork->path()).isEmpty());
        SkipWhereNotIsolated();
    }
};

int main(int argc, char* argv[])
{
    // The offscreen platform opens no documents at all; the VNC one hands them to the desktop's
    // opener as a desktop session does. Its server listens on every interface, so it runs only
    // inside a network namespace of the test's own, inside a user namespace where the test is
    // not root. Where neither can be made, a handler of the file scheme takes the request and
    // the checks of the opener skip.
    gNotIsolated = QString::fromStdString(EnterNamespaces(CLONE_NEWNET));
    gIsolated = gNotIsolated.isEmpty();
    qputenv("QT_QPA_PLATFORM", gIsolated ? "vnc:size=320x240:port=0" : "offscreen");
    QApplication app(argc, argv);
    TFileHandler handler;
    if (!gIsolated)
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    TestOpenDocument test;
    const int failed = QTest::qExec(&test, argc, argv);
    if (!gIsolated)
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    return failed;
}

#include "tst_opendocument.moc"
