#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A CUPS scheduler of a test's own, in a temporary folder and listening only on a socket there,
// so that the machine's own scheduler is never touched. With a queue, it has one raw printer
// "slip", the default, whose device is a loopback socket that this object listens on as a
// network printer would; every connection to it is one document received. Queues with a driver
// may be added beside it; they send what their filters make to the same listener.
//
// cupsd runs its filters and backends only where it trusts them: as root, when root owns them
// and no one else may write them; as any other user, as that user. So it runs as the test's own
// user, or, for root, as an unprivileged user: through its User setting under real root, and
// under the root of a user namespace (where the system's files belong to no mapped user) in a
// user namespace of its own, mapped to that unprivileged uid.
class TCupsScheduler {
public:
    // The tools a scheduler of this kind needs here that are not installed (cupsd, lpadmin,
    // lpstat, ...); empty when all are there.
    static QStringList MissingTools();

    // Settings are lines added to cupsd.conf, such as "LimitRequestBody 3000".
    explicit TCupsScheduler(bool withQueue, const QString& settings = QString());
    ~TCupsScheduler();
    TCupsScheduler(const TCupsScheduler&) = delete;
    TCupsScheduler& operator=(const TCupsScheduler&) = delete;

    bool Started() const { return started_; }
    // What went wrong when it did not start.
    QString Error() const { return error_; }
    // Set when it did not start because this process lacks a privilege that nothing else can
    // stand in for (a user namespace refused to the root of one, who then gets a scheduler
    // without a queue only): the reason to skip.
    QString Refused() const { return refused_; }
    QString Socket() const;

    // Points this process at the scheduler, with a HOME of its own so that no user default
    // printer interferes. Runs at any time: the CUPS library is pointed at it as well, and its
    // default connection follows.
    void UseInThisProcess() const;

    // The documents received so far, waiting up to the given time for there to be count.
    std::vector<QByteArray> WaitForDocuments(size_t count, int timeoutMs = 60000);
    // The scheduler's jobs, finished ones included, as lpstat lists them.
    QStringList Jobs() const;
    // The jobs not finished yet.
    QStringList PendingJobs() const;

    // Runs one of CUPS's administration tools (cupsreject, cupsaccept, cupsdisable,
    // cupsenable, lpadmin) on this scheduler; false when it failed.
    bool Admin(const QString& tool, const QStringList& arguments) const;
    // Makes the queue "slip", the default, whose device is the listener: at the start, and
    // anew after a test deleted it.
    bool AddQueue(QString* output = nullptr);
    // Adds a queue of that name whose driver is the PPD file, its device the listener too.
    bool AddDriverQueue(const QString& name, const QString& ppd, QString* output = nullptr);
    // Makes the queue the scheduler's default.
    bool SetDefault(const QString& name) const;
    // The scheduler's log of errors, for a failure's message.
    QString ErrorLog() const;

private:
    bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    bool StartListener();
    void Listen();

    QTemporaryDir dir_;
    QProcess cupsd_;
    bool started_ = false;
    QString error_;
    QString refused_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread listener_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable received_;
    std::vector<QByteArray> documents_;
};
