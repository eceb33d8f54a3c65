// The main window on a real X server, bare and under the openbox window manager: clicks into
// INTEST1 from the preview and from another program's window, the error box of a bad amount,
// and what the window tells a window manager about itself. The program starts its own Xvfb
// (and openbox) and runs the checks in a copy of itself there, under the xcb platform,
// driving it with xdotool as an operator's mouse and keyboard would.
#include "support/closepreview.h"
#include "support/mainfixture.h"
#include "support/noprintsystem.h"

#include "platform/report.h"
#include "platform/reportpreview.h"
#include "slipdesk/QREPU.h"

// Qt includes
#include <QClipboard>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Set in the copy that runs the checks on the X server.
constexpr char kOnServer[] = "SLIPDESK_X11_CHECKS";
// Set in the copy that stands for another program's window.
constexpr char kOtherProgram[] = "SLIPDESK_X11_OTHER_PROGRAM";
// Set in the copy that runs the checks when a window manager runs on the server.
constexpr char kWindowManager[] = "SLIPDESK_X11_WINDOW_MANAGER";

const QString kErrorBoxText = QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  ");
const QString kBefore = QStringLiteral("#prima/00#");
// A point of the main window where no control lies.
const QPoint kBackground(480, 40);

// The tools the set-up installs for these tests; a missing one fails them.
const char* const kTools[] = {"Xvfb", "xdotool", "xprop", "openbox"};

QString Tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a tool and gives its output, or a null array when it failed.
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

bool Xdotool(const QStringList& arguments)
{
    return !RunTool(Tool("xdotool"), arguments).isNull();
}

// Keys pressed and released through the X server, to whichever window has its focus.
bool PressKeys(const QString& keys)
{
    return Xdotool({"key", keys});
}

// A click of the first button through the X server at a point of a widget, waiting until the
// press has reached that widget (whatever the press itself sets off).
bool ClickAt(QWidget* target, QPoint at)
{
    struct PressSeen : QObject {
        bool Seen = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // A click soon after another at the same place comes as a double click.
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
                Seen = true;
            return false;
        }
    } filter;
    target->installEventFilter(&filter);
    const QPoint global = target->mapToGlobal(at);
    // The server takes the move and the click in order; a --sync move would wait for a motion
    // that never comes when the pointer is there already.
    const bool clicked = Xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
    const bool seen = clicked && QTest::qWaitFor([&] { return filter.Seen; }, 10000);
    target->removeEventFilter(&filter);
    return seen;
}

bool ClickInto(QWidget* target)
{
    return ClickAt(target, target->rect().center());
}

// Counts the message boxes that take the focus and closes each with the Return key through
// the X server, as the operator would. A box that never gets the focus, or that a lost key
// leaves open, is closed all the same and noted, so that no check hangs in its loop.
class TBoxCloser : public QObject {
public:
    TBoxCloser()
    {
        connect(&timer_, &QTimer::timeout, this, &TBoxCloser::Poll);
        timer_.start(10);
    }

    const QStringList& Texts() const { return texts_; }
    bool Stuck() const { return stuck_; }

private:
    void Poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box != current_) {
            current_ = box;
            polls_ = 0;
            keyPressed_ = false;
        }
        if (++polls_ > 500) {
            stuck_ = true;
            box->close();
            return;
        }
        // Only once the box holds the focus, as the operator sees it.
        if (keyPressed_ || !box->isActiveWindow())
            return;
        keyPressed_ = true;
        polls_ = 0;
        texts_.append(box->property("messageText").toString());
        PressKeys(QStringLiteral("Return"));
    }

    QTimer timer_;
    QPointer<QMessageBox> current_;
    int polls_ = 0;
    bool keyPressed_ = false;
    QStringList texts_;
    bool stuck_ = false;
};

// Shows the main window away from the screen's top left corner, where the other windows of
// these checks go, so that a click meant for one lands on it.
void ShowAside(TMainFixture& f)
{
    f.Form()->move(700, 300);
    f.Show();
}

// Another program's window on the same server: a copy of this program that shows a window
// in the top left corner, says "active" once it has the focus and ends when its input closes.
int RunOtherProgram(TApplication& app)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("another program"));
    window.setGeometry(0, 0, 400, 300);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return 1;
    std::fputs("active\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}

// Starts the copy that stands for another program, and ends it however the check ends.
class TOtherProgram {
public:
    ~TOtherProgram()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000))
            process_.kill();
        process_.waitForFinished();
    }

    // True once its window has the focus.
    bool Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QLatin1String(kOnServer));
        env.insert(QLatin1String(kOtherProgram), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {});
        if (!process_.waitForStarted()) {
            qWarning("another program: %s", qPrintable(process_.errorString()));
            return false;
        }
        QByteArray said;
        while (!said.endsWith('\n') && process_.waitForReadyRead(60000))
            said += process_.readAllStandardOutput();
        return said == "active\n";
    }

private:
    QProcess process_;
};

class TestOnServer : public QObject {
    Q_OBJECT
private slots:
    void init() { Application->OnException = nullptr; }

    void clickFromThePreviewIntoTheHolder()
    {
        TMainFixture f;
        TQRFM report;
        ShowAside(f);
        Ui::TMainFM* ui = f.Ui();
        ui->CCNR->setText("12345678");
        ui->INTEST1->setText("Comune");
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            ClosePreviewOnExit closer{&report};
            TQRStandardPreview* preview = report.QREP->PreviewWindow();
            // Beside the main window, as an operator would set it, so the click lands on it.
            preview->setGeometry(0, 0, 400, 300);
            QVERIFY(QTest::qWaitForWindowActive(preview));
            QTRY_VERIFY(!preview->frameGeometry().intersects(f.Form()->frameGeometry()));
            QCOMPARE(Application->RoleHolder(), static_cast<QWidget*>(preview));

            ui->IMPORTO->setText("150");
            ui->CENTES->setText("50");
            QVERIFY(ClickInto(ui->INTEST1));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
            QCOMPARE(ui->IMPLETT->text(), QString("#centocinquanta/50#"));
            QCOMPARE(Application->RoleHolder(), static_cast<QWidget*>(f.Form()));
            clicked = true;
        });
        ui->PreviewBtn->click();
        QVERIFY(clicked);
    }

    void clickFromAnotherProgramIntoTheHolder()
    {
        TMainFixture f;
        ShowAside(f);
        Ui::TMainFM* ui = f.Ui();
        ui->IMPORTO->setText("150");
        ui->CENTES->setText("50");
        ui->IMPLETT->setText(kBefore);

        TOtherProgram other;
        QVERIFY(other.Start());
        QTRY_VERIFY(!f.Form()->isActiveWindow());
        QCOMPARE(ui->IMPLETT->text(), kBefore);

        QVERIFY(ClickInto(ui->INTEST1));
        QTRY_VERIFY(f.Form()->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        QCOMPARE(ui->IMPLETT->text(), QString("#centocinquanta/50#"));
    }

    void holderErrorBoxShowsOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("click from CCNR") << "click";
        QTest::newRow("Tab from CENTES") << "tab";
        QTest::newRow("click from another program") << "other";
    }

    void holderErrorBoxShowsOnce()
    {
        QFETCH(QString, way);
        TMainFixture f;
        ShowAside(f);
        Ui::TMainFM* ui = f.Ui();
        QVERIFY(!f.Form()->childAt(kBackground));
        ui->IMPLETT->setText(kBefore);
        // Shift+Insert pastes past the digit filter.
        QGuiApplication::clipboard()->setText("12a");
        ui->IMPORTO->setFocus();
        QVERIFY(PressKeys("shift+Insert"));
        QTRY_COMPARE(ui->IMPORTO->text(), QString("12a"));

        TBoxCloser boxes;
        TOtherProgram other;
        if (way == "click") {
            QVERIFY(ClickInto(ui->CCNR));
            QTRY_VERIFY(ui->CCNR->hasFocus());
            QVERIFY(ClickInto(ui->INTEST1));
        } else if (way == "other") {
            ui->CCNR->setFocus();
            QVERIFY(other.Start());
            QTRY_VERIFY(!f.Form()->isActiveWindow());
            QVERIFY(ClickInto(ui->INTEST1));
        } else {
            ui->CENTES->setFocus();
            QVERIFY(PressKeys("Tab"));
        }
        QTRY_COMPARE(boxes.Texts().size(), 1);
        QCOMPARE(boxes.Texts()[0], kErrorBoxText);

        // The focus comes back to INTEST1: a window manager gives it at once, a bare server at
        // the next click into the window, here on its background. Neither runs the handler.
        if (!qEnvironmentVariableIsSet(kWindowManager))
            QVERIFY(ClickAt(f.Form(), kBackground));
        const bool returned =
            QTest::qWaitFor([&] { return f.Form()->isActiveWindow() && ui->INTEST1->hasFocus(); }, 10000);
        QCOMPARE(boxes.Texts().size(), 1);
        QVERIFY(returned);
        // Nor do later clicks into the window and into the field that holds the focus.
        QVERIFY(ClickAt(f.Form(), kBackground));
        QVERIFY(ClickInto(ui->INTEST1));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.Texts().size(), 1);
        QCOMPARE(ui->IMPLETT->text(), kBefore);

        // Entering again runs it again.
        QVERIFY(PressKeys("shift+Tab"));
        QTRY_VERIFY(ui->CENTES->hasFocus());
        QVERIFY(PressKeys("Tab"));
        QTRY_COMPARE(boxes.Texts().size(), 2);
        QVERIFY(!boxes.Stuck());
    }

    void windowIsAnOrdinaryTopLevel()
    {
        TMainFixture f;
        ShowAside(f);
        const QByteArray properties = RunTool(Tool("xprop"), {"-id", QString::number(f.Form()->winId()),
            "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE", "_NET_WM_ICON_NAME", "WM_NORMAL_HINTS"});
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

// A process of these tests, stopped however the test ends.
struct StopOnExit {
    QProcess& process;
    ~StopOnExit()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished();
    }
};

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// openbox's whole configuration: click to focus, new windows focused, no keys of its own
// that the checks' keys could set off.
const char kOpenboxConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
    "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse><focusLast>yes</focusLast></focus>\n"
    "  <placement><policy>Smart</policy><center>yes</center></placement>\n"
    "  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>\n"
    "  <desktops><number>1</number></desktops>\n"
    "  <keyboard></keyboard>\n"
    "  <mouse>\n"
    "    <dragThreshold>1</dragThreshold>\n"
    "    <doubleClickTime>500</doubleClickTime>\n"
    "    <context name=\"Frame\">\n"
    "      <mousebind button=\"A-Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
    "    </context>\n"
    "    <context name=\"Titlebar\">\n"
    "      <mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
    "      <mousebind button=\"Left\" action=\"Drag\"><action name=\"Move\"/></mousebind>\n"
    "    </context>\n"
    "    <context name=\"Client\">\n"
    "      <mousebind button=\"Left\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
    "      <mousebind button=\"Middle\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
    "      <mousebind button=\"Right\" action=\"Press\"><action name=\"Focus\"/><action name=\"Raise\"/></mousebind>\n"
    "    </context>\n"
    "    <context name=\"Close\">\n"
    "      <mousebind button=\"Left\" action=\"Click\"><action name=\"Close\"/></mousebind>\n"
    "    </context>\n"
    "  </mouse>\n"
    "</openbox_config>\n";

// Starts Xvfb on a display it finds free, openbox on it where asked, and runs TestOnServer
// there.
class TestX11Desktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStringList missing;
        for (const char* tool : kTools)
            if (Tool(tool).isEmpty())
                missing.append(QLatin1String(tool));
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed: %1 (scripts/setup.sh installs the tools the tests use)")
            .arg(missing.join(QLatin1String(", ")))));
    }

    void onDesktop_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare X server") << false;
        QTest::newRow("openbox") << true;
    }

    void onDesktop()
    {
        QFETCH(bool, windowManager);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString serverLog = dir.filePath(QStringLiteral("Xvfb.log"));

        QProcess server;
        // With -displayfd the server picks a free display and writes its number once it
        // takes connections.
        server.setStandardErrorFile(serverLog);
        server.start(Tool("Xvfb"), {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        const StopOnExit stopServer{server};
        QVERIFY2(server.waitForStarted(), qPrintable(server.errorString()));
        QByteArray number;
        while (!number.endsWith('\n') && server.waitForReadyRead(60000))
            number += server.readAllStandardOutput();
        QVERIFY2(number.endsWith('\n'), qPrintable(ReadText(serverLog)));
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));

        QProcess openbox;
        const StopOnExit stopOpenbox{openbox};
        if (windowManager)
            StartOpenbox(openbox, env, dir);
        if (QTest::currentTestFailed())
            return;

        QProcessEnvironment checksEnv = env;
        checksEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        checksEnv.insert(QLatin1String(kOnServer), QStringLiteral("1"));
        if (windowManager)
            checksEnv.insert(QLatin1String(kWindowManager), QStringLiteral("openbox"));
        QProcess checks;
        checks.setProcessEnvironment(checksEnv);
        checks.setProcessChannelMode(QProcess::ForwardedChannels);
        checks.start(QCoreApplication::applicationFilePath(), {});
        const StopOnExit stopChecks{checks};
        QVERIFY2(checks.waitForStarted(), qPrintable(checks.errorString()));
        QVERIFY(checks.waitForFinished(500000));
        QCOMPARE(checks.exitStatus(), QProcess::NormalExit);
        QCOMPARE(checks.exitCode(), 0);
        if (windowManager)
            QVERIFY2(openbox.state() == QProcess::Running, qPrintable(ReadText(dir.filePath("openbox.log"))));
    }

private:
    // openbox with a HOME and XDG folders of its own, so that no configuration of the user's
    // or the machine's is read, waited for until it has taken the display.
    void StartOpenbox(QProcess& openbox, const QProcessEnvironment& env, const QTemporaryDir& dir)
    {
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString config = home + QStringLiteral("/.config");
        QVERIFY(QDir().mkpath(config + QStringLiteral("/openbox")));
        const QString rc = config + QStringLiteral("/openbox/rc.xml");
        QFile file(rc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(kOpenboxConfig) == qint64(sizeof(kOpenboxConfig) - 1));
        file.close();

        QProcessEnvironment wmEnv = env;
        wmEnv.insert(QStringLiteral("HOME"), home);
        wmEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        wmEnv.insert(QStringLiteral("XDG_CONFIG_DIRS"), config);
        wmEnv.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        wmEnv.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        wmEnv.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        wmEnv.remove(QStringLiteral("SESSION_MANAGER"));
        openbox.setProcessEnvironment(wmEnv);
        openbox.setProcessChannelMode(QProcess::MergedChannels);
        openbox.setStandardOutputFile(dir.filePath(QStringLiteral("openbox.log")));
        openbox.start(Tool("openbox"), {"--sm-disable", "--config-file", rc});
        QVERIFY2(openbox.waitForStarted(), qPrintable(openbox.errorString()));

        // A window manager that has taken the display names its check window on the root.
        const QString display = env.value(QStringLiteral("DISPLAY"));
        const auto managed = [&] {
            const QByteArray root =
                RunTool(Tool("xprop"), {"-display", display, "-root", "_NET_SUPPORTING_WM_CHECK"});
            return root.contains("window id #");
        };
        bool up = false;
        for (int i = 0; i < 600 && !up && openbox.state() == QProcess::Running; ++i) {
            up = managed();
            if (!up)
                QTest::qWait(50);
        }
        QVERIFY2(up, qPrintable(QStringLiteral("openbox did not take the display: ")
            + ReadText(dir.filePath(QStringLiteral("openbox.log")))));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    // The preview asks the print library for printers: never the machine's or the user's.
    // The copies on the X server inherit the same.
    TNoPrintSystem noPrintSystem;
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    if (qEnvironmentVariableIsSet(kOtherProgram))
        return RunOtherProgram(app);
    if (qEnvironmentVariableIsSet(kOnServer)) {
        TestOnServer test;
        return QTest::qExec(&test, argc, argv);
    }
    TestX11Desktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11desktop.moc"
