// The notes offered while typing a booking's note: looked at every opening
// of the booking window and read again, from the index, whenever a note
// appeared or went, however many bookings have no note.
#include "agenda_fixture.h"
#include "engines.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/TypeAhead.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/SqlFunctions.h"
#include "platform/TextCompare.h"

#include <random>
#include <sqlite3.h>

namespace {

class NotesList : public AgendaRows<EngineTest> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        openNewEngineDatabase();
    }
    static QStringList offered() {
        QStringList out;
        for (int i = 0; i < HiddenLists::List5().ListCount(); ++i) out << HiddenLists::List5().List(i);
        return out;
    }
};

// A note saved at another workstation is offered the next time the booking
// window opens here.
TEST_P(NotesList, ANoteSavedElsewhereIsOfferedAtTheNextOpening) {
    const int medico = addMedico(QStringLiteral("Dr. Paulo"));
    const int ana = addPaciente(QStringLiteral("ANA"));
    addBooking(medico, today(), QStringLiteral("09:00"), ana, QStringLiteral("retorno"));
    Forms::get<Frm_Agenda_Inclui>();
    EXPECT_EQ(offered(), (QStringList{QString(), "retorno"}));
    Forms::unloadAll();

    std::unique_ptr<Database> other =
        Database::Open(location, onServer() ? server->password() : Funcoes_Gerais::Senha_Base());
    bookOn(*other, medico, today(), QStringLiteral("09:30"), ana, QStringLiteral("trazer exames"));
    Forms::get<Frm_Agenda_Inclui>();
    EXPECT_EQ(offered(), (QStringList{QString(), "retorno", "trazer exames"}));
    Forms::unloadAll();

    // Nothing new among the notes: the list is not read again.
    bookOn(*other, medico, today(), QStringLiteral("10:00"), ana, QStringLiteral("retorno"));
    HiddenLists::List5().AddItem(QStringLiteral("zz sentinela"));
    Forms::get<Frm_Agenda_Inclui>();
    EXPECT_EQ(offered(), (QStringList{QString(), "retorno", "trazer exames", "zz sentinela"}));
    Forms::unloadAll();

    // The last booking of a note cancelled elsewhere: no longer offered.
    other->Execute("DELETE FROM Agenda WHERE Hora = '09:30'");
    Forms::get<Frm_Agenda_Inclui>();
    EXPECT_EQ(offered(), (QStringList{QString(), "retorno"}));
}

VORLEN_BOTH_ENGINES(NotesList);

// Every list of distinct values the program reads seeks its way through the
// column's index: the steps taken follow the number of distinct values, not
// the rows, the many rows without a value included.
TEST(GroupedValues, EachListSeeksThroughTheIndexPastTheEmptyRows) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    SqlFunctions::registerOn(h);
    auto run = [h](const char* sql) { ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; };
    run("CREATE TABLE Paciente (Cidade TEXT COLLATE UNOCASE, Bairro TEXT COLLATE UNOCASE, a_natu TEXT COLLATE UNOCASE)");
    run("CREATE INDEX ix_c ON Paciente (Cidade COLLATE NOCASE)");
    run("CREATE INDEX ix_b ON Paciente (Bairro COLLATE NOCASE)");
    run("CREATE INDEX ix_n ON Paciente (a_natu COLLATE NOCASE)");
    run("CREATE TABLE Agenda (obs TEXT COLLATE UNOCASE)");
    run("CREATE INDEX ix_o ON Agenda (obs COLLATE NOCASE)");
    // 20,000 rows without a value, three values.
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Agenda SELECT NULL FROM n");
    run("INSERT INTO Agenda VALUES ('retorno'), ('Retorno'), ('trazer exames'), ('jejum')");
    run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Paciente SELECT NULL, NULL, NULL FROM n");
    run("INSERT INTO Paciente VALUES ('Santos', 'Centro', 'Recife'), ('santos', 'Boqueirão', 'Natal')");

    struct Case {
        const char* list;
        const char* sql;
        int values;  // Null included
    };
    const Case cases[] = {
        {"cities", VORLEN_GROUPED_VALUES("Paciente", "Cidade"), 2},
        {"districts", VORLEN_GROUPED_VALUES("Paciente", "Bairro"), 3},
        {"birthplaces", VORLEN_GROUPED_VALUES("Paciente", "a_natu"), 3},
        {"notes", VORLEN_GROUPED_VALUES("Agenda", "obs"), 4},
        {"notes as the index tells them", VORLEN_FILE_INDEX_VALUES("Agenda", "obs"), 4},
    };
    for (const Case& c : cases) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(h, c.sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) ++rows;
        EXPECT_EQ(rows, c.values) << c.list;
        EXPECT_EQ(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0), 0) << c.list;
        EXPECT_LT(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0), 1000) << c.list << ": walked the empty rows";
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
}

// The values the file's index tells apart, grouped by the program, are the
// engine's own grouping through the collation: the same values, the same
// one standing for each group, in the same order. Notes that differ in case
// or accents only, in signs and blanks, in letters that fold to ASCII (the
// Kelvin sign, the long s), in letters beyond the first plane, stored in a
// random order.
TEST(GroupedValues, GroupedByTheProgramAsTheEngineGroupsThem) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &h), SQLITE_OK);
    SqlFunctions::registerOn(h);
    ASSERT_EQ(sqlite3_exec(h, "CREATE TABLE Agenda (obs TEXT COLLATE UNOCASE); "
                              "CREATE INDEX ix_o ON Agenda (obs COLLATE NOCASE)", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList pieces = {"a", "A", "á", "Á", "à", "ã", "b", "B", "e", "É", "k", "K", "\u212A", "s", "S",
                                "\u017F", "ß", "ç", "Ç", "z", " ", "-", "_", ".", "0", "1", "9", "\U0001D400", "\uE000",
                                "retorno ", "RETORNO ", "Última", "ultima"};
    std::mt19937 rng(11);
    QStringList notes = {"", "retorno", "Retorno", "RETORNO", "última", "ÚLTIMA", "Última", "ultima"};
    for (int i = 0; i < 3000; ++i) {
        QString n;
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) n += pieces[static_cast<int>(rng() % pieces.size())];
        notes << n;
    }
    std::shuffle(notes.begin(), notes.end(), rng);
    sqlite3_stmt* ins = nullptr;
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_prepare_v2(h, "INSERT INTO Agenda VALUES (?)", -1, &ins, nullptr), SQLITE_OK);
    for (const QString& n : notes) {
        const QByteArray b = n.toUtf8();
        sqlite3_bind_text(ins, 1, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(h, "INSERT INTO Agenda VALUES (NULL); COMMIT", nullptr, nullptr, nullptr);

    auto read = [h](const char* sql) {
        std::vector<QString> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        while (sqlite3_step(st) == SQLITE_ROW)
            if (sqlite3_column_type(st, 0) != SQLITE_NULL)
                out.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                                sqlite3_column_bytes(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    const std::vector<QString> engine = read(VORLEN_GROUPED_VALUES("Agenda", "obs"));
    const std::vector<QString> program = TextCompare::groupIndexValues(read(VORLEN_FILE_INDEX_VALUES("Agenda", "obs")));
    EXPECT_GT(engine.size(), 500u);
    EXPECT_EQ(program.size(), engine.size());
    for (std::size_t i = 0; i < std::min(program.size(), engine.size()); ++i)
        if (program[i] != engine[i]) {
            ADD_FAILURE() << "value " << i << ": " << program[i].toStdString() << " where the engine gives "
                          << engine[i].toStdString();
            break;
        }
    // Whatever order the rows come in.
    std::vector<QString> shuffled = read(VORLEN_FILE_INDEX_VALUES("Agenda", "obs"));
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    EXPECT_EQ(TextCompare::groupIndexValues(shuffled), engine);
    sqlite3_close(h);
}

}  // namespace
