// How long the patient mail's recipient list takes to fill on a clinic's
// register: 100,000 patients, 70,000 of them with an e-mail address, in an
// encrypted database file as the program opens it.
//
// Printed in one run: a plain read of the two fields of every patient (the
// reference), the list's stored query alone, and the same read painted into
// the window's grid (Exibigrid), with their ratios to the reference. The
// window is built but not shown: what is timed is the query and the grid's
// model, not the screen's painting.
#include "bench/bench_support.h"
#include "controls/FlexGrid.h"
#include "maintenance/Frm_Email.h"
#include "platform/Database.h"
#include "platform/Funcoes_Gerais.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <map>

namespace {

constexpr int Patients = 100000;

void generate(const QString& path) {
    bench::createAndOpen(path);
    QElapsedTimer t;
    t.start();
    Transaction tr(*Banco_Dados);
    Banco_Dados->Execute(
        "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 100000) "
        "INSERT INTO Paciente (nome, EMAIL) SELECT printf('Paciente %06d', (n * 7919) % 100000), "
        "CASE WHEN n % 10 < 7 THEN printf('paciente%06d@exemplo.com.br', n) ELSE '' END FROM seq");
    tr.Commit();
    std::fprintf(stderr, "generated %d patients in %.1f s\n", Patients, t.elapsed() / 1000.0);
}

// The reference: every patient's two fields read in table order, no filter, no sort.
void BM_PlainRead(benchmark::State& state) {
    for (auto _ : state) {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT nome, EMAIL FROM Paciente");
        benchmark::DoNotOptimize(rs);
        state.counters["rows"] = rs.Size();
    }
}

void BM_ListQuery(benchmark::State& state) {
    for (auto _ : state) {
        Recordset rs = Banco_Dados->QueryDefs("SP_LISTA_EMAILS").OpenRecordset();
        benchmark::DoNotOptimize(rs);
        state.counters["rows"] = rs.Size();
    }
}

void BM_Exibigrid(benchmark::State& state) {
    Frm_Email f;  // its load step is not run: only the list is timed
    for (auto _ : state) f.Exibigrid();
    state.counters["rows"] = f.grid1->Rows() - 1;
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Exibigrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runOnNewDatabase(argc, argv, generate, [](bench::RatioReporter& reporter) {
        const double plain = reporter.ms["BM_PlainRead"];
        const double query = reporter.ms["BM_ListQuery"];
        const double grid = reporter.ms["BM_Exibigrid"];
        if (plain > 0 && query > 0 && grid > 0)
            std::printf("\nplain read of 100,000 rows: %.1f ms; list query: %.1f ms (%.2fx); "
                        "Exibigrid (query + grid): %.1f ms (%.2fx)\n",
                        plain, query, query / plain, grid, grid / plain);
    });
}
