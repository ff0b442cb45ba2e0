#pragma once
// The parts of a mail message that need no connection: header texts, address
// checks and the body as SMTP carries it. Both mail windows build on them.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace MailCore {

// True when the text holds a line break or any other control character: such
// a text would start a header or a command of its own.
bool hasControl(QStringView text);

// Why an address cannot go into a command or a header, or empty when it can.
// Refused: the characters that would change the command, two addresses in
// one, and an address with nothing before or after its @; whether the
// mailbox exists is the server's answer.
QString addressProblem(QStringView address);

// A header value: kept as is when it is printable ASCII, else as encoded
// words (UTF-8, base64) folded onto continuation lines.
QByteArray encodeHeader(const QString& text);
// A display name as a header carries it: quoted when it is printable ASCII,
// else as encoded words.
QByteArray phrase(const QString& name);
// "Name <address>" with the name quoted or encoded as needed; the address
// alone when there is no name.
QByteArray mailbox(const QString& name, const QString& address);

// The Content-Disposition header of an attached file whose name is not
// printable ASCII, its name in RFC 2231 form; empty for a plain name, which
// goes as it is.
QByteArray attachmentDisposition(const QString& fileName);

// The entries of an address list split at the separator, blanks trimmed and
// empty entries dropped.
QStringList splitList(const QString& list, QChar separator);

// The Date header's value for a moment, in its own time zone's offset:
// "Thu, 17 Dec 2026 18:27:16 -0300".
QByteArray dateHeader(const QDateTime& when);

// A Message-ID header's value for a message from the address: a unique
// "<id@domain>" on the sender's domain.
QByteArray messageId(const QString& fromAddress);

// A message text as it was typed, from an editor's raw text (its
// QTextDocument::toRawText): the breaks between paragraphs become line breaks
// and every other character stays, non-breaking spaces and line separators
// included, where the editor's plain text would have changed them.
QString typedText(const QString& rawText);

// Every line break (CR LF, CR or LF) as CR LF.
QByteArray toCrlf(const QString& text);
// A text (line breaks already CR LF) as quoted-printable: only printable
// ASCII, no line longer than 76 characters, so any text of any line length
// passes a server that allows 998 bytes a line and no 8-bit data.
QByteArray quotedPrintable(const QByteArray& crlfText);
// The message as it goes after DATA: a line that begins with "." gets one
// more in front. The text's line breaks must already be CR LF.
QByteArray dotStuff(const QByteArray& crlfText);

// Server text as the user types it: "host", "host:port", "smtps://host[:port]"
// or "smtp://host[:port]" (an IPv6 address in brackets).
struct ServerAddress {
    QString host;
    int port = 0;
    bool implicitTls = false;
    QString problem;  // not empty: the text names no usable server
};
// Without a port, 587 (submission, STARTTLS); smtps:// or port 465 speak TLS
// from the first byte.
ServerAddress parseServer(const QString& text);

// A control character shown as "?" so that a refused text can be quoted in a
// message without breaking it.
QString printable(const QString& text);

}  // namespace MailCore
