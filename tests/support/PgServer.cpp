/*
 * Runs one private PostgreSQL server for the test process. The first call of PgServer::shared()
 * looks for the server programs, and start() then copies a cached cluster into a temporary folder,
 * launches postgres on a loopback port and creates the role that tests log in as. The helpers
 * report trouble by throwing through fail(), and shared() keeps that text as the reason for
 * unavailableReason(). The static entry points share the globals below under g_mutex, while the
 * methods of a started server take no lock. m_pid tells whether a server runs: launch() sets it
 * once the server answers, and stop() puts it back to -1.
 */
#include "PgServer.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_mutex;
std::unique_ptr<PgServer> g_server;
// Set before the first attempt, so a failed start is remembered and later tests get the same
// nullptr without another try.
bool g_tried = false;
// Stays true when the programs exist but the start fails, which is what turns that case into a
// failure in required().
bool g_binariesFound = false;
QString g_reason;

// Being noreturn, it lets a function such as serverAccount() end on this call without a return
// value.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QString randomSecret() {
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    // Letters and digits only: it goes into connection strings and SQL literals unquoted.
    return QString::fromLatin1(bytes.toHex());
}

// The folder of the server programs: $VORLEN_PG_BINDIR alone when set, else
// pg_config's, else the newest of Debian's /usr/lib/postgresql/<version>/bin.
QString findBinDir() {
    QStringList candidates;
    // An empty value counts as unset. A set one leaves a single candidate, so a wrong folder ends
    // in an empty result and no other installation is tried.
    if (const QByteArray env = qgetenv("VORLEN_PG_BINDIR"); !env.isEmpty()) {
        candidates << QString::fromLocal8Bit(env);
    } else {
        // Without pg_config the shell prints nothing to the pipe, fgets returns null and no
        // candidate is added.
        if (FILE* p = ::popen("pg_config --bindir 2>/dev/null", "r")) {
            char line[4096] = {};
            if (std::fgets(line, sizeof line, p)) candidates << QString::fromLocal8Bit(line).trimmed();
            ::pclose(p);
        }
        QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Compared as numbers: as text, 9 would come before 16. A folder name that is no whole
        // number counts as 0 and goes last.
        std::sort(versions.begin(), versions.end(), [](const QString& x, const QString& y) { return x.toInt() > y.toInt(); });
        for (const QString& v : versions) candidates << lib.filePath(v + QStringLiteral("/bin"));
    }
    // Both programs must be there. pg_config can name a folder that holds client programs alone,
    // and then the search goes on to the versioned folders.
    for (const QString& c : candidates) {
        if (QFileInfo(c + QStringLiteral("/postgres")).isExecutable() && QFileInfo(c + QStringLiteral("/initdb")).isExecutable())
            return c;
    }
    return {};
}

// The server refuses to run as root: it runs as `postgres` (Debian's server
// account), else `nobody`. Not root: as ourselves (nullptr).
const passwd* serverAccount() {
    if (::geteuid() != 0) return nullptr;
    // The entry lives in getpwnam's own storage: it is not freed, and a later lookup may overwrite
    // it.
    if (const passwd* pw = ::getpwnam("postgres")) return pw;
    if (const passwd* pw = ::getpwnam("nobody")) return pw;
    fail(QStringLiteral("no unprivileged account (postgres, nobody) to run the test server as"));
}

// Does nothing for a null account. It changes this one path and not what is inside, so a folder
// and a file in it each need their own call.
void giveTo(const QString& path, const passwd* account) {
    if (account && ::chown(QFile::encodeName(path).constData(), account->pw_uid, account->pw_gid) != 0)
        fail(QStringLiteral("cannot give %1 to %2").arg(path, QString::fromLocal8Bit(account->pw_name)));
}

// Starts `argv` with its output in `log`, as `account` when given. With
// `dieWithUs` the child gets SIGQUIT (the server's immediate stop) when this
// thread ends, so a crashed test program leaves no server running.
pid_t spawn(const QStringList& args, const QString& log, const passwd* account, bool dieWithUs) {
    // Owns the bytes that argv points into. Both lists are complete before the fork, so the child
    // has nothing to allocate.
    std::vector<QByteArray> storage;
    for (const QString& a : args) storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(log);
    // Copied out before the fork, so that the child uses plain numbers. Without an account they
    // are unused.
    const uid_t uid = account ? account->pw_uid : 0;
    const gid_t gid = account ? account->pw_gid : 0;
    // The child compares this with getppid() after asking for the death signal. If the parent
    // ended in between, that signal would never come, so the child leaves at once.
    const pid_t parent = ::getpid();
    // Only async-signal-safe calls between fork and exec: the test program has threads.
    const pid_t pid = ::fork();
    if (pid < 0) fail(QStringLiteral("fork failed"));
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // Opened before the change of user, while the child can still reach the folder. Appending
        // keeps the messages of earlier runs, since several programs and start attempts write to
        // the same log.
        const int out = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        if (account) {
            // The order matters: changing the file's owner, the groups and the group id needs
            // root, which setuid gives up, so setuid comes last.
            if (::fchown(out, uid, gid) != 0 || ::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        }
        // After the change of user, which clears it.
        if (dieWithUs && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent returns without knowing whether the exec worked. A failure shows later as exit
    // status 126 (setup) or 127 (exec) when the caller waits for the child.
    return pid;
}

// The last 2000 bytes, enough for an error message. A log that cannot be read gives an empty
// string, so building a failure text does not itself fail.
QString tail(const QString& log) {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    return QString::fromLocal8Bit(all.right(2000));
}

void run(const QStringList& args, const QString& log, const passwd* account) {
    const pid_t pid = spawn(args, log, account, false);
    int status = 0;
    // A signal handled by this process can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(QStringLiteral("%1 failed:\n%2").arg(QFileInfo(args.first()).fileName(), tail(log)));
}

bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions perms) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) return false;
    f.close();
    return f.setPermissions(perms);
}

// A missing file and an empty one both read as an empty string, and callers treat the two alike.
// Trimming drops a final newline.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Signal 0 only asks whether the process exists. EPERM means that it does but belongs to another
// user, as a server under its own account may. The test for a positive number keeps out the 0 that
// toInt() gives for empty text, which kill() would take as our own process group.
bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Folders left by test programs that died (their server died with them).
void removeStaleFolders() {
    QDirIterator it(QDir::tempPath(), {QStringLiteral("vorlen-pg-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        const QString owner = readFile(dir + QStringLiteral("/owner"));
        // The pattern also matches the folders that clusterTemplate() makes, and one whose program
        // has not yet written its number. None of them has an owner file, so they are left alone.
        if (owner.isEmpty()) continue;
        // The first line of postmaster.pid is the server's process id. With no such file the text
        // is empty, becomes 0 and counts as not alive.
        const QString postmaster = readFile(dir + QStringLiteral("/data/postmaster.pid")).section(u'\n', 0, 0);
        // Both processes must be gone and the folder unchanged for over a minute before it is
        // removed.
        if (QFileInfo(dir).lastModified().secsTo(QDateTime::currentDateTime()) > 60 && !alive(owner.toInt()) &&
            !alive(postmaster.toInt()))
            QDir(dir).removeRecursively();
    }
}

// Settings of a throwaway cluster: nothing here must survive a power cut.
constexpr char kTestSettings[] = R"(
listen_addresses = '127.0.0.1'
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 32MB
max_connections = 40
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
password_encryption = 'scram-sha-256'
log_min_messages = warning
)";

// As on a clinic's server: a password (SCRAM) for every login, and TCP only
// with TLS.
constexpr char kHba[] =
    "local all all scram-sha-256\n"
    "hostssl all all 127.0.0.1/32 scram-sha-256\n";

// A cluster made once per build and copied for each test program: initdb
// takes a second, a copy a tenth of it. Returns the folder holding `data` and
// `admin-password`.
QString clusterTemplate(const QString& bin, const passwd* account) {
    QString cache = QStringLiteral(VORLEN_BINARY_DIR "/pg-cluster-template");
    QFile lock(cache + QStringLiteral(".lock"));
    if (!lock.open(QIODevice::ReadWrite)) {
        // A build folder this user cannot write: a folder of the user's own.
        const QString mine = QDir::tempPath() + QStringLiteral("/vorlen-pg-template-%1").arg(::geteuid());
        // The result is not checked, because the folder may remain from an earlier run. What
        // counts is the test below, that it is a folder and belongs to this user.
        QDir().mkdir(mine);
        QFileInfo info(mine);
        if (!info.isDir() || info.ownerId() != ::geteuid()) fail(QStringLiteral("cannot use %1").arg(mine));
        QFile::setPermissions(mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        cache = mine + QStringLiteral("/cluster");
        lock.setFileName(cache + QStringLiteral(".lock"));
        if (!lock.open(QIODevice::ReadWrite)) fail(QStringLiteral("cannot open %1").arg(lock.fileName()));
    }
    ::flock(lock.handle(), LOCK_EX);
    // Releases the lock on every way out, also when fail() throws. Declared after the QFile, it is
    // destroyed first, while the descriptor is still open. Test programs started together wait at
    // the lock, and the later ones find the finished template.
    struct Unlock {
        int fd;
        ~Unlock() { ::flock(fd, LOCK_UN); }
    } unlock{lock.handle()};

    const QString marker = cache + QStringLiteral("/ready");
    // The marker holds the program folder that made the template, so another PostgreSQL
    // installation causes a rebuild. A build that broke off left no marker, and its remains are
    // removed below.
    if (readFile(marker) == bin && !readFile(cache + QStringLiteral("/admin-password")).isEmpty()) return cache;
    QDir(cache).removeRecursively();

    // Made under the temporary folder: the server account may not reach the build folder.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/vorlen-pg-init-XXXXXX"));
    if (!work.isValid()) fail(QStringLiteral("cannot create a temporary folder"));
    giveTo(work.path(), account);
    const QString adminPassword = randomSecret();
    const QString pwfile = work.filePath(QStringLiteral("pw"));
    if (!writeFile(pwfile, adminPassword.toUtf8(), QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot write %1").arg(pwfile));
    // initdb runs as the server account and has to read this file, which is open to its owner
    // alone.
    giveTo(pwfile, account);
    const QString data = work.filePath(QStringLiteral("data"));
    const QString log = work.filePath(QStringLiteral("init.log"));
    run({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("--username=postgres"),
         QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--encoding=UTF8"),
         QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
        log, account);
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) fail(QStringLiteral("openssl not found: the test server needs a certificate for TLS"));
    // Run as the server account, so that the key belongs to it. PostgreSQL refuses a private key
    // owned by an unrelated user, or one that others may access, hence the permissions set
    // afterwards.
    run({openssl, QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-days"), QStringLiteral("3650"),
         QStringLiteral("-keyout"), data + QStringLiteral("/server.key"), QStringLiteral("-out"),
         data + QStringLiteral("/server.crt")},
        log, account);
    QFile::setPermissions(data + QStringLiteral("/server.key"), QFile::ReadOwner | QFile::WriteOwner);
    QFile conf(data + QStringLiteral("/postgresql.conf"));
    // Appended, because the last entry for a setting wins over those initdb wrote earlier in the
    // file.
    if (!conf.open(QIODevice::Append) || conf.write(kTestSettings) < 0) fail(QStringLiteral("cannot write postgresql.conf"));
    conf.close();
    if (!writeFile(data + QStringLiteral("/pg_hba.conf"), kHba, QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot write pg_hba.conf"));
    giveTo(data + QStringLiteral("/pg_hba.conf"), account);

    if (!QDir().mkpath(cache)) fail(QStringLiteral("cannot create %1").arg(cache));
    // Run as ourselves, since the server account may not be able to write here; -a keeps owners
    // and modes. The old cache was removed above, so cp creates `data` instead of nesting a second
    // folder inside it.
    run({QStringLiteral("/bin/cp"), QStringLiteral("-a"), data, cache + QStringLiteral("/data")}, log, nullptr);
    // The marker is written last, and only if the password was stored, so its presence means the
    // template is complete.
    if (!writeFile(cache + QStringLiteral("/admin-password"), adminPassword.toUtf8(), QFile::ReadOwner | QFile::WriteOwner) ||
        !writeFile(marker, bin.toUtf8(), QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot write %1").arg(cache));
    return cache;
}

// Binds to port 0, which makes the system choose a free port, and reads the choice back. Closing
// the socket gives the port up again, so it is a hint and not a reservation.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    if (port == 0) fail(QStringLiteral("no free TCP port on 127.0.0.1"));
    return port;
}

// Looks every 20 ms and collects the exit status, so no zombie stays. With 5000 ms that is 251
// looks. ECHILD means the child was already collected and counts as ended; false means it still
// runs.
bool waitFor(pid_t pid, int ms) {
    for (int waited = 0; waited <= ms; waited += 20) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        QThread::msleep(20);
    }
    return false;
}

}  // namespace

// Outside CI this is meaningful only after shared() has looked for the programs; before that it is
// false.
bool PgServer::required() {
    std::lock_guard guard(g_mutex);
    return g_binariesFound || qgetenv("CI") == "true";
}

QString PgServer::unavailableReason() {
    std::lock_guard guard(g_mutex);
    return g_reason;
}

// The mutex is held during the whole start, so other callers wait for its outcome. The server gets
// its stop signal when the starting thread ends, so the first call belongs on a thread that lasts
// as long as the tests.
PgServer* PgServer::shared() {
    std::lock_guard guard(g_mutex);
    if (g_tried) return g_server.get();
    g_tried = true;
    std::unique_ptr<PgServer> server(new PgServer);
    server->m_bin = findBinDir();
    if (server->m_bin.isEmpty()) {
        g_reason = QStringLiteral(
            "PostgreSQL server programs not found (postgres and initdb; install the postgresql package, "
            "scripts/setup does): the tests of the database server did not run");
        return nullptr;
    }
    g_binariesFound = true;
    try {
        server->start();
        // Handed over only after a complete start. If start() throws, the local object is
        // destroyed, which stops a server already running and removes its folder.
        g_server = std::move(server);
    } catch (const std::exception& e) {
        g_reason = QStringLiteral("the test PostgreSQL server did not start: ") + QString::fromLocal8Bit(e.what());
    }
    return g_server.get();
}

void PgServer::start() {
    if (!m_dir.isValid()) fail(QStringLiteral("cannot create a temporary folder"));
    removeStaleFolders();
    // Read by removeStaleFolders() in other test programs, which keep the folder while this
    // process lives.
    if (!writeFile(m_dir.filePath(QStringLiteral("owner")), QByteArray::number(::getpid()),
                   QFile::ReadOwner | QFile::WriteOwner))
        fail(QStringLiteral("cannot write in %1").arg(m_dir.path()));
    const passwd* account = serverAccount();
    const QString source = clusterTemplate(m_bin, account);
    m_adminPassword = readFile(source + QStringLiteral("/admin-password"));
    // The server account must be able to enter the folder and create its socket there.
    giveTo(m_dir.path(), account);
    const QString data = m_dir.filePath(QStringLiteral("data"));
    run({QStringLiteral("/bin/cp"), QStringLiteral("-a"), source + QStringLiteral("/data"), data}, logFile(), nullptr);

    // A port found free may be taken before the server binds it: try another.
    for (int attempt = 0; attempt < 5 && m_pid < 0; ++attempt) {
        m_port = freePort();
        launch();
        // Only a port conflict is worth another round. Any other cause would recur on a new port,
        // so it is reported at once with the log.
        if (m_pid < 0 && !tail(logFile()).contains(QStringLiteral("could not bind")))
            fail(QStringLiteral("the server stopped at start:\n") + tail(logFile()));
    }
    if (m_pid < 0) fail(QStringLiteral("no port could be bound:\n") + tail(logFile()));

    // The program's role is no superuser, as on a clinic's server.
    m_password = randomSecret();
    adminExec("CREATE ROLE vorlen LOGIN PASSWORD '" + m_password.toLatin1() + "'");
}

// Starts the server on m_port and waits until it answers; m_pid stays -1
// when it stopped at start.
void PgServer::launch() {
    const QString data = m_dir.filePath(QStringLiteral("data"));
    // -k puts the Unix socket in our own folder, away from the system's socket folder and other
    // servers.
    const pid_t pid = spawn({m_bin + QStringLiteral("/postgres"), QStringLiteral("-D"), data, QStringLiteral("-p"),
                             QString::number(m_port), QStringLiteral("-k"), m_dir.path()},
                            logFile(), serverAccount(), true);
    const QByteArray ping = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres connect_timeout=2").arg(m_port).toUtf8();
    // 1200 rounds of 25 ms make the 30 s; the time the pings take comes on top.
    for (int waited = 0; waited < 30000; waited += 25) {
        // PQping needs no valid login, so it works before any role but the superuser exists.
        if (PQping(ping.constData()) == PQPING_OK) {
            m_pid = pid;
            return;
        }
        int status = 0;
        // The server ended by itself and is collected here. m_pid stays -1, and the caller decides
        // whether to try again.
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        QThread::msleep(25);
    }
    ::kill(pid, SIGKILL);
    // m_pid was never set, so stop() would not touch this process: it is killed and collected
    // here.
    waitFor(pid, 5000);
    fail(QStringLiteral("the server did not answer within 30 s:\n") + tail(logFile()));
}

void PgServer::shutDown() { stop(); }

void PgServer::bringUp() {
    if (m_pid > 0) return;
    // The port was this server's a moment ago; the system may hold it briefly.
    for (int attempt = 0; attempt < 50 && m_pid < 0; ++attempt) {
        // m_port is kept, so addresses given out earlier stay valid. Unlike start(), each early
        // stop leads to another try, up to 50 with 100 ms between them.
        launch();
        if (m_pid < 0) QThread::msleep(100);
    }
    if (m_pid < 0) fail(QStringLiteral("the server did not start again:\n") + tail(logFile()));
}

// Runs before the members are destroyed, so the server has ended when m_dir removes its folder.
PgServer::~PgServer() { stop(); }

void PgServer::stop() {
    if (m_pid <= 0) return;
    // Fast stop (sessions ended, no checkpoint needed: the cluster is thrown away).
    ::kill(m_pid, SIGINT);
    if (!waitFor(m_pid, 20000)) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid, 5000);
    }
    // Lets bringUp() start again, and keeps a second stop() from signalling a number that may by
    // then belong to another process.
    m_pid = -1;
}

QString PgServer::logFile() const { return m_dir.filePath(QStringLiteral("server.log")); }

// TLS is required because kHba admits TCP logins in no other way. The database and password are
// filled in by one arg() call, so a percent sign in one is not taken for a placeholder.
QString PgServer::adminConnectionString(const QString& database) const {
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres password=%3 sslmode=require")
        .arg(m_port)
        .arg(database, m_adminPassword);
}

void PgServer::adminExec(const QByteArray& sql) const {
    PGconn* c = PQconnectdb(adminConnectionString().toUtf8().constData());
    QString error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult* r = PQexec(c, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    // Thrown only after the result and the connection are released, so a failure leaks neither.
    if (!error.isEmpty()) fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql.left(40)), error.trimmed()));
}

QString PgServer::adminQuery(const QString& sql, const QString& database) const {
    PGconn* c = PQconnectdb(adminConnectionString(database).toUtf8().constData());
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    // An error in the statement is returned as text and not thrown, so a test can compare it.
    // SELECT 1 gives "1"; no rows, a command without rows and a NULL field all give an empty
    // string. The text is copied before PQclear() frees it.
    const QString out = st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                        : st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? QString()
                                                                          : QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(c);
    return out;
}

QString PgServer::createDatabase(const QString& templateName) {
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    // The name is put straight into the SQL, where CREATE DATABASE takes no parameters.
    // vorlen_test_1 passes; Test-1 is refused for its capital and its hyphen.
    if (!templateName.isEmpty() && !identifier.match(templateName).hasMatch())
        fail(QStringLiteral("not a database name: %1").arg(templateName));
    const QString name = QStringLiteral("vorlen_test_%1").arg(++m_databases);
    // As scripts/server creates the program's database.
    const QString from = templateName.isEmpty()
                             ? QStringLiteral("template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                             : templateName;
    // Without a template name, `from` carries the encoding and locale as well. PostgreSQL accepts
    // ones that differ from the template's only when copying template0.
    adminExec(QStringLiteral("CREATE DATABASE %1 OWNER vorlen TEMPLATE %2").arg(name, from).toUtf8());
    return name;
}

QString PgServer::address(const QString& database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role()).arg(m_port).arg(database);
}
