#pragma once
// A private print system for a test program: its own CUPS scheduler (cupsd)
// on a socket in a temporary folder, with its own configuration, spool and
// queues, stopped and removed when the program ends and killed with it when
// the program dies. The program's printing (Qt and libcups) talks to it alone.
//
// Every queue takes PDF through CUPS's own pdftopdf filter and writes each
// job to a file of its own name, so a test reads the printed job back.
//
// Missing scheduler programs skip the tests that need one, except under CI
// (CI=true), where they fail: a CI run must not pass by skipping.

#include <QByteArray>
#include <QDir>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

class CupsServer {
public:
    // The print system of this test program, started on first use; nullptr
    // when none could be started (then unavailableReason() says why).
    static CupsServer* shared();
    static QString unavailableReason();
    static bool required();

    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // A queue's printer as its PPD describes it.
    struct Printer {
        QString paper = QStringLiteral("A4");  // its only paper: "A4" or "Letter"
        QMarginsF border;                      // points it cannot print, portrait: left, top, right, bottom
        bool minus90 = false;                  // landscape turned clockwise (*LandscapeOrientation: Minus90)
        QString device;                        // empty: a file of output(name); else the device URI (FailingDevice)
        QString errorPolicy;                   // empty: the scheduler's own (stop-printer)
    };
    // A device that fails every job it is given (its backend ends in
    // failure), leaving what follows to the queue's error policy.
    static QString FailingDevice() { return QStringLiteral("vorlenfalha://impressora"); }
    // Adds (or replaces) a queue for A4 paper whose unprintable border is
    // `border` points on each side (0: a printer without one), accepting jobs.
    // False with the tool's words in `error` when the scheduler refuses.
    bool addQueue(const QString& name, double border, QString* error = nullptr);
    bool addQueue(const QString& name, const Printer& printer, QString* error = nullptr);
    bool removeQueue(const QString& name);
    // Makes the queue the print system's default (lpadmin -d).
    bool setDefault(const QString& name);
    // cupsreject / cupsaccept, as an administrator would type them.
    bool reject(const QString& name);
    bool accept(const QString& name);
    // cupsenable: a stopped queue prints again.
    bool enable(const QString& name);

    // Where the queue writes its jobs (each job replaces the one before).
    QString output(const QString& queue) const;
    // Forgets the queue's last job, so that the next one can be waited for.
    void clearOutput(const QString& queue) const;
    // Waits until the scheduler has no job left to do on the queue and its
    // output is written; the output's bytes, or empty after `ms` milliseconds.
    QByteArray waitForJob(const QString& queue, int ms = 30000) const;
    // Jobs the scheduler holds or held for the queue (completed ones included).
    int jobCount(const QString& queue) const;
    QString socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    QString logTail() const;

private:
    CupsServer() = default;
    void start();
    bool tool(const QString& program, const QStringList& args, QString* error = nullptr) const;

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vorlen-cups-XXXXXX")};
    pid_t m_pid = -1;
};

// Gives `var` the print system, or ends the test: skipped with the reason,
// or failed under CI or when the scheduler exists but does not start.
#define VORLEN_CUPS_SERVER(var)                                                          \
    CupsServer* var = CupsServer::shared();                                              \
    if (!var) {                                                                          \
        if (CupsServer::required()) FAIL() << CupsServer::unavailableReason().toStdString(); \
        GTEST_SKIP() << CupsServer::unavailableReason().toStdString();                   \
    }
