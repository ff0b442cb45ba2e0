/*
 * Turns names, addresses, dates and text into the bytes that a message's headers and body need,
 * and splits a typed server text into host, port and TLS choice. The functions share no state, but
 * their order matters. A body has to pass typedText, toCrlf, quotedPrintable and dotStuff in turn:
 * the last two expect CR LF, and a soft break can bring a dot to the start of a line. mailbox and
 * messageId insert the address as given, so addressProblem has to accept it first.
 */
#include "maintenance/mail_core.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace MailCore {

namespace {

bool isControl(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// Empty text passes, so an empty header stays empty and encodedWords is not reached for it.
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
        // The word is closed before a character that would not fit: 44 bytes plus a two-byte "é"
        // make 46, so it ends at 44. A full 45 bytes give 60 base64 characters, 72 with the frame.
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

// Two addresses typed into one field, as "a@x.test;b@y.test" or "a@x.test,b@y.test".
bool twoInOne(QStringView address) { return address.contains(u';') || address.contains(u','); }

}  // namespace

bool hasControl(QStringView text) {
    for (QChar c : text)
        if (isControl(c)) return true;
    return false;
}

QString addressProblem(QStringView address) {
    if (address.isEmpty()) return QStringLiteral("endereço vazio");
    if (hasControl(address)) return QStringLiteral("caractere de controle");
    // Past this check at most one @ is left, so the indexOf below finds the only one.
    if (twoInOne(address) || address.count(u'@') > 1) return QStringLiteral("mais de um endereço");
    for (QChar c : address) {
        if (c.isSpace()) return QStringLiteral("espaço em branco");
        if (c == u'<' || c == u'>') return QStringLiteral("sinais < ou >");
        if (c.unicode() > 0x7E) return QStringLiteral("caractere acentuado");
    }
    const qsizetype at = address.indexOf(u'@');
    if (at < 0) return QStringLiteral("falta o @");
    if (at == 0 || at == address.size() - 1) return QStringLiteral("endereço incompleto");
    return {};
}

QByteArray encodeHeader(const QString& text) {
    // ASCII text holding "=?" is encoded as well, since a reader could take it for an encoded word
    // and decode it.
    if (printableAscii(text) && !text.contains(QLatin1String("=?"))) return text.toLatin1();
    // The blank after CR LF marks a continuation line; readers drop it between neighbouring
    // encoded words, so the pieces join without a gap.
    return encodedWords(text).join("\r\n ");
}

QByteArray phrase(const QString& name) {
    if (printableAscii(name) && !name.contains(QLatin1String("=?"))) {
        QByteArray quoted = name.toLatin1();
        // Backslashes go first: the other way round, the one put before a quote would itself be
        // doubled and the quote would end the string early.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return "\"" + quoted + "\"";
    }
    return encodedWords(name).join("\r\n ");
}

QByteArray mailbox(const QString& name, const QString& address) {
    const QByteArray addr = "<" + address.toLatin1() + ">";
    if (name.trimmed().isEmpty()) return addr;
    return phrase(name) + " " + addr;
}

QByteArray attachmentDisposition(const QString& fileName) {
    if (printableAscii(fileName) && !fileName.contains(u'"') && !fileName.contains(u'\\')) return {};
    // The marks listed stay literal, while "%", "'" and "*" are escaped because they have a
    // meaning in this form: "é.pdf" becomes %C3%A9.pdf.
    return "Content-Disposition: attachment; filename*=UTF-8''" +
           fileName.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

QStringList splitList(const QString& list, QChar separator) {
    QStringList out;
    for (const QString& part : list.split(separator)) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QByteArray dateHeader(const QDateTime& when) {
    const int minutes = when.offsetFromUtc() / 60;
    // The sign is written apart so that neither part comes out negative: -210 minutes gives 210 /
    // 60 = 3 and 210 % 60 = 30, so -0330.
    const int abs = minutes < 0 ? -minutes : minutes;
    // The C locale keeps day and month names in English, as the header requires, whatever the
    // user's language.
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
           (minutes < 0 ? '-' : '+') + QByteArray::number(abs / 60).rightJustified(2, '0') +
           QByteArray::number(abs % 60).rightJustified(2, '0');
}

QByteArray messageId(const QString& fromAddress) {
    return "<" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
           fromAddress.section(u'@', -1).toLatin1() + ">";
}

QString typedText(const QString& rawText) {
    QString out = rawText;
    for (QChar& c : out) {
        // A paragraph's end, and the marks of a frame's start and end.
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1) c = u'\n';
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

QByteArray quotedPrintable(const QByteArray& crlfText) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(crlfText.size() + crlfText.size() / 2 + 16);
    qsizetype lineLength = 0;
    const qsizetype n = crlfText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(crlfText[i]);
        // Only a full pair is a line break here; a lone CR or LF falls through and is written as
        // =0D or =0A.
        if (c == '\r' && i + 1 < n && crlfText[i + 1] == '\n') {
            out += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        // The end of the text counts as a line end too, so a last space becomes =20. A space
        // before a soft break may stay, since "=" follows it.
        const bool lineEnds = i + 1 == n || (crlfText[i + 1] == '\r' && i + 2 < n && crlfText[i + 2] == '\n');
        // A blank at the end of a line would be dropped on the way.
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnds);
        // An escape is counted whole so that it is never cut: at 73 characters, 73 + 3 = 76
        // exceeds 75 and the line breaks first, which leaves the 76th place for "=".
        const int width = literal ? 1 : 3;
        // A soft break ("=" at the end) keeps every line within 76.
        if (lineLength + width > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        if (literal) {
            out += static_cast<char>(c);
        } else {
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        lineLength += width;
    }
    return out;
}

QByteArray dotStuff(const QByteArray& crlfText) {
    QByteArray out;
    out.reserve(crlfText.size() + 16);
    bool lineStart = true;
    for (qsizetype i = 0; i < crlfText.size(); ++i) {
        const char c = crlfText[i];
        // A line holding just "." would end the message, so it goes out as "..".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = (c == '\n');
    }
    return out;
}

// The host may be filled in even when the text is refused, so a caller has to look at problem
// first.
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
        // The brackets keep the address's own colons apart from the port's: "[::1]:2525" gives
        // host "::1" and port 2525.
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
        // The last colon splits off the port, so an IPv6 address without brackets leaves a colon
        // in the host and fails the pattern below.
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
