// Header texts, address checks and the message body as the mail windows build
// them, apart from any connection.
#include "maintenance/mail_core.h"

#include <gtest/gtest.h>

using namespace MailCore;

TEST(MailCore, ServerTextGivesHostPortAndTls) {
    struct Caso {
        const char* texto;
        const char* host;
        int porta;
        bool tls;
        bool valido;
    };
    const Caso casos[] = {
        {"smtp.clinica.test", "smtp.clinica.test", 587, false, true},
        {" smtp.clinica.test:25 ", "smtp.clinica.test", 25, false, true},
        {"smtp.clinica.test:465", "smtp.clinica.test", 465, true, true},
        {"smtps://mail.test", "mail.test", 465, true, true},
        {"smtps://mail.test:2465", "mail.test", 2465, true, true},
        {"[::1]:2525", "::1", 2525, false, true},
        {"user@mail.test", "", 0, false, false},
        {"mail.test/path", "", 0, false, false},
        {"mail.test:0", "", 0, false, false},
        {"mail.test:http", "", 0, false, false},
        {"", "", 0, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const ServerAddress s = parseServer(QString::fromLatin1(c.texto));
        EXPECT_EQ(s.problem.isEmpty(), c.valido);
        // For refused texts only the presence of a problem counts; the host and port in those rows
        // are fillers.
        if (!c.valido) continue;
        EXPECT_EQ(s.host, QString::fromLatin1(c.host));
        EXPECT_EQ(s.port, c.porta);
        EXPECT_EQ(s.implicitTls, c.tls);
    }
}

TEST(MailCore, AddressesThatWouldChangeACommandAreRefused) {
    EXPECT_TRUE(addressProblem(u"ana@exemplo.test").isEmpty());
    // A line break would start a second SMTP command, and a closing angle bracket would end the
    // address early and let parameters follow.
    for (const char16_t* ruim : {u"ana@exemplo.test\r\nRCPT TO:<x@y>", u"ana@exemplo.test> SIZE=1", u"ana silva@x.test",
                                 u"ana\t@x.test", u"semarroba", u"", u"jos\u00e9@x.test"})
        EXPECT_FALSE(addressProblem(ruim).isEmpty()) << QString::fromUtf16(ruim).toStdString();
    // What a patient's one field may hold that no server takes as one mailbox.
    const struct {
        const char16_t* endereco;
        const char* motivo;
    } casos[] = {
        {u"ana@x.test;bia@x.test", "mais de um endereço"}, {u"ana@x.test,bia@x.test", "mais de um endereço"},
        {u"ana@x.test, bia@x.test", "mais de um endereço"}, {u"ana@x.test@y.test", "mais de um endereço"},
        {u"@x.test", "endereço incompleto"},                {u"ana@", "endereço incompleto"},
        {u"ana\r\n@x.test;b", "caractere de controle"},
    };
    // The reason given depends on the order of the tests: the last row has both a line break and a
    // semicolon, and the control character wins. A second @ counts as a second address even
    // without a separator.
    for (const auto& c : casos)
        EXPECT_EQ(addressProblem(c.endereco), QString::fromUtf8(c.motivo)) << QString::fromUtf16(c.endereco).toStdString();
    EXPECT_TRUE(hasControl(u"a\nb"));
    // U+0085 is a control character outside ASCII, so a test for values below 32 alone would miss
    // it.
    EXPECT_TRUE(hasControl(u"a\u0085b"));
    EXPECT_FALSE(hasControl(u"Jos\u00e9 da Silva"));
}

TEST(MailCore, HeadersAreEncodedOnlyWhenNeeded) {
    EXPECT_EQ(encodeHeader("Lembrete"), "Lembrete");
    // The seven letters take eight bytes in UTF-8, which Base64 turns into twelve characters
    // including one padding sign.
    EXPECT_EQ(encodeHeader(QStringLiteral("Revisão")), "=?UTF-8?B?UmV2aXPDo28=?=");
    // A long subject is cut between characters, never inside one, each word at most 75 long.
    const QByteArray longo = encodeHeader(QString(40, QChar(u'ç')));
    // Forty times ç is 80 bytes, or 108 Base64 characters, too many for one encoded word. Trimming
    // removes the folding around each word before it is measured.
    for (const QByteArray& w : longo.split('\n')) EXPECT_LE(w.trimmed().size(), 75);
    EXPECT_EQ(mailbox("Ana \"A\" Silva", "a@x.test"), "\"Ana \\\"A\\\" Silva\" <a@x.test>");
    EXPECT_EQ(mailbox("", "a@x.test"), "<a@x.test>");
    EXPECT_EQ(mailbox(QStringLiteral("José"), "a@x.test"), "=?UTF-8?B?Sm9zw6k=?= <a@x.test>");
}

TEST(MailCore, BodyLinesEndInCrLfAndLeadingDotsAreDoubled) {
    // A lone LF, a CR LF pair and a lone CR each become exactly one CR LF; the pair must not be
    // doubled.
    EXPECT_EQ(toCrlf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    // SMTP takes a line with a single dot as the end of the message, so a dot opening a line is
    // doubled. The one after b stays as it is.
    EXPECT_EQ(dotStuff(".\r\n.a\r\nb.\r\n.."), "..\r\n..a\r\nb.\r\n...");
    EXPECT_EQ(splitList(" a@x.test;;b@x.test ; ", u';'), (QStringList{"a@x.test", "b@x.test"}));
}

TEST(MailCore, DateHeaderCarriesTheZoneOffsetAsSignAndFourDigits) {
    const QDate dia(2026, 12, 17);
    const QTime hora(18, 27, 16);
    const struct {
        int segundos;
        const char* esperado;
    } casos[] = {
        {0, "Thu, 17 Dec 2026 18:27:16 +0000"},
        {-3 * 3600, "Thu, 17 Dec 2026 18:27:16 -0300"},
        {5 * 3600 + 1800, "Thu, 17 Dec 2026 18:27:16 +0530"},
        {-(9 * 3600 + 30 * 60), "Thu, 17 Dec 2026 18:27:16 -0930"},
        {-1800, "Thu, 17 Dec 2026 18:27:16 -0030"},
    };
    // The half hour west of UTC is the delicate row: its hour part is zero, so the minus sign has
    // to come from the whole offset.
    for (const auto& c : casos)
        EXPECT_EQ(dateHeader(QDateTime(dia, hora, Qt::OffsetFromUTC, c.segundos)), c.esperado);
}

namespace {
// Quoted-printable read back as a mail program reads it.
QByteArray decodeQp(const QByteArray& qp) {
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        if (qp[i] != '=') {
            out += qp[i];
        } else if (qp.mid(i + 1, 2) == "\r\n") {
            // A soft line break adds nothing to the text. Together with the loop's own step, three
            // characters are passed over.
            i += 2;
        } else {
            // The two hex digits give one byte, so =C3 becomes 0xC3. Letters beyond ASCII are put
            // together from several such bytes.
            out += char(QByteArray::fromHex(qp.mid(i + 1, 2)).at(0));
            i += 2;
        }
    }
    return out;
}
}  // namespace

TEST(MailCore, QuotedPrintableKeepsEveryTextInShortAsciiLines) {
    const QByteArray longa(1200, 'a');
    const QByteArray textos[] = {
        "",
        "simples",
        longa,
        longa + "\r\n" + longa,
        QStringLiteral("Olá, ação – “x” 日本 🦷 = 3D").toUtf8().repeated(40),
        "espa\xc3\xa7o no fim   \r\ntab no fim\t\r\n.\r\n..linha\r\n",
        QByteArray(100, ' ') + "\r\n",
        QByteArray("a\rb\nc"),  // a lone CR or LF is data, not a line break
    };
    for (const QByteArray& t : textos) {
        SCOPED_TRACE(t.left(40).toStdString());
        const QByteArray qp = quotedPrintable(t);
        EXPECT_EQ(decodeQp(qp), t);
        for (const QByteArray& linha : qp.split('\n')) {
            // Splitting at LF leaves the CR on the line, and it does not count towards the 76
            // characters.
            const QByteArray l = linha.endsWith('\r') ? linha.chopped(1) : linha;
            EXPECT_LE(l.size(), 76);
            // Blanks at the end of a line may be lost in transport, so they have to be written in
            // encoded form.
            EXPECT_FALSE(l.endsWith(' ') || l.endsWith('\t')) << l.toStdString();
            // A lone CR or LF from the data must also arrive encoded, since its bare value lies
            // below 32.
            for (char ch : l) EXPECT_TRUE(ch >= 32 && ch < 127) << int(ch);
        }
    }
}

TEST(MailCore, AnAccentedFileNameGoesEncodedAPlainOneAsItIs) {
    // An empty result means that a plain name needs no header of its own.
    EXPECT_EQ(attachmentDisposition("exame laudo.bin"), QByteArray());
    EXPECT_EQ(attachmentDisposition(QStringLiteral("Orientações.pdf")),
              "Content-Disposition: attachment; filename*=UTF-8''Orienta%C3%A7%C3%B5es.pdf");
    // The quote is ASCII, but it would end a quoted file name, so this name is encoded as well.
    EXPECT_EQ(attachmentDisposition("a\"b.txt"), "Content-Disposition: attachment; filename*=UTF-8''a%22b.txt");
}
