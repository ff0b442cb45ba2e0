// Four reception desks on one book at once, for a minute or more: each its
// own process and connection, booking, moving and cancelling on the same few
// professionals and days through the booking window's stored queries and
// transactions. Each desk keeps a ledger of what it was told was saved,
// cancelled or moved; at the end every booking must be accounted for and no
// slot may hold two bookings. Run on the file engine and on a private
// PostgreSQL server.
//
//   workstations_bench [--seconds N] [--file-only | --server-only]
//
// Exits non-zero when the book and the ledgers disagree.

#include "PgServer.h"
#include "agenda/DayGrid.h"
#include "platform/Database.h"
#include "platform/Funcoes_Gerais.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Desks = 4;
const char* const Hours[] = {"08:00", "08:30", "09:00", "09:30", "10:00"};
constexpr int HourCount = sizeof(Hours) / sizeof(Hours[0]);
constexpr int DayCount = 2;
constexpr int ProfessionalCount = 2;
constexpr int PatientCount = 6;

struct Place {
    QString data;
    QString hora;
    int medico = 0;
};

struct Counts {
    long saved = 0, moved = 0, cancelled = 0;
    long slotTaken = 0;  // the slot was found booked: nothing written
    long changed = 0;    // the booking seen was no longer there: nothing written
    long errors = 0;     // the engine refused (busy, lost connection): nothing written
};

// One desk: its own connection, a random mix of the three commands for
// `seconds`, each result as the desk was told it written to its ledger.
int runDesk(int desk, const QString& location, const QString& key, const std::vector<int>& medicos,
            const std::vector<int>& pacientes, const QString& ledgerPath, int seconds) {
    QFile ledgerFile(ledgerPath);
    if (!ledgerFile.open(QIODevice::WriteOnly | QIODevice::Text)) return 2;
    QTextStream ledger(&ledgerFile);
    std::unique_ptr<Database> db;
    try {
        db = Database::Open(location, key);
    } catch (const DbError& e) {
        std::fprintf(stderr, "desk %d: %s\n", desk, qPrintable(e.text()));
        return 2;
    }
    QRandomGenerator rnd(quint32(desk * 7919 + 17));
    const QDate first = QDate::currentDate().addDays(7);
    auto randomPlace = [&] {
        return Place{DayGrid::dayText(first.addDays(rnd.bounded(DayCount))), QString::fromLatin1(Hours[rnd.bounded(HourCount)]),
                     medicos[rnd.bounded(int(medicos.size()))]};
    };
    auto slot = [&](const Place& p) {
        return db->QueryDefs("sp_aGENDA_cONSULTA_hora")
            .SetParameter("pdata", p.data)
            .SetParameter("PHora", p.hora)
            .SetParameter("Pmedico", p.medico)
            .OpenRecordset();
    };
    struct Seen {
        Place place;
        QString id, paciente;
    };
    // A booking as the book shows it when the desk opens a day: read outside
    // any transaction, acted on later by its key.
    auto pickShown = [&](Seen& out) {
        const Place p = randomPlace();
        Recordset rs = db->QueryDefs("Sp_Periodo_Medico").SetParameter("Pmedico", p.medico).SetParameter("pdata", p.data).OpenRecordset();
        if (rs.RecordCount() == 0) return false;
        rs.MoveFirst();
        for (int skip = rnd.bounded(rs.RecordCount()); skip > 0; --skip) rs.MoveNext();
        out = Seen{Place{p.data, rs.Text("Hora"), p.medico}, rs.Text("id"), rs.Text("id_paciente")};
        return true;
    };
    auto exclui = [&](const Seen& s) {
        return db->QueryDefs("sp_aGENDA_eXCLUI")
            .SetParameter("pdata", s.place.data)
            .SetParameter("PHora", s.place.hora)
            .SetParameter("Pmedico", s.place.medico)
            .SetParameter("PID", s.id)
            .SetParameter("ppaciente", s.paciente)
            .Execute();
    };

    Counts n;
    long serial = 0;
    // Inside the transaction `t`: the slot checked and, when free, booked;
    // the new booking's key, or 0 (transaction ended) when the slot is taken.
    auto bookIfFree = [&](Transaction& t, const Place& p, int paciente) -> qint64 {
        if (slot(p).RecordCount() != 0) {
            t.Commit();
            ++n.slotTaken;
            return 0;
        }
        db->QueryDefs("SP_Agenda_Inc")
            .SetParameter("pdata", p.data)
            .SetParameter("PHora", p.hora)
            .SetParameter("Pmedico", p.medico)
            .SetParameter("ppaciente", QString::number(paciente))
            .SetParameter("pobs", QStringLiteral("mesa %1 #%2").arg(desk).arg(++serial))
            .SetParameter("pTP_convenio", 1)
            .SetParameter("pTp_Atend", 1)
            .Execute();
        return db->LastInsertId();
    };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000LL) {
        const int what = rnd.bounded(10);
        try {
            if (what < 4) {
                // A new booking: the slot checked and written in one transaction.
                const Place p = randomPlace();
                Transaction t(*db);
                const qint64 id = bookIfFree(t, p, pacientes[rnd.bounded(int(pacientes.size()))]);
                if (id == 0) continue;
                t.Commit();
                ledger << "S " << id << '\n';
                ++n.saved;
            } else if (what < 7) {
                // A move: the new hour checked and booked, the old booking
                // deleted by its key, all in one transaction.
                Seen s;
                if (!pickShown(s)) continue;
                const Place to = randomPlace();
                Transaction t(*db);
                const qint64 id = bookIfFree(t, to, s.paciente.toInt());
                if (id == 0) continue;
                if (exclui(s) != 1) {
                    ++n.changed;  // rolled back with the transaction
                    continue;
                }
                t.Commit();
                ledger << "M " << s.id << ' ' << id << '\n';
                ++n.moved;
            } else {
                // A cancel of the booking the desk saw.
                Seen s;
                if (!pickShown(s)) continue;
                Transaction t(*db);
                const int gone = exclui(s);
                t.Commit();
                if (gone == 1) {
                    ledger << "C " << s.id << '\n';
                    ++n.cancelled;
                } else {
                    ++n.changed;
                }
            }
        } catch (const DbError& e) {
            if (n.errors++ < 3) std::fprintf(stderr, "desk %d: %s\n", desk, qPrintable(e.text()));
        }
        ledger.flush();
    }
    ledger << "N " << n.saved << ' ' << n.moved << ' ' << n.cancelled << ' ' << n.slotTaken << ' ' << n.changed << ' '
           << n.errors << '\n';
    ledger.flush();
    return 0;
}

// Seeds the book's registers, runs the desks as separate processes and checks
// the book against their ledgers. True when every booking is accounted for.
bool runEngine(const char* engine, const QString& location, const QString& key, int seconds) {
    std::vector<int> medicos, pacientes;
    {
        auto db = Database::Open(location, key);
        for (int i = 0; i < ProfessionalCount; ++i) {
            db->Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES (?, ?, ?)",
                        {QStringLiteral("Dr. %1").arg(i), QStringLiteral("Dr. %1").arg(i), QStringLiteral("Clínica geral")});
            medicos.push_back(int(db->LastInsertId()));
        }
        for (int i = 0; i < PatientCount; ++i) {
            db->Execute("INSERT INTO Paciente (nome) VALUES (?)", {QStringLiteral("PACIENTE %1").arg(i)});
            pacientes.push_back(int(db->LastInsertId()));
        }
    }
    QTemporaryDir ledgers;
    std::vector<pid_t> pids;
    std::fflush(nullptr);
    for (int d = 0; d < Desks; ++d) {
        const QString path = QDir(ledgers.path()).filePath(QStringLiteral("mesa%1.txt").arg(d));
        const pid_t pid = fork();
        if (pid == 0) {
            const int rc = runDesk(d, location, key, medicos, pacientes, path, seconds);
            std::fflush(nullptr);
            _exit(rc);  // nothing of the parent's (its server) is torn down here
        }
        pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%s: a desk ended abnormally (status %d)\n", engine, status);
            ok = false;
        }
    }

    // The ledgers: who was told what.
    std::set<qint64> saved;                 // reported saved (new or a move's new booking)
    std::map<qint64, int> removed;          // reported cancelled or moved away, how many times
    Counts total;
    for (int d = 0; d < Desks; ++d) {
        QFile f(QDir(ledgers.path()).filePath(QStringLiteral("mesa%1.txt").arg(d)));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList w = in.readLine().split(u' ');
            if (w.isEmpty()) continue;
            if (w[0] == u"S" && w.size() == 2) {
                saved.insert(w[1].toLongLong());
            } else if (w[0] == u"C" && w.size() == 2) {
                ++removed[w[1].toLongLong()];
            } else if (w[0] == u"M" && w.size() == 3) {
                ++removed[w[1].toLongLong()];
                saved.insert(w[2].toLongLong());
            } else if (w[0] == u"N" && w.size() == 7) {
                total.saved += w[1].toLong();
                total.moved += w[2].toLong();
                total.cancelled += w[3].toLong();
                total.slotTaken += w[4].toLong();
                total.changed += w[5].toLong();
                total.errors += w[6].toLong();
            }
        }
    }

    // The book as stored.
    auto db = Database::Open(location, key);
    std::set<qint64> present;
    Recordset rs = db->OpenRecordset("SELECT id FROM Agenda ORDER BY id");
    for (; !rs.IsEOF(); rs.MoveNext()) present.insert(rs.Field(u"id").toLongLong());
    Recordset doubles = db->OpenRecordset(
        "SELECT count(*) AS n FROM (SELECT Data, Hora, Medico FROM Agenda GROUP BY Data, Hora, Medico HAVING count(*) > 1) x");
    const int doubleSlots = doubles.Field(u"n").toInt();

    long unreported = 0, lost = 0, removedTwice = 0, removedButThere = 0;
    for (qint64 id : present) {
        if (!saved.count(id)) ++unreported;
        if (removed.count(id)) ++removedButThere;
    }
    for (qint64 id : saved)
        if (!present.count(id) && !removed.count(id)) ++lost;
    for (const auto& [id, times] : removed) {
        if (times > 1) ++removedTwice;
        if (!saved.count(id)) ++unreported;  // removed a booking no one was told was saved
    }
    const bool sound = ok && unreported == 0 && lost == 0 && removedTwice == 0 && removedButThere == 0 && doubleSlots == 0;
    std::printf("%s: %d desks for %d s\n", engine, Desks, seconds);
    std::printf("  saved %ld, moved %ld, cancelled %ld; refused: slot taken %ld, booking changed elsewhere %ld, engine error %ld\n",
                total.saved, total.moved, total.cancelled, total.slotTaken, total.changed, total.errors);
    std::printf("  bookings stored %zu, ledger saved %zu, ledger removed %zu\n", present.size(), saved.size(), removed.size());
    std::printf("  stored but never reported saved %ld, reported saved but gone unaccounted %ld, removed twice %ld, "
                "reported removed but still stored %ld, double-booked slots %d\n",
                unreported, lost, removedTwice, removedButThere, doubleSlots);
    std::printf("  verdict: %s\n", sound ? "every booking accounted for" : "VIOLATION");
    std::fflush(stdout);
    return sound;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    bool file = true, server = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--seconds" && i + 1 < argc) seconds = QByteArray(argv[++i]).toInt();
        else if (a == "--file-only") server = false;
        else if (a == "--server-only") file = false;
        else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--file-only | --server-only]\n", argv[0]);
            return 2;
        }
    }
    if (seconds <= 0) seconds = 60;
    QCoreApplication app(argc, argv);
    bool sound = true;
    if (file) {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("vorlen.mdb"));
        Database::Create(path, Senha_Base());
        sound = runEngine("arquivo", path, Senha_Base(), seconds) && sound;
    }
    if (server) {
        PgServer* pg = PgServer::shared();
        if (!pg) {
            std::fprintf(stderr, "%s\n", qPrintable(PgServer::unavailableReason()));
            return 1;
        }
        const QString address = pg->address(pg->createDatabase());
        Database::Create(address, pg->password());
        sound = runEngine("servidor", address, pg->password(), seconds) && sound;
    }
    return sound ? 0 : 1;
}
