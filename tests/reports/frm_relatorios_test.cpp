// The report selection window on the ten-patient fixture: one criterion at a
// time, its lists filled once, the city's districts, and both paths (the
// previewed report and the marking list) with their titles.
#include "patient_lists_fixture.h"
#include "support/lumo_fixture.h"

#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "platform/DataEnvironment.h"
#include "platform/VbColor.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Relatorios.h"
#include "reports/PrintTarget.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>

using namespace Report;

namespace {

// Windows opened modally are answered by a handler in place of a user, and printing goes to
// capture. A test chooses a criterion in f, clicks one of its two buttons and then looks at shown,
// listed or the captured report.
class ReportSelection : public VorlenTest {
protected:
    void SetUp() override {
        registerLumoForTests();
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
        // Ages count from the current date, so the clock is fixed to keep the 20 to 30 group the
        // same on any day.
        script.now = QDateTime(QDate(2008, 6, 16), QTime(8, 0));
        PrintTarget::Install(&capture);
        script.onModal = [this](QWidget* w) {
            shown << w->windowTitle();
            // The marking list is read here because it is closed before the button's click
            // returns. Unloading it also makes the next click build a new window, filled from the
            // new list.
            if (auto* m = qobject_cast<Frm_Aniversariantes*>(w)) {
                listed = QStringList();
                for (int r = 1; r < m->grid1->Rows(); ++r) listed << m->grid1->TextMatrix(r, 1);
                Forms::unload(m);
            }
            return 0;
        };
        f = Forms::get<Frm_Relatorios>();
        ASSERT_TRUE(f);
    }
    void TearDown() override {
        PrintTarget::Install(nullptr);
        DE::CloseAll();
        VorlenTest::TearDown();
    }
    // The user's choice of an entry of a list (closing any drop-down it opened).
    static void choose(QComboBox* c, const QString& text) {
        const int i = c->findText(text, Qt::MatchFixedString);  // without regard to case
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand. Without it, handlers connected to that signal would not run.
        emit c->activated(i);
        c->hidePopup();
    }
    static QStringList entries(QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }
    QList<QCheckBox*> boxes() const {
        return {f->Check3, f->Check4, f->Check1, f->Check2, f->Check9, f->Check10, f->Check11};
    }
    void closePopups() {
        // Ticking a criterion that has a list drops the list down, and an open popup could take
        // the keys and the focus from the steps that follow.
        for (QComboBox* c : f->findChildren<QComboBox*>()) c->hidePopup();
    }
    // The names the previewed report lists, and its title.
    QStringList reportNames() const {
        QStringList out;
        // The newest document is read, so a report must have been captured. A name broken over
        // several lines is joined again to compare it whole.
        for (const Page& p : capture.documents.back().pages)
            for (const DisplayItem* it : p.itemsOf(u"Text1")) out << it->lines.join("");
        return out;
    }
    QString reportTitle() const { return capture.documents.back().pages.at(0).first(u"Label27")->text; }

    Frm_Relatorios* f = nullptr;
    PrintTarget::Capture capture;
    QStringList shown, listed;
};

TEST_F(ReportSelection, TickingACriterionUnticksTheOthersAndClearsTheirInputs) {
    f->Check3->setChecked(true);
    choose(f->Cbo_Profissao, "Professor");
    f->Check1->setChecked(true);
    // Check1 takes over from Check3: the profession is back to no selection, -1, and disabled, and
    // the first of the two sex options is chosen as a start.
    EXPECT_FALSE(f->Check3->isChecked());
    EXPECT_FALSE(f->Cbo_Profissao->isEnabled());
    EXPECT_EQ(f->Cbo_Profissao->currentIndex(), -1);
    EXPECT_TRUE(f->Option1->isChecked());
    EXPECT_TRUE(f->Option1->isEnabled());
    EXPECT_TRUE(f->Option2->isEnabled());

    f->Check2->setChecked(true);
    EXPECT_FALSE(f->Option1->isChecked() || f->Option2->isChecked() || f->Option1->isEnabled());
    f->Txt_de->setText("20");
    f->Txt_ate->setText("30");
    f->Check9->setChecked(true);
    closePopups();
    EXPECT_EQ(f->Txt_de->Text(), "");
    EXPECT_EQ(f->Txt_ate->Text(), "");
    EXPECT_FALSE(f->Txt_de->Enabled());
    choose(f->Cbo_Cidade, "Recife");
    choose(f->Cbo_bairro, "Casa Forte");
    f->Check10->setChecked(true);
    EXPECT_EQ(f->Cbo_Cidade->currentIndex(), -1);
    EXPECT_EQ(f->Cbo_bairro->currentIndex(), -1);
    EXPECT_FALSE(f->Cbo_Cidade->isEnabled());
    EXPECT_TRUE(f->Cbo_bairro->isEnabled());  // keeps its state

    // Every pair: the second ticked leaves it alone ticked.
    for (QCheckBox* a : boxes())
        for (QCheckBox* b : boxes()) {
            // The seven boxes give 49 pairs, among them each box with itself, where the second
            // call changes nothing and the box must stay ticked.
            a->setChecked(true);
            b->setChecked(true);
            closePopups();
            for (QCheckBox* c : boxes()) EXPECT_EQ(c->isChecked(), c == b) << qPrintable(c->objectName());
        }

    // Unticking the only ticked box keeps its choice; both buttons do nothing.
    f->Check10->setChecked(true);
    f->CboMes->setCurrentIndex(2);
    f->Check10->setChecked(false);
    EXPECT_FALSE(f->CboMes->isEnabled());
    EXPECT_EQ(f->CboMes->currentText(), "3");
    f->Command6->click();
    f->cmd_Envelope->click();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(ReportSelection, LookupListsAreReadOnceWhileTheWindowIsOpen) {
    f->Check3->setChecked(true);
    closePopups();
    EXPECT_EQ(entries(f->Cbo_Profissao), (QStringList{"", "Astronauta", "Engenheiro", "Professor"}));
    EXPECT_EQ(f->Cbo_Profissao->itemData(0).toInt(), 0);
    // Index 0 is the blank entry with code 0. The code 40000 is past the signed 16-bit limit of
    // 32767 and has to come back whole.
    EXPECT_EQ(f->Cbo_Profissao->itemData(1).toInt(), 40000);
    // The new profession goes in after the list was filled. Ticking the box again keeps the 4
    // entries; a window opened anew reads the table and has 5.
    db().Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Médico')");
    f->Check4->setChecked(true);
    f->Check3->setChecked(true);
    closePopups();
    EXPECT_EQ(f->Cbo_Profissao->count(), 4);
    EXPECT_EQ(entries(f->Cbo_Convenio), (QStringList{"", "Particular", "Unimed"}));
    f->Unload();
    f = Forms::get<Frm_Relatorios>();
    f->Check3->setChecked(true);
    closePopups();
    EXPECT_EQ(f->Cbo_Profissao->count(), 5);
    EXPECT_EQ(entries(f->CboMes).size(), 12);
}

TEST_F(ReportSelection, ChoosingACityFillsItsDistrictsAndMovesThere) {
    showActive(f);
    f->Check9->setChecked(true);
    closePopups();
    EXPECT_EQ(entries(f->Cbo_Cidade), (QStringList{"", "Olinda", "Paulista", "Recife"}));
    EXPECT_FALSE(f->Cbo_bairro->isEnabled());
    choose(f->Cbo_Cidade, "Recife");
    EXPECT_TRUE(f->Cbo_bairro->isEnabled());
    // The first bar stands after the blank entry. Three patients live in Boa Viagem, and the
    // district is listed once. The letters are lowered so that the case kept from the table does
    // not matter.
    EXPECT_EQ(entries(f->Cbo_bairro).join('|').toLower(), "|boa viagem|casa forte");
    EXPECT_EQ(f->focusWidget(), f->Cbo_bairro);
    EXPECT_TRUE(f->Cbo_bairro->view()->isVisible());  // dropped down
    f->Cbo_bairro->hidePopup();
    choose(f->Cbo_Cidade, "Olinda");
    EXPECT_EQ(entries(f->Cbo_bairro), (QStringList{"", "Carmo"}));
    choose(f->Cbo_bairro, "Carmo");
    // The blank city leaves the districts as they were, and the criterion
    // then lacks its input.
    choose(f->Cbo_Cidade, "");
    EXPECT_EQ(entries(f->Cbo_bairro), (QStringList{"", "Carmo"}));
    f->Command6->click();
    f->cmd_Envelope->click();
    EXPECT_TRUE(shown.isEmpty());
    closePopups();
}

// One criterion as the user would choose it, with what each button must give. escolhe makes the
// choices in the window; the two titles are kept apart because their wording differs, as in the
// colon before the chosen value; nomes is expected in the same order from both buttons.
struct Caminho {
    const char* nome;
    std::function<void(Frm_Relatorios*)> escolhe;
    const char* tituloRelatorio;
    const char* tituloLista;
    QStringList nomes;
};

TEST_F(ReportSelection, BothButtonsListTheChosenPatientsUnderTheirTitles) {
    // The cases run one after another in the same window, with nothing cleared in between: ticking
    // the next criterion drops the one before. City and district share Check9; with no district
    // chosen the city decides, with one both do.
    const Caminho casos[] = {
        {"profession", [](Frm_Relatorios* f) { f->Check3->setChecked(true); choose(f->Cbo_Profissao, "Astronauta"); },
         "Pacientes com a profissão: Astronauta", "Pacientes com profissão Astronauta", {"FABIO GOMES"}},
        {"plan", [](Frm_Relatorios* f) { f->Check4->setChecked(true); choose(f->Cbo_Convenio, "Unimed"); },
         "Pacientes com o convênio: Unimed", "Pacientes com o convênio Unimed",
         {"BRUNO COSTA", "FABIO GOMES", "GABI HORTA", "JOAO LIMA"}},
        {"female", [](Frm_Relatorios* f) { f->Check1->setChecked(true); f->Option2->setChecked(true); },
         "Pacientes do sexo: Feminino", "Pacientes do sexo Feminino",
         {"ANA SILVA", "CARLA DIAS", "EVA FARIA", "GABI HORTA", "IARA JUCA"}},
        {"ages", [](Frm_Relatorios* f) { f->Check2->setChecked(true); f->Txt_de->setText("20"); f->Txt_ate->setText("30"); },
         "Pacientes entre idades de: 20 a 30", "Pacientes entre idades de 20 a 30",
         {"ANA SILVA", "BRUNO COSTA", "CARLA DIAS", "IARA JUCA"}},
        {"city", [](Frm_Relatorios* f) { f->Check9->setChecked(true); choose(f->Cbo_Cidade, "Olinda"); },
         "Pacientes da cidade: Olinda", "Pacientes da cidade Olinda", {"CARLA DIAS", "EVA FARIA"}},
        {"district", [](Frm_Relatorios* f) { f->Check9->setChecked(true); choose(f->Cbo_Cidade, "Recife"); choose(f->Cbo_bairro, "Boa Viagem"); },
         "Pacientes do bairro: Boa Viagem / Recife", "Pacientes do bairro Boa Viagem / Recife",
         {"ANA SILVA", "DANIEL ELIAS", "IARA JUCA"}},
        {"month", [](Frm_Relatorios* f) { f->Check10->setChecked(true); f->CboMes->setCurrentIndex(11); },
         "Pacientes nascidos no mês: 12", "Pacientes nascidos no mês 12", {"BRUNO COSTA", "IARA JUCA"}},
        {"everyone", [](Frm_Relatorios* f) { f->Check11->setChecked(true); },
         "Todos Pacientes do cadastro ", "Todos Pacientes do cadastro ",
         {"ANA SILVA", "BRUNO COSTA", "CARLA DIAS", "DANIEL ELIAS", "EVA FARIA", "FABIO GOMES", "GABI HORTA",
          "HUGO IRIS", "IARA JUCA", "JOAO LIMA"}},
    };
    for (const Caminho& c : casos) {
        SCOPED_TRACE(c.nome);
        c.escolhe(f);
        closePopups();
        shown.clear();
        capture.documents.clear();
        f->Command6->click();
        // The preview window bears the same title whatever the criterion; the chosen one is named
        // in the report's own title label.
        ASSERT_EQ(shown, QStringList{"Relatório de Eleitores"});
        EXPECT_EQ(reportTitle(), c.tituloRelatorio);
        EXPECT_EQ(reportNames(), c.nomes);
        shown.clear();
        f->cmd_Envelope->click();
        EXPECT_EQ(shown, QStringList{c.tituloLista});
        EXPECT_EQ(Texto_Auxiliar, c.tituloLista);
        EXPECT_EQ(listed, c.nomes);
    }
}

TEST_F(ReportSelection, ANamelessListShowsTheEmptyReportAndNoMarkingList) {
    // These earlier choices must leave nothing behind: the query has to use the last one,
    // Engenheiro, and not the blank entry or the plan picked on the way.
    f->Check3->setChecked(true);
    choose(f->Cbo_Profissao, "");  // the blank entry: code 0
    f->Check4->setChecked(true);
    choose(f->Cbo_Convenio, "Particular");
    f->Check3->setChecked(true);
    choose(f->Cbo_Profissao, "Engenheiro");
    closePopups();
    // The patients are deleted after the choice, so the entry is still selected and its list comes
    // out empty.
    db().Execute("DELETE FROM Paciente WHERE \"profissão\" = 2");
    f->Command6->click();
    EXPECT_EQ(shown, QStringList{"Relatório de Eleitores"});
    EXPECT_TRUE(reportNames().isEmpty());
    shown.clear();
    f->cmd_Envelope->click();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(ReportSelection, AgesThatAreNotWholeNumbersAreAMissingInput) {
    // Empty, blank, lettered, decimal and negative values are treated alike: neither button opens
    // a window or shows a message. One good age does not make up for the other.
    const struct {
        const char *de, *ate;
    } casos[] = {{"20", ""}, {"", "30"}, {" ", "30"}, {"2a", "30"}, {"20", "3.5"}, {"-1", "30"}};
    f->Check2->setChecked(true);
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.de) + "|" + c.ate);
        f->Txt_de->setText(c.de);
        f->Txt_ate->setText(c.ate);
        f->Command6->click();
        f->cmd_Envelope->click();
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(script.shown.empty());
    }
}

TEST_F(ReportSelection, AFailingReportCommandIsShownAndTheWindowStaysUsable) {
    f->Check11->setChecked(true);
    // Closing the database makes the report's query fail, which must arrive as one critical
    // message instead of an open preview.
    Fecha_Base();
    f->Command6->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("Erro 3044")) << script.shown[0].text.toStdString();
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_TRUE(shown.isEmpty());
    f->cmd_Envelope->click();  // nothing to open, nothing shown
    EXPECT_TRUE(shown.isEmpty());
    // The same window is used after reopening, so the failed attempt must not have left the
    // report's command in a state that blocks the next one.
    Abre_Base();
    f->Command6->click();
    EXPECT_EQ(shown, QStringList{"Relatório de Eleitores"});
}

TEST_F(ReportSelection, PlanAndProfessionListsLightUpWhileFocusedAndKeysMoveOrClose) {
    showActive(f);
    f->Check4->setChecked(true);
    EXPECT_EQ(f->focusWidget(), f->Cbo_Convenio);
    EXPECT_TRUE(f->Cbo_Convenio->view()->isVisible());  // dropped down
    f->Cbo_Convenio->hidePopup();
    EXPECT_EQ(backColor(f->Cbo_Convenio), VbColors::Focused);
    EXPECT_EQ(backColor(f->Cbo_Profissao), VbColors::White);
    f->Check11->setFocus();
    EXPECT_EQ(backColor(f->Cbo_Convenio), VbColors::White);
    EXPECT_EQ(backColor(f->Cbo_Profissao), VbColors::White);
    f->Check3->setFocus();
    // Return goes on to the next control instead of ticking the box.
    QTest::keyClick(f->Check3, Qt::Key_Return);
    EXPECT_EQ(f->focusWidget(), f->Check1);  // the tab order
    QTest::keyClick(f->Check1, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Relatorios>());
}

// The window's picture is made once for the run: opening the window again
// and again shows that same pixmap, rather than a new copy in Qt's pixmap
// cache at each opening.
TEST_F(ReportSelection, ItsPictureIsMadeOnceHoweverOftenTheWindowOpens) {
    f->show();
    // A pixmap's cacheKey stays the same for copies that share its contents and differs for one
    // made separately, so equal keys prove that the picture was reused.
    const qint64 picture = f->Image1->pixmap().cacheKey();
    EXPECT_FALSE(f->Image1->pixmap().isNull());
    Forms::unload(f);
    for (int i = 0; i < 5; ++i) {
        f = Forms::get<Frm_Relatorios>();
        f->show();
        EXPECT_EQ(f->Image1->pixmap().cacheKey(), picture);
        Forms::unload(f);
        // No event loop runs here, so deferred deletions are carried out by hand. Windows waiting
        // for theirs are thus gone before the next one opens, and the picture has to outlive the
        // window that first showed it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
