// The patient mail, driven through its window against a real mail server on
// loopback: who receives, what the message carries, and how every refusal
// reaches the user.
#include "support/lumo_fixture.h"
#include "support/test_env.h"

#include "smtp_peer.h"

#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "maintenance/Frm_Email.h"
#include "maintenance/MailSender.h"
#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"

#include <QComboBox>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <ostream>
#include <time.h>


namespace {

// The í takes two bytes in UTF-8, so the checks that look for the password search for its UTF-8
// form. The same constant goes to the server through autentica() and into the window through
// preenche(), and a login works only while the two agree.
const QString Senha = QStringLiteral("s3gr3d0-da-cl\u00ednica");

// Shared steps of the mail cases. The usual order is: start the server, name its certificate as
// trusted, insert the patients, open the window with abre(), fill it with preenche(), mark rows,
// click send. The rows are looked up in the grid right after opening, so a patient inserted later
// could not be counted on to be there.
class PatientMail : public VorlenTest {
protected:
    // The base class prepares the surroundings first, and the database is opened on top of that. A
    // fatal failure here keeps the test body from running, so a machine that cannot make the
    // certificate reports that cause and not a string of failed sends.
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
        openNewDatabase();
        ASSERT_FALSE(peer::certificate().cert.isEmpty()) << "openssl could not make the test certificate";
    }

    // The address is a QVariant so that a null one can be stored as NULL, different from blanks.
    // Both values are bound as parameters, so quotes, semicolons and line breaks reach the table
    // exactly as given.
    void paciente(const QString& nome, const QVariant& email) {
        db().Execute("INSERT INTO Paciente (nome, EMAIL) VALUES (?, ?)", {nome, email});
    }
    // Writes the certificate's path or text, as the peer gives it, into vorlen.conf. Cases that
    // expect a delivery call this before the send. A failed ASSERT leaves only this helper: the
    // test is marked failed but its body goes on.
    void confiaNoCertificado() {
        ASSERT_TRUE(Grava_Ini("Email", "CertificadosCA", peer::certificate().cert,
                              AppPaths::programFile("vorlen.conf")));
    }
    // Events are processed once before the window is handed back. Without that, a stored password
    // could arrive after preenche() has typed one, and land over it.
    Frm_Email* abre() {
        auto* f = Forms::get<Frm_Email>();
        showActive(f);
        QCoreApplication::processEvents();  // the keyring's answer
        return f;
    }
    // Row 0 holds the headings, so the search starts at 1. The first row with the name wins, which
    // means a test that looks rows up must give its patients different names; -1 means the name is
    // not listed.
    int linhaDe(Frm_Email* f, const QString& nome) {
        for (int r = 1; r < f->grid1->Rows(); ++r)
            if (f->grid1->TextMatrix(r, 1) == nome) return r;
        return -1;
    }
    // A click on the patient's name, as the receptionist marks a row.
    void marca(Frm_Email* f, const QString& nome) {
        // A click toggles the row, so calling this twice for one patient unmarks it. A name that
        // is not in the grid gives row -1, and the check on the index reports it before any click
        // is made.
        const QModelIndex i = f->grid1->model()->index(linhaDe(f, nome), 1);
        ASSERT_TRUE(i.isValid()) << nome.toStdString();
        // The click uses viewport coordinates, so the row has to be scrolled into view before its
        // rectangle is read. In the other order the point could lie outside the visible part of a
        // long list.
        f->grid1->scrollTo(i);
        QTest::mouseClick(f->grid1->viewport(), Qt::LeftButton, {}, f->grid1->visualRect(i).center());
    }
    // Every field the checks ask for, pointing at the server.
    void preenche(Frm_Email* f, const QString& servidor) {
        f->txtFromName->setText(QStringLiteral("Clínica São José"));
        f->txtFrom->setText(QStringLiteral("recepcao@clinica.test"));
        f->txtSubject->setText(QStringLiteral("Lembrete de revisão"));
        // The line holding a single dot matters: in SMTP such a line ends the message. It has to
        // be escaped on the way out and restored on arrival, or the body would stop before
        // "Atenciosamente".
        f->txtMsg->setPlainText(QStringLiteral("Olá,\nsua revisão está próxima.\n.\nAtenciosamente"));
        f->txtServer->setText(servidor);
        f->txtUserName->setText(QStringLiteral("recepcao"));
        f->txtPassword->setText(Senha);
    }
    // Keeps the order of the list, so status(f).endsWith(...) in the waiting tests compares the
    // last line, the one the window shows as its present state.
    QStringList status(Frm_Email* f) {
        QStringList out;
        for (int i = 0; i < f->lstStatus->count(); ++i) out << f->lstStatus->item(i)->text();
        return out;
    }
    // The login the server will accept, matching what preenche() types. Tests append their own
    // options after these; the wrong password case adds a second --password and counts on the
    // later one taking effect.
    QStringList autentica() { return {"--user", "recepcao", "--password", Senha}; }
    // Starts the server (its login, and `extra`), then marks every patient
    // and sends from the window; null when the server did not start.
    Frm_Email* enviaATodos(peer::SmtpPeer& servidor, const QStringList& extra) {
        // The caller owns the server, so it outlives the send and can be asked afterwards what it
        // received. Patients must be in the table before the call. The click returns once the send
        // has ended, which is why callers check messages and deliveries straight away.
        if (!servidor.start("starttls", autentica() + extra)) return nullptr;
        confiaNoCertificado();
        auto* f = abre();
        preenche(f, servidor.address());
        f->cmdMarcaTodos->click();
        f->cmdSend->click();
        return f;
    }
};

// The patients go in out of order and two have no usable address: Carlos has NULL and Davi has
// blanks. The grid must therefore show Ana in row 1 and Bruna in row 2.
TEST_F(PatientMail, ListsPatientsWithAnAddressAndCountsTheMarks) {
    paciente("Bruna", "bruna@exemplo.test");
    paciente("Ana", "ana@exemplo.test");
    paciente("Carlos", QVariant());
    paciente("Davi", "   ");
    auto* f = abre();
    // One heading row plus two patients; a filter that tested only for NULL would let Davi in and
    // give 4.
    ASSERT_EQ(f->grid1->Rows(), 3);
    EXPECT_EQ(f->grid1->TextMatrix(0, 0), "X");
    EXPECT_EQ(f->grid1->TextMatrix(0, 1), "Nome");
    EXPECT_EQ(f->grid1->TextMatrix(0, 2), "E-mail");
    EXPECT_EQ(f->grid1->TextMatrix(1, 1), "Ana");
    EXPECT_EQ(f->grid1->TextMatrix(2, 2), "bruna@exemplo.test");
    EXPECT_EQ(f->lbl_qtd->text(), "0");

    marca(f, "Ana");
    EXPECT_EQ(f->grid1->TextMatrix(1, 0), "X");
    EXPECT_EQ(f->grid1->CellBackColorAt(1, 0), 0xC0FFFFu);
    EXPECT_EQ(f->lbl_qtd->text(), "1");
    EXPECT_EQ(f->grid1->Col(), 1) << "the column the user clicked stays current";
    marca(f, "Ana");
    EXPECT_EQ(f->grid1->TextMatrix(1, 0), "");
    EXPECT_EQ(f->lbl_qtd->text(), "0");

    // Bruna is marked by hand before "mark all". A count that added the two rows to the earlier
    // click would read 3, where the label must read 2.
    marca(f, "Bruna");
    f->cmdMarcaTodos->click();
    EXPECT_EQ(f->lbl_qtd->text(), "2") << "all rows, not the sum with the earlier click";
    f->cmdDesmarcaTodos->click();
    EXPECT_EQ(f->lbl_qtd->text(), "0");
    EXPECT_EQ(f->grid1->TextMatrix(2, 0), "");
    EXPECT_EQ(f->grid1->CellBackColorAt(2, 0), 0xC0FFFFu) << "unmarking all changes only the text";
    // The row still has the marked colour but no "X", and one click must mark it. Whether a row is
    // marked is decided by the text of column 0 and not by its colour.
    marca(f, "Bruna");
    EXPECT_EQ(f->grid1->TextMatrix(2, 0), "X");
}

// Each pass leaves one more field filled, so the next click gets past the earlier checks and stops
// at the following one. The order of the table is therefore the order in which the window checks
// its fields.
TEST_F(PatientMail, ChecksFieldsInOrderThenAsksForRecipients) {
    auto* f = abre();
    struct Caso {
        // The control that must hold the focus after the message, or null for the two sender
        // fields, where the focus is not checked.
        QWidget* campo;
        std::function<void()> preenche;
        QString mensagem;
        // The tab that must be in front after the message; -1 means that the tab the user was on
        // must stay.
        int aba;
    };
    // Reordering these entries breaks the test: with the subject still empty, for example, the
    // window would never reach the message about the text.
    const Caso casos[] = {
        {nullptr, [&] { f->txtFromName->setText("Clínica"); }, "Favor Preencher o Nome !!!", -1},
        {nullptr, [&] { f->txtFrom->setText("a@b.test"); }, "Favor Preencher o e-mail !!!", -1},
        {f->txtSubject->widget(), [&] { f->txtSubject->setText("Assunto"); }, "Favor Preencher o assunto !!!", 0},
        {f->txtMsg, [&] { f->txtMsg->setPlainText("Texto"); }, "Favor Preencher o texto !!!", 0},
        {f->txtServer, [&] { f->txtServer->setText("127.0.0.1:1"); },
         "Favor Preencher o endereço do servidor SMTP !!!", -1},
        {f->txtUserName, [&] { f->txtUserName->setText("u"); }, "Favor Preencher o usuário do servidor SMTP !!!", -1},
        {f->txtPassword, [&] { f->txtPassword->setText("p"); }, "Favor Preencher a senha do servidor SMTP !!!", 1},
    };
    for (const Caso& c : casos) {
        // Each pass starts from the other tab, so that a change of tab can be seen. The subject
        // case ends on tab 0, so the text case starts on tab 1 and passes only if the window
        // brings tab 0 forward.
        const int antes = f->SSTab1->currentIndex() == 0 ? 1 : 0;
        f->SSTab1->setCurrentIndex(antes);
        script.shown.clear();
        f->cmdSend->click();
        ASSERT_EQ(messages(), QStringList{c.mensagem});
        EXPECT_EQ(script.shown.back().icon, Seams::Icon::Information);
        EXPECT_EQ(f->SSTab1->currentIndex(), c.aba < 0 ? antes : c.aba) << c.mensagem.toStdString();
        // A control on a hidden tab cannot take the focus, so this is checked only when the
        // field's own tab is in front. The focus may also sit in an inner editor of a composite
        // control, which the ancestor test allows for.
        if (c.campo && f->SSTab1->currentWidget()->isAncestorOf(c.campo))
            EXPECT_TRUE(c.campo->hasFocus() || c.campo->isAncestorOf(QApplication::focusWidget()))
                << c.mensagem.toStdString();
        // Filled only after the checks of this pass, so the next click finds this field complete
        // and moves on to the next empty one.
        c.preenche();
    }
    // Every field filled, nobody marked.
    script.shown.clear();
    // The server field now holds a port where nothing is expected to listen. The missing
    // recipients must be noticed before a connection is tried, or a failed send would be shown
    // instead.
    f->cmdSend->click();
    EXPECT_EQ(messages(), QStringList{"Favor escolher destinatários !!!"});
    EXPECT_TRUE(f->cmdSend->isEnabled());
}

// Each click on the browse button uses up one scripted answer from the file dialog. New paths are
// joined to the old ones with ";", and none of these files exists, so choosing them does not
// depend on their being readable.
TEST_F(PatientMail, AttachmentsChosenTogetherAreAppendedToTheBox) {
    auto* f = abre();
    script.fileLists.push_back({"/pasta/a.pdf", "/pasta/b.jpg"});
    f->cmdBrowse->click();
    EXPECT_EQ(f->txtAttach->text(), "/pasta/a.pdf;/pasta/b.jpg");
    script.fileLists.push_back({"/outra/c.txt"});
    f->cmdBrowse->click();
    EXPECT_EQ(f->txtAttach->text(), "/pasta/a.pdf;/pasta/b.jpg;/outra/c.txt");
    // No answer is left in the queue, which stands for a cancelled dialog; the box must keep its
    // text and gain no trailing separator.
    f->cmdBrowse->click();  // cancelled
    EXPECT_EQ(f->txtAttach->text(), "/pasta/a.pdf;/pasta/b.jpg;/outra/c.txt");
}

TEST_F(PatientMail, SendsToTheMarkedPatientsAsBlindCopiesWithTheAttachment) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica()));
    confiaNoCertificado();
    paciente("Ana", "ana@exemplo.test");
    paciente("Bruna", "bruna@exemplo.test");
    paciente("Carlos", "carlos@exemplo.test");

    QByteArray anexo;
    // 7919 is odd, so the products modulo 256 run through all 256 byte values before repeating: 0,
    // 239, 222 and so on. NUL, CR and LF are among them, so an attachment handled as text would
    // come out with a different hash.
    for (int i = 0; i < 70000; ++i) anexo += static_cast<char>((i * 7919) % 256);
    QFile arquivo(file("exame laudo.bin"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write(anexo);
    arquivo.close();

    auto* f = abre();
    preenche(f, servidor.address());
    f->txtSubject->setText(QStringLiteral("Revisão – junho"));
    f->txtAttach->setText(arquivo.fileName());
    f->cboPriority->setCurrentIndex(1);  // High
    f->ckReceipt->setChecked(true);
    // Bruna, who sits between the two in the list, stays unmarked. The recipients must then be the
    // first and third rows, which a send that took a range or the whole list would get wrong.
    marca(f, "Ana");
    marca(f, "Carlos");
    f->cmdSend->click();

    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    EXPECT_EQ(script.shown.back().icon, Seams::Icon::None);
    EXPECT_TRUE(f->cmdSend->isEnabled());
    EXPECT_EQ(f->lblProgress->text(), "");
    EXPECT_EQ(f->txtBcc->text(), "ana@exemplo.test;carlos@exemplo.test");

    // Two patients but one delivery: the message is handed over once, and the two addresses travel
    // in the envelope as separate recipients.
    const auto entregas = servidor.deliveries();
    ASSERT_EQ(entregas.size(), 1);
    const QJsonObject m = entregas[0];
    EXPECT_EQ(m["mail_from"].toString(), "recepcao@clinica.test");
    EXPECT_EQ(m["rcpt_tos"].toArray(), (QJsonArray{"ana@exemplo.test", "carlos@exemplo.test"}));
    for (const auto& h : m["headers"].toArray()) EXPECT_NE(h.toString().toLower(), "bcc");
    // The patients' addresses end in exemplo.test and the sender's in clinica.test, so this search
    // cannot hit the From line. raw() counts messages from 1, while the list of deliveries counts
    // from 0.
    EXPECT_FALSE(servidor.raw(1).contains("exemplo.test")) << "no patient's address inside the message";
    EXPECT_EQ(m["subject"].toString(), QStringLiteral("Revisão – junho"));
    EXPECT_EQ(m["from"].toString(), QStringLiteral("Clínica São José <recepcao@clinica.test>"));
    EXPECT_TRUE(m["priority"].toString().startsWith("1"));
    EXPECT_EQ(m["receipt"].toString(), "<recepcao@clinica.test>");
    EXPECT_EQ(m["body"].toString(), QStringLiteral("Olá,\nsua revisão está próxima.\n.\nAtenciosamente"));
    const QJsonArray anexos = m["attachments"].toArray();
    ASSERT_EQ(anexos.size(), 1);
    EXPECT_EQ(anexos[0].toObject()["filename"].toString(), "exame laudo.bin");
    EXPECT_EQ(anexos[0].toObject()["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(anexo, QCryptographicHash::Sha256).toHex()));

    EXPECT_TRUE(servidor.commands().contains("AUTH tls=yes"));
    // The window's log is visible to whoever sits at the desk, so the login appears there only as
    // a placeholder. Lines starting with 334 would be the server's prompts during that login.
    const QStringList linhas = status(f);
    EXPECT_TRUE(linhas.contains("AUTH (dados de login ocultos)"));
    for (const QString& l : linhas) {
        EXPECT_FALSE(l.startsWith("334")) << l.toStdString();
        // Eight base64 characters carry the first six bytes of the password, enough to catch it
        // encoded on its own even where the log cuts a line short.
        EXPECT_FALSE(l.contains(QString::fromLatin1(Senha.toUtf8().toBase64().left(8)))) << l.toStdString();
    }
}

// Each round sends once, closes the window and opens a new one, which can only know what was
// stored. The two rounds differ in one thing: with a keyring the password comes back, without one
// the box is empty and the user types it again.
TEST_F(PatientMail, SettingsOutliveTheWindowButThePasswordOnlyInTheKeyring) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica()));
    confiaNoCertificado();
    paciente("Ana", "ana@exemplo.test");
    std::map<QString, QString> chaveiro;

    for (const bool comChaveiro : {false, true}) {
        SCOPED_TRACE(comChaveiro ? "with a keyring" : "without a keyring");
        // Set before abre(), because the window asks the keyring while it opens. The map lives
        // outside the loop and so outlives both windows of the round.
        script.keyring = comChaveiro ? &chaveiro : nullptr;
        auto* f = abre();
        preenche(f, servidor.address());
        marca(f, "Ana");
        f->cmdSend->click();
        ASSERT_EQ(lastMessage(), "E-mail enviado com sucesso!");
        f->BT_Sair->click();
        // Drops the window object itself, so the next abre() builds a new one. If the old one were
        // reused, its fields would still hold the typed text and the test would prove nothing
        // about storage.
        Forms::unloadAll();

        f = abre();
        EXPECT_EQ(f->txtServer->text(), servidor.address());
        EXPECT_EQ(f->txtFrom->Text(), "recepcao@clinica.test");
        EXPECT_EQ(f->txtFromName->Text(), QStringLiteral("Clínica São José"));
        EXPECT_EQ(f->txtUserName->text(), "recepcao");
        EXPECT_EQ(f->txtPassword->text(), comChaveiro ? Senha : QString());
        // The configuration file is searched in both rounds: the lack of a keyring must not lead
        // to the password being written there instead.
        QFile conf(AppPaths::programFile("vorlen.conf"));
        ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
        EXPECT_FALSE(conf.readAll().contains(Senha.toUtf8()));
        Forms::unloadAll();
    }
}

// What a server or a setting refuses is told as a failed send: nothing is
// delivered, the password never travels in the clear, and the button works again.
struct Recusa {
    // Serves as the label in failure output and, through caseName(), as part of the test's name,
    // so it must differ from case to case.
    const char* nome;
    const char* tls;           // how the server speaks
    bool confia;               // our file of trusted certificates names its certificate
    const char* servidor;      // "%1" is the server's host:port
    QStringList extra;         // more arguments for the server
    QVariant endereco;         // Ana's stored address
    const char* explicacao;    // part of the message shown
    // Measured by whether the server noted any command. With implicit TLS the handshake comes
    // before the first SMTP command, so an untrusted certificate ends that case with none noted,
    // and the value is false.
    bool chegaAoServidor;      // the connection is made at all
};
// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the structure.
[[maybe_unused]] void PrintTo(const Recusa& c, std::ostream* os) { *os << c.nome; }

class PatientMailRefused : public PatientMail, public ::testing::WithParamInterface<Recusa> {};

TEST_P(PatientMailRefused, IsReportedAsAFailure) {
    const Recusa& c = GetParam();
    peer::SmtpPeer servidor;
    // The case's own options come after the common login, so a case can override a value given
    // there.
    ASSERT_TRUE(servidor.start(c.tls, autentica() + c.extra));
    if (c.confia) confiaNoCertificado();
    paciente("Ana", c.endereco);
    paciente("Bruna", "bruna@exemplo.test");
    auto* f = abre();
    preenche(f, QString::fromLatin1(c.servidor).arg(servidor.address()));
    marca(f, "Ana");
    marca(f, "Bruna");
    f->cmdSend->click();

    // A single message has to tell the whole failure; a second one from a lower layer would fail
    // the test here, before any text is compared.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(lastMessage().startsWith("Erro de envio, favor verificar configurações \r\n")) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(c.explicacao))) << lastMessage().toStdString();
    // The mail library's own English words only where no cause of ours fits.
    for (const char* ingles : {"ailed", "Couldn't", "SSL", "problem", "denied", "supported", "Callback"})
        EXPECT_FALSE(lastMessage().contains(QLatin1String(ingles))) << lastMessage().toStdString();
    EXPECT_TRUE(f->cmdSend->isEnabled());
    EXPECT_EQ(f->lblProgress->text(), "");
    EXPECT_TRUE(servidor.deliveries().isEmpty());
    // The server notes each login with whether it came over TLS. This is checked for all cases,
    // and matters most for the server without TLS, where the send must stop before the password is
    // sent.
    EXPECT_FALSE(servidor.commands().contains("AUTH tls=no"));
    EXPECT_EQ(!servidor.commands().isEmpty(), c.chegaAoServidor) << servidor.commands().toStdString();
}

// Each entry breaks one thing and leaves the rest of the setup working, so the explanation shown
// can be tied to that cause. When both recipients are rejected nobody is served, and the result is
// a failed send and not the partial one that later tests cover.
const Recusa recusas[] = {
    {"server without TLS, refused before the login", "none", true, "%1", {}, "ana@exemplo.test",
     "não oferece conexão segura", true},
    {"certificate not trusted", "starttls", false, "%1", {}, "ana@exemplo.test", "não é confiável", true},
    {"implicit TLS with an untrusted certificate", "implicit", false, "smtps://%1", {}, "ana@exemplo.test",
     "não é confiável", false},
    {"every recipient rejected", "starttls", true, "%1",
     {"--reject", "ana@exemplo.test", "--reject", "bruna@exemplo.test"}, "ana@exemplo.test", "550", true},
    {"wrong password", "starttls", true, "%1", {"--password", "outra"}, "ana@exemplo.test", "senha recusados",
     true},
    {"server text naming a path", "starttls", true, "%1/../x", {}, "ana@exemplo.test", "servidor SMTP inválid",
     false},
    {"no server listening", "starttls", true, "127.0.0.1:1", {}, "ana@exemplo.test", "Não foi possível conectar",
     false},
};

// Test names may not contain spaces or punctuation, so the label is converted first. Labels that
// become equal after the conversion would be refused by GoogleTest as duplicates.
INSTANTIATE_TEST_SUITE_P(Cases, PatientMailRefused, ::testing::ValuesIn(recusas),
                         [](const auto& info) { return caseName(info.param.nome); });

TEST_F(PatientMail, ImplicitTlsDelivers) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("implicit", autentica()));
    confiaNoCertificado();
    paciente("Ana", "ana@exemplo.test");
    auto* f = abre();
    preenche(f, "smtps://" + servidor.address());
    marca(f, "Ana");
    f->cmdSend->click();
    EXPECT_EQ(lastMessage(), "E-mail enviado com sucesso!");
    ASSERT_EQ(servidor.deliveries().size(), 1);
    EXPECT_EQ(servidor.deliveries()[0]["rcpt_tos"].toArray(), QJsonArray{"ana@exemplo.test"});
}

// The process's time zone for the life of the object, as a workstation set
// to that zone would have it.
class FusoHorario {
public:
    // Both old values are read in the initialiser list, before the body overwrites the variable.
    // tzset() is needed because the C library keeps the zone it read earlier. The change holds for
    // the whole process, so two of these objects must not overlap unless they are nested.
    explicit FusoHorario(const char* zona) : m_tinha(qEnvironmentVariableIsSet("TZ")), m_antes(qgetenv("TZ")) {
        qputenv("TZ", zona);
        tzset();
    }
    // Runs on an early return from a failed ASSERT as well, so a failing case does not leave its
    // zone to the tests that follow.
    ~FusoHorario() {
        if (m_tinha) qputenv("TZ", m_antes);
        else qunsetenv("TZ");
        tzset();
    }

private:
    // Kept apart from the old value because qgetenv() gives an empty array both for an unset TZ
    // and for one set to empty, and the two have to be restored differently.
    bool m_tinha;
    QByteArray m_antes;
};

// The offsets cover zero, a negative one and one that is not a whole hour: 330 minutes is 5 hours
// 30, written +0530. A lost sign or dropped minutes would show up in one of the three.
TEST_F(PatientMail, TheDateHeaderReadsAsTheMomentSentInTheLocalZone) {
    const struct {
        const char* zona;
        int minutos;  // the zone's offset from UTC
    } casos[] = {{"UTC", 0}, {"America/Sao_Paulo", -180}, {"Asia/Kolkata", 330}};
    paciente("Ana", "ana@exemplo.test");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.zona);
        // Declared first in the loop body, so it takes effect before the window is opened and is
        // undone last, after the server of this round is gone.
        FusoHorario fuso(c.zona);
        peer::SmtpPeer servidor;
        ASSERT_TRUE(servidor.start("starttls", autentica()));
        confiaNoCertificado();
        auto* f = abre();
        preenche(f, servidor.address());
        marca(f, "Ana");
        // The header holds whole seconds. A message sent at 10:00:05.8 reads 10:00:05, which is
        // earlier than a start taken at 10:00:05.7, so the window of accepted times is widened by
        // a second at each end.
        const QDateTime antes = QDateTime::currentDateTimeUtc().addSecs(-1);
        f->cmdSend->click();
        const QDateTime depois = QDateTime::currentDateTimeUtc().addSecs(1);
        ASSERT_EQ(lastMessage(), "E-mail enviado com sucesso!");
        ASSERT_EQ(servidor.deliveries().size(), 1);
        const QJsonObject data = servidor.deliveries()[0]["date"].toObject();
        ASSERT_FALSE(data.contains("error")) << data["raw"].toString().toStdString() << ": "
                                             << data["error"].toString().toStdString();
        EXPECT_EQ(data["offset_minutes"].toInt(), c.minutos) << data["raw"].toString().toStdString();
        // The text carries its own offset, and QDateTime compares moments and not clock readings,
        // so a local time can be held against the two UTC limits. A right clock time with a wrong
        // offset fails here.
        const QDateTime quando = QDateTime::fromString(data["iso"].toString(), Qt::ISODate);
        EXPECT_TRUE(quando >= antes && quando <= depois) << data["raw"].toString().toStdString();
        // The next round needs a window created under its own zone and an empty list of messages.
        Forms::unloadAll();
        script.shown.clear();
    }
}

// A server that takes no line over 998 bytes and no 8-bit data: a paragraph
// longer than that, accented text and an accented file name arrive as typed.
TEST_F(PatientMail, LongLinesAndAccentsArriveWholeThroughAStrictServer) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica() + QStringList{"--max-line", "998", "--seven-bit"}));
    confiaNoCertificado();
    paciente("Ana", "ana@exemplo.test");
    QFile arquivo(file(QStringLiteral("Orientações pré-consulta.pdf")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("%PDF-1.4\n%%EOF\n");
    arquivo.close();

    // The length is counted in UTF-8 bytes, because the server's limit is in bytes. One sentence
    // is 21 characters but 24 bytes, so 50 of them give exactly 1200 bytes in 1050 characters, all
    // on one line and well past 998.
    QString paragrafo;
    while (paragrafo.toUtf8().size() < 1200) paragrafo += QStringLiteral("Evite café e açúcar. ");
    // Each piece is something an encoding can damage: a lone dot, characters of two to four bytes,
    // spaces at the end of a line, the text "=3D", which quoted-printable would read as "=", and
    // an empty line at the end.
    const QString texto = QStringLiteral("Olá, Ana!\n") + paragrafo + QStringLiteral(
        "\n.\nÇÃÕÉÍ – “aspas” ½ € 日本 🦷\n linha com espaços no fim   \n=3D literal\n\n");
    auto* f = abre();
    preenche(f, servidor.address());
    f->txtMsg->setPlainText(texto);
    f->txtAttach->setText(arquivo.fileName());
    marca(f, "Ana");
    f->cmdSend->click();

    ASSERT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    ASSERT_EQ(servidor.deliveries().size(), 1);
    const QJsonObject m = servidor.deliveries()[0];
    // Mail lines end in CR LF, while the text box uses LF alone. The comparison is made on bytes
    // taken from base64, so lost trailing spaces or blank lines count as differences.
    QByteArray esperado = texto.toUtf8();
    esperado.replace("\n", "\r\n");
    EXPECT_EQ(QByteArray::fromBase64(m["body_b64"].toString().toLatin1()), esperado);
    EXPECT_LE(m["longest_line"].toInt(), 998);
    ASSERT_EQ(m["attachments"].toArray().size(), 1);
    EXPECT_EQ(m["attachments"].toArray()[0].toObject()["filename"].toString(),
              QStringLiteral("Orientações pré-consulta.pdf"));
    // The server does not offer 8-bit transport, so the client may not ask for it; accents have to
    // travel encoded in 7-bit text.
    EXPECT_FALSE(servidor.commands().contains("BODY=8BITMIME"));
}

// Ten patients marked, two of them with addresses no server could take: both
// are named in one message, and nobody is sent anything.
TEST_F(PatientMail, EveryUnusableAddressIsNamedBeforeAnythingIsSent) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica()));
    confiaNoCertificado();
    // Eight good addresses and three bad ones make eleven patients. Marking all and then clicking
    // Zeca once leaves ten, two of them unusable.
    for (int i = 1; i <= 8; ++i) paciente(QStringLiteral("Paciente %1").arg(i), QStringLiteral("p%1@exemplo.test").arg(i));
    paciente(QStringLiteral("João Acentuado"), QStringLiteral("joão@exemplo.test"));
    paciente(QStringLiteral("Maria Duas"), QStringLiteral("maria@exemplo.test;mae.da.maria@exemplo.test"));
    // Written as it stands into the dialogue with the server, the part after the line break would
    // be read as a command of its own and add a recipient nobody chose.
    paciente(QStringLiteral("Zeca Quebra"), QStringLiteral("zeca@exemplo.test\r\nRCPT TO:<x@y.test>"));
    auto* f = abre();
    preenche(f, servidor.address());
    f->cmdMarcaTodos->click();
    marca(f, QStringLiteral("Zeca Quebra"));  // unmarked: ten marked
    ASSERT_EQ(f->lbl_qtd->text(), "10");
    f->cmdSend->click();

    ASSERT_EQ(script.shown.size(), 1u);
    const QString texto = lastMessage();
    EXPECT_TRUE(texto.contains(QStringLiteral("João Acentuado - joão@exemplo.test (caractere acentuado)")))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Maria Duas - maria@exemplo.test;mae.da.maria@exemplo.test "
                                              "(mais de um endereço)")))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains("Paciente 1")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Zeca")) << "an unmarked patient is not named";
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
    // Eight of the ten addresses were good, yet not even a greeting goes out. The whole list is
    // checked before connecting, so the user can correct it and send once, with nobody served in
    // between.
    EXPECT_TRUE(servidor.commands().isEmpty()) << "nothing is said to the server";
    EXPECT_TRUE(f->cmdSend->isEnabled());

    // A line break in a stored address is named too, shown without breaking the message.
    marca(f, QStringLiteral("Zeca Quebra"));
    script.shown.clear();
    // CR and LF are each shown as "?", which is why the expected text has two of them. The address
    // stays on one line of the message and can still be recognised.
    f->cmdSend->click();
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("Zeca Quebra - zeca@exemplo.test??RCPT TO:<x@y.test> "
                                                      "(caractere de controle)")))
        << lastMessage().toStdString();
    EXPECT_TRUE(servidor.commands().isEmpty());
}

// Addresses only the server knows to be wrong, and a mailbox that cannot take
// mail just now: everyone else receives the message, the two are named apart
// and stay the only ones marked, so that sending again reaches only them.
TEST_F(PatientMail, RefusedForGoodAndForNowAreNamedApartAndOnlyTheyAreSentAgain) {
    const QStringList nomes{"Ana", "Bruna", "Carlos", "Davi", "Elisa", "Fabio", "Gina", "Hugo", "Iara", "Joao"};
    for (const QString& n : nomes) paciente(n, n.toLower() + "@exemplo.test");
    peer::SmtpPeer servidor;
    // The server answers Bruna with 550, a lasting refusal, and Davi with 451, a passing one. SMTP
    // tells them apart by the first digit: 5 means do not try again unchanged, 4 means try later.
    Frm_Email* f = enviaATodos(servidor, {"--reject", "bruna@exemplo.test", "--defer", "davi@exemplo.test"});
    ASSERT_TRUE(f);

    ASSERT_EQ(script.shown.size(), 1u);
    const QString texto = lastMessage();
    EXPECT_TRUE(texto.startsWith("E-mail enviado a 8 de 10 destinatário(s)")) << texto.toStdString();
    // The text has two sections, and a name's section is judged by its position: Bruna must stand
    // between the two headings and Davi after the second. Finding the names alone would not show
    // that they were told apart.
    const qsizetype paraSempre = texto.indexOf("O servidor recusou o e-mail dos pacientes abaixo.");
    const qsizetype porAgora = texto.indexOf(QStringLiteral("não foi possível agora; tente de novo mais tarde"));
    ASSERT_GE(paraSempre, 0) << texto.toStdString();
    ASSERT_GT(porAgora, paraSempre) << texto.toStdString();
    EXPECT_TRUE(texto.indexOf("Bruna - bruna@exemplo.test (550") > paraSempre &&
                texto.indexOf("Bruna - bruna@exemplo.test (550") < porAgora) << texto.toStdString();
    EXPECT_GT(texto.indexOf("Davi - davi@exemplo.test (451"), porAgora) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Ana -")) << texto.toStdString();
    EXPECT_TRUE(f->cmdSend->isEnabled());
    // The marks carry the state to the next send: whoever received the message loses the "X", and
    // the two who did not keep it.
    for (const QString& n : nomes) {
        SCOPED_TRACE(n.toStdString());
        const bool naoRecebeu = n == "Bruna" || n == "Davi";
        EXPECT_EQ(servidor.deliveries(n.toLower() + "@exemplo.test").size(), naoRecebeu ? 0 : 1);
        EXPECT_EQ(f->grid1->TextMatrix(linhaDe(f, n), 0), naoRecebeu ? "X" : "");
    }
    EXPECT_EQ(f->lbl_qtd->text(), "2");

    // Sent again: only the two are asked for; the busy mailbox takes it now.
    script.shown.clear();
    // No row is touched between the two sends; the recipients come from the marks the first one
    // left.
    f->cmdSend->click();
    const QString segunda = lastMessage();
    EXPECT_TRUE(segunda.startsWith("E-mail enviado a 1 de 2 destinatário(s)")) << segunda.toStdString();
    EXPECT_TRUE(segunda.contains("Bruna - bruna@exemplo.test (550")) << segunda.toStdString();
    EXPECT_FALSE(segunda.contains(QStringLiteral("não foi possível agora"))) << segunda.toStdString();
    // Two deliveries in total: the first to eight patients and the second to Davi alone. Bruna was
    // refused both times, so no delivery names her and she stays the one marked row.
    ASSERT_EQ(servidor.deliveries().size(), 2);
    EXPECT_EQ(servidor.deliveries()[1]["rcpt_tos"].toArray(), QJsonArray{"davi@exemplo.test"});
    for (const QString& n : nomes)
        EXPECT_EQ(servidor.deliveries(n.toLower() + "@exemplo.test").size(), n == "Bruna" ? 0 : 1) << n.toStdString();
    EXPECT_EQ(f->lbl_qtd->text(), "1");
}

// A server that takes three recipients a message: the mailing goes in as
// many messages as that needs, everyone receives it once and sees nobody else.
TEST_F(PatientMail, AServersRecipientLimitSplitsTheMailingAndEveryoneReceivesIt) {
    QStringList enderecos;
    for (int i = 1; i <= 8; ++i) {
        enderecos << QStringLiteral("paciente%1@exemplo.test").arg(i);
        paciente(QStringLiteral("Paciente %1").arg(i), enderecos.back());
    }
    paciente(QStringLiteral("Irmão do 1"), "PACIENTE1@exemplo.test");  // one family, one address
    peer::SmtpPeer servidor;
    // Nine patients share eight addresses, since "PACIENTE1" and "paciente1" count as the same
    // one. With three to a message that needs at least three messages, for example 3, 3 and 2.
    Frm_Email* f = enviaATodos(servidor, {"--max-recipients", "3"});
    ASSERT_TRUE(f);

    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    // Zero also covers the two patients who share an address: one delivery has to unmark both
    // rows.
    EXPECT_EQ(f->lbl_qtd->text(), "0") << "everyone received it: nobody stays marked";
    const auto entregas = servidor.deliveries();
    ASSERT_GE(entregas.size(), 3);
    QStringList todos;
    for (int i = 0; i < entregas.size(); ++i) {
        EXPECT_LE(entregas[i]["rcpt_tos"].toArray().size(), 3);
        // Lowered because either spelling of the shared address may have been used. The sorted
        // list must equal the eight addresses exactly, so one that was left out or served twice
        // would show.
        for (const auto& r : entregas[i]["rcpt_tos"].toArray()) todos << r.toString().toLower();
        EXPECT_FALSE(servidor.raw(i + 1).contains("exemplo.test")) << "no patient's address inside the message";
        EXPECT_EQ(entregas[i]["message_id"], entregas[0]["message_id"]) << "one message, in several envelopes";
    }
    todos.sort();
    QStringList esperados = enderecos;
    esperados.sort();
    EXPECT_EQ(todos, esperados);
}

// The label counts the recipients done of the whole as the server answers
// each, read from the window while the send goes on.
TEST_F(PatientMail, ProgressCountsTheRecipientsAsTheyAreAnswered) {
    peer::SmtpPeer servidor;
    // A pause of 0.15 seconds before each answer spreads six recipients over nearly a second, and
    // the reader looks every 20 milliseconds, so several steps can be seen.
    ASSERT_TRUE(servidor.start("starttls", autentica() + QStringList{"--rcpt-delay", "0.15"}));
    confiaNoCertificado();
    for (int i = 1; i <= 6; ++i) paciente(QStringLiteral("Paciente %1").arg(i), QStringLiteral("p%1@exemplo.test").arg(i));
    auto* f = abre();
    preenche(f, servidor.address());
    f->cmdMarcaTodos->click();
    QStringList vistos;
    QTimer leitor;
    // The timer can fire only if the send lets events through while the click is still running.
    // Repeated readings of the same text are dropped, which lets the check below demand a count
    // that rises each time.
    QObject::connect(&leitor, &QTimer::timeout, f, [&] {
        const QString t = f->lblProgress->text();
        if (t.contains("complete") && (vistos.isEmpty() || vistos.back() != t)) vistos << t;
    });
    leitor.start(20);
    f->cmdSend->click();
    leitor.stop();

    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    ASSERT_GE(vistos.size(), 3) << vistos.join(" | ").toStdString();
    int antes = 0;
    for (const QString& v : vistos) {
        const QRegularExpressionMatch m = QRegularExpression("^(\\d+)% complete \\((\\d+) de 6\\)$").match(v);
        ASSERT_TRUE(m.hasMatch()) << v.toStdString();
        EXPECT_GT(m.captured(2).toInt(), antes) << vistos.join(" | ").toStdString();
        // The percentage is an integer division, so it is cut and not rounded: 1 of 6 gives 16, 5
        // of 6 gives 83, and 100 appears only at 6 of 6.
        EXPECT_EQ(m.captured(1).toInt(), m.captured(2).toInt() * 100 / 6);
        antes = m.captured(2).toInt();
    }
    EXPECT_LT(vistos.front().section('(', 1).toInt(), 6) << "seen before the send ended";
}

// The mail component on its own: a body may be empty, and a refused
// recipient then still leaves the others served and told apart.
TEST_F(PatientMail, AnEmptyBodyWithARefusedRecipientReportsWhoReceivedIt) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica() + QStringList{"--reject", "bruna@exemplo.test"}));
    confiaNoCertificado();
    MailSender m;
    m.SMTPHost = servidor.address();
    m.From = "recepcao@clinica.test";
    // Four entries but three recipients, because the last repeats Ana in other letter case. With
    // Bruna refused, the report must say 2 of 3.
    m.BccList = "ana@exemplo.test;bruna@exemplo.test;carlos@exemplo.test;Ana@Exemplo.test";
    m.Subject = "Aviso";
    m.Message = QString();
    m.Username = "recepcao";
    m.Password = Senha;
    QStringList falhas;
    bool sucesso = false;
    QObject::connect(&m, &MailSender::SendFailed, [&](const QString& t) { falhas << t; });
    QObject::connect(&m, &MailSender::SendSuccesful, [&] { sucesso = true; });
    // Returns when the send is over and its signal has been emitted, so the results are read with
    // no event loop in between.
    m.Send();

    // A partly served mailing is reported through SendFailed, once, and SendSuccesful stays
    // silent. Who was served is read from SentRecipients and RefusedRecipients, which is what a
    // caller needs to send again to the right people.
    EXPECT_FALSE(sucesso);
    ASSERT_EQ(falhas.size(), 1);
    EXPECT_TRUE(falhas[0].startsWith(QStringLiteral("Enviado a 2 de 3 destinatários."))) << falhas[0].toStdString();
    EXPECT_EQ(m.SentRecipients, (QStringList{"ana@exemplo.test", "carlos@exemplo.test"}));
    ASSERT_EQ(m.RefusedRecipients.size(), 1);
    EXPECT_EQ(m.RefusedRecipients[0].address, "bruna@exemplo.test");
    EXPECT_FALSE(m.RefusedRecipients[0].temporary);
    // Empty because the send ran to its end; the refusal of one recipient does not count as having
    // been stopped.
    EXPECT_TRUE(m.StopReason.isEmpty()) << m.StopReason.toStdString();
    ASSERT_EQ(servidor.deliveries().size(), 1);
    EXPECT_EQ(servidor.deliveries()[0]["rcpt_tos"].toArray(), (QJsonArray{"ana@exemplo.test", "carlos@exemplo.test"}));
}

// A server still taking the message answers its end minutes later: that
// reply is awaited longer than any other (ten minutes against one, here
// scaled down to seconds), with the window alive and saying so, and everyone
// who received the message is unmarked.
TEST_F(PatientMail, TheReplyToTheEndOfTheMessageIsAwaitedLongerThanAnyOther) {
    const MailSender padrao;
    EXPECT_EQ(padrao.EndOfMessageSeconds, 10 * 60);
    EXPECT_EQ(padrao.ReplySeconds, 60);

    peer::SmtpPeer servidor;
    // The delay of 5 seconds lies between the two limits set below, 3 for ordinary replies and 30
    // for the end of the message. If the shorter limit were applied to that last reply, the send
    // would fail after 3 seconds.
    ASSERT_TRUE(servidor.start("starttls", autentica() + QStringList{"--data-delay", "5"}));
    confiaNoCertificado();
    const QStringList nomes{"Ana", "Bruna", "Carlos"};
    for (const QString& n : nomes) paciente(n, n.toLower() + "@exemplo.test");
    auto* f = abre();
    preenche(f, servidor.address());
    f->poSendMail->ReplySeconds = 3;
    f->poSendMail->EndOfMessageSeconds = 30;
    f->cmdMarcaTodos->click();
    bool aguardando = false;
    QTimer leitor;
    QObject::connect(&leitor, &QTimer::timeout, f, [&] {
        // Once seen, the flag stays true, because later lines push the waiting text away from the
        // end of the list before the send returns.
        aguardando = aguardando || status(f).endsWith(QStringLiteral("Aguardando o servidor..."));
    });
    leitor.start(50);
    f->cmdSend->click();
    leitor.stop();

    EXPECT_TRUE(aguardando) << "the wait is shown while the window answers";
    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    EXPECT_EQ(f->lbl_qtd->text(), "0");
    for (const QString& n : nomes) EXPECT_EQ(f->grid1->TextMatrix(linhaDe(f, n), 0), "") << n.toStdString();
    EXPECT_EQ(servidor.deliveries().size(), 1);
}

// "Sair" while the end of the message is awaited stops the wait at once: the
// server has the whole message and may deliver it, so the patients are named
// under that, stay marked, and the window stays to say so.
TEST_F(PatientMail, ExitDuringTheWaitStopsItAndNamesThePatientsAsMaybeDelivered) {
    peer::SmtpPeer servidor;
    // The server would answer after 30 seconds, so a send that ends within the 5 allowed below can
    // only have been stopped by the click.
    ASSERT_TRUE(servidor.start("starttls", autentica() + QStringList{"--data-delay", "30"}));
    confiaNoCertificado();
    const QStringList nomes{"Ana", "Bruna"};
    for (const QString& n : nomes) paciente(n, n.toLower() + "@exemplo.test");
    auto* f = abre();
    preenche(f, servidor.address());
    f->cmdMarcaTodos->click();
    QElapsedTimer saida;
    QTimer leitor;
    QObject::connect(&leitor, &QTimer::timeout, f, [&] {
        // The timer keeps firing after the click, so a running clock also serves as the sign that
        // "Sair" was already pressed. Clicking before the wait begins would stop the send at a
        // stage where nothing could have been delivered.
        if (saida.isValid() || !status(f).endsWith(QStringLiteral("Aguardando o servidor..."))) return;
        saida.start();
        f->BT_Sair->click();
    });
    leitor.start(50);
    f->cmdSend->click();
    leitor.stop();

    ASSERT_TRUE(saida.isValid()) << status(f).join(" | ").toStdString();
    EXPECT_LT(saida.elapsed(), 5000) << "stopped, not waited out";
    ASSERT_EQ(script.shown.size(), 1u);
    const QString texto = lastMessage();
    const qsizetype talvez = texto.indexOf(QStringLiteral("pode ter sido entregue"));
    ASSERT_GE(talvez, 0) << texto.toStdString();
    EXPECT_GT(texto.indexOf("Ana - ana@exemplo.test"), talvez) << texto.toStdString();
    EXPECT_GT(texto.indexOf("Bruna - bruna@exemplo.test"), talvez) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("duas vezes"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Erro de envio")) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Callback")) << texto.toStdString();
    for (const QString& n : nomes) EXPECT_EQ(f->grid1->TextMatrix(linhaDe(f, n), 0), "X") << n.toStdString();
    EXPECT_TRUE(f->cmdSend->isEnabled());
    // Lets any pending close take effect first, so the next check really shows that the first
    // "Sair" stopped the send and left the window open. The second one, with nothing running,
    // closes it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Forms::isLoaded<Frm_Email>());
    f->BT_Sair->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Email>());
}

// The connection drops after the message was handed over, before the server
// answered its end (the server kept it): the patients of that message are
// named apart as maybe delivered and stay marked, with the warning that
// sending again may reach them twice; nothing says the server refused
// anything. In a mailing split by the server's limit, those of the earlier
// message are unmarked and those of the later ones stay marked unnamed.
TEST_F(PatientMail, AConnectionDroppedAfterTheHandoverNamesThosePatientsApart) {
    // The numbers add up by message. In the split mailing of 9, the first 3 are confirmed, the
    // next 3 are in the message whose reply is lost, and the last 3 are never tried, which leaves
    // 9 - 3 = 6 marked.
    const struct {
        const char* nome;
        QStringList extra;  // for the server
        int pacientes;
        int enviados, talvez;  // the rest were never sent
    } casos[] = {
        {"one message", {"--data-drop", "1"}, 3, 0, 3},
        {"the second of a split mailing", {"--max-recipients", "3", "--data-drop", "2"}, 9, 3, 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both rounds use the same database, and patients left from the first would be listed and
        // sent to in the second.
        db().Execute("DELETE FROM Paciente");
        QStringList nomes;
        for (int i = 1; i <= c.pacientes; ++i) {
            nomes << QStringLiteral("Paciente %1").arg(i);
            paciente(nomes.back(), QStringLiteral("p%1@exemplo.test").arg(i));
        }
        peer::SmtpPeer servidor;
        Frm_Email* f = enviaATodos(servidor, c.extra);
        ASSERT_TRUE(f);

        ASSERT_EQ(script.shown.size(), 1u);
        const QString texto = lastMessage();
        EXPECT_FALSE(texto.contains("recusou")) << texto.toStdString();
        // 354 is the server's go-ahead for the message text, the last reply before the connection
        // drops. It is no refusal and must not be shown as the cause.
        EXPECT_FALSE(texto.contains("354")) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("duas vezes"))) << texto.toStdString();
        if (c.enviados > 0)
            EXPECT_TRUE(texto.startsWith(QStringLiteral("E-mail enviado a %1 de %2").arg(c.enviados).arg(c.pacientes)))
                << texto.toStdString();
        const qsizetype talvez = texto.indexOf(QStringLiteral("pode ter sido entregue"));
        ASSERT_GE(talvez, 0) << texto.toStdString();
        // The server's messages, in order: the one dropped is the last.
        const auto entregas = servidor.deliveries();
        ASSERT_FALSE(entregas.isEmpty());
        // The uncertain patients are taken from the server's last message and not assumed from
        // their order in the list, so the test does not depend on how the window splits the
        // mailing.
        QStringList guardados;
        for (const auto& r : entregas.back()["rcpt_tos"].toArray()) guardados << r.toString();
        ASSERT_EQ(guardados.size(), c.talvez);
        int marcados = 0;
        for (int i = 1; i <= c.pacientes; ++i) {
            const QString nome = nomes[i - 1], endereco = QStringLiteral("p%1@exemplo.test").arg(i);
            SCOPED_TRACE(nome.toStdString());
            // True for the dropped message too, since the server kept it. That is why the mark is
            // expected to go only where a delivery was also confirmed; the uncertain and the
            // untried both keep their "X".
            const bool recebeu = servidor.deliveries(endereco).size() == 1;
            const bool semConfirmacao = guardados.contains(endereco);
            // A missing name gives -1, which can never exceed the position of the heading, so
            // confirmed and untried patients count as not named.
            const bool nomeado = texto.indexOf(nome + " - " + endereco) > talvez;
            EXPECT_EQ(nomeado, semConfirmacao) << texto.toStdString();
            EXPECT_EQ(f->grid1->TextMatrix(linhaDe(f, nome), 0), recebeu && !semConfirmacao ? "" : "X");
            marcados += f->grid1->TextMatrix(linhaDe(f, nome), 0) == "X";
        }
        EXPECT_EQ(marcados, c.pacientes - c.enviados);
        EXPECT_EQ(f->lbl_qtd->text(), QString::number(c.pacientes - c.enviados));
        EXPECT_TRUE(f->cmdSend->isEnabled());
        Forms::unloadAll();
        script.shown.clear();
    }
}

// A mailbox out of room (452) first in a transaction is a refusal for now,
// not the server's limit of recipients: the others receive the message, the
// patient is named to try later, and the address is asked for once.
TEST_F(PatientMail, AFullMailboxFirstInTheMessageIsRefusedForNowNotTakenForTheLimit) {
    // Ana comes first by name, so she is the first recipient the server is asked about. Servers
    // also use 452 for "too many recipients", but with nobody accepted yet in the message that
    // reading makes no sense.
    for (const char* n : {"Ana", "Bruna", "Carlos"}) paciente(n, QString(n).toLower() + "@exemplo.test");
    peer::SmtpPeer servidor;
    Frm_Email* f = enviaATodos(servidor, {"--full", "ana@exemplo.test"});
    ASSERT_TRUE(f);

    ASSERT_EQ(script.shown.size(), 1u);
    const QString texto = lastMessage();
    EXPECT_TRUE(texto.startsWith("E-mail enviado a 2 de 3 destinatário(s)")) << texto.toStdString();
    const qsizetype depois = texto.indexOf(QStringLiteral("não foi possível agora"));
    ASSERT_GE(depois, 0) << texto.toStdString();
    EXPECT_GT(texto.indexOf("Ana - ana@exemplo.test (452"), depois) << texto.toStdString();
    // Read as the limit of recipients, the reply would make the client carry the address over to
    // another message and ask for it again; a count of 1 rules that out.
    EXPECT_EQ(servidor.commands().count("RCPT TO:<ana@exemplo.test>"), 1) << servidor.commands().toStdString();
    EXPECT_EQ(servidor.deliveries("bruna@exemplo.test").size(), 1);
    EXPECT_EQ(servidor.deliveries("carlos@exemplo.test").size(), 1);
    EXPECT_EQ(f->grid1->TextMatrix(linhaDe(f, "Ana"), 0), "X");
    EXPECT_EQ(f->lbl_qtd->text(), "1");
}

// Non-breaking spaces and a line separator (Shift+Enter) typed into the
// message arrive as typed, between paragraphs kept as lines.
TEST_F(PatientMail, NonBreakingSpacesAndLineSeparatorsArriveAsTyped) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica()));
    confiaNoCertificado();
    paciente("Ana", "ana@exemplo.test");
    auto* f = abre();
    preenche(f, servidor.address());
    f->txtMsg->clear();
    f->txtMsg->setFocus();
    QTest::keyClicks(f->txtMsg, "R$");
    // QTest::keyClicks() handles ASCII text only, so the non-breaking space is sent as a key event
    // that carries the character itself.
    QTest::sendKeyEvent(QTest::Click, f->txtMsg, Qt::Key_unknown, QString(QChar(0x00A0)), Qt::NoModifier);
    QTest::keyClicks(f->txtMsg, "150,00");
    QTest::keyClick(f->txtMsg, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(f->txtMsg, "Dra.");
    QTest::keyClick(f->txtMsg, Qt::Key_Return);
    f->txtMsg->insertPlainText(QStringLiteral("colado:\u00a0fim"));
    marca(f, "Ana");
    f->cmdSend->click();

    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    ASSERT_EQ(servidor.deliveries().size(), 1);
    // Shift+Enter gives U+2028 inside a paragraph, and Enter starts a new one, which travels as CR
    // LF. QTextDocument::toPlainText() turns the first into a newline and U+00A0 into an ordinary
    // space, so a body read that way would fail here.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(servidor.deliveries()[0]["body_b64"].toString().toLatin1())),
              QStringLiteral("R$\u00a0150,00\u2028Dra.\r\ncolado:\u00a0fim"));
}

// Esc normally closes the window, as the end of the test shows from the server box. Inside a
// message that has been typed into it must not, or one key would throw the text away.
TEST_F(PatientMail, EscInsideAChangedMessageStaysInTheWindow) {
    auto* f = abre();
    f->SSTab1->setCurrentIndex(0);
    f->txtMsg->setFocus();
    QTest::keyClicks(f->txtMsg, "linha");
    QTest::keyClick(f->txtMsg, Qt::Key_Escape);
    EXPECT_TRUE(Forms::isLoaded<Frm_Email>());
    // Enter must add a line to the message; it may not move the focus or press a button.
    QTest::keyClick(f->txtMsg, Qt::Key_Return);
    EXPECT_EQ(f->txtMsg->toPlainText(), "linha\n");
    f->txtServer->setFocus();
    QTest::keyClick(f->txtServer, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Email>());
}

}  // namespace

namespace {

// Typing as on a keyboard, accents included (QTest's own helper takes ASCII only).
void digita(QWidget* w, const QString& texto) {
    // Goes through the text by UTF-16 unit. Accented letters are one unit each, but a character
    // beyond U+FFFF would arrive as two separate halves, so such text should be inserted another
    // way.
    for (QChar c : texto) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// As a new receptionist would: the menu of the main window, the fields typed
// in, two patients clicked, one file attached, "Enviar"; then each patient's
// mailbox is read.
TEST_F(PatientMail, NewUserSendsOneMessageWithAnAttachmentToTwoPatients) {
    peer::SmtpPeer servidor;
    ASSERT_TRUE(servidor.start("starttls", autentica()));
    confiaNoCertificado();
    paciente("Ana Souza", "ana@exemplo.test");
    paciente("Bruno Lima", "bruno@exemplo.test");
    paciente("Carla Dias", "carla@exemplo.test");
    QFile arquivo(file("orientacoes.pdf"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("%PDF-1.4\n% orientações pré-consulta\n%%EOF\n");
    arquivo.close();

    VForm* principal = Forms::get("Frm_Principal");
    ASSERT_TRUE(principal);
    // The menu opens the window as a modal one. The scripted answer shows it and returns at once,
    // so trigger() comes back and the test can go on using the open window.
    script.onModal = [](QWidget* w) {
        w->show();
        return 0;
    };
    auto* menu = principal->findChild<QAction*>("Mnu_email");
    ASSERT_TRUE(menu && menu->isEnabled());
    menu->trigger();
    // Uses ifLoaded() and not get(), so the window has to have been opened by the menu and is not
    // created by the lookup itself.
    auto* f = Forms::ifLoaded<Frm_Email>();
    ASSERT_TRUE(f);
    showActive(f);
    QCoreApplication::processEvents();

    f->SSTab1->setCurrentIndex(1);
    // These fields are composite controls: keys must go to the inner editor, reached as the focus
    // proxy, and not to the frame around it. The plain line edits below take them directly.
    digita(f->txtFromName->widget()->focusProxy(), QStringLiteral("Clínica Bem Estar"));
    digita(f->txtFrom->widget()->focusProxy(), "recepcao@clinica.test");
    digita(f->txtServer, servidor.address());
    digita(f->txtUserName, "recepcao");
    digita(f->txtPassword, Senha);
    f->SSTab1->setCurrentIndex(0);
    digita(f->txtSubject->widget()->focusProxy(), QStringLiteral("Orientações para sua consulta"));
    f->txtMsg->setFocus();
    digita(f->txtMsg, QStringLiteral("Bom dia! Segue o arquivo com as orientações."));
    // Queued before the click, since the dialog takes its answer while the click is being handled.
    script.fileLists.push_back({arquivo.fileName()});
    f->cmdBrowse->click();
    marca(f, "Ana Souza");
    marca(f, "Carla Dias");
    EXPECT_EQ(f->lbl_qtd->text(), "2");
    f->cmdSend->click();

    EXPECT_EQ(messages(), QStringList{"E-mail enviado com sucesso!"});
    // Reads the result as each patient would see it: one message in each mailbox, complete with
    // its attachment, however many recipients shared the envelope.
    for (const char* quem : {"ana@exemplo.test", "carla@exemplo.test"}) {
        SCOPED_TRACE(quem);
        const auto caixa = servidor.deliveries(quem);
        ASSERT_EQ(caixa.size(), 1);
        EXPECT_EQ(caixa[0]["subject"].toString(), QStringLiteral("Orientações para sua consulta"));
        EXPECT_EQ(caixa[0]["from"].toString(), QStringLiteral("Clínica Bem Estar <recepcao@clinica.test>"));
        EXPECT_EQ(caixa[0]["body"].toString(), QStringLiteral("Bom dia! Segue o arquivo com as orientações."));
        ASSERT_EQ(caixa[0]["attachments"].toArray().size(), 1);
        EXPECT_EQ(caixa[0]["attachments"].toArray()[0].toObject()["filename"].toString(), "orientacoes.pdf");
    }
    EXPECT_TRUE(servidor.deliveries("bruno@exemplo.test").isEmpty());
    EXPECT_TRUE(f->cmdSend->isEnabled());
}

}  // namespace
