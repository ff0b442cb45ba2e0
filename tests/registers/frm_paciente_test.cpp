// The patient window driven as the receptionist drives it, on a real
// database file: save and load round trips, load by code and by name, change,
// delete, the appointments tab, the anamnesis stamp and the hand-back to the
// booking window.
#include "support/lumo_fixture.h"
#include "grid_checks.h"
#include "support/test_env.h"

#include "registers/Frm_Paciente.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "controls/TypeAhead.h"

#include <QLineEdit>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMap>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>

#include <ostream>


namespace {

// Stands in for the booking window when the program has none yet: only its
// patient-name box matters here.
class BookingStandIn : public VForm {
public:
    // The object name matters as much as the member: nomeNaAgenda finds the box by the name
    // Txt_Paciente.
    BookingStandIn() { Txt_Paciente = LumoText::create(this, QStringLiteral("Txt_Paciente"), {{"ALABEL", "Paciente"}}); }
    LumoText* Txt_Paciente;
};

// Gives each test a new database file and a clock fixed at 15/03/2026 10:00. Tests type into the
// window from abre, save with salva, read the stored row with linha and bring a patient back with
// carrega. The insert helpers write straight to the tables, for rows the patient window does not
// create itself.
class PacienteTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
        openNewDatabase();
        // Registration dates, anamnesis stamps, ages and the limit for birth dates are all checked
        // against this day. Moving it changes the expected values in many tests.
        script.now = QDateTime(QDate(2026, 3, 15), QTime(10, 0));
    }

    Frm_Paciente* abre() {
        Frm_Paciente* f = Forms::get<Frm_Paciente>();
        showActive(f);
        return f;
    }
    // Saves with F4 and returns the new patient's code from the message title.
    QString salva(Frm_Paciente* f) {
        // The key goes to the button, so the focus stays where the test left it. "Código: " has
        // eight characters, so a title of "Código: 12" gives "12". The title read is that of the
        // last message, whatever it was: after a refused save the result is no usable code, and
        // the tests of refusals ignore it.
        QTest::keyClick(f->CMD_Confirmar, Qt::Key_F4);
        // A save handed back to the booking window shows no message, and then there is no code to
        // return.
        if (script.shown.empty()) return {};
        return script.shown.back().title.mid(QStringLiteral("Código: ").size());
    }
    // The count is only expected, not asserted, so the test goes on and its later comparisons
    // report as well when the row is missing.
    Recordset linha(const QString& codigo) {
        Recordset rs = db().OpenRecordset("SELECT * FROM Paciente WHERE id_paciente = ?", {codigo.toLongLong()});
        EXPECT_EQ(rs.RecordCount(), 1) << codigo.toStdString();
        return rs;
    }
    // setText moves no focus, so the handler that loads the patient is called directly, as leaving
    // the code box would do.
    Frm_Paciente* carrega(const QString& codigo) {
        Frm_Paciente* f = abre();
        f->Txt_cod->setText(codigo);
        f->txt_cod_LostFocus();
        return f;
    }
    // The short name is the first five characters: "Dr. Tiago" gives "Dr. T", which is what the
    // appointments grid is expected to show. Returns the new professional's code for novaConsulta.
    qint64 novoMedico(const QString& nome) {
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES (?, ?, ?)",
                     {nome, nome.left(5), QStringLiteral("Clínica")});
        return db().LastInsertId();
    }
    // Dates are stored as dd/mm/yyyy text. Plan 1 and kind 1 are the rows a new database comes
    // with, shown in the grid as Particular and Consulta. No check is made that the professional
    // exists, so a test can pass a code nobody has.
    void novaConsulta(const QString& paciente, const QString& data, qint64 medico, int atendido = 0) {
        db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                     "VALUES (?, '09:00', ?, ?, '', 1, 1, ?)",
                     {data, medico, paciente.toLongLong(), atendido});
    }
    // Counts the rows in the table itself, so a test can tell a refused save from one that only
    // showed the wrong message.
    int pacientes() { return db().OpenRecordset("SELECT id_paciente FROM Paciente").Size(); }
};

// ------------------------------------------------------------------ round trip

struct Ficha {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* caso;
    // typed
    const char* nome;
    // The masked boxes take their text with the mask in it: an underscore stands for each digit
    // not typed, as in "12/0_/____".
    const char* nasc;
    const char* ddd;
    const char* fone;
    const char* cel;
    const char* com;
    const char* cep;
    bool feminino;
    const char* estado;  // "" = the empty entry
    // An empty profession or plan is expected to leave a null in the patient's row, not a code.
    const char* profissao;
    const char* convenio;
    bool marcas;
    const char* obs;
    // stored
    const char* nascGravado;
    // A mask left wholly blank is stored as an empty text in the area code, phones and postal
    // code. The birth date is the exception and keeps its "__/__/____".
    const char* dddGravado;
    // Phones lose their hyphen but keep the underscores of a half-typed number: "3222-____" is
    // stored as "3222____". The postal code is stored with its hyphen.
    const char* foneGravado;
    const char* celGravado;
    const char* comGravado;
    const char* cepGravado;
    const char* sexoGravado;
    // shown again
    const char* foneMostrado;
    // The hyphen comes back on loading, so "998877__" is shown as "9988-77__", and an empty stored
    // text is shown as the blank mask.
    const char* celMostrado;
    const char* cepMostrado;
    const char* dddMostrado;
};
// Puts the case name in GoogleTest's output instead of the bytes of the struct. The attribute
// keeps compilers quiet if they see no use of it.
[[maybe_unused]] void PrintTo(const Ficha& c, std::ostream* os) { *os << c.caso; }

class RoundTrip : public PacienteTest, public ::testing::WithParamInterface<Ficha> {};

// Types a whole record, saves it, compares the table row with the "Gravado" values, then loads the
// patient by code and compares the boxes with the "Mostrado" ones. Both halves are needed: a fault
// that spoils a value on saving and mends it on loading would pass a check of the boxes alone.
TEST_P(RoundTrip, EveryFieldIsStoredInItsFormAndShownAgain) {
    const Ficha& c = GetParam();
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QString::fromUtf8(c.nome));
    f->txtdata->setText(QString::fromUtf8(c.nasc));
    f->txt_DDD->setText(QString::fromUtf8(c.ddd));
    f->txttelefone->setText(QString::fromUtf8(c.fone));
    f->txt_Celular->setText(QString::fromUtf8(c.cel));
    f->TxttelCOMERCIAL->setText(QString::fromUtf8(c.com));
    f->Txt_CEP->setText(QString::fromUtf8(c.cep));
    // Only the female button is ever set. The other cases leave the choice as the window opens,
    // and that must be stored as "M".
    if (c.feminino) f->PF->setChecked(true);
    // findText("") finds the empty entry of the list. A text that is not in the list would give -1
    // and leave nothing selected.
    f->Cbo_Estado->setCurrentIndex(f->Cbo_Estado->findText(QString::fromUtf8(c.estado)));
    f->Cbo_Profissao->setText(QString::fromUtf8(c.profissao));
    f->Cbo_Convenio->setText(QString::fromUtf8(c.convenio));
    f->txt_RG->setText(QStringLiteral("12.345.678-9"));
    f->txt_Natural->setText(QStringLiteral("Recife"));
    f->Txt_CUTIS->setText(QStringLiteral("Parda"));
    f->Txt_ESCOLA->setText(QStringLiteral("Superior"));
    f->Txt_email->setText(QStringLiteral("ana@exemplo.com.br"));
    f->Txt_End->setText(QStringLiteral("Rua das Flores, 10"));
    f->txt_bairro->setText(QStringLiteral("Boa Vista"));
    f->Txt_Cidade->setText(QStringLiteral("Recife / PE"));
    f->Txtobs->setPlainText(QString::fromUtf8(c.obs));
    f->txt_HF->setPlainText(QStringLiteral("Pai hipertenso"));
    f->txt_HS->setPlainText(QStringLiteral("Caminha"));
    for (QCheckBox* k : {f->Check1, f->CK_FUM, f->CK_ALE, f->CK_DIA, f->CK_HIP}) k->setChecked(c.marcas);

    const QString codigo = salva(f);
    // Asserted, because everything below looks the patient up by this code.
    ASSERT_FALSE(codigo.isEmpty());
    EXPECT_EQ(script.shown.back().text, "Cadastrado com Sucesso !!!");
    EXPECT_EQ(f->Txt_Nome->Text(), "") << "the window is emptied for the next patient";

    Recordset rs = linha(codigo);
    EXPECT_EQ(rs.Text(u"nome"), QString::fromUtf8(c.nome));
    // The registration date is not typed anywhere: it comes from the clock set in SetUp.
    EXPECT_EQ(rs.Text(u"Data"), "15/03/2026");
    EXPECT_EQ(rs.Text(u"Nasc"), QString::fromUtf8(c.nascGravado));
    EXPECT_EQ(rs.Text(u"DDD"), QString::fromUtf8(c.dddGravado));
    EXPECT_EQ(rs.Text(u"telefone"), QString::fromUtf8(c.foneGravado));
    EXPECT_EQ(rs.Text(u"Tel_CEL"), QString::fromUtf8(c.celGravado));
    EXPECT_EQ(rs.Text(u"Tel_COM"), QString::fromUtf8(c.comGravado));
    EXPECT_EQ(rs.Text(u"cep"), QString::fromUtf8(c.cepGravado));
    EXPECT_EQ(rs.Text(u"SEXO"), QString::fromUtf8(c.sexoGravado));
    // These three columns hold codes, so an empty choice has to be a null; a 0 or an empty text
    // would fail here.
    EXPECT_EQ(rs.IsNull(u"a_esci"), QString::fromUtf8(c.estado).isEmpty());
    EXPECT_EQ(rs.IsNull(u"profissão"), QString::fromUtf8(c.profissao).isEmpty());
    EXPECT_EQ(rs.IsNull(u"a_CONV"), QString::fromUtf8(c.convenio).isEmpty());
    // The columns stand in the order of the check boxes ticked above, so Check1 is the one stored
    // in "inativo".
    for (const char* k : {"inativo", "CK_FUM", "CK_ALE", "CK_DIA", "CK_HIP"})
        EXPECT_EQ(rs.Field(QString::fromLatin1(k)).toInt(), c.marcas ? 1 : 0) << k;
    EXPECT_EQ(rs.Text(u"cor"), "Parda");
    EXPECT_EQ(rs.Text(u"A_HPP"), "");

    // The save emptied the window, so whatever the boxes show after this load was read from the
    // table.
    f->Txt_cod->setText(codigo);
    f->txt_cod_LostFocus();
    EXPECT_EQ(f->Txt_Nome->Text(), QString::fromUtf8(c.nome));
    EXPECT_EQ(f->Label17->text(), QString::fromUtf8(c.nome));
    // Compared with the stored value, as the birth date is kept exactly as it is shown, mask
    // included.
    EXPECT_EQ(f->txtdata->Text(), QString::fromUtf8(c.nascGravado));
    EXPECT_EQ(f->txt_DDD->Text(), QString::fromUtf8(c.dddMostrado));
    EXPECT_EQ(f->txttelefone->Text(), QString::fromUtf8(c.foneMostrado));
    EXPECT_EQ(f->txt_Celular->Text(), QString::fromUtf8(c.celMostrado));
    EXPECT_EQ(f->Txt_CEP->Text(), QString::fromUtf8(c.cepMostrado));
    EXPECT_EQ(f->PF->isChecked(), c.feminino);
    EXPECT_EQ(f->Cbo_Estado->currentText(), QString::fromUtf8(c.estado));
    EXPECT_EQ(f->Cbo_Profissao->Text(), QString::fromUtf8(c.profissao));
    EXPECT_EQ(f->Cbo_Convenio->Text(), QString::fromUtf8(c.convenio));
    EXPECT_EQ(f->txt_RG->Text(), "12.345.678-9");
    EXPECT_EQ(f->txt_Natural->Text(), "Recife");
    EXPECT_EQ(f->Txt_CUTIS->Text(), "Parda");
    EXPECT_EQ(f->Txt_ESCOLA->Text(), "Superior");
    EXPECT_EQ(f->Txt_email->Text(), "ana@exemplo.com.br");
    EXPECT_EQ(f->Txt_End->Text(), "Rua das Flores, 10");
    EXPECT_EQ(f->txt_bairro->Text(), "Boa Vista");
    EXPECT_EQ(f->Txt_Cidade->Text(), "Recife / PE");
    EXPECT_EQ(f->Txtobs->toPlainText(), QString::fromUtf8(c.obs));
    EXPECT_EQ(f->txt_HF->toPlainText(), "Pai hipertenso");
    EXPECT_EQ(f->txt_HS->toPlainText(), "Caminha");
    EXPECT_EQ(f->Lbl_DATA->text(), "15/03/2026");
    for (QCheckBox* k : {f->Check1, f->CK_FUM, f->CK_ALE, f->CK_DIA, f->CK_HIP}) EXPECT_EQ(k->isChecked(), c.marcas);
}

// Three kinds of record: every field filled, nothing but the name, and masks broken off halfway.
// The last one fixes that an unfinished number is kept: the area code "8_" goes in and comes back
// as "8_".
INSTANTIATE_TEST_SUITE_P(
    Fichas, RoundTrip,
    ::testing::Values(
        Ficha{"completa", "Ana Souza", "05/04/1980", "81", "3222-1100", "9988-7766", "3033-4455", "50000-100", true,
              "Casado(a)", "Professora", "Unimed", true, "Diz \"sempre\" e d'água",
              "05/04/1980", "81", "32221100", "99887766", "30334455", "50000-100", "F",
              "3222-1100", "9988-7766", "50000-100", "81"},
        Ficha{"so_nome", "Bruno Lima", "__/__/____", "__", "____-____", "____-____", "____-____", "_____-___", false,
              "", "", "", false, "",
              "__/__/____", "", "", "", "", "", "M",
              "____-____", "____-____", "_____-___", "__"},
        Ficha{"parcial", "Carla Dias", "12/0_/____", "8_", "3222-____", "9988-77__", "____-____", "5000_-___", false,
              "Solteiro(a)", "", "Particular", false, "",
              "12/0_/____", "8_", "3222____", "998877__", "", "5000_-___", "M",
              "3222-____", "9988-77__", "5000_-___", "8_"}),
    [](const auto& i) { return std::string(i.param.caso); });

// Mobile numbers of eight or nine digits, typed or stored, are kept whole;
// a stored eight-digit number loads and saves unchanged.
TEST_F(PacienteTest, MobileOfEightOrNineDigitsRoundTrips) {
    // An entry with "digitado" goes through the keyboard and is saved as a new patient. An entry
    // without it is put into the table first, loaded, and saved again untouched.
    struct Caso {
        const char* nome;
        const char* digitado;  // typed into the empty box; "" when loaded
        const char* guardado;  // stored before (loaded) or expected after the save
        const char* mostrado;
    } casos[] = {
        {"nine typed", "912345678", "912345678", "91234-5678"},
        {"eight typed", "33334444", "33334444", "3333-4444"},
        {"eight stored", "", "33334444", "3333-4444"},
        {"nine stored", "", "987654321", "98765-4321"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        script.shown.clear();
        QString codigo;
        Frm_Paciente* f = abre();
        if (*c.digitado) {
            f->Txt_Nome->setText(QStringLiteral("Cel"));
            f->txt_Celular->setFocus();
            // Keys enter a masked box at the cursor, so it is set to the start; from anywhere else
            // the digits would land in the wrong places.
            f->txt_Celular->setCursorPosition(0);
            QTest::keyClicks(f->txt_Celular, QString::fromLatin1(c.digitado));
            // The hyphen moves with the length: eight digits read "3333-4444", nine read
            // "91234-5678".
            EXPECT_EQ(f->txt_Celular->Text(), QString::fromLatin1(c.mostrado));
            codigo = salva(f);
        } else {
            // Written straight to the table, so the number has not passed through the box before
            // the load is tested.
            db().Execute("INSERT INTO Paciente (nome, Tel_CEL) VALUES ('Cel', ?)", {QString::fromLatin1(c.guardado)});
            codigo = QString::number(db().LastInsertId());
            f = carrega(codigo);
            EXPECT_EQ(f->txt_Celular->Text(), QString::fromLatin1(c.mostrado));
            // salva is not used here because the code is already known from the insert.
            QTest::keyClick(f->CMD_Confirmar, Qt::Key_F4);
        }
        EXPECT_FALSE(messages().contains(QStringLiteral("Telefone inválido")));
        EXPECT_EQ(linha(codigo).Text(u"Tel_CEL"), QString::fromLatin1(c.guardado));
        // Loaded once more after the save, so the number is shown to survive the whole circle and
        // not just one direction.
        f = carrega(codigo);
        EXPECT_EQ(f->txt_Celular->Text(), QString::fromLatin1(c.mostrado));
        // Closed so that the next case starts from a new window, with no patient loaded and a
        // blank mobile box.
        f->Unload();
    }
}

// The address boxes show a district, a city or a document whole, and the
// window does not move when the age fills or a label turns bold on focus.
TEST_F(PacienteTest, BoxesFitTheirTextsAndNothingMovesOnFocus) {
    Frm_Paciente* f = abre();
    struct Caixa {
        LumoText* box;
        const char* texto;
    } caixas[] = {
        {f->txt_bairro, "Jardim América"},          {f->Txt_Cidade, "Belo Horizonte/MG"},
        {f->txt_RG, "MG-12.345.678"},               {f->Cbo_Convenio, "Bradesco Saúde"},
        {f->Cbo_Profissao, "Engenheira agrônoma"},  {f->txt_Natural, "Belo Horizonte/MG"},
    };
    for (const Caixa& c : caixas) {
        SCOPED_TRACE(c.texto);
        // A LumoText is a container; the width that counts is that of the line edit inside it.
        QLineEdit* e = c.box->widget()->findChild<QLineEdit*>();
        ASSERT_TRUE(e);
        // Measured in bold, the wider form of the text, with six pixels to spare.
        QFont bold = e->font();
        bold.setBold(true);
        EXPECT_GE(e->width(), QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.texto)) + 6);
    }
    for (MaskedEdit* m : {f->txt_DDD, f->txttelefone, f->txt_Celular, f->TxttelCOMERCIAL, f->Txt_CEP, f->txtdata}) {
        QFont bold = m->font();
        bold.setBold(true);
        // These boxes are measured with the text they show on opening, which is the mask itself.
        EXPECT_GE(m->width(), QFontMetrics(bold).horizontalAdvance(m->Text()) + 6) << m->objectName().toStdString();
    }
    // The labelled boxes start on white, as they look after losing the focus.
    for (QWidget* w : f->findChildren<QWidget*>()) {
        // fromWidget gives null for a widget that is not a LumoText, and those are passed over.
        LumoText* l = LumoText::fromWidget(w);
        if (!l) continue;
        QLineEdit* e = w->findChild<QLineEdit*>();
        // The box with the focus is left out, since only boxes without it are expected to be
        // white.
        if (e && !e->hasFocus())
            EXPECT_EQ(e->palette().color(QPalette::Base), QColor(Qt::white)) << w->objectName().toStdString();
    }
    // Only visible widgets are recorded. The rectangles are relative to each parent, so a shift
    // inside any panel shows up as well.
    QMap<QWidget*, QRect> antes;
    for (QWidget* w : f->findChildren<QWidget*>())
        if (w->isVisible()) antes[w] = w->geometry();
    // A birth year of 1900 gives an age of three digits, the widest text the age label is likely
    // to hold. It is filled after the positions were recorded, so a label that grows would be
    // caught.
    f->txtdata->setText(QStringLiteral("05/04/1900"));
    for (QWidget* w : std::initializer_list<QWidget*>{f->txtdata, f->txt_Celular, f->Txt_CEP, f->Cbo_Estado, f->txt_DDD,
                       f->txttelefone, f->TxttelCOMERCIAL, f->txt_bairro->widget(), f->Txt_Nome->widget()}) {
        // A LumoText takes the focus through its own SetFocus; plain widgets such as the masked
        // boxes go through Qt's setFocus.
        if (LumoText* l = LumoText::fromWidget(w)) l->SetFocus();
        else w->setFocus();
        // Layout changes are carried out by posted events, so they must run before positions are
        // compared.
        QApplication::processEvents();
        for (auto it = antes.begin(); it != antes.end(); ++it)
            EXPECT_EQ(it.key()->geometry(), it.value())
                << it.key()->objectName().toStdString() << " moved with the focus on " << w->objectName().toStdString();
    }
}

// Only the warnings are new compared with a full record: an unfinished postal code or mobile
// number brings a message each, and the save goes on to its usual success message.
TEST_F(PacienteTest, PartialPostalCodeAndMobileWarnButAreSavedAsTyped) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Dora"));
    f->Txt_CEP->setText(QStringLiteral("5000_-___"));
    f->txt_Celular->setText(QStringLiteral("9988-77__"));
    // The code returned is not needed: the messages and the focus are what is checked.
    salva(f);
    EXPECT_TRUE(messages().contains("CEP inválido"));
    EXPECT_TRUE(messages().contains("Telefone inválido"));
    EXPECT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");
    // The saved patient is gone from the window: the next one is typed from
    // the name, not from the emptied postal code or phone.
    QApplication::processEvents();
    EXPECT_TRUE(f->Txt_Nome->widget()->focusProxy()->hasFocus())
        << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString("none"));
}

// ------------------------------------------------------------------ change

TEST_F(PacienteTest, ChangeKeepsRegistrationDateAndWritesAnamnesisAndHistoryTexts) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Eva"));
    const QString codigo = salva(f);

    // The clock moves to 02/04/2026 before the change. If the save wrote the registration date
    // again, the row would show that day instead of 15/03/2026.
    script.now = QDateTime(QDate(2026, 4, 2), QTime(9, 0));
    f->Txt_cod->setText(codigo);
    f->txt_cod_LostFocus();
    // Holds both kinds of quote, which would break the statement if the text were pasted into the
    // SQL.
    f->Txt_TEXTO->setPlainText(QStringLiteral("01/04/26 - Queixa de \"dor\" e d'olhos; 'aspas'"));
    f->Txt_CUTIS->setText(QStringLiteral("Branca"));
    f->Txt_ESCOLA->setText(QStringLiteral("Médio"));
    // The history boxes are reached by index: 4 is stored in consideracoesgerais and 11 in
    // tracosdepersonalidade. Renumbering the array would send texts to other columns.
    f->TXT[4]->setPlainText(QStringLiteral("Considera"));
    f->TXT[11]->setPlainText(QStringLiteral("Calma"));
    salva(f);
    EXPECT_EQ(script.shown.back().text, "Alterado com Sucesso !!!");
    // The title carries the code after a change too, so salva returns it for both kinds of save.
    EXPECT_EQ(script.shown.back().title, "Código: " + codigo);

    Recordset rs = linha(codigo);
    EXPECT_EQ(rs.Text(u"Data"), "15/03/2026");
    EXPECT_EQ(rs.Text(u"A_HPP"), "01/04/26 - Queixa de \"dor\" e d'olhos; 'aspas'");
    EXPECT_EQ(rs.Text(u"cor"), "Branca");
    EXPECT_EQ(rs.Text(u"Escolaridade"), "Médio");
    EXPECT_EQ(rs.Text(u"consideracoesgerais"), "Considera");
    EXPECT_EQ(rs.Text(u"tracosdepersonalidade"), "Calma");
    // One entry comes from the first save and one from the change.
    EXPECT_EQ(HiddenLists::List1().Items().count("Eva"), 2) << "each save appends the name";
}

// A code in the box makes the save a change. With no row 77 to change, the message has to name the
// code, no patient may be added under it, and the typed name has to stay for another try.
TEST_F(PacienteTest, ChangeWithACodeNoPatientHasIsRefusedAndKeepsTheTyping) {
    Frm_Paciente* f = abre();
    f->Txt_cod->setText(QStringLiteral("77"));
    f->Txt_Nome->setText(QStringLiteral("Fabio"));
    salva(f);
    EXPECT_TRUE(lastMessage().contains("77"));
    EXPECT_NE(lastMessage(), "Alterado com Sucesso !!!");
    EXPECT_EQ(pacientes(), 0);
    EXPECT_EQ(f->Txt_Nome->Text(), "Fabio");
}

// The window holds Gil's data while the code box already says Hugo's. A save that trusted the code
// alone would write Gil's name over Hugo's row, so both rows are read back afterwards.
TEST_F(PacienteTest, SaveWithAnotherCodeTypedLoadsThatPatientFirst) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Gil"));
    const QString gil = salva(f);
    f->Txt_Nome->setText(QStringLiteral("Hugo"));
    // Possible without clearing anything, because the save of Gil emptied the window, code
    // included.
    const QString hugo = salva(f);

    f->Txt_cod->setText(gil);
    f->txt_cod_LostFocus();
    f->Txt_cod->setText(hugo);  // typed, the box not left yet
    salva(f);
    EXPECT_EQ(linha(gil).Text(u"nome"), "Gil");
    EXPECT_EQ(linha(hugo).Text(u"nome"), "Hugo");
}

TEST_F(PacienteTest, FailingStatementIsReportedNothingIsKeptAndTheTypingStays) {
    // The trigger makes SQLite refuse each new patient with this text, which is then expected in
    // the message shown. It sits on Paciente only, so adding the profession can still succeed.
    db().Execute("CREATE TRIGGER falha BEFORE INSERT ON Paciente BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Iris"));
    // A profession not in the table yet is added by the same save. It has to be undone together
    // with the failed patient, or each failed try would leave a stray row behind.
    f->Cbo_Profissao->setText(QStringLiteral("Pintora"));
    salva(f);
    EXPECT_TRUE(lastMessage().contains("disco cheio"));
    EXPECT_EQ(f->Txt_Nome->Text(), "Iris");
    EXPECT_EQ(f->Cbo_Profissao->Text(), "Pintora");
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM Profissao").Size(), 0) << "the profession added went back too";
}

// ------------------------------------------------------------------ profession and plan

TEST_F(PacienteTest, ProfessionAndPlanTypedInAnotherCaseMapToTheSameRow) {
    Frm_Paciente* f = abre();
    struct Caso {
        const char* nome;
        const char* profissao;
        const char* convenio;
    } casos[] = {{"Joao", "Médico", "particular"}, {"Julia", "MÉDICO", "PARTICULAR"}, {"Jose", " médico ", "Particular"}};
    QStringList codigos;
    for (const Caso& c : casos) {
        f->Txt_Nome->setText(QString::fromUtf8(c.nome));
        f->Cbo_Profissao->setText(QString::fromUtf8(c.profissao));
        f->Cbo_Convenio->setText(QString::fromUtf8(c.convenio));
        codigos << salva(f);
    }
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM Profissao").Size(), 1);
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM convenio").Size(), 1) << "Particular is the seeded row";
    for (const QString& c : codigos) {
        Recordset rs = linha(c);
        EXPECT_EQ(rs.Field(u"profissão"), linha(codigos[0]).Field(u"profissão"));
        // Code 1 is the plan the new database came with.
        EXPECT_EQ(rs.Field(u"a_CONV").toInt(), 1);
    }
}

// Two rows of a code table may share a name: a patient saved again keeps the
// row it refers to while its box still shows that row's name, and takes
// another only when the user types another name.
TEST_F(PacienteTest, SavedAgainKeepsItsProfessionAndPlanAmongRowsOfTheSameName) {
    // The rows get the codes 1 and 2 for Professora and 3 for Dentista.
    db().Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Professora'), ('Professora'), ('Dentista')");
    // Code 1 is taken by Particular, so the two Unimed rows get 2 and 3.
    db().Execute("INSERT INTO convenio (convenio) VALUES ('Unimed'), ('Unimed')");
    const int prof2 = 2, conv3 = 3;  // the second row of each name
    db().Execute("INSERT INTO Paciente (nome, \"profissão\", a_CONV) VALUES ('Rita', ?, ?)", {prof2, conv3});
    const QString codigo = QString::number(db().LastInsertId());
    // The cases run in this order on the same patient and each starts from the row the one before
    // left. The last needs the third: once the patient refers to Dentista and Particular, the
    // shared names no longer match its own rows, so the first of each is taken, 1 and 2.
    struct Caso {
        const char* caso;
        const char* profissao;  // typed over the loaded name; nullptr: left as loaded
        const char* convenio;
        int profissaoGravada;
        int convenioGravado;
    } casos[] = {{"left as loaded", nullptr, nullptr, prof2, conv3},
                 {"same names retyped in capitals", "PROFESSORA", "UNIMED", prof2, conv3},
                 {"another name", "Dentista", "Particular", 3, 1},
                 {"back to the shared name: the first row of it", "Professora", "Unimed", 1, 2}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        Frm_Paciente* f = carrega(codigo);
        ASSERT_EQ(f->Txt_Nome->Text(), "Rita");
        // A null leaves the box exactly as the load filled it, which differs from setting the same
        // text again.
        if (c.profissao) f->Cbo_Profissao->setText(QString::fromUtf8(c.profissao));
        if (c.convenio) f->Cbo_Convenio->setText(QString::fromUtf8(c.convenio));
        // The remark differs on each pass, so each save has something new to write even when the
        // names are left alone.
        f->Txtobs->setPlainText(QString::fromUtf8(c.caso));
        salva(f);
        ASSERT_EQ(lastMessage(), "Alterado com Sucesso !!!");
        Recordset rs = linha(codigo);
        EXPECT_EQ(rs.Field(u"profissão").toInt(), c.profissaoGravada);
        EXPECT_EQ(rs.Field(u"a_CONV").toInt(), c.convenioGravado);
    }
}

// ------------------------------------------------------------------ load

TEST_F(PacienteTest, LoadByCode) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Lia"));
    const QString codigo = salva(f);
    // "codigoMostrado" is what the code box reads afterwards. A code 1 typed as "00001" is found
    // and shown again as "1", while an unknown 999 and an empty box stay as typed.
    struct Caso {
        QString digitado;
        bool acha;
        QString codigoMostrado;
    } casos[] = {{codigo.rightJustified(5, u'0'), true, codigo},
                 {codigo, true, codigo},
                 {QStringLiteral("999"), false, QStringLiteral("999")},
                 {QString(), false, QString()}};
    for (const Caso& c : casos) {
        // Empties the window first, so that "Lia" in the name box can only come from this load and
        // not from the pass before.
        f->CMD_Cancelar->click();
        // Tells the two outcomes apart: a load replaces this text, and a code nobody has must
        // leave it alone.
        f->Txt_Nome->setText(QStringLiteral("digitado"));
        f->Txt_cod->setText(c.digitado);
        f->txt_cod_LostFocus();
        EXPECT_EQ(f->Txt_cod->Text(), c.codigoMostrado) << c.digitado.toStdString();
        EXPECT_EQ(f->Txt_Nome->Text(), c.acha ? QStringLiteral("Lia") : QStringLiteral("digitado"))
            << c.digitado.toStdString();
    }
}

// F4 saves without leaving the box being typed: its blanks are tidied as
// leaving it would, or "Recife " would stand apart from "Recife" in the lists
// by city and a name with a blank at the end would not be found again.
TEST_F(PacienteTest, F4InATypedBoxStoresItsTextWithoutExtraBlanks) {
    struct Caso {
        const char* campo;
        const char* coluna;
    } casos[] = {{"Txt_Nome", "nome"}, {"Txt_Cidade", "Cidade"}, {"Txt_End", "End"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        // Starts each case from a closed window and an empty list of messages; the database keeps
        // the patients of earlier cases.
        Forms::unloadAll();
        script.shown.clear();
        Frm_Paciente* f = abre();
        f->Txt_Nome->setText(QStringLiteral("Paciente Teste"));
        LumoText* box = LumoText::fromWidget(f->findChild<QWidget*>(QString::fromLatin1(c.campo)));
        ASSERT_TRUE(box);
        // The keys go to the inner widget that holds the focus, because the test is about F4
        // arriving there and not at the button.
        QWidget* digita = box->widget()->focusProxy();
        box->SetFocus();
        // For the name case the box already holds "Paciente Teste", and the keys would otherwise
        // be added to it.
        box->setText(QString());
        QTest::keyClicks(digita, QStringLiteral("Rua  das   Pedras "));
        // Confirms that the blanks are still there while typing, so the tidy text found later is
        // the work of F4.
        ASSERT_EQ(box->Text(), QStringLiteral("Rua  das   Pedras "));
        QTest::keyClick(digita, Qt::Key_F4);
        QApplication::processEvents();
        ASSERT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");
        // "Código: " is eight characters long, so mid(8) leaves the code. The doubled and tripled
        // blanks inside shrink to one and the last one goes.
        EXPECT_EQ(linha(script.shown.back().title.mid(8)).Text(QString::fromLatin1(c.coluna)), "Rua das Pedras");
    }
}

// A clinic of 100,000 patients has codes of six digits: typed key by key,
// the whole code reaches the load, not its first five digits.
TEST_F(PacienteTest, TypedCodeOfSixDigitsLoadsThatPatient) {
    // The first code is the start of the second, so a box that stopped after five digits would
    // load "Doze Mil" and be noticed.
    db().Execute("INSERT INTO Paciente (id_paciente, nome) VALUES (12345, 'Doze Mil'), (123456, 'Cento e Vinte Mil')");
    Frm_Paciente* f = abre();
    QWidget* cod = f->Txt_cod->widget()->focusProxy();
    cod->setFocus();
    QTest::keyClicks(cod, QStringLiteral("123456"));
    // Enter moves on from the code box, and leaving it starts the load.
    QTest::keyClick(cod, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f->Txt_cod->Text(), "123456");
    EXPECT_EQ(f->Txt_Nome->Text(), "Cento e Vinte Mil");
}

// The name is compared without regard to case, and the box then takes the stored spelling and the
// code. The three parts cover leaving the box, F4 in the box with a known name, and F4 with a new
// one.
TEST_F(PacienteTest, ExactNameOnAnEmptyWindowLoadsThatPatient) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Mara Reis"));
    const QString codigo = salva(f);
    f->Txt_Nome->SetFocus();
    f->Txt_Nome->setText(QStringLiteral("mara reis"));
    f->txtdata->setFocus();  // leaving the name box
    EXPECT_EQ(f->Txt_cod->Text(), codigo);
    EXPECT_EQ(f->Txt_Nome->Text(), "Mara Reis");

    // F4 typed in the name box does what leaving it does: the same patient
    // saved twice is one patient, brought up again, not a second row.
    f->CMD_Cancelar->click();
    // Drops the success message of the first save, so that the check for no messages below speaks
    // of this F4 alone.
    script.shown.clear();
    QWidget* nome = f->Txt_Nome->widget()->focusProxy();
    f->Txt_Nome->SetFocus();
    QTest::keyClicks(nome, QStringLiteral("mara reis"));
    QTest::keyClick(nome, Qt::Key_F4);
    QApplication::processEvents();
    EXPECT_EQ(pacientes(), 1);
    EXPECT_EQ(f->Txt_cod->Text(), codigo);
    EXPECT_EQ(f->Txt_Nome->Text(), "Mara Reis");
    EXPECT_TRUE(script.shown.empty()) << lastMessage().toStdString();

    // A name nobody has is registered by F4 in the name box.
    f->CMD_Cancelar->click();
    f->Txt_Nome->SetFocus();
    // Starts with the name of a stored patient, so this also shows that only the whole name counts
    // as a match.
    QTest::keyClicks(nome, QStringLiteral("Mara Reis Filha"));
    QTest::keyClick(nome, Qt::Key_F4);
    EXPECT_EQ(pacientes(), 2);
    EXPECT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");
}

TEST_F(PacienteTest, TypingTheNameCompletesFromTheHiddenList) {
    // The name goes in before the window opens and no reload is called here, unlike in the tests
    // that call Carrega_Nomes_Pacientes.
    db().Execute("INSERT INTO Paciente (nome) VALUES ('Nadia Prado')");
    Frm_Paciente* f = abre();
    f->Txt_Nome->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), "nad");
    // Only the missing end is added: "nad" is kept in small letters and "ia Prado" comes from the
    // stored name.
    EXPECT_EQ(f->Txt_Nome->Text(), "nadia Prado");  // the typed letters as typed
    f->Txt_Nome->setText(QStringLiteral("Na"));  // set by code: never completed
    EXPECT_EQ(f->Txt_Nome->Text(), "Na");
}

// A stored name mended by retyping it (a capital letter) is saved as typed:
// completion never puts the stored spelling back under the keys.
TEST_F(PacienteTest, ANameRetypedWithACapitalIsSavedAsTyped) {
    db().Execute("INSERT INTO Paciente (nome) VALUES (?)", {QStringLiteral("José álvares Neto")});
    const QString codigo = QString::number(db().LastInsertId());
    // The row was added behind the program's back. Without this reload the old spelling might not
    // be in the list, and the test would pass without completion having had a chance to interfere.
    Carrega_Nomes_Pacientes();
    Frm_Paciente* f = carrega(codigo);
    ASSERT_EQ(f->Txt_Nome->Text(), QStringLiteral("José álvares Neto"));
    f->Txt_Nome->SetFocus();
    QWidget* caixa = QApplication::focusWidget();
    // Selects the loaded name so that the first key replaces it.
    QTest::keyClick(caixa, Qt::Key_A, Qt::ControlModifier);
    for (const QChar ch : QStringLiteral("José Álvares Neto")) {
        // The character travels as the text of the event, so one key code serves the accented
        // letters too. Press and release are sent as a pair, as a keyboard does.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(caixa, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(caixa, &release);
    }
    EXPECT_EQ(f->Txt_Nome->Text(), QStringLiteral("José Álvares Neto"));
    salva(f);
    EXPECT_EQ(lastMessage(), "Alterado com Sucesso !!!");
    EXPECT_EQ(linha(codigo).Text(u"nome"), QStringLiteral("José Álvares Neto"));
}

// A key the name box turns into no change (the refused apostrophe, a copy)
// must not make the box's own trimming of blanks complete the name: another
// patient would be loaded in place of the new one, or the loaded one renamed.
TEST_F(PacienteTest, KeyThatChangesNothingLeavesNoCompletionForTheTrimmedBlanks) {
    // "Maria Souza" is the completion that must not appear, and " Maria" is a stored name with a
    // blank in front for the last part.
    db().Execute("INSERT INTO Paciente (nome) VALUES ('Maria Souza')");
    db().Execute("INSERT INTO Paciente (nome) VALUES (' Maria')");
    const QString comBranco = QString::number(db().LastInsertId());
    Carrega_Nomes_Pacientes();
    Frm_Paciente* f = abre();
    for (const KeyThatChangesNothing& c : keysThatChangeNothing()) {
        SCOPED_TRACE(c.name);
        f->CMD_Cancelar->click();
        // A new patient's name, the suggested rest taken back, a blank left.
        f->Txt_Nome->SetFocus();
        QWidget* caixa = QApplication::focusWidget();
        // The sixth key, the blank, still fits "Maria Souza", so the rest of that name is
        // suggested.
        QTest::keyClicks(caixa, "Maria ");
        EXPECT_EQ(f->Txt_Nome->Text(), "Maria Souza");
        // Takes back the suggested "Souza" and leaves "Maria " with its blank at the end.
        QTest::keyClick(caixa, Qt::Key_Backspace);
        // This key alters no text. If the box still counted it as typing, the trimming on the next
        // line would look like a typed "Maria" and be completed again.
        c.send(caixa);
        QTest::keyClick(caixa, Qt::Key_Tab);  // leaving trims the blank
        EXPECT_EQ(f->Txt_Nome->Text(), "Maria");
        EXPECT_EQ(f->Txt_cod->Text(), "") << "no other patient is loaded";
    }
    // A loaded name with a blank in front loses it on the copy's release.
    f->CMD_Cancelar->click();
    f->Txt_cod->setText(comBranco);
    f->txt_cod_LostFocus();
    f->Txt_Nome->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    // The trimming changes " Maria" to "Maria", which also begins "Maria Souza"; the loaded
    // patient must not take that name.
    EXPECT_EQ(f->Txt_Nome->Text(), "Maria");
}

// ------------------------------------------------------------------ delete

TEST_F(PacienteTest, DeleteIsRefusedWhileAnyBookingExistsAndAllowedOtherwise) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Olga"));
    const QString olga = salva(f);
    f->Txt_Nome->setText(QStringLiteral("Paulo"));
    const QString paulo = salva(f);
    f->Txt_Nome->setText(QStringLiteral("Quin"));
    const QString quin = salva(f);
    // Bookings are added after the three saves because they need the patients' codes.
    const qint64 medico = novoMedico(QStringLiteral("Dra. Rita"));
    novaConsulta(olga, QStringLiteral("20/05/2026"), medico);
    // Marked as attended and added second, yet it is the one the message has to name: the earliest
    // date counts, not the order of entry.
    novaConsulta(olga, QStringLiteral("03/01/2025"), medico, 1);  // a past one comes first
    // No professional has code 999, so the message is expected with an empty name after "para",
    // and the booking still blocks the delete.
    novaConsulta(paulo, QStringLiteral("10/02/2026"), 999);         // its professional is gone

    struct Caso {
        QString codigo;
        QString mensagem;
        // Whether the patient's row must still be there afterwards.
        bool fica;
    } casos[] = {
        {olga,
         QStringLiteral("Existe consulta marcada para este paciente, em 03/01/2025\rpara Dra. Rita\r"
                        "Não sera possivel excluir este cliente"),
         true},
        {paulo,
         QStringLiteral("Existe consulta marcada para este paciente, em 10/02/2026\rpara \r"
                        "Não sera possivel excluir este cliente"),
         true},
        {quin, QStringLiteral("Deseja Realmente Excluir o Registro?"), false},
    };
    for (const Caso& c : casos) {
        f->Txt_cod->setText(c.codigo);
        f->txt_cod_LostFocus();
        // A yes is queued in every case, so a row that stays was kept by the booking and not by a
        // refused question.
        script.answers.push_back(Seams::vbYes);
        f->cmd_exclui->click();
        // For Quin the last message is the question itself, which shows that nothing is announced
        // after the delete.
        EXPECT_EQ(lastMessage(), c.mensagem);
        EXPECT_EQ(db().OpenRecordset("SELECT * FROM Paciente WHERE id_paciente = ?", {c.codigo.toInt()}).Size(),
                  c.fica ? 1 : 0);
    }
    EXPECT_EQ(f->Txt_cod->Text(), "") << "a delete empties the window";
}

// With no patient loaded the delete button does nothing, not even ask. The clear button then has
// to empty a window that was typed in but never saved, age included.
TEST_F(PacienteTest, DeleteAndClearOnAnEmptyWindow) {
    Frm_Paciente* f = abre();
    f->cmd_exclui->click();
    EXPECT_TRUE(script.shown.empty());
    f->Txt_Nome->setText(QStringLiteral("x"));
    f->txtdata->setText(QStringLiteral("01/01/2000"));
    f->CMD_Cancelar->click();
    EXPECT_EQ(f->Txt_Nome->Text(), "");
    // An empty masked box reads as its blank mask, not as "".
    EXPECT_EQ(f->txtdata->Text(), "__/__/____");
    EXPECT_EQ(f->Lbl_Idade->text(), "");
}

// ------------------------------------------------------------------ tabs, grid, anamnesis, dates

TEST_F(PacienteTest, AppointmentsTabFollowsThePatientShown) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Rui"));
    const QString rui = salva(f);
    f->Txt_Nome->setText(QStringLiteral("Sara"));
    const QString sara = salva(f);
    novaConsulta(rui, QStringLiteral("10/03/2026"), novoMedico(QStringLiteral("Dr. Tiago")), 1);

    f->SSTab1->setCurrentIndex(1);
    // The request for tab 1 is turned back because no patient is loaded; the same call succeeds
    // once one is.
    EXPECT_EQ(f->SSTab1->currentIndex(), 0) << "an empty window keeps to its first tab";

    f->Txt_cod->setText(rui);
    f->txt_cod_LostFocus();
    f->SSTab1->setCurrentIndex(4);
    // The title and one booking.
    ASSERT_EQ(f->grid1->Rows(), 2);
    EXPECT_EQ(f->grid1->TextMatrix(1, 0), "Particular");
    EXPECT_EQ(f->grid1->TextMatrix(1, 1), "Consulta");
    EXPECT_EQ(f->grid1->TextMatrix(1, 2), "10/03/2026 - 09:00");
    EXPECT_EQ(f->grid1->TextMatrix(1, 3), "Dr. T - Clínica");
    expectColumnsReadable(f->grid1);

    // No tab is changed here, so the grid has to be filled again by the load itself and not only
    // by a switch of tabs.
    f->Txt_cod->setText(sara);  // loaded while the tab is shown
    f->txt_cod_LostFocus();
    // Only the title is left: unlike the code tables' grid, this one shows no blank row when the
    // list is empty.
    EXPECT_EQ(f->grid1->Rows(), 1);
    EXPECT_EQ(f->grid1->TextMatrix(0, 3), "Profissional / Especialidade");

    f->Txt_cod->setText(rui);
    f->txt_cod_LostFocus();
    EXPECT_EQ(f->grid1->Rows(), 2);

    // A patient of many visits: the newest, listed first, is in view.
    const qint64 medico = db().OpenRecordset("SELECT Id_medico FROM medico").Row(0)[0].toLongLong();
    // Gives 01/02/2026 to 28/02/2026. With the booking of 10/03/2026 and the title that makes the
    // 30 rows expected below.
    for (int d = 1; d <= 28; ++d) novaConsulta(rui, QStringLiteral("%1/02/2026").arg(d, 2, 10, QChar('0')), medico, 1);
    f->Txt_cod->setText(rui);
    f->txt_cod_LostFocus();
    QApplication::processEvents();
    ASSERT_EQ(f->grid1->Rows(), 30);
    // As plain text "28/02/2026" would sort above "10/03/2026", so this shows that the rows are
    // ordered by the date they stand for.
    EXPECT_EQ(f->grid1->TextMatrix(1, 2), "10/03/2026 - 09:00");
    // Row 1 being the newest is not enough: a grid scrolled to its end would hide it, so its
    // rectangle must meet the visible area.
    EXPECT_TRUE(f->grid1->viewport()->rect().intersects(f->grid1->visualRect(f->grid1->model()->index(1, 2))));
    f->CMD_Cancelar->click();
    // Clearing takes the patient away, so the window goes back to the first tab and the grid to
    // its title.
    EXPECT_EQ(f->SSTab1->currentIndex(), 0);
    EXPECT_EQ(f->grid1->Rows(), 1);
}

TEST_F(PacienteTest, FirstEnterAfterALoadStampsTheAnamnesis) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Tania"));
    const QString codigo = salva(f);
    // The anamnesis as the receptionist meets it: written by earlier visits.
    db().Execute("UPDATE Paciente SET A_HPP = ? WHERE id_paciente = ?", {QStringLiteral("antigo"), codigo.toLongLong()});

    // Load from the first tab, then click the record tab, which puts the
    // focus in the anamnesis after the load has filled it.
    auto abreProntuario = [&] {
        // Back to the first tab, or the later click on tab 1 would change nothing and not move the
        // focus as a real opening does.
        f->SSTab1->setCurrentIndex(0);
        f->Txt_Nome->SetFocus();
        f->Txt_cod->setText(codigo);
        f->txt_cod_LostFocus();
        QTabBar* abas = f->SSTab1->tabBar();
        // Clicked with the mouse because a call to setCurrentIndex would skip the way the focus
        // reaches the box.
        QTest::mouseClick(abas, Qt::LeftButton, {}, abas->tabRect(1).center());
        EXPECT_EQ(f->SSTab1->currentIndex(), 1);
        EXPECT_TRUE(f->Txt_TEXTO->hasFocus());
    };

    abreProntuario();
    ASSERT_EQ(f->Txt_TEXTO->toPlainText(), "antigo");
    QTest::keyClick(f->Txt_TEXTO, Qt::Key_Return);
    // The first Enter starts a new line with the day's date from the fixed clock, 15/03/2026,
    // written with a short year.
    EXPECT_EQ(f->Txt_TEXTO->toPlainText(), "antigo\n15/03/26 - ");
    QTest::keyClicks(f->Txt_TEXTO, "dor");
    QTest::keyClick(f->Txt_TEXTO, Qt::Key_Return);
    // The stamp is spent, so the second Enter is a plain line break.
    EXPECT_EQ(f->Txt_TEXTO->toPlainText(), "antigo\n15/03/26 - dor\n");
    EXPECT_TRUE(Forms::isLoaded<Frm_Paciente>()) << "Enter and Esc stay in the box";
    QTest::keyClick(f->Txt_TEXTO, Qt::Key_Escape);
    EXPECT_TRUE(Forms::isLoaded<Frm_Paciente>());

    f->CMD_Confirmar->click();
    EXPECT_EQ(lastMessage(), "Alterado com Sucesso !!!");
    // The stored text keeps the stamp and even the empty line at the end.
    EXPECT_EQ(linha(codigo).Text(u"A_HPP"), "antigo\n15/03/26 - dor\n");

    abreProntuario();  // loading again arms the stamp again
    QTest::keyClick(f->Txt_TEXTO, Qt::Key_Return);
    // The stored text already ends with a line break and the stamp brings its own, which leaves an
    // empty line between the two visits.
    EXPECT_EQ(f->Txt_TEXTO->toPlainText(), "antigo\n15/03/26 - dor\n\n15/03/26 - ");
}

// Enter walks the first tab in its order; each field shows its sentence in the
// hint panel and, where it has one, makes its label bold while it has the focus.
TEST_F(PacienteTest, EnterWalksTheFieldsShowingEachHint) {
    // The order of the entries is the order Enter has to follow, so a field moved in the window
    // must move here too. "rotulo" is null where no label turns bold.
    struct Parada {
        const char* campo;
        const char* dica;
        const char* rotulo;  // label made bold while focused
    } paradas[] = {
        {"Txt_cod", "Código do paciente", nullptr},
        {"Txt_Nome", "Nome completo do paciente", nullptr},
        {"txtdata", "Data de nascimento", "Label15"},
        {"PM", "Sexo do paciente", "Frame2"},
        {"Cbo_Estado", "Estado civil do paciente", "Label4"},
        {"txt_Natural", "Local de nascimento do paciente", nullptr},
        {"Txt_CUTIS", "Cor da pele do paciente", nullptr},
        {"Txt_ESCOLA", "Escolaridade, Grau de instrução", nullptr},
        {"txt_DDD", "DDD código de área", nullptr},
        {"txttelefone", "Telefone residencial", "Label9"},
        {"txt_Celular", "Telefone celular", "LBLcelular"},
        {"TxttelCOMERCIAL", "Telefone comercial ou recados", "Label29"},
        {"Txt_email", "E-mail (Endereço eletrônico)", nullptr},
        {"Txt_End", "Nome do logradouro", nullptr},
        {"txt_bairro", "Bairro residente", nullptr},
        {"Txt_Cidade", "Cidade residente", nullptr},
        {"Txt_CEP", "Código de endereçamento postal", "Label14"},
        {"txt_RG", "Documento de identificação ou nº do convênio", nullptr},
        {"Cbo_Convenio", "Nome do convênio do paciente", nullptr},
        {"Cbo_Profissao", "Profissão do paciente", nullptr},
        {"Txtobs", "Observações gerais do paciente", "Label13"},
    };
    Frm_Paciente* f = abre();
    // Null on the first pass: no key is sent, so the code box must have the focus as soon as the
    // window opens.
    QWidget* anterior = nullptr;
    const char* rotuloAnterior = nullptr;
    for (const Parada& p : paradas) {
        QWidget* campo = f->findChild<QWidget*>(QString::fromLatin1(p.campo));
        ASSERT_TRUE(campo) << p.campo;
        // The key goes to whatever has the focus, so one field that goes astray shows up at the
        // next stop.
        if (anterior) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget* foco = QApplication::focusWidget();
        // The focus may rest on a widget inside the named one, as in the LumoText boxes, so a
        // parent counts as a match.
        ASSERT_TRUE(foco && (foco == campo || campo->isAncestorOf(foco))) << p.campo << " after Enter";
        EXPECT_EQ(f->A->text(), QString::fromUtf8(p.dica)) << p.campo;
        if (p.rotulo) EXPECT_TRUE(f->findChild<QWidget*>(QString::fromLatin1(p.rotulo))->font().bold()) << p.rotulo;
        // The label of the field just left must be plain again, or bold labels would pile up along
        // the way.
        if (rotuloAnterior)
            EXPECT_FALSE(f->findChild<QWidget*>(QString::fromLatin1(rotuloAnterior))->font().bold()) << rotuloAnterior;
        anterior = campo;
        rotuloAnterior = p.rotulo;
    }
    EXPECT_TRUE(script.shown.empty()) << "empty fields warn of nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(f->Txtobs->hasFocus()) << "the remarks keep their Enter";

    // The record tab's boxes, once a patient is shown.
    f->Txt_Nome->SetFocus();
    f->Txt_Nome->setText(QStringLiteral("Vera"));
    const QString codigo = salva(f);
    ASSERT_FALSE(codigo.isEmpty());
    // The save emptied the window, and the record tab opens only for a loaded patient, so the new
    // one is brought up again.
    f->Txt_cod->setText(codigo);
    f->txt_cod_LostFocus();
    f->SSTab1->setCurrentIndex(1);
    const std::pair<QPlainTextEdit*, const char*> prontuario[] = {
        {f->Txt_TEXTO, "Recordação / Histórico relatos  do paciente"},
        {f->txt_HF, "Histórico de doenças hereditárias do paciente"},
        {f->txt_HS, "Atividades sociais do paciente"},
    };
    for (auto [caixa, dica] : prontuario) {
        caixa->setFocus();
        ASSERT_TRUE(caixa->hasFocus()) << caixa->objectName().toStdString();
        EXPECT_EQ(f->A->text(), QString::fromUtf8(dica));
        // This global flag has to be set while one of the three boxes has the focus.
        EXPECT_TRUE(Editando_Texto) << caixa->objectName().toStdString();
    }
}

TEST_F(PacienteTest, BirthDateCheckAndAge) {
    Frm_Paciente* f = abre();
    // The fixed clock makes the edge exact: 15/03/2026 is today and accepted with age "00", while
    // 16/03/2026 lies ahead and is refused. 29 February passes in 2024, a leap year, and fails in
    // 2023. A blank mask is neither refused nor given an age.
    struct Caso {
        const char* data;
        bool recusa;
        const char* idade;
    } casos[] = {{"32/01/2000", true, ""},  {"01/13/2000", true, ""},         {"31/02/2024", true, ""},
                 {"29/02/2023", true, ""},  {"31/04/1990", true, ""},         {"29/02/2024", false, "02"},
                 {"01/01/2026", false, "00"}, {"15/03/2026", false, "00"}, {"16/03/2026", true, ""},
                 {"01/01/2030", true, ""},  {"__/__/____", false, ""}};
    for (const Caso& c : casos) {
        script.shown.clear();
        // The check runs when the box loses the focus, so the box must have it before the text is
        // set and give it up afterwards.
        f->txtdata->setFocus();
        f->txtdata->setText(QString::fromLatin1(c.data));
        f->txt_DDD->setFocus();
        // An accepted date must not show the message and a refused one must, so both sides are
        // compared as one truth value.
        EXPECT_EQ(lastMessage() == "Data Invalida, Favor verificar", c.recusa) << c.data;
        EXPECT_EQ(f->Lbl_Idade->text(), QString::fromLatin1(c.idade)) << c.data;
    }
    f->txtdata->setText(QStringLiteral("01/01/2000"));
    // Set directly after a full date with no change of focus: the unfinished year neither clears
    // the 26 nor works out a new age.
    f->txtdata->setText(QStringLiteral("01/01/20__"));
    EXPECT_EQ(f->Lbl_Idade->text(), "26") << "a year not typed yet keeps the age shown";
}

// F4 typed while the focus is still in the birth-date box saves without
// leaving it: a date the box refuses is refused by the save as well.
TEST_F(PacienteTest, SaveRefusesTheBirthDatesTheBoxRefuses) {
    // An unfinished date is accepted as long as what is typed could still become a date.
    // "12/0_/____" could, while "32/__/____" cannot, because there is no day 32.
    struct Caso {
        const char* data;
        bool grava;
    } casos[] = {{"31/02/1990", false}, {"01/01/2030", false}, {"32/__/____", false},
                 {"12/05/19__", true},  {"12/0_/____", true},  {"15/03/2026", true},  {"__/__/____", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.data);
        Forms::unloadAll();
        script.shown.clear();
        // The database lives through all the cases, so the count is compared with the one just
        // before this save.
        const int antes = pacientes();
        Frm_Paciente* f = abre();
        f->Txt_Nome->setText(QStringLiteral("Olívia D'Ávila"));
        f->txtdata->setFocus();
        f->txtdata->setText(QString::fromLatin1(c.data));
        // Sent to the date box itself. The focus stays there, so the check made on leaving the box
        // has not run when the save begins.
        QTest::keyClick(f->txtdata, Qt::Key_F4);
        QApplication::processEvents();
        EXPECT_EQ(pacientes(), antes + (c.grava ? 1 : 0));
        if (c.grava) {
            EXPECT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");
            // Stored just as typed, underscores included.
            EXPECT_EQ(linha(script.shown.back().title.mid(8)).Text(u"Nasc"), QString::fromLatin1(c.data));
        } else {
            EXPECT_EQ(lastMessage(), "Data Invalida, Favor verificar");
            EXPECT_EQ(f->Txt_Nome->Text(), QStringLiteral("Olívia D'Ávila")) << "the typing stays";
            // The focus stays on the refused date, ready to be corrected.
            EXPECT_TRUE(f->txtdata->hasFocus());
        }
    }
}

// ------------------------------------------------------------------ hand-back to the booking window

class HandBack : public PacienteTest {
protected:
    void SetUp() override {
        PacienteTest::SetUp();
        if (!Forms::exists(QStringLiteral("Frm_Agenda_Inclui")))
            Forms::Register(QStringLiteral("Frm_Agenda_Inclui"), std::type_index(typeid(BookingStandIn)),
                            [] { return new BookingStandIn(); });
    }
    // ifLoaded does not open the window, so reading the name has no effect on the test. An empty
    // result means either an empty box or no booking window at all.
    QString nomeNaAgenda() {
        VForm* agenda = Forms::ifLoaded(QStringLiteral("Frm_Agenda_Inclui"));
        return agenda ? Texto_Controle(agenda->findChild<QWidget*>(QStringLiteral("Txt_Paciente"))) : QString();
    }
};

TEST_F(HandBack, SaveFromTheBookingWindowWritesTheNameBackAndCloses) {
    // The booking window has to be open before the save, as the name is handed back only to an
    // open one.
    ASSERT_TRUE(Forms::get(QStringLiteral("Frm_Agenda_Inclui")));
    Frm_Paciente* f = abre();
    f->Txt_Nome->setText(QStringLiteral("Ulisses Novo"));
    // Set by the test in place of the booking window. It comes after the patient window is open,
    // so that it belongs to this opening.
    Paciente_Da_Agenda = true;
    salva(f);
    EXPECT_TRUE(script.shown.empty()) << "no message";
    EXPECT_EQ(nomeNaAgenda(), "Ulisses Novo");
    // The save uses the flag up, which is why the second save below is an ordinary one.
    EXPECT_FALSE(Paciente_Da_Agenda);
    EXPECT_FALSE(Forms::isLoaded<Frm_Paciente>());
    EXPECT_EQ(pacientes(), 1);

    // The next save, in a window opened from the main window, leaves the
    // booking window alone.
    Frm_Paciente* g = abre();
    g->Txt_Nome->setText(QStringLiteral("Vera"));
    salva(g);
    EXPECT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");
    EXPECT_EQ(nomeNaAgenda(), "Ulisses Novo");
}

// Two ways for the flag to be left over: the patient window is closed without saving, or there is
// no booking window to write to. In both the next save must be an ordinary one with its message,
// and no name may be handed over.
TEST_F(HandBack, FlagIsHonouredOnlyForTheOpeningThatSetItWhileTheBookingWindowIsOpen) {
    struct Caso {
        const char* caso;
        bool agendaAberta;
        bool fechaComEsc;
    } casos[] = {{"closed with Esc first", true, true}, {"no booking window", false, false}};
    for (const Caso& c : casos) {
        Forms::unloadAll();
        script.shown.clear();
        if (c.agendaAberta) Forms::get(QStringLiteral("Frm_Agenda_Inclui"));
        Frm_Paciente* f = abre();
        Paciente_Da_Agenda = true;
        if (c.fechaComEsc) {
            // Esc in the code box closes the window, and with it the request that came from the
            // booking window.
            QTest::keyClick(f->Txt_cod->widget()->focusProxy(), Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_FALSE(Forms::isLoaded<Frm_Paciente>()) << c.caso;
            // The pointer to the closed window is replaced before it is used again.
            f = abre();
        }
        f->Txt_Nome->setText(QStringLiteral("Wagner"));
        salva(f);
        EXPECT_EQ(lastMessage(), "Cadastrado com Sucesso !!!") << c.caso;
        // In the first case the booking window is open and its box must be untouched; in the
        // second the text is empty because no such window is loaded.
        EXPECT_EQ(nomeNaAgenda(), "") << c.caso;
    }
}

// ------------------------------------------------------------------ as a new user

TEST_F(PacienteTest, NewUserRegistersAPatientClosesAndReopensIt) {
    Frm_Paciente* f = abre();
    f->Txt_Nome->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), "Xenia Alves");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->txtdata);
    // Digits only; the mask supplies the slashes, so the date reads 07/08/1990 when it is loaded
    // again.
    QTest::keyClicks(f->txtdata, "07081990");
    f->Cbo_Profissao->SetFocus();
    // Neither this profession nor the plan "Amil" is put in the tables beforehand, so the save has
    // to add both.
    QTest::keyClicks(QApplication::focusWidget(), "Engenheira");
    f->Cbo_Convenio->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), "Amil");
    f->txttelefone->setFocus();
    QTest::keyClicks(f->txttelefone, "32221100");
    const QString codigo = salva(f);
    ASSERT_EQ(lastMessage(), "Cadastrado com Sucesso !!!");

    f->Txt_cod->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), codigo);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // leaving the code box loads
    EXPECT_EQ(f->Txt_Nome->Text(), "Xenia Alves");
    f->SSTab1->setCurrentIndex(1);
    f->Txt_TEXTO->setFocus();
    QTest::keyClick(f->Txt_TEXTO, Qt::Key_Return);
    QTest::keyClicks(f->Txt_TEXTO, "Primeira consulta");
    f->CK_FUM->setFocus();  // F4 is left to a multi-line box while it has the focus
    QTest::keyClick(f->CK_FUM, Qt::Key_F4);
    ASSERT_EQ(lastMessage(), "Alterado com Sucesso !!!");
    QTest::keyClick(f->CMD_Confirmar, Qt::Key_Escape);
    // Lets the closing finish before the window is looked for.
    QApplication::processEvents();
    ASSERT_FALSE(Forms::isLoaded<Frm_Paciente>());

    Frm_Paciente* g = carrega(codigo);
    EXPECT_EQ(g->Txt_Nome->Text(), "Xenia Alves");
    EXPECT_EQ(g->txtdata->Text(), "07/08/1990");
    EXPECT_EQ(g->Lbl_Idade->text(), "36");
    EXPECT_EQ(g->Cbo_Profissao->Text(), "Engenheira");
    EXPECT_EQ(g->Cbo_Convenio->Text(), "Amil");
    EXPECT_EQ(g->txttelefone->Text(), "3222-1100");
    // The anamnesis was empty, but the stamp still begins with its line break, so the text starts
    // with an empty line.
    EXPECT_EQ(g->Txt_TEXTO->toPlainText(), "\n15/03/26 - Primeira consulta");
}

}  // namespace
