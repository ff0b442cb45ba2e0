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
        if (!c.valido) continue;
        EXPECT_EQ(s.host, QString::fromLatin1(c.host));
        EXPECT_EQ(s.port, c.porta);
        EXPECT_EQ(s.implicitTls, c.tls);
    }
}

TEST(MailCore, AddressesThatWouldChangeACommandAreRefused) {
    EXPECT_TRUE(addressProblem(u"ana@exemplo.test").isEmpty());
    for (const char16_t* ruim : {u"ana@exemplo.test\r\nRCPT TO:<x@y>", u"ana@exemplo.test> SIZE=1", u"ana silva@x.test",
                                 u"ana\t@x.test", u"semarroba", u"", u"jos\u00e9@x.test"})
        EXPECT_FALSE(addressProblem(ruim).isEmpty()) << QString::fromUtf16(ruim).toStdString();
    EXPECT_TRUE(hasControl(u"a\nb"));
    EXPECT_TRUE(hasControl(u"a\u0085b"));
    EXPECT_FALSE(hasControl(u"Jos\u00e9 da Silva"));
}

TEST(MailCore, HeadersAreEncodedOnlyWhenNeeded) {
    EXPECT_EQ(encodeHeader("Lembrete"), "Lembrete");
    EXPECT_EQ(encodeHeader(QStringLiteral("Revisão")), "=?UTF-8?B?UmV2aXPDo28=?=");
    // A long subject is cut between characters, never inside one, each word at most 75 long.
    const QByteArray longo = encodeHeader(QString(40, QChar(u'ç')));
    for (const QByteArray& w : longo.split('\n')) EXPECT_LE(w.trimmed().size(), 75);
    EXPECT_EQ(mailbox("Ana \"A\" Silva", "a@x.test"), "\"Ana \\\"A\\\" Silva\" <a@x.test>");
    EXPECT_EQ(mailbox("", "a@x.test"), "<a@x.test>");
    EXPECT_EQ(mailbox(QStringLiteral("José"), "a@x.test"), "=?UTF-8?B?Sm9zw6k=?= <a@x.test>");
}

TEST(MailCore, BodyLinesEndInCrLfAndLeadingDotsAreDoubled) {
    EXPECT_EQ(toCrlf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(dotStuff(".\r\n.a\r\nb.\r\n.."), "..\r\n..a\r\nb.\r\n...");
    EXPECT_EQ(splitList(" a@x.test;;b@x.test ; ", u';'), (QStringList{"a@x.test", "b@x.test"}));
}
