// The suggestion mail, driven through its window against a real mail server
// on loopback: success only when the server took the message.
#include "support/lumo_fixture.h"
#include "support/test_env.h"

#include "smtp_peer.h"

#include "controls/LumoText.h"
#include "maintenance/Frm_Sugestao.h"
#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/VbColor.h"

#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest/QTest>

#include <ostream>


namespace {

const QString Falha = QStringLiteral(
    "Mensagem não enviada. Certifique-se de que voce esta conectado à internet ou servidor SMTP negado !");
const QString Obrigado = QStringLiteral("E-mail enviado com sucesso, em breve entraremos em contato !\r");

class Suggestion : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
    }
    Frm_Sugestao* abre(quint16 porta) {
        const QString conf = AppPaths::programFile("vorlen.conf");
        Grava_Ini("Sugestao", "Servidor", "127.0.0.1", conf);
        Grava_Ini("Sugestao", "Porta", QString::number(porta), conf);
        Grava_Ini("Sugestao", "Caixa", "suporte@vorlen.test", conf);
        auto* f = Forms::get<Frm_Sugestao>();
        showActive(f);
        return f;
    }
    void preenche(Frm_Sugestao* f) {
        f->Txt_Nome->setText(QStringLiteral("Márcia Recepção"));
        f->Txt_email->setText("marcia@clinica.test");
        f->Opt3->setChecked(true);
        f->Txtobs->setPlainText(QStringLiteral("A agenda travou ao salvar.\n.\n.fim"));
    }
    // A send to a server that answers the end of the message only after
    // `segundos`; the window once it awaits that answer (null if it never does).
    Frm_Sugestao* enviaComRespostaLenta(peer::SmtpPeer& servidor, const char* segundos) {
        if (!servidor.start("none", {"--data-delay", segundos})) return nullptr;
        auto* f = abre(servidor.port);
        preenche(f);
        f->PictureButton1->click();
        const bool aguarda =
            QTest::qWaitFor([&] { return f->A->text() == QStringLiteral("Aguardando o servidor..."); }, 10000);
        return aguarda ? f : nullptr;
    }
    // Waits (bounded) until the window told its outcome.
    bool esperaDesfecho() {
        return QTest::qWaitFor([&] { return !script.shown.empty(); }, 10000);
    }
    // A send to the server started with `extra`; the window once it told
    // its outcome (null if the server did not start or nothing was told).
    Frm_Sugestao* envia(peer::SmtpPeer& servidor, const QStringList& extra) {
        if (!servidor.start("none", extra)) return nullptr;
        auto* f = abre(servidor.port);
        preenche(f);
        f->PictureButton1->click();
        return esperaDesfecho() ? f : nullptr;
    }
};

TEST_F(Suggestion, DeliveredWholeAndThanked) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(envia(servidor, {}));

    ASSERT_EQ(messages(), QStringList{Obrigado});
    EXPECT_EQ(script.shown[0].title, "Obrigado");
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::None);
    EXPECT_EQ(Texto_Auxiliar, QStringLiteral("bug´s (Defeito Ocorrido)"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Sugestao>()) << "the window closes after the thanks";

    const auto entregas = servidor.deliveries();
    ASSERT_EQ(entregas.size(), 1);
    EXPECT_EQ(entregas[0]["mail_from"].toString(), "marcia@clinica.test");
    EXPECT_EQ(entregas[0]["rcpt_tos"].toArray(), QJsonArray{"suporte@vorlen.test"});
    EXPECT_EQ(entregas[0]["subject"].toString(),
              QStringLiteral("Sugestões do Sistema Vorlen - bug´s (Defeito Ocorrido)"));
    EXPECT_EQ(entregas[0]["to"].toString(), "\"Sr. Analista\" <suporte@vorlen.test>");
    EXPECT_EQ(entregas[0]["body"].toString(),
              QStringLiteral("Márcia Recepção\nA agenda travou ao salvar.\n.\n.fim\n\n"));
    EXPECT_TRUE(servidor.commands().contains("EHLO ["));
}

// A server that takes no line over 998 bytes and offers no 8BITMIME: a long
// paragraph with accents arrives as typed, with a Date a mail program reads.
TEST_F(Suggestion, ALongAccentedParagraphArrivesWholeThroughAStrictServer) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("none", {"--max-line", "998", "--seven-bit"}));
    auto* f = abre(servidor.port);
    preenche(f);
    QString paragrafo;
    while (paragrafo.toUtf8().size() < 1200) paragrafo += QStringLiteral("A tela de agendamento fechou sozinha. ");
    const QString texto = paragrafo + QStringLiteral("\n.\nÇÃÕÉÍ – “aspas” € 🦷 =3D\nespaço no fim ");
    f->Txtobs->setPlainText(texto);
    f->PictureButton1->click();
    ASSERT_TRUE(esperaDesfecho());

    ASSERT_EQ(messages(), QStringList{Obrigado});
    const auto entregas = servidor.deliveries();
    ASSERT_EQ(entregas.size(), 1);
    QByteArray esperado = (QStringLiteral("Márcia Recepção\n") + texto + "\n\n").toUtf8();
    esperado.replace("\n", "\r\n");
    EXPECT_EQ(QByteArray::fromBase64(entregas[0]["body_b64"].toString().toLatin1()), esperado);
    EXPECT_LE(entregas[0]["longest_line"].toInt(), 998);
    EXPECT_FALSE(servidor.commands().contains("BODY=8BITMIME"));
    const QJsonObject data = entregas[0]["date"].toObject();
    EXPECT_FALSE(data.contains("error")) << data["raw"].toString().toStdString();
    EXPECT_EQ(data["offset_minutes"].toInt(), QDateTime::currentDateTime().offsetFromUtc() / 60);
}

TEST_F(Suggestion, ServerThatRefusesTheMessageIsAFailure) {
    peer::SmtpPeer servidor;
    Frm_Sugestao* f = envia(servidor, {"--data-reply", "550 5.7.1 Not accepted"});
    ASSERT_TRUE(f);
    ASSERT_EQ(messages(), QStringList{Falha});
    EXPECT_EQ(script.shown[0].title, "Error");
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_EQ(f->A->text(), "Falhou...");
    EXPECT_TRUE(Forms::isLoaded<Frm_Sugestao>());
}

// A server slow to answer the end of the message (it is still taking it) is
// waited for, the window alive and the button off meanwhile: success is told
// only once it answered, and the message carries a Message-ID.
TEST_F(Suggestion, ASlowReplyToTheMessageIsAwaitedAndTheMessageHasAnId) {
    peer::SmtpPeer servidor;
    Frm_Sugestao* f = enviaComRespostaLenta(servidor, "5.5");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->PictureButton1->isEnabled()) << "no second send while the first is awaited";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !script.shown.empty(); }, 20000));

    ASSERT_EQ(messages(), QStringList{Obrigado});
    const auto entregas = servidor.deliveries();
    ASSERT_EQ(entregas.size(), 1);
    EXPECT_TRUE(QRegularExpression("^<[0-9a-f-]{36}@clinica\\.test>$")
                    .match(entregas[0]["message_id"].toString())
                    .hasMatch())
        << entregas[0]["message_id"].toString().toStdString();
}

// The way out of a long wait: the exit button stops the send, keeps the
// window and warns that the message handed over may still arrive.
TEST_F(Suggestion, TheExitButtonStopsAWaitForTheServer) {
    peer::SmtpPeer servidor;
    Frm_Sugestao* f = enviaComRespostaLenta(servidor, "30");
    ASSERT_TRUE(f);
    EXPECT_GE(f->Timer2->remainingTime(), 9 * 60 * 1000) << "the end of a message is waited for minutes";
    f->BT_Sair->click();

    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("pode ter sido entregue"))) << lastMessage().toStdString();
    EXPECT_EQ(f->A->text(), "Interrompido");
    EXPECT_FALSE(f->Timer2->isActive());
    EXPECT_TRUE(f->PictureButton1->isEnabled());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Forms::isLoaded<Frm_Sugestao>());
    f->BT_Sair->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Sugestao>());
}

// The message was handed over and its reply never came: the connection
// dropped (this server kept the message), or the wait for the reply ran out.
// The user is told it may have been delivered, not that it was not sent, and
// may try again.
TEST_F(Suggestion, AMessageHandedOverButNeverConfirmedMayHaveBeenDelivered) {
    const struct {
        const char* name;
        std::function<Frm_Sugestao*(peer::SmtpPeer&)> send;
    } cases[] = {
        {"the connection drops", [&](peer::SmtpPeer& s) { return envia(s, {"--data-drop", "1"}); }},
        {"the wait runs out",
         [&](peer::SmtpPeer& s) {
             Frm_Sugestao* f = enviaComRespostaLenta(s, "30");
             if (f) f->Timer2_Timer();  // its interval passes
             return f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        peer::SmtpPeer servidor;
        Frm_Sugestao* f = c.send(servidor);
        ASSERT_TRUE(f);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(lastMessage(), Falha);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("pode ter sido entregue"))) << lastMessage().toStdString();
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
        EXPECT_NE(f->A->text(), "Falhou...");
        EXPECT_TRUE(f->PictureButton1->isEnabled());
        EXPECT_FALSE(f->Timer2->isActive());
        QCoreApplication::processEvents();
        EXPECT_TRUE(Forms::isLoaded<Frm_Sugestao>());
        Forms::unloadAll();
    }
}

TEST_F(Suggestion, SilentServerAndNoServerAreFailures) {
    // A server that accepts the connection and never says a word.
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    auto* f = abre(mudo.serverPort());
    preenche(f);
    f->PictureButton1->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->Winsock1->state() == QAbstractSocket::ConnectedState; }, 5000));
    EXPECT_TRUE(f->Timer2->isActive());
    EXPECT_TRUE(script.shown.empty());
    f->Timer2_Timer();  // its interval passes
    EXPECT_EQ(messages(), QStringList{Falha});
    EXPECT_EQ(f->A->text(), "Falhou...");
    EXPECT_EQ(f->A->palette().color(QPalette::Window), QColor(255, 0, 0));

    // Nobody listens on the port: the second try fails as well.
    script.shown.clear();
    const quint16 livre = peer::freePort();
    Forms::unloadAll();
    f = abre(livre);
    preenche(f);
    f->PictureButton1->click();
    ASSERT_TRUE(esperaDesfecho());
    EXPECT_EQ(messages(), QStringList{Falha});
    EXPECT_TRUE(f->PictureButton1->isEnabled());
}

TEST_F(Suggestion, ChecksTheFieldsBeforeConnecting) {
    auto* f = abre(peer::freePort());
    struct Caso {
        std::function<void()> prepara;
        QString mensagem;
        QWidget* foco;
    };
    const Caso casos[] = {
        {[&] { f->Txt_Nome->setText("   "); }, "Favor Preencher o Nome !!!", f->Txt_Nome->widget()},
        {[&] { f->Txt_Nome->setText("Ana"); }, "Favor Preencher o e-mail !!!", f->Txt_email->widget()},
        {[&] { f->Txt_email->setText("ana@clinica.test"); }, "Favor Preencher o texto !!!", f->Txtobs},
        {[&] {
             f->Txtobs->setPlainText("texto");
             f->Txt_email->setText("ana@clinica.test>\r\nRCPT TO:<x@y.test");
         },
         "Email inválido", f->Txt_email->widget()},
    };
    for (const Caso& c : casos) {
        c.prepara();
        script.shown.clear();
        f->PictureButton1->click();
        ASSERT_EQ(messages(), QStringList{c.mensagem});
        EXPECT_TRUE(c.foco->isAncestorOf(QApplication::focusWidget()) || c.foco->hasFocus())
            << c.mensagem.toStdString();
        EXPECT_EQ(f->Winsock1->state(), QAbstractSocket::UnconnectedState);
    }
}

TEST_F(Suggestion, EnterInsideTheTextBreaksTheLine) {
    auto* f = abre(peer::freePort());
    f->Txtobs->setFocus();
    QTest::keyClicks(f->Txtobs, "um");
    QTest::keyClick(f->Txtobs, Qt::Key_Return);
    QTest::keyClick(f->Txtobs, Qt::Key_Escape);
    EXPECT_EQ(f->Txtobs->toPlainText(), "um\n");
    EXPECT_TRUE(Forms::isLoaded<Frm_Sugestao>());
}

}  // namespace
