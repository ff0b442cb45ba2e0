#pragma once
// A real mail server on loopback for the mail tests (smtp_peer.py beside this
// file, on Debian's aiosmtpd), and a self-signed certificate made for it.
// Every wait is bounded; the server stops when the peer object goes.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace peer {

inline quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One certificate for the whole test program: key and certificate files
// (the certificate is also the file of trusted certificates the client is
// given). Empty paths when openssl failed.
struct Certificate {
    QString cert, key;
};
inline const Certificate& certificate() {
    static QTemporaryDir dir;
    static Certificate c = [] {
        Certificate r;
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2", "-subj", "/CN=localhost",
                 "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
        if (p.waitForFinished(20000) && p.exitCode() == 0) {
            r.cert = dir.filePath("cert.pem");
            r.key = dir.filePath("key.pem");
        }
        return r;
    }();
    return c;
}

class SmtpPeer {
public:
    // tls: "none", "starttls" or "implicit". Extra arguments as the script
    // takes them (--user, --password, --reject, --data-reply, --max-line N,
    // --seven-bit and the others its help lists).
    bool start(const QString& tls, const QStringList& extra = {}) {
        if (!out.isValid()) return false;
        port = freePort();
        QStringList args{QStringLiteral(VORLEN_SOURCE_DIR "/tests/maintenance/smtp_peer.py"),
                         "--port", QString::number(port), "--out", out.path(), "--tls", tls};
        if (tls != QLatin1String("none"))
            args << "--cert" << certificate().cert << "--key" << certificate().key;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QStringLiteral("/usr/bin/python3"), args + extra);
        if (!proc.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        QByteArray said;
        while (t.elapsed() < 15000) {
            proc.waitForReadyRead(200);
            said += proc.readAllStandardOutput();
            if (said.contains("READY")) return true;
            if (proc.state() == QProcess::NotRunning) return false;
        }
        return false;
    }
    ~SmtpPeer() {
        if (proc.state() == QProcess::NotRunning) return;
        proc.closeWriteChannel();
        if (!proc.waitForFinished(5000)) {
            proc.kill();
            proc.waitForFinished(2000);
        }
    }

    // Messages the server accepted, in order; with a recipient, those in
    // that recipient's mailbox.
    QList<QJsonObject> deliveries(const QString& recipient = QString()) const {
        QList<QJsonObject> out;
        const QString folder = recipient.isEmpty() ? this->out.path() : this->out.filePath("inbox/" + recipient);
        for (int i = 1;; ++i) {
            QFile f(folder + "/" + QString::number(i) + ".json");
            if (!f.open(QIODevice::ReadOnly)) break;
            out << QJsonDocument::fromJson(f.readAll()).object();
        }
        return out;
    }
    QByteArray raw(int n) const {
        QFile f(out.filePath(QString::number(n) + ".eml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The commands the server saw (EHLO, STARTTLS, AUTH, MAIL, RCPT), one a line.
    QString commands() const {
        QFile f(out.filePath("commands.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    quint16 port = 0;
    QTemporaryDir out;
    QProcess proc;
};

}  // namespace peer
