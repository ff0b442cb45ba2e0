// The professional register: required fields, stored forms, loading by code,
// delete with the schedule rows, the refill of the opener's list.
#include "lumo_fixture.h"
#include "test_env.h"
#include "registers/Frm_Pesquisar.h"
#include "registers/Frm_Profissional.h"
#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "controls/TypeAhead.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <ostream>

namespace {

// Shared fixture for the register tests. Each test gets a new database and empty suggestion lists,
// seeds medico rows with insere, opens the window with abre, and then drives it by setting text,
// sending keys or calling its click handlers. Results are read from three places: the database,
// the window itself, and script, which records the messages shown and supplies the scripted
// answers.
class ProfissionalTest : public VorlenTest {
protected:
    // The hidden lists are reached through static accessors and outlive a test, so they are
    // emptied here. A district or city left in them by one test could otherwise complete what the
    // next one types.
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
        openNewDatabase();
        HiddenLists::List2().Clear();
        HiddenLists::List3().Clear();
    }

    // Activating the window and letting pending events run settles the focus before the test types
    // or checks where the focus is. Tests that open the window in a loop close it with Unload at
    // the end of a pass, so the next call starts from a closed window.
    Frm_Profissional* abre() {
        Frm_Profissional* f = Forms::get<Frm_Profissional>();
        f->show();
        f->activateWindow();
        QApplication::processEvents();
        return f;
    }

    // Seeds one professional with the four required fields filled, so that a later save passes the
    // required-field check. With id 0 the database assigns the key; a positive id forces it, for
    // tests that look up a fixed code. Passing an empty QVariant stores a NULL phone. The key
    // returned comes from the last insert on this connection, so call it before inserting anything
    // else.
    qint64 insere(const QString& nome, qint64 id = 0, const QVariant& telefone = QStringLiteral("1111-2222")) {
        if (id > 0)
            db().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES (?, ?, ?, ?, ?)",
                         {id, nome, QStringLiteral("Dr. ") + nome, QStringLiteral("Clínica"), telefone});
        else
            db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES (?, ?, ?, ?)",
                         {nome, QStringLiteral("Dr. ") + nome, QStringLiteral("Clínica"), telefone});
        return db().LastInsertId();
    }

    // Each known table has its own fixed statement. An unknown name gives -1, a count that no real
    // table can have, so a mistyped name fails the assertion instead of looking like an empty
    // table.
    int conta(const char* tabela) {
        const QString t = QString::fromLatin1(tabela);
        if (t == QLatin1String("medico")) return db().OpenRecordset("SELECT COUNT(*) AS n FROM medico").Field(u"n").toInt();
        if (t == QLatin1String("config_medico"))
            return db().OpenRecordset("SELECT COUNT(*) AS n FROM config_medico").Field(u"n").toInt();
        if (t == QLatin1String("bloqueio")) return db().OpenRecordset("SELECT COUNT(*) AS n FROM bloqueio").Field(u"n").toInt();
        return -1;
    }

    // Typing into a box as the user does.
    static QWidget* editorOf(LumoText* t) {
        // Keys have to reach the inner line edit, since the labelled box is only its container. A
        // box without a QLineEdit child receives the keys on its own widget.
        QLineEdit* e = t->widget()->findChild<QLineEdit*>();
        return e ? static_cast<QWidget*>(e) : t->widget();
    }
    // Types at the current cursor position and does not clear the box first, so callers start from
    // an empty one.
    static void digita(LumoText* t, const QString& s) {
        t->SetFocus();
        QTest::keyClicks(editorOf(t), s);
    }
    // The cursor goes to the first position so that the digits fill the mask from the left:
    // "12345678" ends up as "1234-5678".
    static void digita(MaskedEdit* m, const QString& s) {
        m->setFocus();
        m->setCursorPosition(0);
        QTest::keyClicks(m, s);
    }
    // Asks the widget's own window which child holds its focus, which does not depend on that
    // window being the active one. A descendant counts too, because a labelled box hands the focus
    // to its inner editor.
    static bool temFoco(QWidget* w) {
        QWidget* fw = w->window()->focusWidget();
        return fw && (fw == w || w->isAncestorOf(fw));
    }

    // Fills just what the required-field check demands. Refill relies on the name "ANA LIMA"
    // matching a row it has already inserted, so change both together.
    void preencheValido(Frm_Profissional* f) {
        f->Txt_Nome->setText(QStringLiteral("ANA LIMA"));
        f->Txt_Nome_ABRE->setText(QStringLiteral("Dra. Ana"));
        f->Txt_Especialidade->setText(QStringLiteral("Pediatria"));
        digita(f->txttelefone, QStringLiteral("12345678"));
    }
};

// ---------------------------------------------------------------- checks

struct RequiredCase {
    const char* nome;
    const char* abre;
    const char* especialidade;
    const char* telefone;  // digits typed into the home phone
    const char* celular;   // digits typed into the mobile phone
    const char* mensagem;  // nullptr: the save goes ahead
    // Object name of the widget that must hold the focus after the refusal. It is empty in the
    // saved cases, which return before the lookup.
    const char* foco;
};
// GoogleTest finds this by argument type and uses it to print the parameter in failure output, in
// place of a raw byte dump.
[[maybe_unused]] void PrintTo(const RequiredCase& c, std::ostream* os) { *os << (c.mensagem ? c.mensagem : "saved"); }

class RequiredFields : public ProfissionalTest, public ::testing::WithParamInterface<RequiredCase> {};

TEST_P(RequiredFields, FirstMissingFieldIsReportedAndFocused) {
    const RequiredCase c = GetParam();
    Frm_Profissional* f = abre();
    f->Txt_Nome->setText(QString::fromUtf8(c.nome));
    f->Txt_Nome_ABRE->setText(QString::fromUtf8(c.abre));
    f->Txt_Especialidade->setText(QString::fromUtf8(c.especialidade));
    // An empty string means the box is not touched at all, so it keeps its blank mask.
    if (*c.telefone) digita(f->txttelefone, QString::fromLatin1(c.telefone));
    if (*c.celular) digita(f->txt_Celular, QString::fromLatin1(c.celular));
    // The focus is parked on the address, which no row expects as its target. The focus check
    // below can therefore pass only if the save itself moved it.
    f->Txt_End->SetFocus();

    f->cmdAtualiza_Click();

    if (!c.mensagem) {
        EXPECT_EQ(conta("medico"), 1);
        return;
    }
    // One message only, even when several fields are missing: with just "ANA" filled in, the
    // abbreviated name is reported and the speciality and phone are not mentioned.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QString::fromUtf8(c.mensagem));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
    EXPECT_EQ(script.shown[0].title, Seams::ProgramTitle);
    EXPECT_EQ(conta("medico"), 0);
    QWidget* alvo = f->findChild<QWidget*>(QString::fromLatin1(c.foco));
    // Stops here if the object name is wrong, because temFoco dereferences the pointer.
    ASSERT_TRUE(alvo);
    EXPECT_TRUE(temFoco(alvo)) << c.foco;
}

// Apart from the second row, the refused rows each fill one field more than the one before, which
// pins the order of the checks. The second row shows that a name of blanks counts as missing even
// when the rest is valid. The last two show that either phone satisfies the phone check, and that
// a single digit is enough.
INSTANTIATE_TEST_SUITE_P(
    Order, RequiredFields,
    ::testing::Values(
        RequiredCase{"", "", "", "", "", "Favor preencher nome do profissional", "Txt_Nome"},
        RequiredCase{"   ", "Dr. A", "Clínica", "12345678", "", "Favor preencher nome do profissional", "Txt_Nome"},
        RequiredCase{"ANA", "", "", "", "", "Favor preencher nome abreviado do profissional", "Txt_Nome_ABRE"},
        RequiredCase{"ANA", "Dra. Ana", "", "", "", "Favor preencher a especialidade", "Txt_Especialidade"},
        RequiredCase{"ANA", "Dra. Ana", "Pediatria", "", "", "Favor preencher o telefone", "txttelefone"},
        RequiredCase{"ANA", "Dra. Ana", "Pediatria", "", "9", nullptr, ""},
        RequiredCase{"ANA", "Dra. Ana", "Pediatria", "1", "", nullptr, ""}),
    [](const auto& i) {
        // The index keeps the names unique, as GoogleTest requires: two rows share the message
        // about the name and two others are both "Saved".
        return std::to_string(i.index) + "_" + (i.param.mensagem ? caseName(i.param.mensagem) : std::string("Saved"));
    });

// ---------------------------------------------------------------- stored forms

struct PhoneCase {
    // The first three members are the digits typed into each box, with "" leaving the box alone.
    const char* telefone;
    const char* celular;
    const char* cep;
    // The last three are the exact column texts expected, with the hyphen and the underscores of
    // unfilled places included.
    const char* guardadoTelefone;
    const char* guardadoCelular;
    const char* guardadoCep;
};
[[maybe_unused]] void PrintTo(const PhoneCase& c, std::ostream* os) { *os << "tel " << c.telefone << " cel " << c.celular << " cep " << c.cep; }

class StoredForms : public ProfissionalTest, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(StoredForms, MaskedBoxesAreStoredAsShown) {
    const PhoneCase c = GetParam();
    Frm_Profissional* f = abre();
    f->Txt_Nome->setText(QStringLiteral("ANA LIMA"));
    f->Txt_Nome_ABRE->setText(QStringLiteral("Dra. Ana"));
    f->Txt_Especialidade->setText(QStringLiteral("Pediatria"));
    if (*c.telefone) digita(f->txttelefone, QString::fromLatin1(c.telefone));
    if (*c.celular) digita(f->txt_Celular, QString::fromLatin1(c.celular));
    if (*c.cep) digita(f->Txt_CEP, QString::fromLatin1(c.cep));

    f->cmdAtualiza_Click();

    // Stops if the save was refused, since there would be no row to compare.
    ASSERT_EQ(lastMessage(), QStringLiteral("Cadastrado com Sucesso !!!"));
    EXPECT_EQ(script.shown.back().title, QStringLiteral("Mensagem"));
    Recordset rs = db().OpenRecordset("SELECT * FROM medico");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text(u"telefone"), QString::fromLatin1(c.guardadoTelefone));
    EXPECT_EQ(rs.Text(u"tel_celular"), QString::fromLatin1(c.guardadoCelular));
    // The commercial phone is never typed in this test, so its column shows what an untouched
    // masked box stores: the blank mask, not NULL or an empty string.
    EXPECT_EQ(rs.Text(u"Tel_COM"), QStringLiteral("____-____"));
    EXPECT_EQ(rs.Text(u"cep"), QString::fromLatin1(c.guardadoCep));
    // The window is empty again, focus in the name.
    EXPECT_EQ(f->Txt_Nome->Text(), QString());
    EXPECT_EQ(f->txttelefone->Text(), QStringLiteral("____-____"));
    // The delete button is visible only while a stored professional is loaded, so hiding it shows
    // that the window is back to entering a new one.
    EXPECT_FALSE(f->cmd_exclui->isVisible());
    EXPECT_TRUE(temFoco(f->Txt_Nome->widget()));
}

// Partly filled masks are stored as they stand: "013" in the postal code becomes "013__-___". The
// mobile box also takes a ninth digit, which moves the hyphen one place: "98765432" gives
// "9876-5432" but "912345678" gives "91234-5678". Each row fills at least one of the two phones,
// otherwise the save would be refused.
INSTANTIATE_TEST_SUITE_P(Phones, StoredForms,
                         ::testing::Values(PhoneCase{"1234", "", "", "1234-____", "____-____", "_____-___"},
                                           PhoneCase{"", "98765432", "01310100", "____-____", "9876-5432", "01310-100"},
                                           PhoneCase{"12345678", "9", "013", "1234-5678", "9___-____", "013__-___"},
                                           PhoneCase{"", "912345678", "", "____-____", "91234-5678", "_____-___"}),
                         [](const auto& i) {
                             return caseName(std::string("tel ") + i.param.telefone + " cel " + i.param.celular +
                                             " cep " + i.param.cep);
                         });

// A stored mobile of eight or nine digits loads and saves unchanged.
TEST_F(ProfissionalTest, StoredMobileOfEightOrNineDigitsIsKept) {
    for (const char* guardado : {"9876-5432", "91234-5678"}) {
        SCOPED_TRACE(guardado);
        script.shown.clear();
        // Emptying the table leaves one row per pass, so the query after the save needs no key.
        db().Execute("DELETE FROM medico");
        const qint64 id = insere(QStringLiteral("CEL"));
        db().Execute("UPDATE medico SET tel_celular = ? WHERE Id_medico = ?", {QString::fromLatin1(guardado), id});
        Frm_Profissional* f = abre();
        // Setting the code is what loads the record; no button or key is involved.
        f->Txt_cod->setText(Frm_Pesquisar::formataCodigo(id));
        EXPECT_EQ(f->txt_Celular->Text(), QString::fromLatin1(guardado));
        f->cmdAtualiza_Click();
        EXPECT_EQ(lastMessage(), QStringLiteral("Alterado com Sucesso !!!"));
        EXPECT_EQ(db().OpenRecordset("SELECT tel_celular FROM medico").Text(u"tel_celular"), QString::fromLatin1(guardado));
        // Closes the window so that the next pass loads its number into a newly opened one.
        f->Unload();
    }
}

// ---------------------------------------------------------------- loading by code

struct CodeCase {
    const char* codigo;
    // True when the code must resolve to key 7, false when the window must stay as it was.
    bool carrega;
};
[[maybe_unused]] void PrintTo(const CodeCase& c, std::ostream* os) { *os << '"' << c.codigo << '"'; }

class LoadByCode : public ProfissionalTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(LoadByCode, CodeWithLeadingZerosLoadsTheKey) {
    const CodeCase c = GetParam();
    // Keys are forced so that the codes in the table have a known target. Key 3 is a decoy:
    // loading the first row instead of the requested one would show "OUTRO".
    insere(QStringLiteral("OUTRO"), 3);
    insere(QStringLiteral("SETE SILVA"), 7);
    Frm_Profissional* f = abre();
    // This typed name is a marker. If the code matches nobody it must survive, which shows that a
    // failed lookup neither clears nor overwrites the window.
    f->Txt_Nome->setText(QStringLiteral("DIGITADO"));

    f->Txt_cod->setText(QString::fromLatin1(c.codigo));

    EXPECT_EQ(f->Txt_Nome->Text(), c.carrega ? QStringLiteral("SETE SILVA") : QStringLiteral("DIGITADO"));
    EXPECT_EQ(f->cmd_exclui->isVisible(), c.carrega);
    // A code that matches nobody is passed over silently at this point; ChangeOfNobody covers the
    // message given when such a code is saved.
    EXPECT_TRUE(script.shown.empty());
}

// Leading zeros and surrounding blanks do not matter: "00007", "7" and " 00007 " all load key 7.
// An unused code and an empty one load nobody.
INSTANTIATE_TEST_SUITE_P(Codes, LoadByCode,
                         ::testing::Values(CodeCase{"00007", true}, CodeCase{"7", true}, CodeCase{" 00007 ", true},
                                           CodeCase{"00099", false}, CodeCase{"", false}),
                         [](const auto& i) {
                             return std::to_string(i.index) + "_" + caseName(i.param.codigo) +
                                    (i.param.carrega ? "_Loads" : "_LoadsNobody");
                         });

TEST_F(ProfissionalTest, NullPhonesShowTheEmptyMaskAndSaveItBack) {
    const qint64 id = insere(QStringLiteral("SEM FONE"), 0, QVariant());
    // The home phone gets a value again because the save needs one phone. The mobile and postal
    // code are set to NULL, and the fax was never given a value by insere.
    db().Execute("UPDATE medico SET telefone = '1111-2222', tel_celular = NULL, cep = NULL WHERE Id_medico = ?", {id});
    Frm_Profissional* f = abre();
    f->Txt_cod->setText(Frm_Pesquisar::formataCodigo(id));
    EXPECT_EQ(f->txt_Celular->Text(), QStringLiteral("____-____"));
    EXPECT_EQ(f->txt_fax->Text(), QStringLiteral("____-____"));
    EXPECT_EQ(f->Txt_CEP->Text(), QStringLiteral("_____-___"));
    EXPECT_EQ(f->txttelefone->Text(), QStringLiteral("1111-2222"));

    f->cmdAtualiza_Click();

    EXPECT_EQ(lastMessage(), QStringLiteral("Alterado com Sucesso !!!"));
    Recordset rs = db().OpenRecordset("SELECT * FROM medico WHERE Id_medico = ?", {id});
    // Loading turned the NULLs into blank masks and the save writes those back, so a record
    // changes its stored form on its first save even if the user edits nothing.
    EXPECT_EQ(rs.Text(u"tel_celular"), QStringLiteral("____-____"));
    EXPECT_EQ(rs.Text(u"tel_fax"), QStringLiteral("____-____"));
    EXPECT_EQ(rs.Text(u"cep"), QStringLiteral("_____-___"));
    // Still one row: saving with a loaded code updates that professional and does not add another.
    EXPECT_EQ(conta("medico"), 1);
    EXPECT_EQ(f->Txt_cod->text(), QString());
    EXPECT_FALSE(f->cmd_exclui->isVisible());
}

// A change whose code names no professional writes nothing and must not be
// reported as saved: the typing stays for the user to act on.
struct GoneCase {
    const char* caso;
    bool removidoDepois;  // true: removed elsewhere after the load; false: a code that loads no one
};
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.caso; }

class ChangeOfNobody : public ProfissionalTest, public ::testing::WithParamInterface<GoneCase> {};

// Both cases start from a professional that really loaded. Then either the row disappears behind
// the window's back or the code is replaced by one without a row. In both, the save finds nothing
// to update and must keep the window open with its text.
TEST_P(ChangeOfNobody, IsReportedAndKeepsTheTyping) {
    const GoneCase c = GetParam();
    const qint64 id = insere(QStringLiteral("ANTES"));
    Frm_Profissional* f = abre();
    f->Txt_cod->setText(Frm_Pesquisar::formataCodigo(id));
    ASSERT_EQ(f->Txt_Nome->Text(), QStringLiteral("ANTES"));
    if (c.removidoDepois)
        db().Execute("DELETE FROM medico WHERE Id_medico = ?", {id});
    else
        f->Txt_cod->setText(QStringLiteral("00099"));
    f->Txt_Nome->setText(QStringLiteral("DEPOIS"));
    // Set so the test can tell whether the save took the success path, which clears this flag.
    Profissional_Da_Agenda = true;

    f->cmdAtualiza_Click();

    EXPECT_NE(lastMessage(), QStringLiteral("Alterado com Sucesso !!!"));
    // Only the start of the sentence is compared, because the code that follows differs between
    // the cases.
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Nenhum profissional tem o código "))) << c.caso;
    EXPECT_TRUE(Forms::isLoaded<Frm_Profissional>());
    EXPECT_EQ(f->Txt_Nome->Text(), QStringLiteral("DEPOIS"));
    // Rules out both outcomes: an update of some other row and an insert of a new professional.
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM medico WHERE NOME_MEDICO = 'DEPOIS'").Size(), 0);
    EXPECT_TRUE(Profissional_Da_Agenda) << "nothing was handed back";
    // The flag is global and this test leaves it set on purpose, so it is lowered by hand before
    // the next test runs.
    Profissional_Da_Agenda = false;
}

INSTANTIATE_TEST_SUITE_P(Codes, ChangeOfNobody,
                         ::testing::Values(GoneCase{"removed elsewhere", true}, GoneCase{"code of nobody", false}),
                         [](const auto& i) { return std::string(i.param.removidoDepois ? "RemovedElsewhere" : "CodeOfNobody"); });

TEST_F(ProfissionalTest, TypeAheadCompletesTypedDistrictButNotALoadedOne) {
    HiddenLists::List3().AddItem(QStringLiteral("CENTRO HISTÓRICO"));
    HiddenLists::List2().AddItem(QStringLiteral("Santos / SP"));
    const qint64 id = insere(QStringLiteral("BAIRRO CURTO"));
    // Both values are beginnings of list entries, "CEN" of "CENTRO HISTÓRICO" and "san" of "Santos
    // / SP". They would be lengthened if loading a record triggered completion.
    db().Execute("UPDATE medico SET Bairro = 'CEN', Cidade = 'san' WHERE Id_medico = ?", {id});
    Frm_Profissional* f = abre();

    f->Txt_cod->setText(QString::number(id));
    EXPECT_EQ(f->txt_bairro->Text(), QStringLiteral("CEN"));
    EXPECT_EQ(f->Txt_Cidade->Text(), QStringLiteral("san"));

    // Cancelling empties the window, so the district typed next starts from a blank box.
    f->CMD_Cancelar_Click();
    digita(f->txt_bairro, QStringLiteral("cen"));
    // Matching ignores case, and only the missing tail is taken from the list: typed "cen" plus
    // "TRO HISTÓRICO".
    EXPECT_EQ(f->txt_bairro->Text(), QStringLiteral("cenTRO HISTÓRICO"));  // the typed letters as typed
    // Backspace takes the completed part away and completes nothing.
    QTest::keyClick(editorOf(f->txt_bairro), Qt::Key_Backspace);
    EXPECT_EQ(f->txt_bairro->Text(), QStringLiteral("cen"));
}

// A key the box turns into no change (the refused apostrophe, a copy) must not
// make the blank trimmed on leaving complete the district to a longer one.
TEST_F(ProfissionalTest, KeyThatChangesNothingLeavesNoCompletionForTheTrimOnLeaving) {
    HiddenLists::List3().AddItem(QStringLiteral("CENTRO HISTÓRICO"));
    Frm_Profissional* f = abre();
    for (const KeyThatChangesNothing& c : keysThatChangeNothing()) {
        SCOPED_TRACE(c.name);
        f->CMD_Cancelar_Click();
        // The trailing blank matters: "CENTRO " still matches the list entry, and it is also what
        // the box later trims.
        digita(f->txt_bairro, QStringLiteral("CENTRO "));
        EXPECT_EQ(f->txt_bairro->Text(), QStringLiteral("CENTRO HISTÓRICO"));
        // Removes just the completed "HISTÓRICO" and leaves "CENTRO " with its blank. The key sent
        // next changes nothing, so the trim done on leaving is the first text change after it, and
        // must not be taken for typing.
        QTest::keyClick(editorOf(f->txt_bairro), Qt::Key_Backspace);
        c.send(editorOf(f->txt_bairro));
        QTest::keyClick(editorOf(f->txt_bairro), Qt::Key_Tab);  // leaving trims the blank
        EXPECT_EQ(f->txt_bairro->Text(), QStringLiteral("CENTRO"));
    }
}

// ---------------------------------------------------------------- delete

struct DeleteCase {
    const char* nome;
    const char* booking;  // date of a booking of the professional, "" for none
    // Button the scripted user presses in the confirmation question.
    int resposta;
    // Whether the professional is expected to be gone afterwards.
    bool apaga;
};
[[maybe_unused]] void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.nome; }

class Delete : public ProfissionalTest, public ::testing::WithParamInterface<DeleteCase> {};

// Deleting takes the professional's config_medico rows along but leaves the bloqueio rows, and any
// booking in Agenda prevents it altogether.
TEST_P(Delete, ScheduleGoesWithTheProfessionalBlocksStay) {
    const DeleteCase c = GetParam();
    const qint64 id = insere(QStringLiteral("A EXCLUIR"));
    const qint64 outro = insere(QStringLiteral("FICA"));
    // A second professional gets the same rows, so the counts show that the delete goes by key:
    // config_medico drops from 4 to 2, while bloqueio stays at 2.
    for (qint64 m : {id, outro}) {
        db().Execute("INSERT INTO config_medico (Id_medico, dia) VALUES (?, 'seg')", {m});
        db().Execute("INSERT INTO config_medico (Id_medico, dia) VALUES (?, 'ter')", {m});
        db().Execute("INSERT INTO bloqueio (Data_bloq, hora_bloq, Medico_bloq) VALUES ('01/02/2026', '08:00', ?)", {m});
    }
    if (*c.booking)
        db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente) VALUES (?, '09:00', ?, '1')",
                     {QString::fromLatin1(c.booking), id});
    Frm_Profissional* f = abre();
    f->Txt_cod->setText(Frm_Pesquisar::formataCodigo(id));
    ASSERT_TRUE(f->cmd_exclui->isVisible());
    // Queued before the click, because the question is asked and answered inside cmd_exclui_Click.
    script.answers.push_back(c.resposta);

    f->cmd_exclui_Click();

    // Refused means the user said yes but a booking stood in the way. That gives a second message
    // after the question; answering no ends with the question alone.
    const bool recusado = c.resposta == Seams::vbYes && !c.apaga;
    ASSERT_EQ(script.shown.size(), recusado ? 2u : 1u) << c.nome;
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Deseja Realmente Excluir o Registro?"));
    if (recusado)
        EXPECT_EQ(script.shown[1].text, QStringLiteral("Existe consulta marcada para este profissional, em ") +
                                            QString::fromLatin1(c.booking) + QChar(13) +
                                            QStringLiteral("Não sera possivel excluir este profissional"));
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Exclusão"));
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
    EXPECT_EQ(conta("medico"), c.apaga ? 1 : 2) << c.nome;
    EXPECT_EQ(conta("config_medico"), c.apaga ? 2 : 4) << c.nome;
    EXPECT_EQ(conta("bloqueio"), 2) << c.nome;
    if (c.apaga) {
        EXPECT_EQ(f->Txt_Nome->Text(), QString());
        EXPECT_FALSE(f->cmd_exclui->isVisible());
    } else {
        // Refused or not confirmed: the professional stays loaded.
        EXPECT_EQ(f->Txt_Nome->Text(), QStringLiteral("A EXCLUIR"));
        EXPECT_EQ(f->Txt_cod->text(), Frm_Pesquisar::formataCodigo(id));
    }
}

// The date of the booking makes no difference: one in 2001 blocks the delete just as one in 2099
// does.
INSTANTIATE_TEST_SUITE_P(
    Bookings, Delete,
    ::testing::Values(DeleteCase{"no bookings", "", Seams::vbYes, true},
                      DeleteCase{"future booking", "10/10/2099", Seams::vbYes, false},
                      DeleteCase{"past booking", "10/10/2001", Seams::vbYes, false},
                      DeleteCase{"answered no", "", Seams::vbNo, false}),
    [](const auto& i) { return caseName(i.param.nome); });

// ---------------------------------------------------------------- openers

TEST_F(ProfissionalTest, FlagOfAClosedOpenerIsIgnored) {
    // A flag says which window opened the register. With that window not open, the save behaves as
    // if there were no opener: it shows the success message and stays open, but still lowers the
    // flag. Refill covers the case where the opener is there.
    for (bool* flag : {&Profissional_Da_Agenda, &Profissional_Da_Config}) {
        script.shown.clear();
        *flag = true;
        Frm_Profissional* f = abre();
        preencheValido(f);
        f->cmdAtualiza_Click();
        EXPECT_EQ(lastMessage(), QStringLiteral("Cadastrado com Sucesso !!!"));
        EXPECT_TRUE(Forms::isLoaded<Frm_Profissional>());
        EXPECT_FALSE(*flag);
        f->Unload();
    }
}

// Leaving without saving must lower both flags, or a later save would try to refill the list of a
// window that did not open the register.
TEST_F(ProfissionalTest, ClosingClearsTheOpenerFlags) {
    struct Fecho {
        const char* nome;
        std::function<void(Frm_Profissional*)> fecha;
    };
    const Fecho fechos[] = {
        {"Esc", [](Frm_Profissional* f) { QTest::keyClick(editorOf(f->Txt_Nome), Qt::Key_Escape); }},
        {"Sair", [](Frm_Profissional* f) { f->cmd_Sair->click(); }},
    };
    for (const Fecho& c : fechos) {
        Profissional_Da_Agenda = true;
        Profissional_Da_Config = true;
        Frm_Profissional* f = abre();
        c.fecha(f);
        // Lets any pending close finish before the test asks whether the window is still loaded.
        QApplication::processEvents();
        EXPECT_FALSE(Forms::isLoaded<Frm_Profissional>()) << c.nome;
        EXPECT_FALSE(Profissional_Da_Agenda) << c.nome;
        EXPECT_FALSE(Profissional_Da_Config) << c.nome;
    }
}

struct RefillCase {
    // Form name of the opener whose list must be refilled; outra is the one that must stay
    // untouched, and flag is the global that marks janela as the opener.
    const char* janela;
    const char* outra;
    bool* flag;
};
[[maybe_unused]] void PrintTo(const RefillCase& c, std::ostream* os) { *os << c.janela; }

class Refill : public ProfissionalTest, public ::testing::WithParamInterface<RefillCase> {};

// With its opener open, a save shows no message, closes the register, lowers the flag, and reloads
// the opener's list with the saved name selected.
TEST_P(Refill, SaveRefillsOnlyTheFlaggedListAndSelectsTheSavedName) {
    const RefillCase c = GetParam();
    if (!Forms::exists(QString::fromLatin1(c.janela)) || !Forms::exists(QString::fromLatin1(c.outra)))
        GTEST_SKIP() << "the appointment-book windows are not built into this program yet";
    // Inserted out of alphabetical order, so the sorted list expected below cannot come from
    // insertion order.
    insere(QStringLiteral("ZECA"));
    insere(QStringLiteral("ANA LIMA"));  // same name as the one saved: the first is selected
    insere(QStringLiteral("BETO"));
    VForm* alvo = Forms::get(QString::fromLatin1(c.janela));
    VForm* outra = Forms::get(QString::fromLatin1(c.outra));
    auto* cbo = alvo->findChild<QComboBox*>(QStringLiteral("Cbo_medico"));
    auto* cboOutra = outra->findChild<QComboBox*>(QStringLiteral("Cbo_medico"));
    ASSERT_TRUE(cbo && cboOutra);
    // Snapshot of the other window's list and selection, compared again after the save to show
    // that neither changed.
    QStringList antes;
    for (int i = 0; i < cboOutra->count(); ++i) antes << cboOutra->itemText(i);
    const int indiceOutra = cboOutra->currentIndex();
    // Drops anything shown while the two windows opened, so that only messages from the save are
    // counted.
    script.shown.clear();

    *c.flag = true;
    Frm_Profissional* f = abre();
    preencheValido(f);
    f->cmdAtualiza_Click();
    QApplication::processEvents();

    // The streamed text is evaluated only when the check fails, that is, when there is a first
    // message to read.
    EXPECT_TRUE(script.shown.empty()) << script.shown.front().text.toStdString();
    EXPECT_FALSE(Forms::isLoaded<Frm_Profissional>());
    EXPECT_FALSE(*c.flag);
    QStringList itens;
    for (int i = 0; i < cbo->count(); ++i) itens << cbo->itemText(i);
    // "ANA LIMA" appears twice: the seeded row and the one just saved.
    EXPECT_EQ(itens, (QStringList{"ANA LIMA", "ANA LIMA", "BETO", "ZECA"}));
    EXPECT_EQ(cbo->currentIndex(), 0);
    // With equal names the selection falls on the lowest key, so the seeded professional is
    // selected and not the new one. The item data of the list carries that key.
    const qint64 primeiro = db().OpenRecordset("SELECT MIN(Id_medico) AS id FROM medico WHERE NOME_MEDICO = 'ANA LIMA'")
                                .Field(u"id")
                                .toLongLong();
    EXPECT_EQ(cbo->currentData().toLongLong(), primeiro);
    QStringList depois;
    for (int i = 0; i < cboOutra->count(); ++i) depois << cboOutra->itemText(i);
    EXPECT_EQ(depois, antes);
    EXPECT_EQ(cboOutra->currentIndex(), indiceOutra);
}

// Swaps the two windows, so each is once the opener and once the bystander.
INSTANTIATE_TEST_SUITE_P(Openers, Refill,
                         ::testing::Values(RefillCase{"Frm_Agenda", "Frm_Config", &Profissional_Da_Agenda},
                                           RefillCase{"Frm_Config", "Frm_Agenda", &Profissional_Da_Config}),
                         [](const auto& i) { return std::string(i.param.janela); });

// ---------------------------------------------------------------- keys

// Enter walks the fields in their order; each shows its sentence in the hint
// panel and, where it has one, makes its label bold while it has the focus.
TEST_F(ProfissionalTest, EnterWalksTheFieldsShowingEachHint) {
    struct Parada {
        const char* campo;
        const char* dica;
        const char* rotulo;  // label made bold while focused
    } paradas[] = {
        {"Txt_Nome", "Nome completo do profissional", nullptr},
        {"Txt_Nome_ABRE", "Nome comumente conhecido. Ex. Dr. Fulano", nullptr},
        {"txt_RG", "Documento de identificação", nullptr},
        {"Txt_Especialidade", "Especialidade, função ou serviço exercido", nullptr},
        {"txt_Crm", "Nome e Número do registro profissional. Ex. CRM 999999", nullptr},
        {"txttelefone", "Telefone residencial", "Label9"},
        {"txt_Celular", "Telefone celular", "LBLcelular"},
        {"TxttelCOMERCIAL", "Telefone comercial", "Label29"},
        {"txt_fax", "Telefone fax", "Label1"},
        {"txt_teloutro", "Telefone outros", "Label2"},
        {"Txt_End", "Nome da rua residente", nullptr},
        {"txt_bairro", "Bairro residente", nullptr},
        {"Txt_Cidade", "Cidade residente", nullptr},
        {"Txt_CEP", "Código de endereçamento postal", "Label14"},
        {"Txtobs", "Observações em geral", "Label4"},
    };
    Frm_Profissional* f = abre();
    // The walk sends keys to QApplication::focusWidget(), which is null unless one of the
    // program's windows is active.
    showActive(f);
    f->Txt_Nome->SetFocus();
    // The window's own label of that name, not a labelled box's caption.
    auto rotulo = [f](const char* nome) -> QWidget* {
        for (QWidget* w : f->findChildren<QWidget*>(QString::fromLatin1(nome)))
            if (!LumoText::fromWidget(w->parentWidget())) return w;
        return nullptr;
    };
    const char* rotuloAnterior = nullptr;
    // The first stop already has the focus from SetFocus, so Enter is pressed only from the second
    // one on.
    bool primeiro = true;
    for (const Parada& p : paradas) {
        QWidget* campo = f->findChild<QWidget*>(QString::fromLatin1(p.campo));
        ASSERT_TRUE(campo) << p.campo;
        if (!primeiro) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        primeiro = false;
        // Fatal on purpose: once the focus is off course, each later stop would fail as well.
        ASSERT_TRUE(temFoco(campo)) << p.campo << " after Enter";
        EXPECT_EQ(f->A->text(), QString::fromUtf8(p.dica)) << p.campo;
        if (p.rotulo) EXPECT_TRUE(rotulo(p.rotulo)->font().bold()) << p.rotulo;
        // The label of the stop just left must be normal again. On reaching txt_Celular, for
        // instance, LBLcelular is bold and Label9 no longer is.
        if (rotuloAnterior) EXPECT_FALSE(rotulo(rotuloAnterior)->font().bold()) << rotuloAnterior;
        rotuloAnterior = p.rotulo;
    }
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(ProfissionalTest, KeysSaveAndOpenTheSearchForProfessionals) {
    Frm_Profissional* f = abre();
    QString origem;
    QString titulo;
    // Runs in place of the modal loop. The origin has to be captured here, while the search is up,
    // because it is empty again once the search has closed.
    script.onModal = [&](QWidget* w) {
        origem = Origem_Pesquisa;
        titulo = w->windowTitle();
        if (auto* v = qobject_cast<VForm*>(w)) v->Unload();
        return 0;
    };
    QTest::keyClick(editorOf(f->Txt_Nome), Qt::Key_F1);
    EXPECT_EQ(origem, QStringLiteral("B"));
    EXPECT_EQ(titulo, QStringLiteral(" Pesquisa"));
    EXPECT_EQ(Origem_Pesquisa, QString());

    // With the name still empty, the required-field message is enough to show that F4 started the
    // save.
    QTest::keyClick(editorOf(f->Txt_Nome), Qt::Key_F4);
    EXPECT_EQ(lastMessage(), QStringLiteral("Favor preencher nome do profissional"));

    // Enter moves on like Tab; in the remarks box it stays a new line.
    QTest::keyClick(editorOf(f->Txt_Nome), Qt::Key_Return);
    EXPECT_TRUE(temFoco(f->Txt_Nome_ABRE->widget()));
    f->Txtobs->setFocus();
    QApplication::processEvents();
    // The flag is raised while the remarks box has the focus. The Enter below is meant to test
    // that state, so the test stops if it was not reached.
    ASSERT_TRUE(Editando_Texto);
    QTest::keyClicks(f->Txtobs, QStringLiteral("a"));
    QTest::keyClick(f->Txtobs, Qt::Key_Return);
    QTest::keyClicks(f->Txtobs, QStringLiteral("b"));
    EXPECT_EQ(f->Txtobs->toPlainText(), QStringLiteral("a\nb"));
    EXPECT_EQ(f->A->text(), QStringLiteral("Observações em geral"));
}

}  // namespace

namespace {

// As a new user: the main window's "Profissionais" opens the register, the
// professional is typed in and saved, and the appointment book lists them.
TEST_F(ProfissionalTest, NewUserRegistersFromTheMainWindowAndSeesThemInTheBook) {
    if (!Forms::exists(QStringLiteral("Frm_Principal")) || !Forms::exists(QStringLiteral("Frm_Agenda")))
        GTEST_SKIP() << "main window or appointment book not built in";
    VForm* principal = Forms::get(QStringLiteral("Frm_Principal"));
    ASSERT_TRUE(principal);
    auto* botao = principal->findChild<QAbstractButton*>(QStringLiteral("Command3"));
    ASSERT_TRUE(botao);
    bool aberto = false;
    script.onModal = [&](QWidget* w) {
        auto* f = qobject_cast<Frm_Profissional*>(w);
        // Any other modal window is answered with 0 and left alone.
        if (!f) return 0;
        aberto = true;
        f->show();
        digita(f->Txt_Nome, QStringLiteral("Helena Prado"));
        QTest::keyClick(editorOf(f->Txt_Nome), Qt::Key_Return);
        digita(f->Txt_Nome_ABRE, QStringLiteral("Dra. Helena"));
        digita(f->Txt_Especialidade, QStringLiteral("Cardiologia"));
        // Only the mobile is typed, which is enough for the phone check.
        digita(f->txt_Celular, QStringLiteral("99887766"));
        QTest::keyClick(f->txt_Celular, Qt::Key_F4);
        // EXPECT and not ASSERT, because ASSERT contains a plain return and this lambda returns an
        // int.
        EXPECT_EQ(lastMessage(), QStringLiteral("Cadastrado com Sucesso !!!"));
        f->cmd_Sair->click();
        return 0;
    };
    botao->click();
    QApplication::processEvents();
    // Without this, a button that opened nothing would skip all the checks in the hook unnoticed.
    ASSERT_TRUE(aberto);

    VForm* agenda = Forms::get(QStringLiteral("Frm_Agenda"));
    auto* cbo = agenda->findChild<QComboBox*>(QStringLiteral("Cbo_medico"));
    ASSERT_TRUE(cbo);
    // findText gives -1 when the name is not in the list.
    EXPECT_GE(cbo->findText(QStringLiteral("Helena Prado")), 0);
}

}  // namespace
