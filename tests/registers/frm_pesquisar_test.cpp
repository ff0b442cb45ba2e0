// The search window: prefix searches, the typing pause, the stripes and the
// hand-back of the chosen code.
#include "lumo_fixture.h"
#include "grid_checks.h"
#include "test_env.h"
#include "registers/Frm_Pesquisar.h"
#include "registers/Frm_Profissional.h"
#include "controls/FlexGrid.h"
#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "platform/VbColor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Fixture for the search window tests. Each test starts on a new database, adds its own rows
// through medico() or paciente(), opens the window with abre() and reads the hits from the grid,
// where row 0 holds the titles.
class PesquisarTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        registerLumoForTests();
        openNewDatabase();
    }

    qint64 medico(const QString& nome, const QString& abre = QStringLiteral("Dr.")) {
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES (?, ?, 'X', '1111-2222')",
                     {nome, abre});
        return db().LastInsertId();
    }
    // An empty QVariant as nasc is bound as NULL, which gives a patient without a birth date. The
    // returned id is the one the database assigned, so tests can compare it with the code shown in
    // the grid.
    qint64 paciente(const QString& nome, const QVariant& nasc = QStringLiteral("01/02/1980")) {
        db().Execute("INSERT INTO Paciente (nome, Nasc) VALUES (?, ?)", {nome, nasc});
        return db().LastInsertId();
    }

    // Origem_Pesquisa selects what is searched: "A" for patients, "B" for professionals. It is set
    // before the window is requested, and pending events are processed so the window is shown
    // before a test types or clicks.
    Frm_Pesquisar* abre(const char* origem) {
        Origem_Pesquisa = QString::fromLatin1(origem);
        Frm_Pesquisar* f = Forms::get<Frm_Pesquisar>();
        f->show();
        f->activateWindow();
        QApplication::processEvents();
        return f;
    }

    // A double click with the mouse on a row of the grid (0: the title row).
    static void duploClique(FlexGrid* g, int linha) {
        // visualRect() gives viewport coordinates, so the clicks go to the viewport and not to the
        // grid itself. Model row 0 is the title row, so linha counts the same way as in
        // TextMatrix().
        const QPoint pos = g->visualRect(g->model()->index(linha, 0)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, pos);
    }

    static QStringList coluna(FlexGrid* g, int c) {
        QStringList out;
        for (int r = 1; r < g->Rows(); ++r) out << g->TextMatrix(r, c);
        return out;
    }
};

// ---------------------------------------------------------------- prefixes

struct PrefixCase {
    const char* origem;
    const char* digitado;
    QStringList esperados;
};
// GoogleTest finds this by argument lookup and uses it to print the parameter; without it a
// failing case would be shown as raw bytes.
[[maybe_unused]] void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.origem << " \"" << c.digitado << '"'; }

class Prefix : public PesquisarTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(Prefix, TypedTextIsAPlainPrefixWithoutRegardToCase) {
    const PrefixCase c = GetParam();
    // The names come in near pairs so that a wildcard or a loose comparison shows up. If "%" acted
    // as a wildcard, "100%" would also find "1000 SAUDE"; if "_" did, "A_" would also find "AXB".
    // EDUARDO must stay out of the hits for "é": case is ignored, the accent is not.
    const QStringList nomes = {"D'ÁVILA", "DAVI", "100% SAUDE", "1000 SAUDE", "A_B", "AXB", "ÉRICA", "érico", "EDUARDO"};
    for (const QString& n : nomes) {
        if (QString::fromLatin1(c.origem) == QLatin1String("A")) paciente(n);
        else medico(n);
    }
    Frm_Pesquisar* f = abre(c.origem);
    f->txtnome->setText(QString::fromUtf8(c.digitado));

    // The handler is called directly, so the test does not wait for the typing pause to run out.
    f->Timer1_Timer();

    QStringList achados = coluna(f->msgrid, 0);
    // Both lists are sorted, so only the set of hits is compared and not their order in the grid.
    achados.sort();
    QStringList esperados = c.esperados;
    esperados.sort();
    EXPECT_EQ(achados, esperados) << c.digitado;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Prefix,
    ::testing::Values(PrefixCase{"B", "D'", {"D'ÁVILA"}}, PrefixCase{"B", "100%", {"100% SAUDE"}},
                      PrefixCase{"B", "%", {}}, PrefixCase{"B", "A_", {"A_B"}}, PrefixCase{"B", "_", {}},
                      PrefixCase{"B", "é", {"ÉRICA", "érico"}}, PrefixCase{"B", "ÉRIC", {"ÉRICA", "érico"}},
                      PrefixCase{"B", "da", {"DAVI"}},
                      PrefixCase{"A", "D'", {"D'ÁVILA"}}, PrefixCase{"A", "100%", {"100% SAUDE"}},
                      PrefixCase{"A", "A_", {"A_B"}}, PrefixCase{"A", "é", {"ÉRICA", "érico"}},
                      PrefixCase{"A", "'; DROP TABLE Paciente; --", {}}),
    [](const auto& i) {
        // GoogleTest needs a unique name for each case. The index guarantees that even if
        // caseName() gives the same text for two inputs.
        return std::string(i.param.origem) + "_" + std::to_string(i.index) + "_" + caseName(i.param.digitado);
    });

// ---------------------------------------------------------------- typing

TEST_F(PesquisarTest, LettersBecomeCapitalsAndOneSearchComesPerPause) {
    medico(QStringLiteral("JOANA"), QStringLiteral("Dra. Jo"));
    medico(QStringLiteral("jorge"));
    Frm_Pesquisar* f = abre("B");
    EXPECT_FALSE(f->Timer1->isActive());
    EXPECT_EQ(f->Timer1->interval(), 2500);

    QTest::keyClicks(f->txtnome, QStringLiteral("j"));
    EXPECT_TRUE(f->Timer1->isActive());
    // Starting a running QTimer again registers a new timer under a new id, so an unchanged id
    // after the second key shows that the countdown went on.
    const int id = f->Timer1->timerId();
    medico(QStringLiteral("JOSE"));  // registered while the user is typing
    QTest::keyClicks(f->txtnome, QStringLiteral("o"));
    EXPECT_EQ(f->txtnome->text(), QStringLiteral("JO"));
    EXPECT_EQ(f->Timer1->timerId(), id) << "a key while armed must not restart the countdown";

    // A direct call does not stop the timer the way a single-shot timeout would, so the next check
    // shows that the handler disarms it itself. JOSE was added after the first key, so finding it
    // proves that the search read the table only now.
    f->Timer1_Timer();
    EXPECT_FALSE(f->Timer1->isActive());
    QStringList nomes = coluna(f->msgrid, 0);
    nomes.sort();
    // The sort is by character code, which puts the lower-case "jorge" after both names in
    // capitals. The stored spelling is shown unchanged although "JO" was typed.
    EXPECT_EQ(nomes, (QStringList{"JOANA", "JOSE", "jorge"}));
    EXPECT_EQ(f->msgrid->TextMatrix(0, 2), QStringLiteral("Nome abreviado"));
    EXPECT_EQ(f->msgrid->ColWidth(1), 0);

    // Erasing everything arms the timer, but a blank name searches nothing.
    QTest::keyClick(f->txtnome, Qt::Key_Backspace);
    QTest::keyClick(f->txtnome, Qt::Key_Backspace);
    EXPECT_TRUE(f->Timer1->isActive());
    f->Timer1_Timer();
    EXPECT_FALSE(f->Timer1->isActive());
    // Three hits and the title row are still there from the search before: a blank name leaves the
    // grid as it was instead of clearing it or listing everyone.
    EXPECT_EQ(f->msgrid->Rows(), 4);
    EXPECT_EQ(f->boxmensagem->text(), QString());
}

TEST_F(PesquisarTest, SearchButtonListsEveryone) {
    struct Case {
        const char* origem;
        int linhas;
        const char* titulo2;
    } const cases[] = {{"B", 2, "Nome abreviado"}, {"A", 3, "Nascimento"}};
    medico(QStringLiteral("ANA"), QStringLiteral("Dra. Ana"));
    medico(QStringLiteral("BIA"), QStringLiteral("Dra. Bia"));
    paciente(QStringLiteral("CARLOS"));
    paciente(QStringLiteral("DORA"));
    paciente(QStringLiteral("ELISA"), QVariant());
    for (const Case& c : cases) {
        Frm_Pesquisar* f = abre(c.origem);
        // For patients the box holds "ZZZ", which matches nobody, yet all three are expected: the
        // button ignores the typed name.
        f->txtnome->setText(c.origem == QLatin1String("A") ? QStringLiteral("ZZZ") : QString());
        f->cmd_pesquisar->click();
        EXPECT_EQ(f->msgrid->Rows(), c.linhas + 1) << c.origem;
        EXPECT_EQ(f->msgrid->TextMatrix(0, 2), QString::fromLatin1(c.titulo2));
        expectColumnsReadable(f->msgrid);
        for (int r = 1; r < f->msgrid->Rows(); ++r) {
            if (QString::fromLatin1(c.origem) == QLatin1String("A")) {
                // CARLOS and DORA do have a birth date in the table, so the empty column comes
                // from the button's listing and not from missing data. The search by typed name
                // fills it.
                EXPECT_EQ(f->msgrid->TextMatrix(r, 2), QString()) << "the button leaves Nascimento empty";
                EXPECT_EQ(f->msgrid->TextMatrix(r, 1).size(), 5);
            } else {
                EXPECT_TRUE(f->msgrid->TextMatrix(r, 2).startsWith(QStringLiteral("Dra. ")));
            }
        }
        f->Unload();
    }
}

TEST_F(PesquisarTest, PatientSearchShowsBirthDateAndFormattedCode) {
    const qint64 a = paciente(QStringLiteral("JOAO"), QStringLiteral("05/06/1970"));
    paciente(QStringLiteral("JOANA"), QVariant());
    Frm_Pesquisar* f = abre("A");
    f->txtnome->setText(QStringLiteral("JOA"));
    f->Timer1_Timer();
    ASSERT_EQ(f->msgrid->Rows(), 3);
    for (int r = 1; r < 3; ++r) {
        // Rows are recognised by name, so the test does not depend on the order of the hits. JOANA
        // has a NULL date, which must appear as empty text.
        if (f->msgrid->TextMatrix(r, 0) == QLatin1String("JOAO")) {
            EXPECT_EQ(f->msgrid->TextMatrix(r, 1), Frm_Pesquisar::formataCodigo(a));
            EXPECT_EQ(f->msgrid->TextMatrix(r, 2), QStringLiteral("05/06/1970"));
        } else {
            EXPECT_EQ(f->msgrid->TextMatrix(r, 2), QString());
        }
    }
}

// Homonyms are told apart by the birth date or the short name: a hit with the
// longest name a box takes shows its name whole and that column beside it,
// without scrolling.
TEST_F(PesquisarTest, LongestNamesAndTheirSecondColumnShowWithoutScrolling) {
    // The full text has 58 characters; left(50) cuts it to the longest name meant here, ending in
    // "DE OLIVEIR".
    const QString nome = QStringLiteral("MARIA DA CONCEIÇÃO APARECIDA DOS SANTOS DE OLIVEIRA MENDES").left(50);
    paciente(nome, QStringLiteral("05/06/1970"));
    medico(nome, QStringLiteral("DRA. MARIA DA CONCEIÇÃO SANTOS"));
    for (const char* origem : {"A", "B"}) {
        SCOPED_TRACE(origem);
        Frm_Pesquisar* f = abre(origem);
        f->txtnome->setText(QStringLiteral("MARIA"));
        f->Timer1_Timer();
        // Pending layout work must be done before the column widths and positions are measured.
        QApplication::processEvents();
        ASSERT_EQ(f->msgrid->Rows(), 2);
        FlexGrid* g = f->msgrid;
        const QFontMetrics fm(g->font());
        EXPECT_GE(g->columnWidth(0), fm.horizontalAdvance(nome));
        EXPECT_GE(g->columnWidth(2), fm.horizontalAdvance(g->TextMatrix(1, 2)));
        // The right edge of column 2 must lie inside the viewport; otherwise the user would have
        // to scroll sideways to see it.
        EXPECT_LE(g->columnViewportPosition(2) + g->columnWidth(2), g->viewport()->width());
        Forms::unloadAll();
    }
}

TEST_F(PesquisarTest, CodeFormatHasAtLeastFiveDigits) {
    // Five digits is a minimum, not a limit: 7 is padded to 00007, while 123456 keeps all six
    // digits.
    const std::pair<qint64, const char*> cases[] = {{7, "00007"}, {0, "00000"}, {12345, "12345"}, {123456, "123456"}};
    for (auto [n, s] : cases) EXPECT_EQ(Frm_Pesquisar::formataCodigo(n), QString::fromLatin1(s));
}

// ---------------------------------------------------------------- stripes

TEST_F(PesquisarTest, StripesCarryOverUntilSair) {
    medico(QStringLiteral("ANA"));
    medico(QStringLiteral("ANTONIO"));
    medico(QStringLiteral("BIA"));
    // Linha_Colorida is "D" after a striped row and empty after a white one, and the next search
    // goes on from there. The five rows of the three searches therefore alternate as one run:
    // stripe, white; stripe; white, stripe. estado is the value expected after each search, and
    // the first one needs it empty at the start.
    struct Passo {
        const char* texto;
        std::vector<unsigned> cores;
        const char* estado;
    } const passos[] = {
        {"AN", {VbColors::Stripe, VbColors::White}, ""},
        {"B", {VbColors::Stripe}, "D"},
        {"AN", {VbColors::White, VbColors::Stripe}, "D"},
    };
    Frm_Pesquisar* f = abre("B");
    for (const Passo& p : passos) {
        f->txtnome->setText(QString::fromLatin1(p.texto));
        f->Timer1_Timer();
        // This has to be an ASSERT: the loop below indexes cores by row, and extra rows would read
        // past its end.
        ASSERT_EQ(f->msgrid->Rows(), static_cast<int>(p.cores.size()) + 1) << p.texto;
        for (int r = 1; r < f->msgrid->Rows(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(f->msgrid->CellBackColorAt(r, c), p.cores[static_cast<std::size_t>(r - 1)]) << p.texto << r << c;
        EXPECT_EQ(Linha_Colorida, QString::fromLatin1(p.estado));
    }
    // Esc keeps the state; Sair empties it.
    QTest::keyClick(f->txtnome, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Pesquisar>());
    EXPECT_EQ(Linha_Colorida, QStringLiteral("D"));
    f = abre("B");
    f->cmd_Sair->click();
    QApplication::processEvents();
    EXPECT_FALSE(Forms::isLoaded<Frm_Pesquisar>());
    EXPECT_EQ(Linha_Colorida, QString());
}

// ---------------------------------------------------------------- the pick

TEST_F(PesquisarTest, DoubleClickOnTitleOrEmptyResultDoesNothing) {
    medico(QStringLiteral("ANA"));
    Frm_Pesquisar* f = abre("B");
    duploClique(f->msgrid, 0);  // empty grid
    EXPECT_TRUE(Forms::isLoaded<Frm_Pesquisar>());
    f->txtnome->setText(QStringLiteral("A"));
    f->Timer1_Timer();
    ASSERT_EQ(f->msgrid->Rows(), 2);
    duploClique(f->msgrid, 0);  // the title row
    EXPECT_TRUE(Forms::isLoaded<Frm_Pesquisar>());
    f->txtnome->setText(QStringLiteral("XYZ"));
    f->Timer1_Timer();
    // A search without hits removes the earlier rows and leaves just the title row.
    EXPECT_EQ(f->msgrid->Rows(), 1);
    duploClique(f->msgrid, 0);  // no hits
    EXPECT_TRUE(Forms::isLoaded<Frm_Pesquisar>());
    EXPECT_EQ(messages(), QStringList());
}

TEST_F(PesquisarTest, ProfessionalPickedFromTheRegisterIsLoaded) {
    // Six rows go in first so that SETE gets id 7 in the new database. The ASSERT below guards
    // this, because the expected code "00007" is written out further down.
    for (int i = 0; i < 6; ++i) medico(QStringLiteral("OUTRO %1").arg(i));
    const qint64 id = medico(QStringLiteral("SETE"), QStringLiteral("Dr. Sete"));
    ASSERT_EQ(id, 7);
    Frm_Profissional* reg = Forms::get<Frm_Profissional>();
    // The register must be on screen, since isVisible() on its delete button is false while the
    // parent window is hidden.
    reg->show();
    QString origemDuranteBusca;
    // The register opens the search as a modal window, so the typing and the pick have to be
    // scripted before the click. Other windows are passed over with 0. Origem_Pesquisa is copied
    // here because it is empty again once the search is over.
    script.onModal = [&](QWidget* w) {
        auto* p = qobject_cast<Frm_Pesquisar*>(w);
        if (!p) return 0;
        origemDuranteBusca = Origem_Pesquisa;
        QTest::keyClicks(p->txtnome, QStringLiteral("se"));
        p->Timer1_Timer();
        EXPECT_EQ(p->msgrid->Rows(), 2);
        duploClique(p->msgrid, 1);
        return 0;
    };
    reg->cmd_pesquisar->click();
    QApplication::processEvents();

    EXPECT_EQ(origemDuranteBusca, QStringLiteral("B"));
    EXPECT_EQ(Origem_Pesquisa, QString());
    EXPECT_FALSE(Forms::isLoaded<Frm_Pesquisar>());
    EXPECT_EQ(reg->Txt_cod->text(), QStringLiteral("00007"));
    EXPECT_EQ(reg->Txt_Nome->Text(), QStringLiteral("SETE"));
    EXPECT_EQ(reg->Txt_Nome_ABRE->Text(), QStringLiteral("Dr. Sete"));
    EXPECT_TRUE(reg->cmd_exclui->isVisible());
}

TEST_F(PesquisarTest, PatientPickedIsLoadedInThePatientWindow) {
    // The patient window is looked up by name, not by type, so this test builds without its header
    // and is skipped where the window is not registered.
    if (!Forms::exists(QStringLiteral("Frm_Paciente"))) GTEST_SKIP() << "the patient window is not built in yet";
    paciente(QStringLiteral("MARIA"));
    paciente(QStringLiteral("MARIA DAS DORES"));
    // Two patients share the name MARIA, so only the code can tell the right row. The loop below
    // searches column 1 for this id, and linha stays -1 if it is not listed.
    const qint64 id = paciente(QStringLiteral("MARIA"));
    VForm* pac = Forms::get(QStringLiteral("Frm_Paciente"));
    Frm_Pesquisar* f = abre("A");
    f->txtnome->setText(QStringLiteral("MARIA"));
    f->Timer1_Timer();
    int linha = -1;
    for (int r = 1; r < f->msgrid->Rows(); ++r)
        if (f->msgrid->TextMatrix(r, 1) == Frm_Pesquisar::formataCodigo(id)) linha = r;
    ASSERT_GT(linha, 0);
    duploClique(f->msgrid, linha);
    QApplication::processEvents();

    EXPECT_FALSE(Forms::isLoaded<Frm_Pesquisar>());
    QWidget* cod = pac->findChild<QWidget*>(QStringLiteral("Txt_cod"));
    ASSERT_TRUE(cod);
    // Compared as a number, so leading zeros in the code box do not matter.
    EXPECT_EQ(Texto_Controle(cod).toLongLong(), id);
    QWidget* nome = pac->findChild<QWidget*>(QStringLiteral("Txt_Nome"));
    ASSERT_TRUE(nome);
    // The loaded name is not completed to the longer registered name.
    EXPECT_EQ(Texto_Controle(nome), QStringLiteral("MARIA"));
}

}  // namespace
