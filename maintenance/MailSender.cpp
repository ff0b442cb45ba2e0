#include "maintenance/MailSender.h"

#include "maintenance/mail_core.h"
#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/Seams.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const QString Secao = QStringLiteral("Email");
const QString ChaveSenha = QStringLiteral("Email/Senha");

QString arquivoConf() { return AppPaths::programFile(QStringLiteral("vorlen.conf")); }

#if LIBCURL_VERSION_NUM >= 0x080200
constexpr CURLoption RcptAllowFails = CURLOPT_MAIL_RCPT_ALLOWFAILS;
#else
constexpr CURLoption RcptAllowFails = CURLOPT_MAIL_RCPT_ALLLOWFAILS;
#endif

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray prioridade(int p) {
    switch (p) {
    case 1: return "1 (Highest)";
    case 5: return "5 (Lowest)";
    default: return "3 (Normal)";
    }
}

}  // namespace

// Everything the worker needs, copied before it starts: the worker touches no
// member of the sender.
struct MailSender::Job {
    QByteArray url;
    QByteArray caFile;
    QByteArray username;
    QByteArray password;
    QByteArray mailFrom;
    std::vector<QByteArray> recipients;  // "<address>", each once
    std::vector<QByteArray> headers;
    QByteArray body;
    // Each attachment, read through our own callbacks so that the end of the
    // message is known: the library does not tell how much of it is left.
    struct File {
        QByteArray path;
        QByteArray name;         // as the message names it, when plain ASCII
        QByteArray disposition;  // the Content-Disposition header of any other name
        curl_off_t size = 0;
        std::FILE* handle = nullptr;
        curl_off_t at = 0;  // bytes handed to the library so far
        bool failed = false;
        Job* job = nullptr;
    };
    std::vector<File> files;
    QString where;  // host:port, for messages
    qsizetype bodyRead = 0;

    // Filled by the worker. `result` is the transaction that ended the send
    // (CURLE_OK when every recipient had its turn).
    CURLcode result = CURLE_OK;
    long replyCode = 0;
    char error[CURL_ERROR_SIZE] = {};
    enum class Fate { Waiting, Sent, Maybe, Refused, Later };
    std::vector<Fate> fate;         // per recipient
    std::vector<QString> refusal;   // per recipient: the server's reply when refused

    // The transaction under way: its recipients, and the server's reply to
    // each RCPT so far, in the order they were asked.
    std::vector<std::size_t> batch;
    std::vector<std::pair<int, QString>> answers;
    int acceptedInBatch = 0;
    int done = 0;  // recipients answered for good, of recipients.size()

    std::function<void(const QString&)> status;
    std::function<void(int, int)> progress;
    bool inAuth = false;
    bool rcptPending = false;  // a RCPT awaits its reply

    // Stopping a send: the flag the library's progress function reads, and
    // the connection cut, which also ends the waits the library does not
    // interrupt (the reply to the end of the message among them).
    std::atomic<bool> abort{false};
    std::mutex socketsLock;
    std::vector<curl_socket_t> sockets;  // open now
    void cut() {
        std::lock_guard lock(socketsLock);
        for (curl_socket_t s : sockets) ::shutdown(s, SHUT_RDWR);
    }
    void stop() {
        abort = true;
        cut();
    }

    // The server's silence is timed on the caller's thread rather than by
    // the library, which has one wait for every reply: the reply to the end
    // of the message gets a longer one.
    long connectSeconds = 30;
    std::chrono::seconds replyWait{60};
    std::chrono::seconds endWait{600};
    std::atomic<std::chrono::steady_clock::rep> lastHeard{0};  // the last byte either way
    void heard() { lastHeard = std::chrono::steady_clock::now().time_since_epoch().count(); }
    std::atomic<bool> dataAccepted{false};  // the server said go ahead (354) in this transaction
    std::atomic<bool> given{false};         // and the whole message went to the library
    std::atomic<bool> timedOut{false};
    bool awaiting = false;  // the caller's thread told the wait for the reply to the message

    // Every byte of the text and the attachments handed to the library.
    bool allGiven() const {
        if (bodyRead < body.size()) return false;
        for (const File& f : files)
            if (f.at < f.size) return false;
        return true;
    }
    // The transaction that ended the send failed after the whole message was
    // handed over and before the server answered it: it may be delivered.
    bool unanswered = false;
};

namespace {

// 452 to a recipient once others were taken in the same transaction: the
// server's limit of recipients per message (RFC 5321, 4.5.3.1.10), not a
// refusal; the recipient goes in a later transaction. To the first recipient
// of a transaction it cannot be the limit, so it is a refusal for now.
bool overLimit(int code, int acceptedBefore) { return code == 452 && acceptedBefore > 0; }

// The server's replies and our commands become status lines; the login's
// exchange never does (it carries the password, merely encoded).
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (type != CURLINFO_TEXT) job->heard();
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
    bool goAhead = false;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (type == CURLINFO_HEADER_OUT) {
            if (line.toUpper().startsWith("RCPT TO:")) job->rcptPending = true;
            if (line.toUpper().startsWith("AUTH")) {
                job->inAuth = true;
                job->status(QStringLiteral("AUTH (dados de login ocultos)"));
                continue;
            }
            if (job->inAuth) continue;
        } else if (job->inAuth) {
            if (line.startsWith("334")) continue;
            job->inAuth = false;
        } else if (job->rcptPending && line.size() >= 3 && (line.size() == 3 || line.at(3) == ' ')) {
            // The last line of the reply to a recipient; the recipients are
            // asked one at a time, in the batch's order.
            job->rcptPending = false;
            const int code = line.left(3).toInt();
            const bool later = overLimit(code, job->acceptedInBatch);
            if (code / 100 == 2) ++job->acceptedInBatch;
            job->answers.emplace_back(code, QString::fromUtf8(line));
            // One deferred to a later transaction is not done yet.
            if (!later) job->progress(++job->done, int(job->recipients.size()));
        } else if (line.startsWith("354")) {
            goAhead = true;
        }
        job->status(QString::fromUtf8(line));
    }
    if (goAhead) job->dataAccepted = true;
    return 0;
}

size_t onReadBody(char* buffer, size_t size, size_t items, void* user) {
    auto* job = static_cast<MailSender::Job*>(user);
    const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(size * items), job->body.size() - job->bodyRead);
    std::memcpy(buffer, job->body.constData() + job->bodyRead, static_cast<size_t>(n));
    job->bodyRead += n;
    job->given = job->allGiven();
    return static_cast<size_t>(n);
}

size_t onReadFile(char* buffer, size_t size, size_t items, void* user) {
    auto* file = static_cast<MailSender::Job::File*>(user);
    const size_t n = std::fread(buffer, 1, size * items, file->handle);
    if (n == 0 && std::ferror(file->handle)) {
        file->failed = true;
        return CURL_READFUNC_ABORT;
    }
    file->at += curl_off_t(n);
    file->job->given = file->job->allGiven();
    return n;
}

int onSeekFile(void* user, curl_off_t offset, int origin) {
    auto* file = static_cast<MailSender::Job::File*>(user);
    if (origin != SEEK_SET || offset < 0 || ::fseeko(file->handle, offset, SEEK_SET) != 0) return CURL_SEEKFUNC_CANTSEEK;
    file->at = offset;
    file->job->given = false;
    return CURL_SEEKFUNC_OK;
}

// The connection's sockets, known so that a send can be cut from the
// caller's thread; one is shut down only while it is open.
curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* job = static_cast<MailSender::Job*>(user);
    const curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s == CURL_SOCKET_BAD) return s;
    std::lock_guard lock(job->socketsLock);
    job->sockets.push_back(s);
    return s;
}

int onCloseSocket(void* user, curl_socket_t s) {
    auto* job = static_cast<MailSender::Job*>(user);
    std::lock_guard lock(job->socketsLock);
    job->sockets.erase(std::remove(job->sockets.begin(), job->sockets.end(), s), job->sockets.end());
    return ::close(s);
}

int onSeekBody(void* user, curl_off_t offset, int origin) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > job->body.size()) return CURL_SEEKFUNC_CANTSEEK;
    job->bodyRead = static_cast<qsizetype>(offset);
    job->given = false;
    return CURL_SEEKFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* job = static_cast<MailSender::Job*>(user);
    return job->abort ? 1 : 0;
}

// One transaction: the message to the batch's recipients. Returns the
// recipients to ask again in a later one (past the server's limit), and the
// size of that limit when it showed (else 0).
std::vector<std::size_t> sendBatch(CURL* curl, MailSender::Job& job, std::size_t& limit) {
    using Fate = MailSender::Job::Fate;
    curl_slist* rcpt = nullptr;
    for (std::size_t i : job.batch) rcpt = curl_slist_append(rcpt, job.recipients[i].constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    job.answers.clear();
    job.acceptedInBatch = 0;
    job.rcptPending = false;
    job.bodyRead = 0;
    for (MailSender::Job::File& f : job.files) onSeekFile(&f, 0, SEEK_SET);
    job.error[0] = 0;
    job.dataAccepted = false;
    job.given = false;
    job.heard();
    job.timedOut = false;
    job.result = curl_easy_perform(curl);
    job.replyCode = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &job.replyCode);
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_slist_free_all(rcpt);
    // A connection cut on purpose fails as any: the reason is ours.
    if (job.result != CURLE_OK && job.timedOut) job.result = CURLE_OPERATION_TIMEDOUT;
    else if (job.result != CURLE_OK && job.abort) job.result = CURLE_ABORTED_BY_CALLBACK;
    for (const MailSender::Job::File& f : job.files)
        if (f.failed) job.result = CURLE_READ_ERROR;
    // The whole message went and no refusal came back: whatever stopped the
    // transaction then (a dropped connection, the wait, the user), the server
    // may hold the message and deliver it.
    job.unanswered = job.result != CURLE_OK && job.dataAccepted && job.allGiven() && job.replyCode < 400;

    // Every recipient answered and none taken: the library gives up before
    // the message, yet the transaction did all it could.
    const bool allAnswered = job.answers.size() == job.batch.size();
    if (job.result == CURLE_SEND_ERROR && allAnswered && job.acceptedInBatch == 0) job.result = CURLE_OK;

    std::vector<std::size_t> again;
    int accepted = 0;
    for (std::size_t k = 0; k < job.batch.size(); ++k) {
        const std::size_t i = job.batch[k];
        if (k >= job.answers.size()) continue;  // never asked: not sent
        const auto& [code, reply] = job.answers[k];
        if (code / 100 == 2) {
            ++accepted;
            // Taken only once the server accepted the whole message.
            if (job.result == CURLE_OK) job.fate[i] = Fate::Sent;
            else if (job.unanswered) job.fate[i] = Fate::Maybe;
        } else if (overLimit(code, accepted)) {
            again.push_back(i);
        } else {
            job.fate[i] = code / 100 == 4 ? Fate::Later : Fate::Refused;
            job.refusal[i] = reply;
        }
    }
    if (!again.empty() && accepted > 0) limit = std::size_t(accepted);
    return again;
}

void transfer(MailSender::Job& job) {
    for (MailSender::Job::File& f : job.files) {
        f.handle = std::fopen(f.path.constData(), "rb");
        if (!f.handle) {
            job.result = CURLE_READ_ERROR;
            break;
        }
    }
    const auto closeFiles = [&job] {
        for (MailSender::Job::File& f : job.files)
            if (f.handle) std::fclose(f.handle);
    };
    CURL* curl = job.result == CURLE_OK ? curl_easy_init() : nullptr;
    if (!curl) {
        if (job.result == CURLE_OK) job.result = CURLE_FAILED_INIT;
        closeFiles();
        return;
    }
    curl_slist* headers = nullptr;
    for (const QByteArray& h : job.headers) headers = curl_slist_append(headers, h.constData());

    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* text = curl_mime_addpart(mime);
    curl_mime_data_cb(text, static_cast<curl_off_t>(job.body.size()), onReadBody, onSeekBody, nullptr, &job);
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (MailSender::Job::File& f : job.files) {
        curl_mimepart* part = curl_mime_addpart(mime);
        f.job = &job;
        curl_mime_data_cb(part, f.size, onReadFile, onSeekFile, nullptr, &f);
        if (!f.name.isEmpty()) curl_mime_filename(part, f.name.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
        if (!f.disposition.isEmpty())
            curl_mime_headers(part, curl_slist_append(nullptr, f.disposition.constData()), 1);
    }

    curl_easy_setopt(curl, CURLOPT_URL, job.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TLS before anything else is said, the login above all; the server's
    // certificate and name are checked.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, job.caFile.constData());
    if (!job.username.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, job.username.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, job.password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, job.mailFrom.constData());
    // Every recipient of a batch is asked for, and the message goes to those
    // taken even when others are refused.
    curl_easy_setopt(curl, RcptAllowFails, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, job.connectSeconds);
    // Only in case the caller's thread stopped timing: its own waits come
    // first.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((job.endWait + job.replyWait).count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &job);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &job);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &job);

    // The whole list in the first transaction; once the server showed its
    // limit, batches of that size. The connection stays open between them.
    std::vector<std::size_t> waiting(job.recipients.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i] = i;
    std::size_t limit = waiting.size();
    while (!waiting.empty() && job.result == CURLE_OK) {
        const std::size_t n = std::min(limit, waiting.size());
        job.batch.assign(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<std::size_t> again = sendBatch(curl, job, limit);
        again.insert(again.end(), waiting.begin() + static_cast<std::ptrdiff_t>(n), waiting.end());
        waiting = std::move(again);
    }

    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    closeFiles();
}

// Why the send stopped before every recipient had their turn; empty when
// none did. The library's own (English) words are added only where none of
// ours names the cause.
QString explanation(const MailSender::Job& job) {
    if (job.result == CURLE_OK) return {};
    if (job.unanswered) {
        switch (job.result) {
        case CURLE_ABORTED_BY_CALLBACK:
            return QStringLiteral("Envio interrompido enquanto o servidor %1 recebia a mensagem, antes da sua resposta: "
                                  "a mensagem pode ter sido entregue.")
                .arg(job.where);
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("O servidor %1 recebeu a mensagem e não a confirmou a tempo: a mensagem pode ter sido "
                                  "entregue.")
                .arg(job.where);
        default:
            return QStringLiteral("A conexão com o servidor %1 caiu depois que a mensagem foi passada a ele, antes da "
                                  "sua resposta: a mensagem pode ter sido entregue.")
                .arg(job.where);
        }
    }
    // An earlier batch may have gone before the connection failed.
    const bool someSent = std::find(job.fate.begin(), job.fate.end(), MailSender::Job::Fate::Sent) != job.fate.end();
    const QString fim = someSent ? QStringLiteral(".") : QStringLiteral("; nada foi enviado.");
    switch (job.result) {
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("O servidor %1 não oferece conexão segura (TLS)%2").arg(job.where, fim);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("O certificado do servidor %1 não é confiável%2").arg(job.where, fim);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Não foi possível estabelecer conexão segura com %1.").arg(job.where);
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Usuário ou senha recusados pelo servidor.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Servidor SMTP não encontrado: %1.").arg(job.where);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Não foi possível conectar ao servidor %1.").arg(job.where);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("O servidor %1 não respondeu a tempo%2").arg(job.where, fim);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Envio interrompido%1").arg(fim);
    case CURLE_READ_ERROR:
        return QStringLiteral("Não foi possível ler um dos arquivos anexos%1").arg(fim);
    default:
        break;
    }
    // A refusal is a reply of 400 or more; anything less is the server's
    // go-ahead, and the failure came after it.
    if (job.replyCode >= 400) return QStringLiteral("O servidor recusou a mensagem. Resposta %1%2").arg(job.replyCode).arg(fim);
    if (job.result == CURLE_RECV_ERROR || job.result == CURLE_SEND_ERROR || job.result == CURLE_GOT_NOTHING)
        return QStringLiteral("A conexão com o servidor %1 caiu%2").arg(job.where, fim);
    QString text = QStringLiteral("O envio falhou%1").arg(fim);
    if (const QString detail = QString::fromUtf8(job.error).trimmed(); !detail.isEmpty())
        text += QStringLiteral(" (") + detail + u')';
    return text;
}

}  // namespace

namespace {
// What is kept in [Email] between runs; the password never is.
const struct {
    const char* chave;
    QString MailSender::*campo;
} Guardados[] = {
    {"Servidor", &MailSender::SMTPHost},
    {"Remetente", &MailSender::From},
    {"Nome", &MailSender::FromDisplayName},
    {"Usuario", &MailSender::Username},
};
}  // namespace

MailSender::MailSender(QObject* parent) : QObject(parent) { initCurlOnce(); }

MailSender::~MailSender() {
    if (m_job) m_job->stop();
    if (m_worker.joinable()) m_worker.join();
    // A send under way returns (the transfer's own end was dropped with us).
    if (m_loop) m_loop->quit();
}

void MailSender::setPersistentSettings(bool on) {
    m_persistent = on;
    if (on) loadSettings();
}

void MailSender::loadSettings() {
    const QString conf = arquivoConf();
    for (const auto& g : Guardados) this->*g.campo = Le_Ini(Secao, QString::fromLatin1(g.chave), conf);
    QPointer<MailSender> self(this);
    Seams::KeyringRead(ChaveSenha, this, [self](const QString& senha) {
        if (!self) return;
        self->Password = senha;
        emit self->PasswordLoaded(senha);
    });
}

void MailSender::storeSettings() {
    const QString conf = arquivoConf();
    QString motivo;
    for (const auto& g : Guardados) {
        if (!Grava_Ini(Secao, QString::fromLatin1(g.chave), this->*g.campo, conf, &motivo)) {
            emit Status(QStringLiteral("Configurações não gravadas em %1").arg(conf));
            if (!motivo.isEmpty()) emit Status(motivo);
            break;
        }
    }
    Seams::KeyringWrite(ChaveSenha, Password);
}

QString MailSender::prepare(Job& job) const {
    using namespace MailCore;
    const ServerAddress server = parseServer(SMTPHost);
    if (!server.problem.isEmpty())
        return QStringLiteral("%1: %2").arg(server.problem, printable(SMTPHost));
    const QString hostInUrl = server.host.contains(u':') ? u'[' + server.host + u']' : server.host;
    job.where = hostInUrl + u':' + QString::number(server.port);
    job.url = ((server.implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + job.where).toLatin1();

    if (QString p = addressProblem(From); !p.isEmpty())
        return QStringLiteral("E-mail do remetente inválido (%1): %2").arg(p, printable(From));
    if (hasControl(FromDisplayName)) return QStringLiteral("O nome do remetente contém caracteres de controle.");
    if (hasControl(Subject)) return QStringLiteral("O assunto contém caracteres de controle.");
    if (hasControl(Username)) return QStringLiteral("O usuário do servidor SMTP contém caracteres de controle.");
    const bool replyTo = !ReplyTo.isEmpty() && ReplyTo != From;
    if (replyTo) {
        if (QString p = addressProblem(ReplyTo); !p.isEmpty())
            return QStringLiteral("Endereço de resposta inválido (%1): %2").arg(p, printable(ReplyTo));
    }

    const QChar sep = Delimiter.isEmpty() ? QChar(u';') : Delimiter.at(0);
    const QStringList rcpts = splitList(BccList, sep);
    if (rcpts.isEmpty()) return QStringLiteral("Nenhum destinatário.");
    QSet<QString> seen;
    for (const QString& r : rcpts) {
        if (QString p = addressProblem(r); !p.isEmpty())
            return QStringLiteral("Endereço de destinatário inválido (%1): %2").arg(p, printable(r));
        // Two patients of one family may share an address: it receives one copy.
        if (seen.contains(r.toLower())) continue;
        seen.insert(r.toLower());
        job.recipients.push_back("<" + r.toLatin1() + ">");
    }
    for (const QString& f : splitList(Attachment, sep)) {
        const QFileInfo fi(f);
        if (!fi.isFile() || !fi.isReadable()) return QStringLiteral("Arquivo anexo não encontrado: %1").arg(printable(f));
        Job::File file;
        file.path = QFile::encodeName(fi.absoluteFilePath());
        file.disposition = attachmentDisposition(fi.fileName());
        if (file.disposition.isEmpty()) file.name = fi.fileName().toLatin1();
        file.size = fi.size();
        job.files.push_back(std::move(file));
    }

    QString ca = Le_Ini(Secao, QStringLiteral("CertificadosCA"), arquivoConf()).trimmed();
    if (!ca.isEmpty()) {
        if (QDir::isRelativePath(ca)) ca = QDir(AppPaths::programFolder()).filePath(ca);
        job.caFile = QFile::encodeName(ca);
    }
    job.username = Username.toUtf8();
    job.password = Password.toUtf8();
    job.mailFrom = "<" + From.toLatin1() + ">";

    // No Bcc header: the recipients travel in the envelope only, so no
    // patient learns another's address.
    job.headers.push_back("Date: " + dateHeader(Seams::Now()));
    job.headers.push_back("From: " + mailbox(FromDisplayName, From));
    job.headers.push_back("To: undisclosed-recipients:;");
    if (replyTo) job.headers.push_back("Reply-To: " + mailbox(QString(), ReplyTo));
    job.headers.push_back("Subject: " + encodeHeader(Subject));
    job.headers.push_back("Message-ID: " + messageId(From));
    job.headers.push_back("X-Priority: " + prioridade(Priority));
    if (ReturnReceipt) job.headers.push_back("Disposition-Notification-To: " + mailbox(QString(), From));
    job.body = toCrlf(Message);
    return {};
}

void MailSender::Send() {
    if (m_sending) return;
    RefusedRecipients.clear();
    SentRecipients.clear();
    MaybeSentRecipients.clear();
    StopReason.clear();
    m_done = m_total = 0;
    auto job = std::make_shared<Job>();
    job->connectSeconds = std::max(1, ConnectSeconds);
    job->replyWait = std::chrono::seconds(std::max(1, ReplySeconds));
    job->endWait = std::chrono::seconds(std::max(1, EndOfMessageSeconds));
    if (const QString problem = prepare(*job); !problem.isEmpty()) {
        emit SendFailed(problem);
        return;
    }
    if (m_persistent) storeSettings();

    m_sending = true;
    m_job = job;
    QPointer<MailSender> self(this);
    job->status = [this](const QString& line) {
        QMetaObject::invokeMethod(this, [this, line] { emit Status(line); }, Qt::QueuedConnection);
    };
    job->fate.assign(job->recipients.size(), Job::Fate::Waiting);
    job->refusal.resize(job->recipients.size());
    m_total = int(job->recipients.size());
    job->progress = [this](int done, int total) {
        QMetaObject::invokeMethod(
            this,
            [this, done, total] {
                m_done = done;
                emit Progress(total > 0 ? done * 100 / total : 100);
            },
            Qt::QueuedConnection);
    };

    // The server's silence, measured here: past its wait the connection is
    // cut. Once the whole message went, the wait is the one for its reply.
    QTimer relogio;
    relogio.setInterval(200);
    connect(&relogio, &QTimer::timeout, this, [this, job] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const bool handedOver = job->dataAccepted && job->given;
        if (handedOver && !job->awaiting) {
            job->heard();
            emit Status(QStringLiteral("Aguardando o servidor..."));
        }
        job->awaiting = handedOver;
        const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            handedOver ? job->endWait : job->replyWait);
        if (now - job->lastHeard > wait.count() && !job->timedOut) {
            job->timedOut = true;
            job->cut();
        }
    });
    job->heard();
    relogio.start();

    QEventLoop loop;
    QPointer<QEventLoop> loopRef(&loop);
    m_worker = std::thread([job, this, loopRef] {
        transfer(*job);
        // Queued behind every status line of the transfer.
        QMetaObject::invokeMethod(this, [loopRef] { if (loopRef) loopRef->quit(); }, Qt::QueuedConnection);
    });
    m_loop = &loop;
    loop.exec();
    if (!self) return;
    relogio.stop();
    m_loop = nullptr;
    m_worker.join();
    m_job.reset();
    m_sending = false;
    QStringList refused, later;
    for (std::size_t i = 0; i < job->recipients.size(); ++i) {
        const QByteArray& r = job->recipients[i];
        const QString address = QString::fromLatin1(r.mid(1, r.size() - 2));
        switch (job->fate[i]) {
        case Job::Fate::Sent:
            SentRecipients << address;
            break;
        case Job::Fate::Maybe:
            MaybeSentRecipients << address;
            break;
        case Job::Fate::Refused:
        case Job::Fate::Later: {
            const bool temporary = job->fate[i] == Job::Fate::Later;
            RefusedRecipients.push_back({address, job->refusal[i], temporary});
            (temporary ? later : refused) << QStringLiteral("%1 (%2)").arg(address, job->refusal[i]);
            break;
        }
        case Job::Fate::Waiting:
            break;
        }
    }
    if (SentRecipients.size() == m_total) {
        m_done = m_total;
        emit Progress(100);
        emit SendSuccesful();
        return;
    }
    QStringList parts;
    if (!SentRecipients.isEmpty())
        parts << QStringLiteral("Enviado a %1 de %2 destinatários.").arg(SentRecipients.size()).arg(m_total);
    if (!refused.isEmpty()) parts << QStringLiteral("O servidor recusou estes destinatários:\r\n") + refused.join(QStringLiteral("\r\n"));
    if (!later.isEmpty())
        parts << QStringLiteral("Não foi possível agora; tente de novo mais tarde:\r\n") + later.join(QStringLiteral("\r\n"));
    if (!MaybeSentRecipients.isEmpty())
        parts << QStringLiteral("A mensagem pode ter sido entregue a estes destinatários; enviar de novo pode "
                                "fazê-los recebê-la duas vezes:\r\n") +
                     MaybeSentRecipients.join(QStringLiteral("\r\n"));
    StopReason = explanation(*job);
    if (!StopReason.isEmpty()) parts << StopReason;
    emit SendFailed(parts.join(QStringLiteral("\r\n")));
}

void MailSender::Close() {
    if (m_job) m_job->stop();
}
