// The patient lists on a fixture of ten patients: each criterion through both
// paths (the stored query the marking list gets and the command the report
// shows) lists the same patients, and the values the window passes reach the
// queries as the lists expect them.
#include "patient_lists_fixture.h"

#include "platform/DataEnvironment.h"
#include "platform/QueryCatalog.h"
#include "reports/PatientLists.h"

using namespace PatientLists;

namespace {

// Each test starts from a new database with the same seeded patients, so the expected names can be
// written out literally.
class PatientListsTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
    }
    // Both paths, checked to agree; returns the names.
    QStringList both(const Lista& l) {
        // idsOf goes to the first row before reading, and so does namesOf, so envelope can be
        // walked twice. The ids are compared in order: the same patients sorted differently would
        // fail. A mismatch does not stop the test, and the names are still returned.
        const Recordset envelope = Abre_Lista(l);
        const Recordset& relatorio = Roda_Lista(l);
        EXPECT_EQ(idsOf(envelope), idsOf(relatorio)) << l.consulta.toStdString();
        return namesOf(envelope);
    }
};

struct Caso {
    const char* nome;
    // Held as a function so that the list is built inside the loop, under the case's trace, and
    // not while the table is being set up.
    std::function<Lista()> lista;
    QStringList esperados;
};

TEST_F(PatientListsTest, EachCriterionListsTheSamePatientsThroughBothPaths) {
    // A fixed day keeps the ages independent of when the test runs. Years alone count: 2008 - 20 =
    // 1988 and 2008 - 30 = 1978, so BRUNO COSTA, born 31/12/1988 and still 19 on this day, is
    // expected. FABIO GOMES is not, although 1980 lies between the two, because 31/04 is no date.
    const QDate em2008(2008, 6, 16);
    const Caso casos[] = {
        {"profession 1", [] { return PorProfissao(1, "Professor"); },
         {"ANA SILVA", "CARLA DIAS", "GABI HORTA", "IARA JUCA"}},
        {"profession code above 32767 carried whole", [] { return PorProfissao(40000, "Astronauta"); },
         {"FABIO GOMES"}},
        {"profession code 0 lists those without one", [] { return PorProfissao(0, ""); }, {"DANIEL ELIAS"}},
        {"plan 2", [] { return PorConvenio(2, "Unimed"); }, {"BRUNO COSTA", "FABIO GOMES", "GABI HORTA", "JOAO LIMA"}},
        {"plan code 0", [] { return PorConvenio(0, ""); }, {"EVA FARIA"}},
        {"plan nobody has", [] { return PorConvenio(77, "X"); }, {}},
        {"male", [] { return PorSexo(true); },
         {"BRUNO COSTA", "DANIEL ELIAS", "FABIO GOMES", "HUGO IRIS", "JOAO LIMA"}},
        {"female", [] { return PorSexo(false); },
         {"ANA SILVA", "CARLA DIAS", "EVA FARIA", "GABI HORTA", "IARA JUCA"}},
        {"ages 20 to 30 in 2008, bounds included, bad dates left out", [=] { return *PorIdades("20", "30", em2008); },
         {"ANA SILVA", "BRUNO COSTA", "CARLA DIAS", "IARA JUCA"}},
        {"ages 30 to 20 give the same", [=] { return *PorIdades("30", "20", em2008); },
         {"ANA SILVA", "BRUNO COSTA", "CARLA DIAS", "IARA JUCA"}},
        {"age 8 takes a leap-day birth", [=] { return *PorIdades("8", "8", em2008); }, {"HUGO IRIS"}},
        {"city without district, any letter case", [] { return PorCidade("Recife"); },
         {"ANA SILVA", "BRUNO COSTA", "DANIEL ELIAS", "GABI HORTA", "IARA JUCA"}},
        {"city with district", [] { return PorCidade("Recife", "Boa Viagem"); },
         {"ANA SILVA", "DANIEL ELIAS", "IARA JUCA"}},
        {"district of another city", [] { return PorCidade("Olinda", "Boa Viagem"); }, {}},
        {"birth month 3", [] { return PorMes("3"); }, {"ANA SILVA", "GABI HORTA"}},
        {"birth month 12", [] { return PorMes("12"); }, {"BRUNO COSTA", "IARA JUCA"}},
        {"birth month 4 skips 31/04", [] { return PorMes("4"); }, {}},
        {"every patient", [] { return Todos(); },
         {"ANA SILVA", "BRUNO COSTA", "CARLA DIAS", "DANIEL ELIAS", "EVA FARIA", "FABIO GOMES", "GABI HORTA",
          "HUGO IRIS", "IARA JUCA", "JOAO LIMA"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(both(c.lista()), c.esperados);
    }
}

TEST_F(PatientListsTest, ListRowsCarryEveryFieldTheMarkingListAndTheReportRead) {
    const Recordset rs = Abre_Lista(Todos());
    for (const char* f : {"nome", "End", "Bairro", "Cidade", "cep", "Id_Paciente", "Nome", "Cep", "Telefone",
                          "Tel_Cel", "Tel_Com"})
        EXPECT_TRUE(rs.HasField(f)) << f;
}

TEST_F(PatientListsTest, AgesBecomeYearsOfBirthFromTheClock) {
    // The years keep the order of the ages, so 30 to 20 gives 1978 and then 1988, unswapped.
    // Spaces around the digits are accepted: " 0" gives 2008 - 0 = 2008 and "120 " gives 2008 -
    // 120 = 1888.
    const struct {
        const char *de, *ate;
        QDate hoje;
        int pde, pate;
    } casos[] = {
        {"20", "30", QDate(2008, 6, 16), 1988, 1978},
        {"30", "20", QDate(2008, 6, 16), 1978, 1988},
        {"20", "20", QDate(2008, 12, 31), 1988, 1988},
        {"20", "20", QDate(2009, 1, 1), 1989, 1989},
        {" 0", "120 ", QDate(2008, 1, 1), 2008, 1888},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.de) + "/" + c.ate + " " + c.hoje.toString().toStdString());
        const auto l = PorIdades(c.de, c.ate, c.hoje);
        // The result may be empty, so the test has to stop here before l is dereferenced; the size
        // check below guards the indexing in the same way.
        ASSERT_TRUE(l);
        ASSERT_EQ(l->parametros.size(), 2u);
        EXPECT_EQ(l->parametros[0].first, "PDE");
        EXPECT_EQ(l->parametros[0].second.toInt(), c.pde);
        EXPECT_EQ(l->parametros[1].second.toInt(), c.pate);
        EXPECT_EQ(l->textos, (QVariantList{QString::number(c.pde), QString::number(c.pate)}));
    }
    // Across the year's end the same ages select other patients.
    EXPECT_EQ(both(*PorIdades("20", "20", QDate(2008, 12, 31))), (QStringList{"BRUNO COSTA", "CARLA DIAS"}));
    // One day later the year wanted is 2009 - 20 = 1989, in which no seeded patient was born.
    EXPECT_EQ(both(*PorIdades("20", "20", QDate(2009, 1, 1))), QStringList{});
    // Each text is tried in both positions. Blanks alone are refused, though blanks around digits
    // pass above, and a sign, a decimal point or a trailing letter spoils the whole text.
    for (const char* bad : {"", "  ", "2a", "-5", "1.5", "x"}) {
        EXPECT_FALSE(PorIdades(bad, "30", QDate(2008, 1, 1))) << bad;
        EXPECT_FALSE(PorIdades("20", bad, QDate(2008, 1, 1))) << bad;
    }
}

TEST_F(PatientListsTest, CodesTravelAsNumbersOnOnePathAndDecimalTextOnTheOther) {
    const Lista l = PorProfissao(40000, "Astronauta");
    EXPECT_EQ(l.consulta, "Rel_Por_Profissao");
    EXPECT_EQ(l.parametros.at(0).second, QVariant(40000));
    EXPECT_EQ(l.textos, QVariantList{QStringLiteral("40000")});
    EXPECT_EQ(PorProfissao(7, "").textos, QVariantList{QStringLiteral("7")});
    // Giving a district selects the command that takes both values, with the city first and the
    // district second in textos. A city alone runs Rel_Por_Cid instead.
    const Lista c = PorCidade("Recife", "Boa Viagem");
    EXPECT_EQ(c.comando, "Rel_Por_Cid_Bai");
    EXPECT_EQ(c.textos, (QVariantList{QStringLiteral("Recife"), QStringLiteral("Boa Viagem")}));
}

TEST_F(PatientListsTest, EveryNameTheListsUseIsInTheCatalogueAndTheDataEnvironment) {
    for (const char* q : {"REL_POR_PROFISSAO", "Rel_Por_Profissao", "REL_POR_CONVENIO", "REL_Por_Convenio",
                          "Rel_Pro_Sexo", "REL_por_data", "Rel_Por_Cid_Bai", "Rel_Por_Cid", "REL_por_MES",
                          "Rel_por_mes", "Rel_por_totos", "Rel_POR_TODOS", "SP_LISTA_PROF", "SP_LISTA_CONV"})
        EXPECT_TRUE(QueryCatalog::find(QString::fromLatin1(q))) << q;
    for (const char* c : {"Rel_Por_profissao", "Rel_Por_Profissao", "Rel_Pro_Sexo", "REL_por_data", "REL_por_MES",
                          "Rel_Por_Cid", "Rel_Por_Cid_Bai", "REL_POR_CONVENIO", "Rel_POR_TODOS"})
        EXPECT_TRUE(DE::Find(QString::fromLatin1(c))) << c;
    // The report path's parameters by their bracketed names.
    // Compared as texts: two equal literals need not be one in memory.
    const std::vector<const char*>& params = DE::Find(u"REL_por_data")->params;
    EXPECT_EQ(std::vector<std::string>(params.begin(), params.end()), (std::vector<std::string>{"pde", "pate"}));
}

TEST_F(PatientListsTest, RunningACommandAgainReplacesItsRows) {
    Roda_Lista(PorCidade("Olinda"));
    // The first run leaves the command open with Olinda's CARLA DIAS and EVA FARIA in it. The
    // second run has to drop those rows, not add to them or hand them back.
    EXPECT_TRUE(DE::IsOpen(u"Rel_Por_Cid"));
    const Recordset& second = Roda_Lista(PorCidade("Paulista"));
    EXPECT_EQ(namesOf(second), QStringList{"HUGO IRIS"});
}

TEST_F(PatientListsTest, DistrictsOfACityAreListedOnceEachInOrder) {
    QStringList bairros;
    Recordset rs = db().QueryDefs("REL_Bairros_Da_Cidade").SetParameter("pcidade", "Recife").OpenRecordset();
    // The newly opened recordset is read from where it stands, without MoveFirst. A null district
    // becomes a visible mark so that it cannot be mistaken for an empty text.
    for (; !rs.IsEOF(); rs.MoveNext()) bairros << (rs.IsNull("Bairro") ? QStringLiteral("<null>") : rs.Text("Bairro"));
    // Recife's five patients come down to three rows: GABI HORTA has no district, ANA SILVA,
    // DANIEL ELIAS and IARA JUCA share one in two spellings, and BRUNO COSTA has Casa Forte. The
    // count must hold before the rows are indexed.
    ASSERT_EQ(bairros.size(), 3);
    EXPECT_EQ(bairros[0], "<null>");
    // Either spelling may stand for the shared district, so the comparison is made in lower case.
    EXPECT_EQ(bairros[1].toLower(), "boa viagem");
    EXPECT_EQ(bairros[2], "Casa Forte");
}

}  // namespace
