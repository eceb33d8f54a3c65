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
// network printer would; every connection to it is one document received.
class TCupsScheduler {
public:
    // Whether Debian's cups is installed (cupsd and lpadmin).
    static bool Available();

    explicit TCupsScheduler(bool withQueue);
    ~TCupsScheduler();
    TCupsScheduler(const TCupsScheduler&) = delete;
    TCupsScheduler& operator=(const TCupsScheduler&) = delete;

    bool Started() const { return started_; }
    // What went wrong when it did not start.
    QString Error() const { return error_; }
    QString Socket() const;

    // Points this process at the scheduler, with a HOME of its own so that no user default
    // printer interferes. Must run before the process first asks for a printer: the CUPS
    // library keeps the server it found.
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

private:
    bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr) const;
    bool StartListener();
    void Listen();

    QTemporaryDir dir_;
    QProcess cupsd_;
    bool started_ = false;
    QString error_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread listener_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable received_;
    std::vector<QByteArray> documents_;
};
