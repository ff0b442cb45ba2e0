#pragma once
// The mail component of the patient mail: one message with attachments to a
// list of blind-copy recipients, over SMTP with TLS required before the login.
// A server takes only so many recipients in one transaction (it answers 452
// past its limit): the message then goes in as many transactions as that
// limit needs, each to a batch of recipients, none seeing another. Every
// recipient the server accepts receives it once; those refused are told
// apart, for good (5xx) or for now (4xx).
//
// Send() returns when the message is sent or the send failed; meanwhile the
// transfer runs on a worker thread and the events arrive on the caller's
// thread (a local event loop keeps the window painting and answering). Every
// failure is reported by SendFailed, never by Send() itself: SendSuccesful
// only when every recipient received the message. A message handed over
// whose reply never came (the connection dropped, the wait ran out or was
// stopped) may be delivered all the same: its recipients are told apart.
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
    // `temporary` for a refusal for now (4xx), worth trying again later.
    struct Refused {
        QString address;
        QString reply;
        bool temporary = false;
    };
    QList<Refused> RefusedRecipients;
    // The recipients of the last Send() the server took the message for, each
    // once however often the list named it. Whoever is in neither list did
    // not receive it either: the send stopped before their turn.
    QStringList SentRecipients;
    // The recipients of a message the server was handed whole but never
    // confirmed: it may hold it and deliver it, so sending again may reach
    // them twice.
    QStringList MaybeSentRecipients;
    // Why the last Send() stopped before every recipient had their turn
    // (connection, login, message refused); empty when none of that.
    QString StopReason;
    // Recipients answered of the whole list, as Progress reports it.
    int RecipientsDone() const { return m_done; }
    int RecipientsTotal() const { return m_total; }

    // How long the server is waited for, in seconds: the connection, each
    // reply, and the reply to the end of the message, which a server may take
    // minutes to give while it is still taking the message (RFC 5321,
    // 4.5.3.2, asks a client to wait ten).
    int ConnectSeconds = 30;
    int ReplySeconds = 60;
    int EndOfMessageSeconds = 10 * 60;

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
    int m_done = 0;
    int m_total = 0;
    bool m_sending = false;
    std::shared_ptr<Job> m_job;  // the send under way
    std::thread m_worker;
    class QEventLoop* m_loop = nullptr;
};
