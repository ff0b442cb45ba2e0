// How long building one professional's day takes on a large appointment book:
// 200 professionals, 1,000,000 bookings (20 a day each, about 250 days),
// 50,000 patients, schedules for every weekday and some blocks, in an
// encrypted database file as the program opens it.
//
// Printed in one run: the time of one day build (schedule, bookings and
// blocks read through the stored queries, then the slot walk), the same build
// filled into the appointment book's grid and painted on the shown window,
// and a single indexed lookup (the bookings of one slot), with the ratios
// between them.
#include "bench/bench_support.h"
#include "agenda/DayGrid.h"
#include "agenda/Frm_Agenda.h"
#include "platform/Database.h"
#include "platform/Forms.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <map>
#include <random>

namespace {

// The SQL in generate repeats these sizes as literals (200, 999999, and 4000 = 200 x 20 bookings a
// day), so a change here needs the same change there.
constexpr int Professionals = 200;
constexpr int Bookings = 1000000;
constexpr int PerDay = 20;
const QDate FirstDay(2024, 1, 1);
constexpr int Days = Bookings / Professionals / PerDay;  // 250

// The bookings use integer division to spread n evenly: n = 4321 gives day 4321 / 4000 = 1
// (02/01/2024), slot 4321 / 200 % 20 = 1 (08:30), professional 122 and patient 4322. Each
// professional thus has exactly one booking in each slot from 08:00 to 17:30, every day.
void generate(const QString& path) {
    bench::createAndOpen(path);
    Database& db = *Banco_Dados;
    QElapsedTimer t;
    t.start();
    // One transaction around all the inserts spares a separate commit for each statement.
    Transaction tr(db);
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 200) "
               "INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) "
               "SELECT printf('Profissional %03d', n), printf('Prof %03d', n), 'Clínica geral' FROM seq");
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 50000) "
               "INSERT INTO Paciente (nome) SELECT printf('Paciente %05d', n) FROM seq");
    // The cross join gives 200 x 7 = 1,400 schedule rows. The bookings at 12:00 and 12:30 fall
    // inside the 12:00 to 13:00 break.
    db.Execute("WITH RECURSIVE m(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM m WHERE n < 200), "
               "d(k) AS (SELECT 'dom' UNION ALL SELECT 'seg' UNION ALL SELECT 'ter' UNION ALL SELECT 'qua' "
               "UNION ALL SELECT 'qui' UNION ALL SELECT 'sex' UNION ALL SELECT 'sáb') "
               "INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
               "SELECT n, k, '08:00', '18:00', '00:30', '12:00', '13:00' FROM m, d");
    // Booking n: professional n % 200, then 20 slots a day from 08:00, day after day.
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 999999) "
               "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
               "SELECT strftime('%d/%m/%Y', '2024-01-01', '+' || (n / 4000) || ' days'), "
               "printf('%02d:%02d', 8 + ((n / 200) % 20) / 2, (((n / 200) % 20) % 2) * 30), "
               "n % 200 + 1, n % 50000 + 1, CASE WHEN n % 7 = 0 THEN 'retorno' END, 1, 1, n % 3 = 0 FROM seq");
    // The pair of day and professional repeats every 1,000 rows, so each professional is blocked
    // on five days only: professional 1 on days 0, 50, 100, 150 and 200. The blocked time is also
    // that of the day's last booking.
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 9999) "
               "INSERT INTO bloqueio (Data_bloq, hora_bloq, Medico_bloq) "
               "SELECT strftime('%d/%m/%Y', '2024-01-01', '+' || (n % 250) || ' days'), '17:30', n % 200 + 1 FROM seq");
    tr.Commit();
    std::fprintf(stderr, "generated %d bookings in %.1f s\n", Bookings, t.elapsed() / 1000.0);
}

struct Pick {
    int medico;
    QDate dia;
};
// The fixed seed gives every benchmark the same sequence of picks, so the ratios compare work on
// the same days.
std::vector<Pick> picks() {
    std::mt19937 rng(42);
    std::vector<Pick> out;
    // Professionals run from 1 to 200 and day offsets from 0 to 249, so no pick falls on a day
    // without bookings.
    for (int i = 0; i < 1024; ++i)
        out.push_back({static_cast<int>(rng() % Professionals) + 1, FirstDay.addDays(static_cast<int>(rng() % Days))});
    return out;
}

void BM_BuildDay(benchmark::State& state) {
    const auto p = picks();
    std::size_t i = 0, rows = 0;
    for (auto _ : state) {
        // The index wraps, so iteration 1024 takes pick 0 again.
        const Pick& k = p[i++ % p.size()];
        DayGrid::Day day = DayGrid::load(k.medico, k.dia);
        rows += day.rows.size();
        benchmark::DoNotOptimize(day);
    }
    // A plain counter is printed as given, so the average is worked out here.
    state.counters["rows/build"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

void BM_MontaGrid(benchmark::State& state) {
    const auto p = picks();
    Frm_Agenda* f = Forms::get<Frm_Agenda>();
    f->show();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pick& k = p[i++ % p.size()];
        // Choosing the day and professional stays outside the measured time.
        state.PauseTiming();
        {
            // With signals blocked, slots connected to the calendar or the combo box don't run,
            // and the grid is filled by the explicit call below.
            const QSignalBlocker quiet(f->Calendario);
            f->Calendario->setSelectedDate(k.dia);
        }
        {
            const QSignalBlocker quiet(f->Cbo_medico);
            f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findData(k.medico));
        }
        state.ResumeTiming();
        f->Monta_Grid();
        // repaint() paints before it returns; update() would only queue the paint for an event
        // loop that doesn't run here.
        f->Grid_Agenda->viewport()->repaint();  // a real paint of the shown grid
    }
    // The window goes before runOnNewDatabase closes the database.
    Forms::unloadAll();
}

void BM_IndexedLookup(benchmark::State& state) {
    const auto p = picks();
    std::size_t i = 0;
    for (auto _ : state) {
        const Pick& k = p[i++ % p.size()];
        // 10:00 is slot 4, booked for every professional on every generated day, so each lookup
        // has one booking to find.
        Recordset rs = Banco_Dados->QueryDefs(u"sp_aGENDA_cONSULTA_hora")
                           .SetParameter(u"pdata", DayGrid::dayText(k.dia))
                           .SetParameter(u"PHora", QStringLiteral("10:00"))
                           .SetParameter(u"Pmedico", k.medico)
                           .OpenRecordset();
        benchmark::DoNotOptimize(rs);
    }
}

BENCHMARK(BM_BuildDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MontaGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The keys must match the function names. A benchmark left out by a filter reads as 0, and its
    // lines are skipped.
    return bench::runOnNewDatabase(argc, argv, generate, [](bench::RatioReporter& reporter) {
        // Milliseconds become nanoseconds here and microseconds when printed: 0.25 ms is 250,000
        // ns, shown as 250.0 us.
        const double build = reporter.ms["BM_BuildDay"] * 1e6;
        const double paint = reporter.ms["BM_MontaGrid"] * 1e6;
        const double lookup = reporter.ms["BM_IndexedLookup"] * 1e6;
        if (build > 0 && lookup > 0) {
            std::printf("\nday build (queries + slot walk): %.1f us\n", build / 1000.0);
            if (paint > 0) std::printf("Monta_Grid (build + grid paint):  %.1f us\n", paint / 1000.0);
            std::printf("single indexed lookup:            %.1f us\n", lookup / 1000.0);
            std::printf("build / lookup = %.1f", build / lookup);
            if (paint > 0) std::printf(", Monta_Grid / lookup = %.1f", paint / lookup);
            std::printf("\n");
        }
    });
}
