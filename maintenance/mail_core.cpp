#include "maintenance/mail_core.h"

#include <QRegularExpression>

namespace MailCore {

namespace {

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

bool printableAscii(QStringView s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// One encoded word holds at most 75 characters: "=?UTF-8?B?" + "?=" leave 63
// for base64, that is 45 bytes of UTF-8, never cutting a character in two.
QList<QByteArray> encodedWords(const QString& text) {
    QList<QByteArray> words;
    QByteArray chunk;
    const QByteArray utf8 = text.toUtf8();
    int i = 0;
    while (i < utf8.size()) {
        int len = 1;
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead >= 0xF0) len = 4;
        else if (lead >= 0xE0) len = 3;
        else if (lead >= 0xC0) len = 2;
        if (chunk.size() + len > 45) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += utf8.mid(i, len);
        i += len;
    }
    if (!chunk.isEmpty() || words.isEmpty()) words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words;
}

}  // namespace

bool hasControl(QStringView text) {
    for (QChar c : text)
        if (isControl(c)) return true;
    return false;
}

QString addressProblem(QStringView address) {
    if (address.isEmpty()) return QStringLiteral("endereço vazio");
    for (QChar c : address) {
        if (isControl(c)) return QStringLiteral("caractere de controle");
        if (c.isSpace()) return QStringLiteral("espaço em branco");
        if (c == u'<' || c == u'>') return QStringLiteral("sinais < ou >");
        if (c.unicode() > 0x7E) return QStringLiteral("caractere acentuado");
    }
    if (!address.contains(u'@')) return QStringLiteral("falta o @");
    return {};
}

QByteArray encodeHeader(const QString& text) {
    if (printableAscii(text) && !text.contains(QLatin1String("=?"))) return text.toLatin1();
    return encodedWords(text).join("\r\n ");
}

QByteArray mailbox(const QString& name, const QString& address) {
    const QByteArray addr = "<" + address.toLatin1() + ">";
    if (name.trimmed().isEmpty()) return addr;
    if (printableAscii(name) && !name.contains(QLatin1String("=?"))) {
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return "\"" + quoted + "\" " + addr;
    }
    return encodedWords(name).join("\r\n ") + " " + addr;
}

QStringList splitList(const QString& list, QChar separator) {
    QStringList out;
    for (const QString& part : list.split(separator)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QByteArray toCrlf(const QString& text) {
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size() + in.size() / 32 + 2);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray dotStuff(const QByteArray& crlfText) {
    QByteArray out;
    out.reserve(crlfText.size() + 16);
    bool lineStart = true;
    for (qsizetype i = 0; i < crlfText.size(); ++i) {
        const char c = crlfText[i];
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = (c == '\n');
    }
    return out;
}

ServerAddress parseServer(const QString& text) {
    ServerAddress s;
    QString rest = text.trimmed();
    if (rest.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        s.implicitTls = true;
        rest = rest.mid(8);
    } else if (rest.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)) {
        rest = rest.mid(7);
    }
    if (rest.endsWith(u'/')) rest.chop(1);
    QString portText;
    if (rest.startsWith(u'[')) {
        const int close = rest.indexOf(u']');
        if (close < 0) {
            s.problem = QStringLiteral("Servidor SMTP inválido");
            return s;
        }
        s.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':')) {
                s.problem = QStringLiteral("Servidor SMTP inválido");
                return s;
            }
            portText = after.mid(1);
        }
        static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        if (!v6.match(s.host).hasMatch()) s.problem = QStringLiteral("Servidor SMTP inválido");
    } else {
        const int colon = rest.lastIndexOf(u':');
        s.host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) portText = rest.mid(colon + 1);
        // Only a host name: anything else would change the address handed on.
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
        if (!name.match(s.host).hasMatch()) s.problem = QStringLiteral("Servidor SMTP inválido");
    }
    if (!s.problem.isEmpty()) return s;
    if (portText.isEmpty()) {
        s.port = s.implicitTls ? 465 : 587;
    } else {
        bool ok = false;
        s.port = portText.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535) {
            s.problem = QStringLiteral("Porta do servidor SMTP inválida");
            return s;
        }
    }
    if (s.port == 465) s.implicitTls = true;
    return s;
}

QString printable(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (isControl(c)) c = u'?';
    return out;
}

}  // namespace MailCore
