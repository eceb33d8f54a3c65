// The main window on a real X server with no window manager: a click from the preview window
// into INTEST1, and what the window tells a window manager about itself. The program starts
// its own Xvfb and runs the checks in a copy of itself on it, under the xcb platform.
#include "support/mainfixture.h"

#include "platform/report.h"
#include "platform/reportpreview.h"
#include "slipdesk/QREPU.h"

// Qt includes
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Set in the copy that runs on the X server.
constexpr char kOnServer[] = "SLIPDESK_X11_CHECKS";

// Closes the preview window however a check inside its loop ends.
struct ClosePreviewOnExit {
    TQRFM* report;
    ~ClosePreviewOnExit()
    {
        if (TQRStandardPreview* window = report->QREP->PreviewWindow())
            window->close();
    }
};

// Runs a tool of the X server's and gives its output, or a null array when it failed.
QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), tool.readAll().constData());
        return QByteArray();
    }
    const QByteArray output = tool.readAll();
    return output.isNull() ? QByteArray("") : output;
}

class TestOnServer : public QObject {
    Q_OBJECT
private slots:
    void init() { Application->OnException = nullptr; }

    void clickFromThePreviewIntoTheHolder()
    {
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (scripts/setup.sh)");
        TMainFixture f;
        TQRFM report;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        ui->CCNR->setText("12345678");
        ui->INTEST1->setText("Comune");
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            ClosePreviewOnExit closer{&report};
            TQRStandardPreview* preview = report.QREP->PreviewWindow();
            // Beside the main window, as an operator would set it, so the click lands on it.
            preview->setGeometry(0, 0, 400, 300);
            QVERIFY(!preview->frameGeometry().intersects(f.Form()->frameGeometry()));
            QVERIFY(QTest::qWaitForWindowActive(preview));
            QCOMPARE(Application->RoleHolder(), static_cast<QWidget*>(preview));

            ui->IMPORTO->setText("150");
            ui->CENTES->setText("50");
            const QPoint at = ui->INTEST1->mapToGlobal(ui->INTEST1->rect().center());
            QVERIFY(!RunTool(xdotool, {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()),
                "click", "1"}).isNull());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
            QCOMPARE(ui->IMPLETT->text(), QString("#centocinquanta/50#"));
            QCOMPARE(Application->RoleHolder(), static_cast<QWidget*>(f.Form()));
            clicked = true;
        });
        ui->PreviewBtn->click();
        QVERIFY(clicked);
    }

    void windowIsAnOrdinaryTopLevel()
    {
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xprop.isEmpty())
            QSKIP("xprop is not installed");
        TMainFixture f;
        f.Show();
        const QByteArray properties = RunTool(xprop, {"-id", QString::number(f.Form()->winId()), "WM_TRANSIENT_FOR",
            "_NET_WM_WINDOW_TYPE", "_NET_WM_ICON_NAME", "WM_NORMAL_HINTS"});
        QVERIFY(!properties.isNull());
        const QString text = QString::fromUtf8(properties);
        const auto has = [&](const char* line) { return text.contains(QString::fromUtf8(line)); };
        QVERIFY2(has("WM_TRANSIENT_FOR:  not found."), qPrintable(text));
        QVERIFY2(has("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL\n"), qPrintable(text));
        QVERIFY2(has("_NET_WM_ICON_NAME(UTF8_STRING) = \"Tarvuline 1Qev ver.3\""), qPrintable(text));
        QVERIFY2(has("program specified minimum size: 509 by 474"), qPrintable(text));
        QVERIFY2(has("program specified maximum size: 509 by 474"), qPrintable(text));
    }
};

// Starts Xvfb on a display it finds free and runs TestOnServer there.
class TestX11Desktop : public QObject {
    Q_OBJECT
private slots:
    void onXvfb()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        const QString serverLog = logs.filePath(QStringLiteral("Xvfb.log"));

        QProcess server;
        // With -displayfd the server picks a free display and writes its number once it
        // takes connections.
        server.setStandardErrorFile(serverLog);
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        const struct StopServer {
            QProcess& server;
            ~StopServer()
            {
                server.terminate();
                if (!server.waitForFinished(30000))
                    server.kill();
                server.waitForFinished();
            }
        } stop{server};
        QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
        QByteArray display;
        while (!display.endsWith('\n') && server.waitForReadyRead(60000))
            display += server.readAllStandardOutput();
        const auto readLog = [&] {
            QFile log(serverLog);
            return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        };
        QVERIFY2(display.endsWith('\n'), qPrintable(readLog()));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QLatin1String(kOnServer), QStringLiteral("1"));
        QProcess checks;
        checks.setProcessEnvironment(env);
        checks.setProcessChannelMode(QProcess::ForwardedChannels);
        checks.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(checks.waitForStarted(), qPrintable(checks.errorString()));
        QVERIFY(checks.waitForFinished(500000));
        QCOMPARE(checks.exitStatus(), QProcess::NormalExit);
        QCOMPARE(checks.exitCode(), 0);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    if (qEnvironmentVariableIsSet(kOnServer)) {
        TestOnServer test;
        return QTest::qExec(&test, argc, argv);
    }
    TestX11Desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11desktop.moc"
