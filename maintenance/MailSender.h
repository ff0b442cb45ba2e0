#pragma once
// The mail component of the patient mail: one message with attachments to a
// list of blind-copy recipients, over SMTP with TLS required before the login.
//
// Send() returns when the message is sent or the send failed; meanwhile the
// transfer runs on a worker thread and the events arrive on the caller's
// thread (a local event loop keeps the window painting and answering). Every
// failure is reported by SendFailed, never by Send() itself.
//
// With PersistentSettings on, the server, sender, name and user name are kept
// in [Email] of vorlen.conf and the password in the desktop keyring only;
// they are read when the switch is turned on and written at the next Send().
// [Email] CertificadosCA names a file of trusted certificates (PEM) used in
// place of the system's, for a server with a certificate of its own.

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class MailSender : public QObject {
    Q_OBJECT
public:
    explicit MailSender(QObject* parent = nullptr);
    ~MailSender() override;

    void setPersistentSettings(bool on);
    bool PersistentSettings() const { return m_persistent; }

    QString Delimiter = QStringLiteral(";");
    QString SMTPHost;
    QString From;
    QString FromDisplayName;
    QString BccList;  // addresses joined by Delimiter; empty entries are skipped
    QString ReplyTo;  // sent as Reply-To when it differs from From
    QString Subject;
    QString Message;
    QString Attachment;  // full paths joined by Delimiter
    int Priority = 3;    // 1 high, 3 normal, 5 low
    bool ReturnReceipt = false;
    QString Username;
    QString Password;

    // The recipients the server refused in the last Send(), with its reply;
    // when any was, nothing was sent to anyone.
    struct Refused {
        QString address;
        QString reply;
    };
    QList<Refused> RefusedRecipients;

    void Send();
    // Ends the connection to the server (a send under way is stopped).
    void Close();
    bool isSending() const { return m_sending; }

signals:
    void Progress(int percent);
    void SendFailed(const QString& explanation);
    void SendSuccesful();
    void Status(const QString& line);
    // The stored password came back from the keyring (empty when none).
    void PasswordLoaded(const QString& password);

public:
    // One transfer's inputs and outcome, handed to the worker.
    struct Job;

private:
    void loadSettings();
    void storeSettings();
    QString prepare(Job& job) const;

    bool m_persistent = false;
    bool m_sending = false;
    std::shared_ptr<std::atomic<bool>> m_abort;
    std::thread m_worker;
    class QEventLoop* m_loop = nullptr;
};
