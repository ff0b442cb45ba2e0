// Two workstations at once on one database: each its own connection in its
// own thread, booking the same slots and saving patients through the same
// queries and transactions as the booking and patient windows. Afterwards
// nothing is lost, nothing half-saved, and every slot is taken once.
#include "PgServer.h"
#include "test_env.h"
#include "platform/Funcoes_Gerais.h"

#include <QDir>
#include <atomic>
#include <functional>
#include <latch>
#include <thread>

namespace {

constexpr int Workstations = 2;
constexpr int Slots = 40;
constexpr int PatientsEach = 40;
// A workstation whose command failed (the other held the database past the
// wait) shows the error; its user tries again. Bounded, so a fault ends the test.
constexpr int Tries = 50;

const QString Day = QStringLiteral("15/03/2027");

QString hourOf(int slot) { return QTime(8, 0).addSecs(slot * 15 * 60).toString(QStringLiteral("HH:mm")); }

// Runs `command` until it gets through; false when it never did.
bool again(const std::function<void()>& command, std::atomic<int>& failures) {
    for (int i = 0; i < Tries; ++i) {
        try {
            command();
            return true;
        } catch (const DbError&) {
            ++failures;
        }
    }
    return false;
}

// The booking window's OK: the slot checked and taken in one write transaction.
// True when this workstation took it, false when it found it taken.
bool book(Database& db, int slot, int workstation) {
    Transaction livre(db);
    Recordset taken = db.QueryDefs("sp_aGENDA_cONSULTA_hora")
                          .SetParameter("pdata", Day)
                          .SetParameter("PHora", hourOf(slot))
                          .SetParameter("Pmedico", 1)
                          .OpenRecordset();
    if (taken.RecordCount() != 0) {
        livre.Commit();
        return false;
    }
    db.QueryDefs("SP_Agenda_Inc")
        .SetParameter("pdata", Day)
        .SetParameter("PHora", hourOf(slot))
        .SetParameter("Pmedico", 1)
        .SetParameter("ppaciente", workstation)
        .SetParameter("pobs", QStringLiteral("estação %1").arg(workstation))
        .SetParameter("pTP_convenio", 0)
        .SetParameter("pTp_Atend", 0)
        .Execute();
    livre.Commit();
    return true;
}

// The patient window's save of a new patient: the row, then its code read
// back and the rest of its fields written to that row, all or nothing.
void savePatient(Database& db, const QString& name) {
    Transaction t(db);
    QueryDef q = db.QueryDefs("SP_PACIENTE_INC_TOTAL");
    for (const QString& p : q.ParameterNames()) q.SetParameter(p, QVariant());
    q.SetParameter("pdata", Day).SetParameter("Pnome", name).SetParameter("psexo", QStringLiteral("F"));
    q.Execute();
    Recordset rs = db.QueryDefs("SP_LEMBRA_CODIGO_CADASTRADO").OpenRecordset();
    const QString codigo = rs.RecordCount() > 0 ? rs.Text("COD") : QString::number(db.LastInsertId());
    db.Execute("UPDATE Paciente SET cor = ?, Escolaridade = ? WHERE id_paciente = CAST(? AS INTEGER)",
               {QStringLiteral("cor de ") + name, QStringLiteral("escola de ") + name, codigo});
    t.Commit();
}

enum class Engine { File, Server };
[[maybe_unused]] void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::File ? "File" : "Server"); }

class TwoWorkstations : public VorlenTest, public ::testing::WithParamInterface<Engine> {
protected:
    // Where the database is and its key or password, for every workstation.
    QString address;
    QString key;

    void SetUp() override {
        VorlenTest::SetUp();
        if (GetParam() == Engine::File) {
            address = file("vorlen.mdb");
            key = Funcoes_Gerais::Senha_Base();
        } else {
            VORLEN_PG_SERVER(server);
            address = server->address(server->createDatabase());
            key = server->password();
        }
        Database::Create(address, key);
    }

    // Every workstation's run, side by side; each returns what it did.
    void runSideBySide(const std::function<void(Database&, int)>& work) {
        std::vector<std::thread> threads;
        std::vector<std::string> errors(Workstations);
        std::latch connected(Workstations);
        for (int w = 0; w < Workstations; ++w) {
            threads.emplace_back([&, w] {
                try {
                    std::unique_ptr<Database> db = Database::Open(address, key);
                    connected.arrive_and_wait();
                    work(*db, w + 1);
                } catch (const std::exception& e) {
                    errors[w] = e.what();
                }
            });
        }
        for (auto& t : threads) t.join();
        for (int w = 0; w < Workstations; ++w) EXPECT_EQ(errors[w], "") << "workstation " << w + 1;
    }
};

TEST_P(TwoWorkstations, SameSlotsBookedFromBothAreEachTakenOnce) {
    std::atomic<int> failures{0};
    std::vector<std::vector<int>> took(Workstations + 1);
    std::vector<int> lost(Workstations + 1, 0);
    runSideBySide([&](Database& db, int w) {
        // Both go through the same slots in the same order, racing for each.
        for (int slot = 0; slot < Slots; ++slot) {
            bool mine = false;
            if (!again([&] { mine = book(db, slot, w); }, failures)) ++lost[w];
            if (mine) took[w].push_back(slot);
        }
    });
    EXPECT_EQ(lost[1] + lost[2], 0) << failures << " failed tries";

    std::unique_ptr<Database> db = Database::Open(address, key);
    const Recordset rows = db->OpenRecordset(
        "SELECT Hora, count(*) AS n, min(Paciente) AS quem FROM Agenda WHERE Data = ? AND Medico = 1 GROUP BY Hora ORDER BY Hora",
        {Day});
    ASSERT_EQ(rows.Size(), Slots) << "a slot was never taken";
    for (int i = 0; i < rows.Size(); ++i) {
        const QString hora = rows.Row(i)[0].toString();
        EXPECT_EQ(rows.Row(i)[1].toInt(), 1) << hora.toStdString() << " booked more than once";
        const int slot = static_cast<int>(QTime(8, 0).secsTo(QTime::fromString(hora, QStringLiteral("HH:mm"))) / 900);
        const int who = rows.Row(i)[2].toInt();
        ASSERT_TRUE(who == 1 || who == 2) << hora.toStdString();
        // The workstation told its user "booked" for exactly the slots that hold its booking.
        EXPECT_NE(std::find(took[who].begin(), took[who].end(), slot), took[who].end()) << hora.toStdString();
    }
    EXPECT_EQ(took[1].size() + took[2].size(), std::size_t(Slots));
}

TEST_P(TwoWorkstations, PatientsSavedFromBothAreAllThereEachWhole) {
    std::atomic<int> failures{0};
    std::vector<int> lost(Workstations + 1, 0);
    runSideBySide([&](Database& db, int w) {
        for (int i = 0; i < PatientsEach; ++i) {
            const QString name = QStringLiteral("PACIENTE %1-%2").arg(w).arg(i, 3, 10, QLatin1Char('0'));
            if (!again([&] { savePatient(db, name); }, failures)) ++lost[w];
        }
    });
    EXPECT_EQ(lost[1] + lost[2], 0) << failures << " failed tries";

    std::unique_ptr<Database> db = Database::Open(address, key);
    const Recordset rows = db->OpenRecordset(
        "SELECT nome, cor, Escolaridade FROM Paciente WHERE Data = ? ORDER BY id_paciente", {Day});
    ASSERT_EQ(rows.Size(), Workstations * PatientsEach);
    for (int i = 0; i < rows.Size(); ++i) {
        const QString name = rows.Row(i)[0].toString();
        // Each row got the rest of its own fields, not another workstation's.
        EXPECT_EQ(rows.Row(i)[1].toString(), QStringLiteral("cor de ") + name);
        EXPECT_EQ(rows.Row(i)[2].toString(), QStringLiteral("escola de ") + name);
    }
    QStringList names;
    for (int i = 0; i < rows.Size(); ++i) names << rows.Row(i)[0].toString();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), Workstations * PatientsEach);
}

INSTANTIATE_TEST_SUITE_P(Engines, TwoWorkstations, ::testing::Values(Engine::File, Engine::Server),
                         [](const auto& i) { return std::string(i.param == Engine::File ? "File" : "Server"); });

}  // namespace
