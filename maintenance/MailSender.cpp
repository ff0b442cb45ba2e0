#include "maintenance/MailSender.h"

#include "maintenance/mail_core.h"
#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/Seams.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const QString Secao = QStringLiteral("Email");
const QString ChaveSenha = QStringLiteral("Email/Senha");

QString arquivoConf() { return AppPaths::programFile(QStringLiteral("vorlen.conf")); }

// How long a silent server is waited for: generous for a slow line, never
// forever.
constexpr long ConnectSeconds = 30;
constexpr long ReplySeconds = 60;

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
    std::vector<QByteArray> recipients;
    std::vector<QByteArray> headers;
    QByteArray body;
    // Each attachment's path and, for a name that is not plain ASCII, its
    // Content-Disposition header (else the library writes the name as is).
    std::vector<std::pair<QByteArray, QByteArray>> files;
    QString where;  // host:port, for messages
    qsizetype bodyRead = 0;

    // Filled by the worker.
    CURLcode result = CURLE_OK;
    long replyCode = 0;
    char error[CURL_ERROR_SIZE] = {};

    std::shared_ptr<std::atomic<bool>> abort;
    std::function<void(const QString&)> status;
    std::function<void(int)> progress;
    int lastPercent = -1;
    bool inAuth = false;
    QByteArray pendingRcpt;  // the recipient whose RCPT awaits its reply
    std::vector<std::pair<QString, QString>> refused;  // address, the server's reply
};

namespace {

// The server's replies and our commands become status lines; the login's
// exchange never does (it carries the password, merely encoded).
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
    const QList<QByteArray> lines = QByteArray(data, static_cast<qsizetype>(size)).split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        if (type == CURLINFO_HEADER_OUT) {
            if (line.toUpper().startsWith("RCPT TO:")) {
                const qsizetype open = line.indexOf('<'), close = line.lastIndexOf('>');
                job->pendingRcpt = open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : line.mid(8);
            }
            if (line.toUpper().startsWith("AUTH")) {
                job->inAuth = true;
                job->status(QStringLiteral("AUTH (dados de login ocultos)"));
                continue;
            }
            if (job->inAuth) continue;
        } else if (job->inAuth) {
            if (line.startsWith("334")) continue;
            job->inAuth = false;
        } else if (!job->pendingRcpt.isEmpty() && line.size() >= 3 && (line.size() == 3 || line.at(3) == ' ')) {
            // The last line of the reply to a recipient: anything but 2xx
            // is that recipient refused.
            if (!line.startsWith('2'))
                job->refused.emplace_back(QString::fromUtf8(job->pendingRcpt), QString::fromUtf8(line));
            job->pendingRcpt.clear();
        }
        job->status(QString::fromUtf8(line));
    }
    return 0;
}

// The text is handed over only once every recipient has been answered: with
// one of them refused, the message is abandoned before it is whole, so
// nobody receives it and the user can unmark every refused one at once.
size_t onReadBody(char* buffer, size_t size, size_t items, void* user) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (!job->refused.empty()) return CURL_READFUNC_ABORT;
    const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(size * items), job->body.size() - job->bodyRead);
    std::memcpy(buffer, job->body.constData() + job->bodyRead, static_cast<size_t>(n));
    job->bodyRead += n;
    return static_cast<size_t>(n);
}

int onSeekBody(void* user, curl_off_t offset, int origin) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (origin != SEEK_SET || offset < 0 || offset > job->body.size()) return CURL_SEEKFUNC_CANTSEEK;
    job->bodyRead = static_cast<qsizetype>(offset);
    return CURL_SEEKFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* job = static_cast<MailSender::Job*>(user);
    if (job->abort->load()) return 1;
    if (ultotal > 0) {
        const int pct = static_cast<int>(ulnow * 100 / ultotal);
        if (pct != job->lastPercent) {
            job->lastPercent = pct;
            job->progress(pct);
        }
    }
    return 0;
}

void transfer(MailSender::Job& job) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        job.result = CURLE_FAILED_INIT;
        return;
    }
    curl_slist* rcpt = nullptr;
    for (const QByteArray& r : job.recipients) rcpt = curl_slist_append(rcpt, r.constData());
    curl_slist* headers = nullptr;
    for (const QByteArray& h : job.headers) headers = curl_slist_append(headers, h.constData());

    curl_mime* mime = curl_mime_init(curl);
    curl_mimepart* text = curl_mime_addpart(mime);
    curl_mime_data_cb(text, static_cast<curl_off_t>(job.body.size()), onReadBody, onSeekBody, nullptr, &job);
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const auto& [path, disposition] : job.files) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_filedata(part, path.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
        if (!disposition.isEmpty())
            curl_mime_headers(part, curl_slist_append(nullptr, disposition.constData()), 1);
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
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Every recipient is asked for, so that all the refused are known at once.
    curl_easy_setopt(curl, RcptAllowFails, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, ReplySeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, ReplySeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, job.error);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &job);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);

    job.result = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &job.replyCode);

    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
}

QString explanation(const MailSender::Job& job) {
    if (!job.refused.empty()) {
        QString text = QStringLiteral("O servidor recusou estes destinatários; nada foi enviado:");
        for (const auto& [address, reply] : job.refused) text += QStringLiteral("\r\n%1 (%2)").arg(address, reply);
        return text;
    }
    const QString detail = QString::fromUtf8(job.error).trimmed();
    QString text;
    switch (job.result) {
    case CURLE_USE_SSL_FAILED:
        text = QStringLiteral("O servidor %1 não oferece conexão segura (TLS); nada foi enviado.").arg(job.where);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = QStringLiteral("O certificado do servidor %1 não é confiável; nada foi enviado.").arg(job.where);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("Não foi possível estabelecer conexão segura com %1.").arg(job.where);
        break;
    case CURLE_LOGIN_DENIED:
        text = QStringLiteral("Usuário ou senha recusados pelo servidor.");
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        text = QStringLiteral("Servidor SMTP não encontrado: %1.").arg(job.where);
        break;
    case CURLE_COULDNT_CONNECT:
        text = QStringLiteral("Não foi possível conectar ao servidor %1.").arg(job.where);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = QStringLiteral("O servidor %1 não respondeu a tempo.").arg(job.where);
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        text = QStringLiteral("Envio interrompido.");
        break;
    case CURLE_READ_ERROR:
        text = QStringLiteral("Não foi possível ler um dos arquivos anexos.");
        break;
    default:
        text = QStringLiteral("O servidor recusou a mensagem.");
        if (job.replyCode > 0) text += QStringLiteral(" Resposta %1.").arg(job.replyCode);
        break;
    }
    if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + u')';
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
    if (m_abort) m_abort->store(true);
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
    for (const QString& r : rcpts) {
        if (QString p = addressProblem(r); !p.isEmpty())
            return QStringLiteral("Endereço de destinatário inválido (%1): %2").arg(p, printable(r));
        job.recipients.push_back("<" + r.toLatin1() + ">");
    }
    for (const QString& f : splitList(Attachment, sep)) {
        const QFileInfo fi(f);
        if (!fi.isFile() || !fi.isReadable()) return QStringLiteral("Arquivo anexo não encontrado: %1").arg(printable(f));
        job.files.emplace_back(QFile::encodeName(fi.absoluteFilePath()), attachmentDisposition(fi.fileName()));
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
    const QByteArray domain = From.section(u'@', -1).toLatin1();
    job.headers.push_back("Date: " + dateHeader(Seams::Now()));
    job.headers.push_back("From: " + mailbox(FromDisplayName, From));
    job.headers.push_back("To: undisclosed-recipients:;");
    if (replyTo) job.headers.push_back("Reply-To: " + mailbox(QString(), ReplyTo));
    job.headers.push_back("Subject: " + encodeHeader(Subject));
    job.headers.push_back("Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
                          domain + ">");
    job.headers.push_back("X-Priority: " + prioridade(Priority));
    if (ReturnReceipt) job.headers.push_back("Disposition-Notification-To: " + mailbox(QString(), From));
    job.body = toCrlf(Message);
    return {};
}

void MailSender::Send() {
    if (m_sending) return;
    RefusedRecipients.clear();
    auto job = std::make_shared<Job>();
    if (const QString problem = prepare(*job); !problem.isEmpty()) {
        emit SendFailed(problem);
        return;
    }
    if (m_persistent) storeSettings();

    m_sending = true;
    m_abort = std::make_shared<std::atomic<bool>>(false);
    job->abort = m_abort;
    QPointer<MailSender> self(this);
    job->status = [this](const QString& line) {
        QMetaObject::invokeMethod(this, [this, line] { emit Status(line); }, Qt::QueuedConnection);
    };
    job->progress = [this](int pct) {
        QMetaObject::invokeMethod(this, [this, pct] { emit Progress(pct); }, Qt::QueuedConnection);
    };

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
    m_loop = nullptr;
    m_worker.join();
    m_sending = false;
    for (const auto& [address, reply] : job->refused) RefusedRecipients.push_back({address, reply});
    if (job->result == CURLE_OK && job->refused.empty()) {
        emit Progress(100);
        emit SendSuccesful();
    } else {
        emit SendFailed(explanation(*job));
    }
}

void MailSender::Close() {
    if (m_abort) m_abort->store(true);
}
