/*
 * Runs a private cupsd for a test, with its configuration, spool and logs in a temporary folder,
 * and plays the printer itself. The constructor writes the configuration, starts cupsd, waits
 * until its socket accepts, opens a loopback TCP listener and, if asked, adds a queue that points
 * at it. Only after all of that is started_ set; each early return leaves its reason in error_.
 * Printed bytes arrive on the listener thread, which stores them under a mutex for
 * WaitForDocuments. The destructor ends cupsd first and the thread after it.
 */
#include "support/cupsscheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <cups/cups.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QStringList kSbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")};

QString Tool(const QString& name)
{
    // PATH is searched first, then the sbin folders, which an ordinary user's PATH often leaves
    // out. The result is empty when neither has the tool.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, kSbin);
    return path;
}

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

// Whether something accepts connections on the domain socket.
bool Answers(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // sun_path is a fixed array, 108 bytes on Linux, and the name needs a closing zero, so 107
    // bytes is the longest that fits. The zeroed address supplies that closing zero.
    if (size_t(name.size()) >= sizeof(address.sun_path)) {
        ::close(fd);
        return false;
    }
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// How cupsd runs, by who starts it.
enum class TRunAs {
    Self,         // an ordinary user: cupsd and everything it starts run as that user
    RootWithUser, // the machine's root: cupsd as root, its filters and backends as User
    OwnNamespace, // the root of a user namespace: cupsd in one of its own, as the mapped User
};

// Whether this process is root in a user namespace rather than the machine's root: there the
// system's files belong to no user that is mapped.
bool InUserNamespace()
{
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    // The machine's own namespace maps all ids onto themselves, from 0 on. The kernel pads the
    // columns, so simplified() folds the spaces before the compare. A map such as "0 1000 1"
    // differs and means a user namespace.
    return map.readAll().simplified() != "0 0 4294967295";
}

TRunAs RunAs()
{
    if (::geteuid() != 0)
        return TRunAs::Self;
    return InUserNamespace() ? TRunAs::OwnNamespace : TRunAs::RootWithUser;
}

// The unprivileged user cupsd gives its filters and backends under root.
const passwd* UnprivilegedUser()
{
    // The result points into storage that a later getpw call may overwrite. The constructor goes
    // on using the pointer, so no such call may come between.
    const passwd* user = ::getpwnam("lp");
    return user ? user : ::getpwnam("nobody");
}

QString GroupName(gid_t gid)
{
    const struct group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

// The arguments that start a program in a user namespace of its own, in which the caller is
// the given user and group.
QStringList InOwnNamespace(const passwd& user)
{
    // For uid 7 and gid 7 this gives --user --map-user=7 --map-group=7. The program to run has to
    // follow, so callers append it.
    return {QStringLiteral("--user"), QStringLiteral("--map-user=%1").arg(user.pw_uid),
        QStringLiteral("--map-group=%1").arg(user.pw_gid)};
}

} // namespace

QStringList TCupsScheduler::MissingTools()
{
    QStringList tools = {"cupsd", "lpadmin", "lpstat", "cupsaccept", "cupsreject", "cupsenable", "cupsdisable"};
    // Only in this case is cupsd started through unshare, so elsewhere its absence does not count.
    if (RunAs() == TRunAs::OwnNamespace)
        tools.append(QStringLiteral("unshare"));
    QStringList missing;
    for (const QString& tool : tools)
        if (Tool(tool).isEmpty())
            missing.append(tool);
    return missing;
}

QString TCupsScheduler::Socket() const
{
    return dir_.filePath(QStringLiteral("sock"));
}

TCupsScheduler::TCupsScheduler(bool withQueue, const QString& settings)
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    const QStringList missing = MissingTools();
    if (!missing.isEmpty()) {
        error_ = QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
        return;
    }
    const QDir root(dir_.path());
    // The same names appear under %3 in cups-files.conf below, and ErrorLog reads from the log
    // folder, so a change here has to be made there too.
    const QStringList folders = {"spool", "spool/tmp", "cache", "state", "log", "ppd", "ssl", "home"};
    for (const QString& folder : folders)
        root.mkpath(folder);

    const TRunAs runAs = RunAs();
    QString user;
    QString groupName;
    const passwd* unprivileged = nullptr;
    if (runAs == TRunAs::Self) {
        const passwd* self = ::getpwuid(::geteuid());
        // A uid without a passwd entry, as happens in containers, is written as its number.
        user = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid());
        groupName = GroupName(::getegid());
    } else {
        unprivileged = UnprivilegedUser();
        if (!unprivileged) {
            error_ = QStringLiteral("no unprivileged user (lp or nobody) for cupsd");
            return;
        }
        user = QString::fromLocal8Bit(unprivileged->pw_name);
        groupName = GroupName(unprivileged->pw_gid);
    }

    const QString d = dir_.path();
    // The settings go in at the top level, ahead of the policy block. Both values are passed in
    // one arg call, which replaces them in a single pass, so a "%1" inside the settings stays as
    // it is.
    WriteText(root.filePath("cupsd.conf"),
        QStringLiteral("Listen %1\n"
                       "Browsing No\n"
                       "BrowseLocalProtocols none\n"
                       "WebInterface No\n"
                       "DefaultAuthType None\n"
                       "LogLevel warn\n"
                       "%2\n"
                       "<Policy default>\n"
                       "  <Limit All>\n"
                       "    Order allow,deny\n"
                       "    Allow all\n"
                       "  </Limit>\n"
                       "</Policy>\n")
            .arg(Socket(), settings));
    // Moves the folders and logs cupsd writes into the temporary folder. ServerBin and DataDir are
    // not set, so filters and backends still come from the installed system.
    WriteText(root.filePath("cups-files.conf"),
        QStringLiteral("User %1\n"
                       "Group %2\n"
                       "SystemGroup root\n"
                       "ServerRoot %3\n"
                       "RequestRoot %3/spool\n"
                       "TempDir %3/spool/tmp\n"
                       "CacheDir %3/cache\n"
                       "StateDir %3/state\n"
                       "ServerKeychain %3/ssl\n"
                       "AccessLog %3/log/access_log\n"
                       "ErrorLog %3/log/error_log\n"
                       "PageLog %3/log/page_log\n"
                       "Printcap %3/printcap\n")
            .arg(user, groupName, d));

    // With -f cupsd stays in the foreground. Otherwise it would fork away, and QProcess would lose
    // the process it has to watch and end.
    QStringList arguments = {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath("cupsd.conf"),
        QStringLiteral("-s"), root.filePath("cups-files.conf")};
    switch (runAs) {
    case TRunAs::Self:
        cupsd_.setProgram(Tool(QStringLiteral("cupsd")));
        break;
    // QTemporaryDir makes its folder for the owner alone, so it is opened to 0755: filters and
    // backends run as User and must be able to pass through it.
    case TRunAs::RootWithUser: {
        // cupsd as root wants its folders its User's and closed to others.
        ::chmod(QFile::encodeName(d).constData(), 0755);
        // entryList goes one level deep, so spool/tmp gets its owner in a separate call after the
        // loop.
        for (const QString& name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QByteArray path = QFile::encodeName(root.filePath(name));
            ::chown(path.constData(), unprivileged->pw_uid, unprivileged->pw_gid);
            ::chmod(path.constData(), QFileInfo(root.filePath(name)).isDir() ? 0770 : 0640);
        }
        ::chown(QFile::encodeName(root.filePath("spool/tmp")).constData(), unprivileged->pw_uid,
            unprivileged->pw_gid);
        cupsd_.setProgram(Tool(QStringLiteral("cupsd")));
        break;
    }
    case TRunAs::OwnNamespace: {
        // As the root of a user namespace, cupsd would be root and refuse every filter and
        // backend of the system, whose owner is not mapped. In a namespace of its own it is the
        // unprivileged user instead, and owns the folder this process made.
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        // Tries the namespace with "true", which does nothing but succeed, so a refusal shows up
        // here with unshare's own message and not later as a cupsd that failed to start.
        probe.start(Tool(QStringLiteral("unshare")), InOwnNamespace(*unprivileged) + QStringList{"true"});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            cupsd_.setProgram(Tool(QStringLiteral("unshare")));
            // The command becomes unshare, its options, cupsd, then cupsd's own arguments. Without
            // a fork option unshare replaces itself with cupsd, so terminate() still reaches the
            // scheduler.
            arguments = InOwnNamespace(*unprivileged) + QStringList{Tool(QStringLiteral("cupsd"))} + arguments;
            break;
        }
        // Refused that: a scheduler with no queue runs no filter or backend, and serves as it is.
        if (withQueue) {
            // This is the one place in the constructor that sets refused_, which keeps a refusal
            // by the system apart from other failures; error_ gets the same text.
            refused_ = QStringLiteral("cupsd cannot run its filters as the root of a user namespace, and a "
                                      "user namespace of its own is refused here: ")
                + QString::fromLocal8Bit(probe.readAll()).trimmed();
            error_ = refused_;
            return;
        }
        cupsd_.setProgram(Tool(QStringLiteral("cupsd")));
        break;
    }
    }
    cupsd_.setArguments(arguments);
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies takes its scheduler with it.
    cupsd_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    cupsd_.start();
    if (!cupsd_.waitForStarted(30000)) {
        error_ = QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
        return;
    }
    // waitForStarted only tells that the program is running; the socket appears later. 600 tries
    // with 50 ms between them allow about 30 seconds.
    bool up = false;
    for (int i = 0; i < 600 && !up && cupsd_.state() == QProcess::Running; ++i) {
        up = Answers(Socket());
        if (!up)
            QThread::msleep(50);
    }
    if (!up) {
        // Gives a cupsd that is about to end a second to do so, so that its last output gets into
        // the message.
        cupsd_.waitForFinished(1000);
        error_ = QStringLiteral("cupsd did not listen: ") + QString::fromLocal8Bit(cupsd_.readAll()) + ErrorLog();
        return;
    }

    // Has to come before the queue is added: AddQueue builds the device address from port_, which
    // is filled in here.
    if (!StartListener()) {
        error_ = QStringLiteral("no loopback socket for the printer");
        return;
    }
    if (withQueue) {
        QString output;
        if (!AddQueue(&output)) {
            error_ = QStringLiteral("lpadmin failed: ") + output;
            return;
        }
    }
    started_ = true;
}

TCupsScheduler::~TCupsScheduler()
{
    if (cupsd_.state() != QProcess::NotRunning) {
        // The polite signal lets cupsd shut down its own children; it is killed only if it has not
        // ended after 30 seconds.
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(30000)) {
            cupsd_.kill();
            cupsd_.waitForFinished(30000);
        }
    }
    if (listenFd_ >= 0) {
        // The flag is set first, then shutdown wakes the thread from accept. The descriptor is
        // closed only after the join, or its number could be reused while the thread still accepts
        // on it. After a failed StartListener there is a descriptor but no thread, hence the
        // joinable check.
        stopping_ = true;
        ::shutdown(listenFd_, SHUT_RDWR);
        if (listener_.joinable())
            listener_.join();
        ::close(listenFd_);
    }
}

// Changes the environment of the whole process, so child programs started later inherit it too,
// and nothing here puts the old values back.
void TCupsScheduler::UseInThisProcess() const
{
    const QByteArray socket = QFile::encodeName(Socket());
    qputenv("CUPS_SERVER", socket);
    // An empty home keeps the user's own CUPS options and default printer out of the test.
    qputenv("HOME", QFile::encodeName(dir_.filePath(QStringLiteral("home"))));
    // Either variable would take precedence over the scheduler's default queue.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    // The library keeps the server it found first; this points it here, and its default
    // connection goes to the new server from the next request on.
    cupsSetServer(socket.constData());
}

// Succeeds only if the queue is both added and made the default. The output is that of the first
// lpadmin call alone. The place of -E matters: after -p it enables the queue and lets it accept
// jobs, while before -p it would ask for encryption.
bool TCupsScheduler::AddQueue(QString* output)
{
    const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(port_);
    // The raw model passes the job's bytes unchanged; CUPS 2.4 warns that it is deprecated.
    return Run(Tool(QStringLiteral("lpadmin")), {"-h", Socket(), "-p", "slip", "-E", "-v", device, "-m", "raw"}, output)
        && SetDefault(QStringLiteral("slip"));
}

// Leaves the default queue as it is, unlike AddQueue. The PPD makes jobs pass through the driver's
// filters before they reach the same listener, so the documents hold printer data and not the
// bytes submitted.
bool TCupsScheduler::AddDriverQueue(const QString& name, const QString& ppd, QString* output)
{
    const QString device = QStringLiteral("socket://127.0.0.1:%1").arg(port_);
    return Run(Tool(QStringLiteral("lpadmin")), {"-h", Socket(), "-p", name, "-E", "-v", device, "-P", ppd}, output);
}

bool TCupsScheduler::SetDefault(const QString& name) const
{
    return Admin(QStringLiteral("lpadmin"), {"-d", name});
}

bool TCupsScheduler::Admin(const QString& tool, const QStringList& arguments) const
{
    // The socket goes ahead of the caller's arguments, so that it applies to the operations they
    // name. Without it the tool could reach the machine's own scheduler.
    return Run(Tool(tool), QStringList{"-h", Socket()} + arguments);
}

bool TCupsScheduler::Run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be started fails here as well, since waitForFinished then gives false.
    // One still running after 60 seconds counts as failed and is killed when process goes out of
    // scope.
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return ok;
}

QString TCupsScheduler::ErrorLog() const
{
    QFile log(dir_.filePath(QStringLiteral("log/error_log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

QStringList TCupsScheduler::Jobs() const
{
    QString output;
    // lpstat reads its options in order, so -W has to stand before the -o it applies to. "all"
    // includes finished jobs.
    Run(Tool(QStringLiteral("lpstat")), {"-h", Socket(), "-W", "all", "-o"}, &output);
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TCupsScheduler::PendingJobs() const
{
    QString output;
    // Leaves out jobs that were completed, cancelled or aborted, so the list shrinks as the queue
    // drains.
    Run(Tool(QStringLiteral("lpstat")), {"-h", Socket(), "-W", "not-completed", "-o"}, &output);
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool TCupsScheduler::StartListener()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
    // getsockname then tells which it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listenFd_, 4) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    // The port comes in network byte order: the bytes 0x9C 0x40 are port 40000.
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses listenFd_ at once.
    listener_ = std::thread([this] { Listen(); });
    return true;
}

void TCupsScheduler::Listen()
{
    // Takes one connection at a time; further senders wait in the listen backlog.
    while (!stopping_) {
        const int connection = ::accept(listenFd_, nullptr, nullptr);
        if (connection < 0)
            break;
        // One document: everything until the sender closes its side.
        QByteArray document;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(connection, buffer, sizeof(buffer));
            // Zero is the sender's normal end and a negative value an error; both end the
            // document, and what was read so far is kept.
            if (n <= 0)
                break;
            document.append(buffer, n);
        }
        ::close(connection);
        // Locked only after the whole document is in, so a slow sender does not hold up a test
        // that reads the list.
        std::lock_guard<std::mutex> lock(mutex_);
        documents_.push_back(document);
        received_.notify_all();
    }
}

// Gives a copy of all documents since the start, not just new ones: after one has arrived, waiting
// for the next takes a count of 2. On a timeout it returns what is there, so the caller has to
// check the size.
std::vector<QByteArray> TCupsScheduler::WaitForDocuments(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    received_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return documents_.size() >= count; });
    return documents_;
}
