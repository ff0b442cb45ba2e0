/*
 * Starts one cupsd per process on first request, keeps it in a global, and drives it partly
 * through the CUPS command line tools and partly through libcups. shared() checks that the
 * programs exist, then start() lays out the folders, writes the configuration, forks cupsd and
 * waits for its socket to answer. After that, addQueue() turns a Printer into a PPD and registers
 * it with lpadmin, and waitForJob() polls both the scheduler and the queue's output file. Failures
 * during the start travel as exceptions to shared(), which turns them into a stored reason and a
 * null result.
 */
#include "CupsServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cups/cups.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Guards the four variables below; the static methods take it, and shared() holds it through the
// whole start, so a second caller waits for the first one's result.
std::mutex g_mutex;
std::unique_ptr<CupsServer> g_server;
// g_tried limits the program to one attempt, successful or not. g_found says that the programs
// were there, even if the scheduler then failed to start.
bool g_tried = false;
bool g_found = false;
QString g_reason;

const char* const Cupsd = "/usr/sbin/cupsd";

// Only for use under start(): the exception is caught in shared(), where its text becomes part of
// g_reason.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Replaces whatever the file held. A short write counts as failure, just like a file that does not
// open.
bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// A PDF printer of one paper as a PPD describes it: the paper, the part of
// it the printer can reach, and which way it turns a landscape page. Jobs go
// through CUPS's pdftopdf, as on a driverless PDF printer.
QByteArray ppd(const CupsServer::Printer& p) {
    // Any paper name other than exactly "Letter" gives A4. The key must be the same in every
    // section of the PPD, since the defaults refer to it.
    const bool letter = p.paper == QStringLiteral("Letter");
    const QByteArray key = letter ? "Letter" : "A4";
    const double w = letter ? 612 : 595, h = letter ? 792 : 842;
    // Sizes are in points. A4 with a border of 10 on each side gives the size "595 842" and the
    // area "10 10 585 832".
    const QByteArray size = QByteArray::number(w) + ' ' + QByteArray::number(h);
    const QMarginsF& b = p.border;
    // PostScript's corner is the lower left: left, bottom, right, top.
    const QByteArray area = QByteArray::number(b.left()) + ' ' + QByteArray::number(b.bottom()) + ' ' +
                            QByteArray::number(w - b.right()) + ' ' + QByteArray::number(h - b.top());
    // In the cupsFilter2 line, 0 is the cost and "-" means that no further program runs, so the
    // device receives the PDF as pdftopdf left it.
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"VORLEN.PPD\"\n"
           "*Manufacturer: \"Vorlen\"\n"
           "*Product: \"(Vorlen PDF)\"\n"
           "*ModelName: \"Vorlen PDF\"\n"
           "*ShortNickName: \"Vorlen PDF\"\n"
           "*NickName: \"Vorlen PDF\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: " + QByteArray(p.minus90 ? "Minus90" : "Plus90") + "\n"
           "*TTRasterizer: Type42\n"
           "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: " + key + "\n"
           "*PageSize " + key + "/" + key + ": \"<</PageSize[" + size + "]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: " + key + "\n"
           "*PageRegion " + key + "/" + key + ": \"<</PageSize[" + size + "]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: " + key + "\n"
           "*ImageableArea " + key + "/" + key + ": \"" + area + "\"\n"
           "*DefaultPaperDimension: " + key + "\n"
           "*PaperDimension " + key + "/" + key + ": \"" + size + "\"\n";
}

// Run as root, the scheduler drops to its own account (lp) for filters; run
// by anyone else, it runs them as that user, who must be named.
QByteArray runAs() {
    // An empty result adds no User or Group line to cups-files.conf, which leaves the choice to
    // the scheduler's defaults. The same happens below when the user or group has no name.
    if (::geteuid() == 0) return {};
    const passwd* pw = ::getpwuid(::geteuid());
    const group* gr = ::getgrgid(::getegid());
    if (!pw || !gr) return {};
    return QByteArray("User ") + pw->pw_name + "\nGroup " + gr->gr_name + "\n";
}

}  // namespace

// Meaningful only after shared() has run, because g_found is false until then. Of the values of
// CI, only the exact text "true" counts.
bool CupsServer::required() {
    std::lock_guard guard(g_mutex);
    return g_found || qgetenv("CI") == "true";
}

// Empty before the first call of shared() and after a successful start.
QString CupsServer::unavailableReason() {
    std::lock_guard guard(g_mutex);
    return g_reason;
}

CupsServer* CupsServer::shared() {
    std::lock_guard guard(g_mutex);
    // A failed attempt left g_server empty, so later calls return nullptr at once instead of
    // waiting through another start.
    if (g_tried) return g_server.get();
    g_tried = true;
    const QString filter = QStringLiteral("/usr/lib/cups/filter/pdftopdf");
    if (!QFileInfo(QString::fromLatin1(Cupsd)).isExecutable() || !QFileInfo(filter).isExecutable() ||
        QStandardPaths::findExecutable(QStringLiteral("lpadmin")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("cupsreject")).isEmpty()) {
        g_reason = QStringLiteral(
            "CUPS not found (cupsd, lpadmin, cupsreject and the pdftopdf filter; install cups-daemon, "
            "cups-client and cups-filters-core-drivers, scripts/setup does): the printing tests did not run");
        return nullptr;
    }
    // Set before start(), so that a scheduler which is installed but does not come up makes
    // required() true and the test fails instead of being skipped.
    g_found = true;
    // The constructor is private, which rules out std::make_unique. If start() throws, this
    // pointer still owns the object, and its destructor stops a cupsd that was already forked.
    std::unique_ptr<CupsServer> server(new CupsServer);
    try {
        server->start();
        g_server = std::move(server);
    } catch (const std::exception& e) {
        g_reason = QStringLiteral("the test print system did not start: ") + QString::fromLocal8Bit(e.what());
    }
    return g_server.get();
}

// Returns only once a connection to the scheduler has succeeded; every other outcome is an
// exception. The folders and both configuration files must be in place before the fork, as cupsd
// reads them when it starts.
void CupsServer::start() {
    if (!m_dir.isValid()) fail(QStringLiteral("cannot create a temporary folder"));
    const QDir d(m_dir.path());
    // Run as root, the scheduler's filters run as its own account (lp): they
    // must reach the spool inside this folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char* sub : {"spool", "cache", "state", "log", "ppd", "saida"})
        if (!d.mkpath(QString::fromLatin1(sub))) fail(QStringLiteral("cannot create %1").arg(QLatin1String(sub)));
    // Qt's permission flags use one hex digit each for owner, user, group and others, with 4 for
    // read, 2 for write and 1 for execute; 0x7777 opens the output folder to every account,
    // including the one the scheduler works under.
    QFile::setPermissions(d.filePath(QStringLiteral("saida")), QFileDevice::Permissions(0x7777));
    // The scheduler's programs are the system's, beside one backend of its
    // own: a printer whose device fails every job, as one switched off or
    // out of reach, so that the queue's error policy decides what follows.
    if (!d.mkpath(QStringLiteral("bin/backend"))) fail(QStringLiteral("cannot create bin/backend"));
    // These folders are linked whole. The backends below are linked one by one, because
    // bin/backend has to be a real folder that can take an extra file.
    for (const char* sub : {"filter", "daemon", "driver", "notifier"})
        QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub), d.filePath(QStringLiteral("bin/") + QLatin1String(sub)));
    for (const QString& backend : QDir(QStringLiteral("/usr/lib/cups/backend")).entryList(QDir::Files | QDir::System))
        QFile::link(QStringLiteral("/usr/lib/cups/backend/") + backend, d.filePath(QStringLiteral("bin/backend/") + backend));
    // CUPS picks the backend by the scheme of the device URI, so this file name must match the one
    // in FailingDevice().
    const QString failing = d.filePath(QStringLiteral("bin/backend/vorlenfalha"));
    // Run without arguments, a backend is being asked to list its devices, and this one lists none
    // and succeeds. With a job it reads the data to the end, so that the filter before it is not
    // cut off, and then exits with 1.
    if (!writeFile(failing, "#!/bin/sh\n"
                            "[ $# -eq 0 ] && exit 0\n"
                            "cat > /dev/null\n"
                            "echo 'ERROR: the test printer does not answer' >&2\n"
                            "exit 1\n") ||
        !QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther))
        fail(QStringLiteral("cannot write the failing backend"));
    // Set explicitly, so that the modes do not depend on the umask and the filters' account can
    // enter both folders.
    for (const char* dir : {"bin", "bin/backend"})
        QFile::setPermissions(d.filePath(QLatin1String(dir)), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                                  QFileDevice::ExeOther);
    const QByteArray root = QFile::encodeName(m_dir.path());
    // Anyone on the socket may administer: it lives in this private folder.
    if (!writeFile(d.filePath(QStringLiteral("cupsd.conf")),
                   "Listen " + QFile::encodeName(socket()) + "\n"
                   "LogLevel info\n"
                   "WebInterface No\n"
                   "Browsing No\n"
                   "DefaultAuthType None\n"
                   "MaxJobs 0\n"
                   "PreserveJobHistory Yes\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n") ||
        !writeFile(d.filePath(QStringLiteral("cups-files.conf")),
                   "FileDevice Yes\n"
                   "ServerRoot " + root + "\n"
                   "RequestRoot " + root + "/spool\n"
                   "CacheDir " + root + "/cache\n"
                   "StateDir " + root + "/state\n"
                   "TempDir " + root + "/spool\n"
                   "ErrorLog " + root + "/log/error_log\n"
                   "AccessLog " + root + "/log/access_log\n"
                   "PageLog " + root + "/log/page_log\n"
                   "DataDir /usr/share/cups\n"
                   "ServerBin " + root + "/bin\n" + runAs()))
        fail(QStringLiteral("cannot write the configuration"));

    // Converted before the fork, since the conversion allocates memory; the child only uses the
    // finished pointers.
    const QByteArray conf = QFile::encodeName(d.filePath(QStringLiteral("cupsd.conf")));
    const QByteArray files = QFile::encodeName(d.filePath(QStringLiteral("cups-files.conf")));
    const QByteArray log = QFile::encodeName(d.filePath(QStringLiteral("log/cupsd.out")));
    // Taken before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    // Only async-signal-safe calls between fork and exec: the test program has threads.
    const pid_t pid = ::fork();
    if (pid < 0) fail(QStringLiteral("fork failed"));
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The parent may die before prctl() takes effect, and then no signal would come; checking
        // getppid() afterwards closes that gap. Linux ties this signal to the thread that forked,
        // so the first call of shared() must come from a thread that outlives the tests.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
        ::execl(Cupsd, Cupsd, "-f", "-c", conf.constData(), "-s", files.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The -f option keeps cupsd in the foreground, so this is the pid of the scheduler itself,
    // which waitpid() and the destructor rely on.
    m_pid = pid;

    // This program's printing, Qt's included, goes to this scheduler alone.
    const QByteArray sock = QFile::encodeName(socket());
    // The variable reaches child processes and libcups code that has yet to read it;
    // cupsSetServer() takes effect at once in the calling thread. Both are set before the wait, so
    // they stay in force even if the start fails.
    qputenv("CUPS_SERVER", sock);
    cupsSetServer(sock.constData());
    QElapsedTimer t;
    t.start();
    // The socket file can exist before cupsd accepts connections, so only a successful connection,
    // tried for up to 1000 ms, ends the wait.
    while (t.elapsed() < 15000) {
        if (QFileInfo::exists(socket())) {
            http_t* http = httpConnect2(sock.constData(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000,
                                        nullptr);
            if (http) {
                httpClose(http);
                return;
            }
        }
        int status = 0;
        // Notices a cupsd that exits early, for example over a bad configuration, without using up
        // the 15 s. The pid has been reaped here and may be reused, so it is cleared to keep the
        // destructor from signalling it.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            fail(QStringLiteral("cupsd ended at its start:\n") + logTail());
        }
        QThread::msleep(50);
    }
    // m_pid stays set here, so the destructor still ends the process that did not answer.
    fail(QStringLiteral("cupsd did not answer within 15 s:\n") + logTail());
}

// Asks cupsd to stop and waits up to 100 times 50 ms, about 5 s, before killing it. The members
// are destroyed after this body, so the temporary folder goes only once the scheduler has ended.
CupsServer::~CupsServer() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) QThread::msleep(50);
        // If the loop already reaped the process, waitpid() returns -1 here, not 0, and nothing is
        // killed.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
}

// Up to the last 3000 bytes of each log, cupsd's own output first; a log that cannot be opened is
// left out.
QString CupsServer::logTail() const {
    QString out;
    for (const char* name : {"log/cupsd.out", "log/error_log"}) {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly)) out += QString::fromLocal8Bit(f.readAll().right(3000));
    }
    return out;
}

// Success means that the program started, ended by itself within 30 s and returned 0. The channels
// are merged so that `error` also gets what the tool wrote to standard error.
bool CupsServer::tool(const QString& program, const QStringList& args, QString* error) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socket());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error) *error = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// addQueue() builds the device URI from this path and waitForJob() reads the same path, so both
// must keep using this method.
QString CupsServer::output(const QString& queue) const { return m_dir.filePath(QStringLiteral("saida/") + queue + ".pdf"); }

void CupsServer::clearOutput(const QString& queue) const { QFile::remove(output(queue)); }

// The other fields keep Printer's defaults: A4, output to a file and the scheduler's own error
// policy.
bool CupsServer::addQueue(const QString& name, double border, QString* error) {
    Printer p;
    p.border = QMarginsF(border, border, border, border);
    return addQueue(name, p, error);
}

bool CupsServer::addQueue(const QString& name, const Printer& printer, QString* error) {
    const QString file = m_dir.filePath(QStringLiteral("ppd-") + name + ".ppd");
    if (!writeFile(file, ppd(printer))) return false;
    QStringList args{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                     printer.device.isEmpty() ? QStringLiteral("file://") + output(name) : printer.device,
                     QStringLiteral("-P"), file};
    if (!printer.errorPolicy.isEmpty()) args << QStringLiteral("-o") << QStringLiteral("printer-error-policy=") + printer.errorPolicy;
    return tool(QStringLiteral("lpadmin"), args, error);
}

bool CupsServer::removeQueue(const QString& name) { return tool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name}); }
bool CupsServer::setDefault(const QString& name) { return tool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name}); }
bool CupsServer::reject(const QString& name) { return tool(QStringLiteral("cupsreject"), {name}); }
bool CupsServer::accept(const QString& name) { return tool(QStringLiteral("cupsaccept"), {name}); }
bool CupsServer::enable(const QString& name) { return tool(QStringLiteral("cupsenable"), {name}); }

// Counts the jobs of all users. A failed query gives -1, which is returned as 0, so 0 does not
// prove that the scheduler answered.
int CupsServer::jobCount(const QString& queue) const {
    cups_job_t* jobs = nullptr;
    const QByteArray q = queue.toUtf8();
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(n, jobs);
    return qMax(0, n);
}

// Call it after the job has been submitted, with clearOutput() before that: on an idle queue, a
// complete file from an earlier job is returned at once. A queue on a failing device writes no
// file, so the call lasts the full `ms`.
QByteArray CupsServer::waitForJob(const QString& queue, int ms) const {
    const QByteArray q = queue.toUtf8();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        cups_job_t* jobs = nullptr;
        const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, q.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        QFile f(output(queue));
        // A failed query gives -1 and does not pass for an idle queue; the loop simply tries
        // again.
        if (active == 0 && f.exists() && f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            // A PDF ends with this marker, often followed by a line break, hence the trimming. A
            // file without it is taken as still being written and is read again in the next round.
            if (all.trimmed().endsWith("%%EOF")) return all;
        }
        QThread::msleep(50);
    }
    return {};
}
