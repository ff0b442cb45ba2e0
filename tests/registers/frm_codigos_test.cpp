// The three code-table registers (professions, insurance plans, kinds of
// appointment), driven through their windows on a real database file.
#include "support/lumo_fixture.h"
#include "grid_checks.h"
#include "support/test_env.h"

#include "registers/Frm_Codigos.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <ostream>


namespace {

// GoogleTest prints a parameter through a PrintTo found in the parameter's own namespace. Type and
// printer are declared ahead of their uses; without the printer a failing case would show as raw
// bytes.
struct Membro;
void PrintTo(const Membro& m, std::ostream* os);

struct Membro {
    const char* janela;
    const char* tabela;
    const char* chave;
    const char* nome;
    // Rows a new database already holds in this table: no profession, but one plan and one kind of
    // appointment.
    int linhasIniciais;
    const char* vazio;
    const char* emUso;
    // puts the code in use the way the rest of the program does
    void (*usa)(Database&, qint64 codigo);
};

// A column name cannot be bound as a parameter, so each column has its own INSERT and only the
// code is bound.
void pacienteCom(Database& db, const char* campo, qint64 codigo) {
    if (QByteArray(campo) == "profissão")
        db.Execute("INSERT INTO Paciente (nome, \"profissão\") VALUES ('P', ?)", {codigo});
    else
        db.Execute("INSERT INTO Paciente (nome, a_CONV) VALUES ('P', ?)", {codigo});
}
void consultaCom(Database& db, qint64 conv, qint64 tipo) {
    // a past booking counts as well
    db.Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
               "VALUES ('02/01/2020', '08:00', 1, 1, '', ?, ?, 1)",
               {conv, tipo});
}

// In the two booking entries 999 fills the column that is not under test, so a refusal to delete
// can only come from the code under test.
const Membro Membros[] = {
    {"Frm_Profissao", "Profissao", "Cod_profissao", "Desc_profissao", 0, "Favor preencher descrição da profissão",
     "Esta profissão esta relacionado com seu cadastro \rNão sera possivél excluir esta profissão",
     [](Database& db, qint64 c) { pacienteCom(db, "profissão", c); }},
    {"Frm_Convenio", "convenio", "Id_Conv", "convenio", 1, "Favor preencher descrição do convênio",
     "Esta profissão esta relacionado com seu cadastro \rNão sera possivél excluir esta profissão",
     [](Database& db, qint64 c) { consultaCom(db, c, 999); }},
    {"Frm_Tipo_Atendimento", "tipo_atendimento", "Id_tipo", "descr", 1,
     "Favor preencher descrição do tipo de atendimento",
     "Este tipo de atendimento esta relacionado com seu cadastro \rNão sera possivél exclui-lo!",
     [](Database& db, qint64 c) { consultaCom(db, 999, c); }},
};

void PrintTo(const Membro& m, std::ostream* os) { *os << m.janela; }

// Runs each test once per entry of Membros. SetUp opens a new database before it gets the window,
// because the tests count the grid's rows straight away. The helpers then work through the
// window's own boxes and grid.
class CodeTable : public VorlenTest, public ::testing::WithParamInterface<Membro> {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
        openNewDatabase();
        // The cast is unchecked and the assertion below catches only a null: a name added to
        // Membros must belong to a Frm_Codigos window.
        f = static_cast<Frm_Codigos*>(Forms::get(QString::fromLatin1(GetParam().janela)));
        ASSERT_TRUE(f);
        showActive(f);
    }
    // F5 goes to the focus proxy, the inner widget that takes the keys. With a row loaded the save
    // changes that row, otherwise it adds one.
    void salva(const QString& nome) {
        f->Txt_Nome->setText(nome);
        QTest::keyClick(f->Txt_Nome->widget()->focusProxy(), Qt::Key_F5);
    }
    // Rows of the table, as the grid lists them.
    QStringList nomesNaGrade() {
        QStringList out;
        // Row 0 is the title. A row without a code is the blank one an empty list shows, so it is
        // not counted.
        for (int r = 1; r < f->grid1->Rows(); ++r)
            if (!f->grid1->TextMatrix(r, 0).isEmpty()) out << f->grid1->TextMatrix(r, 1);
        return out;
    }
    // Gives the first match from the top, so of two rows with the same name the upper one is
    // opened; -1 when there is none.
    int linhaDe(const QString& nome) {
        for (int r = 1; r < f->grid1->Rows(); ++r)
            if (f->grid1->TextMatrix(r, 1) == nome) return r;
        return -1;
    }
    // Selecting alone loads nothing here, so the double click is emitted by hand. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    void abreLinha(const QString& nome) {
        const int r = linhaDe(nome);
        ASSERT_GT(r, 0) << nome.toStdString();
        f->grid1->userSelect(r, 1);
        emit f->grid1->DblClick();
    }
    Frm_Codigos* f = nullptr;
};

TEST_P(CodeTable, SaveTwiceChangeAndDelete) {
    const Membro& m = GetParam();
    EXPECT_EQ(nomesNaGrade().size(), m.linhasIniciais);
    EXPECT_EQ(f->grid1->ColWidth(0), 0);

    salva(QStringLiteral("Bradesco "));  // F5 in the box: saved as typed
    // The first save emptied the boxes and the code, so this one adds a second row instead of
    // changing the first.
    salva(QStringLiteral("Bradesco "));
    EXPECT_TRUE(script.shown.empty()) << "no message confirms a save";
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Bradesco ")), 2) << "the same name twice gives two rows";
    expectColumnsReadable(f->grid1);
    EXPECT_EQ(f->Txt_Nome->Text(), "");
    EXPECT_EQ(f->Txt_Matricula->text(), "");

    abreLinha(QStringLiteral("Bradesco "));
    EXPECT_EQ(f->Txt_Nome->Text(), "Bradesco ");
    const QString codigo = f->Txt_Matricula->text();
    salva(QStringLiteral("Bradesco Saúde"));
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Bradesco ")), 1);
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Bradesco Saúde")), 1);

    abreLinha(QStringLiteral("Bradesco Saúde"));
    // The same code after the rename shows that the row was updated in place, not deleted and
    // added again.
    EXPECT_EQ(f->Txt_Matricula->text(), codigo);
    // The answer has to be queued before the click, because the question is asked while click() is
    // still running.
    script.answers.push_back(Seams::vbYes);
    f->BT_excluir->click();
    EXPECT_EQ(lastMessage(), "Deseja Realmente Excluir o Registro?");
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Bradesco Saúde")), 0);
    EXPECT_EQ(f->Txt_Nome->Text(), "Bradesco Saúde") << "the boxes keep the deleted row";

    salva(f->Txt_Nome->Text());  // a save right after a delete adds the name anew
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Bradesco Saúde")), 1);
}

TEST_P(CodeTable, RowInUseIsNotDeleted) {
    const Membro& m = GetParam();
    salva(QStringLiteral("Em uso"));
    abreLinha(QStringLiteral("Em uso"));
    // The row must be opened first: its code is read from the box that the double click fills.
    m.usa(*Banco_Dados, f->Txt_Matricula->text().toLongLong());
    script.answers.push_back(Seams::vbYes);
    f->BT_excluir->click();
    EXPECT_EQ(lastMessage(), QString::fromUtf8(m.emUso));
    EXPECT_EQ(nomesNaGrade().count(QStringLiteral("Em uso")), 1);
}

TEST_P(CodeTable, EmptyNamesAndDeleteWithNothingLoaded) {
    const Membro& m = GetParam();
    for (const char* nome : {"", "   "}) {
        // Cleared on each pass, so that the message checked belongs to this name and not to the
        // one before.
        script.shown.clear();
        salva(QString::fromLatin1(nome));
        EXPECT_EQ(lastMessage(), QString::fromUtf8(m.vazio)) << '"' << nome << '"';
    }
    EXPECT_EQ(nomesNaGrade().size(), m.linhasIniciais);

    script.shown.clear();
    f->BT_excluir->click();
    EXPECT_TRUE(script.shown.empty()) << "nothing asked";

    f->grid1->userSelect(f->grid1->Rows() - 1, 1);
    if (m.linhasIniciais == 0) {
        // The box may still hold the refused blanks, so the text is compared with what stood there
        // before and not with "".
        const QString antes = f->Txt_Nome->Text();
        emit f->grid1->DblClick();  // the empty row of an empty list
        EXPECT_EQ(f->Txt_Matricula->text(), "");
        EXPECT_EQ(f->Txt_Nome->Text(), antes);
    }
}

TEST_P(CodeTable, DeletingTheLastRowLeavesTitleAndOneEmptyRow) {
    const Membro& m = GetParam();
    db().Execute("DELETE FROM convenio");
    db().Execute("DELETE FROM tipo_atendimento");
    // The rows above were deleted behind the window's back, so the grid has to be read again.
    f->Carrega_Grid();
    salva(QStringLiteral("Unico"));
    abreLinha(QStringLiteral("Unico"));
    script.answers.push_back(Seams::vbYes);
    f->BT_excluir->click();
    EXPECT_EQ(f->grid1->Rows(), 2);
    EXPECT_EQ(f->grid1->TextMatrix(1, 0), "");
    // Profissao starts empty and the other two were cleared, so a sum of 0 proves the row gone
    // whichever table this window edits.
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM Profissao").Size() + db().OpenRecordset("SELECT * FROM convenio").Size() +
                  db().OpenRecordset("SELECT * FROM tipo_atendimento").Size(),
              0);
    Q_UNUSED(m);
}

TEST_P(CodeTable, EnterMovesOnAndEscCloses) {
    const Membro& m = GetParam();
    f->Txt_Nome->SetFocus();
    QWidget* antes = QApplication::focusWidget();
    QTest::keyClick(antes, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), antes);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(Forms::ifLoaded(QString::fromLatin1(m.janela)));
}

// The window names double as test names, which GoogleTest limits to letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(Membros, CodeTable, ::testing::ValuesIn(Membros),
                         [](const auto& i) { return std::string(i.param.janela); });

}  // namespace
