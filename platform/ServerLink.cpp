#include "platform/ServerLink.h"

#include "platform/SqlValues.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cctype>
#include <cstring>
#include <libpq-fe.h>
#include <poll.h>

namespace {

// Every write transaction of the program takes this one lock first, as the
// file engine's write transactions take the file's: they run one after the
// other, and what one checked stays true until it commits.
constexpr const char* WriteLock = "SELECT pg_advisory_xact_lock(1450142316)";
constexpr const char* TryWriteLock = "SELECT pg_try_advisory_xact_lock(1450142316)";
// A restore onto the server holds this key alone for its whole transaction;
// a write shares it, so that none goes in while a restore runs (its swap
// would throw the write away after it was reported saved).
constexpr const char* RestoreKeyShared = "SELECT pg_try_advisory_xact_lock_shared(1450142317)";
constexpr const char* RestoreKeyAlone = "SELECT pg_advisory_xact_lock(1450142317)";

// How long a workstation waits to learn whether the server is there: a
// server on the clinic's network answers within milliseconds, and the
// window must not freeze for more than a second on one that is not.
constexpr int ReachMs = 600;
constexpr int LoginMs = 5000;
// A pause after which the server is asked before the next command.
constexpr qint64 PingAfterMs = 1000;

// Statements that open, end or set up a session's transactions: they write
// nothing of the clinic's and run as they are.
bool writesData(const char* sql) {
    while (*sql == ' ' || *sql == '\t' || *sql == '\n' || *sql == '\r') ++sql;
    const char* end = sql;
    while (std::isalpha(static_cast<unsigned char>(*end))) ++end;
    const QByteArray word = QByteArray(sql, end - sql).toUpper();
    static const QByteArrayList control = {"BEGIN", "START",   "COMMIT", "END", "ROLLBACK", "ABORT",
                                           "SAVEPOINT", "RELEASE", "SET", "RESET", "DISCARD"};
    return !control.contains(word);
}

// A server error as the program numbers it: the server's own codes run into
// the millions, which tell the clinic nothing and no window can tell apart.
int numberOf(const QByteArray& code) {
    // No code at all: libpq's own failure, of the link to the server.
    if (code.isEmpty()) return DbErrors::ConnectionLost;
    if (code == "57014") return DbErrors::Cancelled;
    if (code == "25006") return DbErrors::ReadOnly;
    return DbErrors::ServerError;
}

// Why libpq could not reach or keep the server, said in the clinic's words
// and naming the database and user the address gives; libpq's own text (in
// English) only when none of these fits.
QString causeOf(const QString& libpqText, const QString& database, const QString& user) {
    const QString t = libpqText.toLower();
    auto has = [&t](const char* what) { return t.contains(QLatin1String(what)); };
    if (has("channel binding"))
        return QStringLiteral("o servidor não ofereceu o login seguro que o programa exige (SCRAM com vínculo ao canal "
                              "TLS), e a senha não foi enviada: confira se o endereço em rede.ini é o do servidor da "
                              "clínica, preparado por scripts/server");
    if (has("password authentication failed") || has("no password supplied") || has("authentication failed") ||
        has("scram"))
        return QStringLiteral("o servidor recusou o usuário \"%1\" ou a senha (confira o nome do usuário em rede.ini "
                              "e a senha da base em vorlen.conf)")
            .arg(user);
    // The server says the same when it knows neither the database nor the
    // user by that name as when it lets no one in from this computer.
    if (has("pg_hba.conf") || has("no encryption"))
        return QStringLiteral("o servidor não aceita esta conexão: confira em rede.ini o nome da base de dados "
                              "(\"%1\") e o do usuário (\"%2\"), ou se o servidor permite conexões deste computador "
                              "(scripts/server --network)")
            .arg(database, user);
    if (has("does not exist") && has("database"))
        return QStringLiteral("a base de dados \"%1\" não existe no servidor (confira o nome em rede.ini)").arg(database);
    if (has("role") && has("does not exist"))
        return QStringLiteral("o usuário \"%1\" não existe no servidor (confira o nome em rede.ini)").arg(user);
    if (has("starting up") || has("shutting down") || has("in recovery") || has("not yet accepting"))
        return QStringLiteral("o servidor está sendo iniciado ou desligado; tente de novo em instantes");
    if (has("too many") || has("connection slots"))
        return QStringLiteral("o servidor está com o máximo de conexões");
    if (has("connection refused") || has("could not translate host name") || has("no route to host") ||
        has("network is unreachable") || has("timeout expired") || has("timed out") || has("could not connect") ||
        has("name or service not known") || has("host is unreachable") || has("temporary failure in name resolution"))
        return QStringLiteral("o servidor não pôde ser alcançado (desligado, endereço errado ou rede fora do ar)");
    if (has("server closed the connection") || has("terminating connection") || has("connection reset") ||
        has("broken pipe") || has("eof detected") || has("closed unexpectedly") || has("no connection to the server") ||
        has("connection to server was lost"))
        return QStringLiteral("o servidor encerrou a conexão (reiniciado, desligado ou a rede caiu)");
    if (has("ssl") || has("certificate") || has("tls"))
        return QStringLiteral("falhou a conexão segura (TLS) com o servidor");
    return libpqText.trimmed().isEmpty() ? QStringLiteral("motivo desconhecido") : libpqText.trimmed();
}

// Codes with which the server ends a session: the connection is gone.
bool endsTheSession(const QByteArray& code) {
    return code.startsWith("08") || code == "57P01" || code == "57P02" || code == "57P03" || code == "25P03" ||
           code == "57P05";
}

QVariant readValue(const PGresult* res, int row, int col) {
    if (PQgetisnull(res, row, col)) return QVariant();
    return SqlValues::fromServer(SqlValues::kindOfType(PQftype(res, col)), PQgetvalue(res, row, col),
                                 PQgetlength(res, row, col));
}

std::vector<QVariant> readRow(const PGresult* res, int row) {
    std::vector<QVariant> out(static_cast<std::size_t>(PQnfields(res)));
    for (int i = 0; i < PQnfields(res); ++i) out[static_cast<std::size_t>(i)] = readValue(res, row, i);
    return out;
}

struct ResultGuard {
    PGresult* res;
    ~ResultGuard() { PQclear(res); }
};

}  // namespace

// ---------------------------------------------------------------- connection

QString ServerLink::displayAddress(const QString& address) {
    QString s = address;
    static const QRegularExpression userPassword(QStringLiteral("(://[^/:@?]*):[^@/?]*@"));
    static const QRegularExpression passwordOption(QStringLiteral("([?&])password=[^&]*"),
                                                   QRegularExpression::CaseInsensitiveOption);
    s.replace(userPassword, QStringLiteral("\\1@"));
    s.replace(passwordOption, QStringLiteral("\\1password=***"));
    return s;
}

QByteArray ServerLink::sslModeFor(const QString& address) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(address.toUtf8().constData(), &parseError);
    if (parseError) PQfreemem(parseError);
    QByteArray sslmode, hosts, hostaddrs;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (!o->val) continue;
        if (std::strcmp(o->keyword, "sslmode") == 0) sslmode = o->val;
        if (std::strcmp(o->keyword, "host") == 0) hosts = o->val;
        if (std::strcmp(o->keyword, "hostaddr") == 0) hostaddrs = o->val;
    }
    if (options) PQconninfoFree(options);
    // This machine itself: a socket file or the loopback.
    bool local = true;
    for (const QByteArray& h : (hostaddrs.isEmpty() ? hosts : hostaddrs).split(',')) {
        const QByteArray host = h.trimmed();
        local = local && (host.isEmpty() || host.startsWith('/') || host == "localhost" || host.startsWith("127.") ||
                          host == "::1");
    }
    // The address may ask for more (verify-ca, verify-full), never for less.
    // Another machine is reached over TLS only; this machine's own server is
    // taken with TLS whenever it offers it. Which server answers is settled
    // by the login (channel binding, see the connection's settings), not by
    // the certificate, which is the server machine's own self-signed one.
    if (sslmode == "verify-ca" || sslmode == "verify-full" || sslmode == "require") return sslmode;
    return local ? QByteArray("prefer") : QByteArray("require");
}

ServerLink::ServerLink(const QString& address, const QString& password) : m_shown(displayAddress(address)) {
    const QString cannotOpen = QStringLiteral("Não foi possível abrir a base de dados %1").arg(m_shown);
    const QByteArray addr = address.toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(addr.constData(), &parseError);
    if (!options) {
        if (parseError) PQfreemem(parseError);
        throw DbError(DbErrors::CannotOpen, cannotOpen + QStringLiteral(": endereço inválido"));
    }
    PQconninfoFree(options);
    const QByteArray sslmode = sslModeFor(address);
    const QByteArray pw = password.toUtf8();
    // Later keywords override what the address says; the password is always
    // the setting's, never one written in the address.
    // The login is SCRAM bound to the TLS channel: a server that asks for
    // the password itself (in clear or as MD5), lets the login in without
    // one, or sits in the middle of the channel gets nothing that opens the
    // database, and the connection is refused.
    // A server that stops answering (a cable pulled) is noticed within 25
    // seconds, not after the system's quarter of an hour, whether the link
    // is idle (keepalives) or a command is waiting for its answer
    // (tcp_user_timeout); the README lists these limits. A write transaction
    // waits for another one's lock as long as the file engine waits. Each
    // statement is planned for its values: a generic plan would read a whole
    // table to find no booking of an unused plan.
    std::vector<const char*> keys = {"dbname", "sslmode", "channel_binding", "client_encoding", "fallback_application_name",
                                     "connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                                     "tcp_user_timeout", "options"};
    // The server ends a session left inside a transaction (a workstation
    // frozen or switched off mid-save) within half a minute, so the write
    // lock it holds frees the other workstations; it also gives up on a
    // workstation that stops answering, as this side does on the server.
    std::vector<const char*> values = {addr.constData(), sslmode.constData(), "require", "UTF8", "Vorlen", "10", "10", "5", "3",
                                       "25000",
                                       "-c lock_timeout=5s -c plan_cache_mode=force_custom_plan "
                                       "-c idle_in_transaction_session_timeout=30s -c tcp_keepalives_idle=20 "
                                       "-c tcp_keepalives_interval=5 -c tcp_keepalives_count=4 -c tcp_user_timeout=30000"};
    if (!pw.isEmpty()) {
        keys.push_back("password");
        values.push_back(pw.constData());
    }
    // Kept for the connections made anew after a loss.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_keys.push_back(QByteArray(keys[i]));
        m_values.push_back(QByteArray(values[i]));
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 1);
    quietNotices();
    if (m_conn) {
        m_database = QString::fromUtf8(PQdb(m_conn));
        m_user = QString::fromUtf8(PQuser(m_conn));
    }
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : QString();
        close();
        throw DbError(DbErrors::CannotOpen, cannotOpen + QStringLiteral(": ") + causeOf(why, m_database, m_user));
    }
}

ServerLink::~ServerLink() { close(); }

void ServerLink::close() {
    if (m_conn) PQfinish(m_conn);
    m_conn = nullptr;
    m_closed = true;
    m_prepared.clear();
}

void ServerLink::quietNotices() {
    // The server's notes (a table that already exists…) are no concern of the
    // clinic's staff.
    if (m_conn) PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
}

// The connection made anew, as the first was, but never waiting past
// ReachMs: an unreachable server (a cut cable drops every packet) would
// otherwise hold the window for libpq's whole connect timeout.
bool ServerLink::reconnect(QString& why) {
    if (m_conn) PQfinish(m_conn);
    std::vector<const char*> keys, values;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        keys.push_back(m_keys[i].constData());
        values.push_back(m_values[i].constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 1);
    QElapsedTimer clock;
    clock.start();
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (m_conn && PQstatus(m_conn) != CONNECTION_BAD && step != PGRES_POLLING_OK && step != PGRES_POLLING_FAILED) {
        // Unreachable shows while the server's machine is silent; once it
        // has answered, the login (TLS, SCRAM) gets the time a busy server
        // may need.
        const int limit = PQstatus(m_conn) == CONNECTION_STARTED ? ReachMs : LoginMs;
        const int left = limit - static_cast<int>(clock.elapsed());
        pollfd p{PQsocket(m_conn), static_cast<short>(step == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (left <= 0 || ::poll(&p, 1, left) == 0) {
            why = QStringLiteral("timeout expired");
            PQfinish(m_conn);
            m_conn = nullptr;
            return false;
        }
        step = PQconnectPoll(m_conn);
    }
    quietNotices();
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK) return true;
    why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    PQfinish(m_conn);
    m_conn = nullptr;
    return false;
}

// An empty statement, answered at once by a server that is there; a link
// cut without a word (packets dropped) answers nothing.
ServerLink::Answer ServerLink::ping() {
    if (!PQsendQuery(m_conn, "")) return Answer::Ended;
    QElapsedTimer clock;
    clock.start();
    bool good = true;
    for (;;) {
        if (!PQisBusy(m_conn)) {
            PGresult* r = PQgetResult(m_conn);
            if (!r) return good ? Answer::Answered : Answer::Ended;
            good = good && PQresultStatus(r) == PGRES_EMPTY_QUERY;
            PQclear(r);
            continue;
        }
        const int left = ReachMs - static_cast<int>(clock.elapsed());
        pollfd p{PQsocket(m_conn), POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) == 0) return Answer::Silent;
        if (!PQconsumeInput(m_conn)) return Answer::Ended;
    }
}

DbError ServerLink::outage(const QString& text) {
    static int outages = 0;
    if (!m_outage) m_outage = ++outages;
    return DbError(DbErrors::ConnectionLost, text, m_outage);
}

bool ServerLink::tlsInUse() const { return m_conn && PQsslInUse(m_conn); }

void ServerLink::lost() {
    // Statements prepared on the old session are gone with it.
    m_prepared.clear();
}

bool ServerLink::closedByServer() {
    if (PQstatus(m_conn) != CONNECTION_OK) return true;
    const int fd = PQsocket(m_conn);
    if (fd < 0) return true;
    // Between commands the server sends nothing unless it is ending the
    // session (its last words, then the end of the stream). What arrives is
    // read; a closed stream or a broken link shows as a failed read.
    for (int i = 0; i < 4; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) return true;
    }
    return false;
}

void ServerLink::ensureConnected() {
    if (m_closed) throw DbError(DbErrors::CannotOpen, QStringLiteral("Base de dados fechada"));
    m_committing = false;
    const bool wasConnected = m_conn && PQstatus(m_conn) == CONNECTION_OK;
    const PGTransactionStatusType before = m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
    m_statusBefore = before;
    if (wasConnected && !closedByServer()) {
        // After a pause outside a transaction the server is asked first
        // whether it is there: a command sent into a cut link would hold
        // the window until the system gives the link up.
        const Answer answer = before != PQTRANS_IDLE || (m_lastUse.isValid() && m_lastUse.elapsed() < PingAfterMs)
                                  ? Answer::Answered
                                  : ping();
        if (answer == Answer::Answered) {
            m_lastUse.start();
            return;
        }
        if (answer == Answer::Silent) {
            lost();
            PQfinish(m_conn);
            m_conn = nullptr;
            throw outage(QStringLiteral("Sem conexão com o servidor %1: o servidor não respondeu (rede fora do ar, "
                                        "cabo desligado ou servidor parado). Nada foi gravado; tente de novo.")
                             .arg(m_shown));
        }
    }
    lost();
    // A session that ended inside a transaction took the transaction's work
    // with it: that is said, never redone on a new session. Outside a
    // transaction nothing was lost, and the command runs on a new session.
    if (wasConnected && (before == PQTRANS_INTRANS || before == PQTRANS_INERROR))
        throw outage(QStringLiteral("A conexão com o servidor %1 foi perdida: %2. O que não tinha sido gravado foi "
                                    "desfeito; tente de novo.")
                         .arg(m_shown, causeOf(QString::fromUtf8(PQerrorMessage(m_conn)), m_database, m_user)));
    QString why;
    if (!reconnect(why))
        throw outage(QStringLiteral("Sem conexão com o servidor %1: %2").arg(m_shown, causeOf(why, m_database, m_user)));
    m_outage = 0;
    m_lastUse.start();
}

void ServerLink::failOn(PGresult* res, const QString& context) {
    // The code and texts live inside the result: copied before it is freed.
    const char* field = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code = field ? QByteArray(field) : QByteArray();
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
    if (const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr)
        text = QString::fromUtf8(primary);
    const bool connectionGone = PQstatus(m_conn) != CONNECTION_OK || endsTheSession(code);
    PQclear(res);
    if (connectionGone) {
        lost();
        // Only a COMMIT cut off leaves in doubt whether the work was stored;
        // inside a transaction nothing is stored until then.
        const bool inside = m_statusBefore == PQTRANS_INTRANS || m_statusBefore == PQTRANS_INERROR;
        const QString outcome = m_committing ? QStringLiteral("A gravação pode ter sido concluída ou não; confira e "
                                                              "tente de novo se preciso.")
                                : inside     ? QStringLiteral("Nada foi gravado; tente de novo.")
                                             : QStringLiteral("Tente de novo.");
        throw outage(QStringLiteral("A conexão com o servidor %1 foi perdida: %2. %3")
                         .arg(m_shown, causeOf(text, m_database, m_user), outcome));
    }
    // A lock waited for past the limit: the program's own number, as the
    // file engine's.
    if (code == "55P03")
        throw DbError(DbErrors::NetworkFolder, QStringLiteral("A base de dados está em uso por outra estação; "
                                                              "tente de novo em instantes."));
    const int number = numberOf(code);
    // The server's words (in its own language) follow the clinic's.
    if (number == DbErrors::Cancelled)
        text = QStringLiteral("O servidor cancelou a instrução (a pedido do administrador ou por um limite de tempo): ") + text;
    else if (number == DbErrors::ReadOnly)
        text = QStringLiteral("A base de dados do servidor está somente para leitura; nada foi gravado: ") + text;
    if (!code.isEmpty()) text += QStringLiteral(" (%1)").arg(QString::fromLatin1(code));
    if (!context.isEmpty()) text = context + QStringLiteral(": ") + text;
    throw DbError(number, text);
}

// ---------------------------------------------------------------- running

const ServerLink::Prepared& ServerLink::prepared(const Ready& ready, const std::vector<QVariant>& values) {
    auto it = m_prepared.find(ready.text);
    if (it != m_prepared.end()) return it.value();
    Prepared p;
    p.name = "vorlen_" + QByteArray::number(++m_statements);
    const int n = static_cast<int>(ready.from.size());
    // Inside a transaction a refused text would end it: tried under a savepoint.
    const bool inside = PQtransactionStatus(m_conn) == PQTRANS_INTRANS;
    if (inside) PQclear(PQexec(m_conn, "SAVEPOINT vorlen_prepara"));
    PGresult* res = PQprepare(m_conn, p.name.constData(), ready.text.constData(), n, nullptr);
    if (inside)
        PQclear(PQexec(m_conn, PQresultStatus(res) == PGRES_COMMAND_OK ? "RELEASE SAVEPOINT vorlen_prepara"
                                                                       : "ROLLBACK TO SAVEPOINT vorlen_prepara"));
    if (PQresultStatus(res) != PGRES_COMMAND_OK) {
        const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        // A parameter the text gives no type (SELECT :x) takes its value's.
        const bool untyped = code && (std::strcmp(code, "42P18") == 0 || std::strcmp(code, "42P08") == 0);
        if (!untyped) failOn(res);
        PQclear(res);
        std::vector<Oid> types;
        for (int f : ready.from) types.push_back(SqlValues::typeOfValue(values[static_cast<std::size_t>(f)]));
        res = PQprepare(m_conn, p.name.constData(), ready.text.constData(), n, types.data());
        if (PQresultStatus(res) != PGRES_COMMAND_OK) failOn(res);
    }
    PQclear(res);
    res = PQdescribePrepared(m_conn, p.name.constData());
    if (PQresultStatus(res) != PGRES_COMMAND_OK) failOn(res);
    for (int i = 0; i < PQnparams(res); ++i) p.types.push_back(PQparamtype(res, i));
    PQclear(res);
    return m_prepared.insert(ready.text, p).value();
}

const ServerLink::Ready& ServerLink::ready(const char* sql, const std::vector<QVariant>& values,
                                          const std::vector<const char*>* names) {
    QByteArray key(sql);
    if (names)
        for (const char* n : *names) key += '\x1f' + QByteArray(n);
    key += '\x1e' + QByteArray::number(static_cast<qulonglong>(values.size()));
    auto r = m_ready.find(key);
    if (r == m_ready.end()) {
        Ready made = ServerDialect::translate(sql, values.size(), names);
        made.source = QByteArray(sql);
        r = m_ready.insert(key, made);
    }
    return r.value();
}

QStringList ServerLink::spelledFields(const PGresult* res, const QByteArray& source) {
    QStringList names;
    for (int i = 0; i < PQnfields(res); ++i) names << QString::fromUtf8(PQfname(res, i));
    return m_spelling.spelled(names, source);
}

PGresult* ServerLink::run(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names,
                          bool rowByRow) {
    const Ready& ready = this->ready(sql, values, names);
    ensureConnected();
    for (int attempt = 0;; ++attempt) {
        PGresult* res = nullptr;
        bool sent = true;
        if (ready.from.empty()) {
            if (rowByRow) sent = PQsendQueryParams(m_conn, ready.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            else res = PQexecParams(m_conn, ready.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        } else {
            const Prepared& p = prepared(ready, values);
            const SqlValues::ServerParams b = SqlValues::toServer(values, ready.from, p.types);
            const int n = static_cast<int>(ready.from.size());
            if (rowByRow)
                sent = PQsendQueryPrepared(m_conn, p.name.constData(), n, b.values.data(), b.lengths.data(),
                                           b.formats.data(), 0);
            else
                res = PQexecPrepared(m_conn, p.name.constData(), n, b.values.data(), b.lengths.data(), b.formats.data(), 0);
        }
        if (rowByRow) {
            if (!sent) failOn(nullptr);
            PQsetSingleRowMode(m_conn);
            return nullptr;
        }
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return res;
        // A statement prepared before a table changed shape is prepared anew.
        const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (attempt == 0 && code && std::strcmp(code, "0A000") == 0 && !ready.from.empty() &&
            PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            const QByteArray name = m_prepared.value(ready.text).name;
            m_prepared.remove(ready.text);
            PQclear(res);
            PQclear(PQexec(m_conn, ("DEALLOCATE " + name).constData()));
            continue;
        }
        failOn(res);
    }
}

Recordset ServerLink::select(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names) {
    ResultGuard g{run(sql, values, names)};
    std::vector<std::vector<QVariant>> rows;
    const int n = PQntuples(g.res);
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) rows.push_back(readRow(g.res, i));
    return Recordset(spelledFields(g.res, ready(sql, values, names).source), std::move(rows));
}

int ServerLink::execute(const char* sql, const std::vector<QVariant>& values, const std::vector<const char*>* names) {
    ensureConnected();
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE || !writesData(sql)) {
        ResultGuard g{run(sql, values, names)};
        return std::atoi(PQcmdTuples(g.res));
    }
    // A write outside a transaction gets one of its own, so that it meets a
    // restore as a write transaction does: refused at once, never written
    // into the tables the restore is about to throw away.
    script("BEGIN");
    try {
        refuseDuringRestore();
        int changed = 0;
        {
            ResultGuard g{run(sql, values, names)};
            changed = std::atoi(PQcmdTuples(g.res));
        }
        commit();
        return changed;
    } catch (...) {
        rollback();
        throw;
    }
}

void ServerLink::forEachRow(const char* sql, const std::vector<QVariant>& values,
                            const std::function<void(const QStringList&)>& header,
                            const std::function<bool(const std::vector<QVariant>&)>& row) {
    run(sql, values, nullptr, true);
    bool wanted = true, headed = false;
    PGresult* failure = nullptr;
    while (PGresult* res = PQgetResult(m_conn)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE || st == PGRES_TUPLES_OK) {
            if (!headed) {
                header(spelledFields(res, ready(sql, values, nullptr).source));
                headed = true;
            }
            // The rest is read and dropped once the reader has had enough.
            if (wanted && st == PGRES_SINGLE_TUPLE) wanted = row(readRow(res, 0));
            PQclear(res);
        } else if (!failure) {
            failure = res;
        } else {
            PQclear(res);
        }
    }
    if (failure) failOn(failure);
}

void ServerLink::script(const char* sql) {
    ensureConnected();
    PGresult* res = PQexec(m_conn, sql);
    if (PQresultStatus(res) != PGRES_COMMAND_OK && PQresultStatus(res) != PGRES_TUPLES_OK) failOn(res);
    PQclear(res);
}

void ServerLink::beginOutsideAny() {
    // The server would only warn; the file engine refuses, and so does this.
    ensureConnected();
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        throw DbError(numberOf("25001"), QStringLiteral("Já existe uma transação em andamento (25001)"));
    script("BEGIN");
}

void ServerLink::begin() {
    beginOutsideAny();
    try {
        PGresult* res = PQexec(m_conn, WriteLock);
        const char* code = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (code && std::strcmp(code, "55P03") == 0) {
            // Waited past the limit for another workstation's write.
            PQclear(res);
            rollback();
            throw DbError(DbErrors::NetworkFolder, whyTheWriteLockIsHeld());
        }
        if (PQresultStatus(res) != PGRES_TUPLES_OK) failOn(res);
        PQclear(res);
        refuseDuringRestore();
    } catch (...) {
        rollback();
        throw;
    }
}

void ServerLink::refuseDuringRestore() {
    const Recordset free = select(RestoreKeyShared, {}, nullptr);
    if (free.Size() != 1 || free.Row(0)[0].toLongLong() != 1)
        throw DbError(DbErrors::NetworkFolder, QStringLiteral("Uma restauração da base de dados está em andamento. "
                                                              "Tente novamente quando ela terminar."));
}

void ServerLink::holdForRestore() {
    beginOutsideAny();
    try {
        // The backup is decoded and checked inside this transaction, which
        // the server would otherwise end as a workstation stalled mid-save.
        script("SET LOCAL idle_in_transaction_session_timeout = 0");
        try {
            select(RestoreKeyAlone, {}, nullptr);
        } catch (const DbError& e) {
            if (e.number() == DbErrors::ConnectionLost) throw;
            throw DbError(DbErrors::NetworkFolder,
                          QStringLiteral("A base de dados está em uso por outra estação (uma gravação ou outra "
                                         "restauração). Tente novamente em alguns instantes."));
        }
    } catch (...) {
        rollback();
        throw;
    }
}

bool ServerLink::holdsRestore() {
    // The key alone goes with the transaction that took it.
    const Recordset r = select("SELECT count(*) FROM pg_catalog.pg_locks WHERE pid = pg_backend_pid() AND "
                               "locktype = 'advisory' AND objid = 1450142317 AND mode = 'ExclusiveLock' AND granted",
                               {}, nullptr);
    return r.Size() == 1 && r.Row(0)[0].toLongLong() > 0;
}

void ServerLink::markRestore() {
    // Seen by the other sessions while this transaction runs, gone with it
    // (the server keeps only plain ASCII in this name).
    script("SET LOCAL application_name = 'Vorlen restauracao'");
}

QString ServerLink::whyTheWriteLockIsHeld() {
    // The sessions of the program's role see each other's state: a restore
    // putting its tables in place says so in its name; a workstation that
    // stopped half-way through a save (frozen, switched off, cut off) holds
    // its transaction open without running anything.
    enum { Writing, Restoring, Stalled } holder = Writing;
    try {
        const Recordset r = select(
            "SELECT a.application_name = 'Vorlen restauracao', "
            "a.state LIKE 'idle in transaction%' AND a.state_change < now() - interval '2 seconds' "
            "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
            "WHERE l.locktype = 'advisory' AND l.granted AND l.objid = 1450142316",
            {}, nullptr);
        if (r.Size() > 0) holder = r.Row(0)[0].toBool() ? Restoring : r.Row(0)[1].toBool() ? Stalled : Writing;
    } catch (const DbError&) {
    }
    switch (holder) {
    case Restoring:
        return QStringLiteral("Uma restauração da base de dados está em andamento em outra estação; nada foi gravado. "
                              "Aguarde o fim da restauração e tente de novo.");
    case Stalled:
        return QStringLiteral("Outra estação começou uma gravação e parou no meio dela (travada, desligada ou fora da "
                              "rede); o servidor a desfaz em até um minuto. Nada foi gravado; tente de novo em "
                              "instantes.");
    case Writing: break;
    }
    return QStringLiteral("Outra estação está gravando na base de dados; nada foi gravado. Tente de novo.");
}

void ServerLink::commit() {
    ensureConnected();
    if (PQtransactionStatus(m_conn) == PQTRANS_IDLE)
        throw DbError(numberOf("25P01"), QStringLiteral("Nenhuma transação em andamento (25P01)"));
    PGresult* res = PQexec(m_conn, "COMMIT");
    m_committing = true;
    if (PQresultStatus(res) != PGRES_COMMAND_OK) failOn(res);
    m_committing = false;
    // A transaction that failed part-way is rolled back by its COMMIT: that
    // is no success.
    const bool rolledBack = std::strcmp(PQcmdStatus(res), "ROLLBACK") == 0;
    PQclear(res);
    if (rolledBack) throw DbError(numberOf("25P02"), QStringLiteral("A transação falhou e foi desfeita"));
}

void ServerLink::rollback() {
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PQclear(PQexec(m_conn, "ROLLBACK"));
}

bool ServerLink::inTransaction() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

qint64 ServerLink::lastInsertId() {
    const Recordset r = select("SELECT last_insert_rowid()", {}, nullptr);
    return r.Size() ? r.Row(0)[0].toLongLong() : 0;
}

bool ServerLink::tableExists(const QString& table) {
    return select("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = lower(?)",
                  {table}, nullptr)
               .Size() > 0;
}

// ---------------------------------------------------------------- bulk copies

void ServerLink::copyOut(const char* sql, const std::function<void(const char*, int)>& row) {
    ensureConnected();
    PGresult* res = PQexec(m_conn, sql);
    if (PQresultStatus(res) != PGRES_COPY_OUT) failOn(res);
    PQclear(res);
    std::exception_ptr failure;
    for (;;) {
        char* data = nullptr;
        const int n = PQgetCopyData(m_conn, &data, 0);
        if (n < 0) break;  // -1: the end; -2: a failure, in the result below
        if (!failure) {
            try {
                row(data, n);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        PQfreemem(data);
    }
    endCopy(failure);
}

void ServerLink::copyIn(const char* sql, const std::function<bool(QByteArray&)>& more) {
    ensureConnected();
    PGresult* res = PQexec(m_conn, sql);
    if (PQresultStatus(res) != PGRES_COPY_IN) failOn(res);
    PQclear(res);
    std::exception_ptr failure;
    QByteArray buffer;
    try {
        for (bool going = true; going;) {
            buffer.clear();
            going = more(buffer);
            if (!buffer.isEmpty() && PQputCopyData(m_conn, buffer.constData(), static_cast<int>(buffer.size())) != 1)
                break;  // the server's answer below says why
        }
    } catch (...) {
        failure = std::current_exception();
    }
    PQputCopyEnd(m_conn, failure ? "abandonada" : nullptr);
    endCopy(failure);
}

// Reads the server's answers after a COPY either way, so the connection is
// free again: a failure on our side is thrown as it was, else the server's
// first error.
void ServerLink::endCopy(const std::exception_ptr& failure) {
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(m_conn)) {
        if (!last && PQresultStatus(r) != PGRES_COMMAND_OK) last = r;
        else PQclear(r);
    }
    if (failure) {
        PQclear(last);
        std::rethrow_exception(failure);
    }
    if (last) failOn(last);
}

bool ServerLink::tryWriteLock() {
    const Recordset r = select(TryWriteLock, {}, nullptr);
    return r.Size() == 1 && r.Row(0)[0].toLongLong() == 1;
}
