#pragma once
// What the benchmark programs share: a new database made and opened the way
// the program makes and opens one, and a reporter that keeps each benchmark's
// times for the ratios printed at the end of a run.

#include "platform/Forms.h"
#include "platform/Funcoes_Gerais.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace bench {

// Creates the database at `path` with the database key and opens it as the
// program's open database.
inline void createAndOpen(const QString& path) {
    Database::Create(path, Senha_Base());
    Banco_Dados = Database::Open(path, Senha_Base());
}

// Real and CPU time per iteration of each benchmark, in milliseconds whatever
// unit the benchmark reports in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                const double toMs = 1000.0 / benchmark::GetTimeUnitMultiplier(r.time_unit);
                ms[r.benchmark_name()] = r.GetAdjustedRealTime() * toMs;
                cpu[r.benchmark_name()] = r.GetAdjustedCPUTime() * toMs;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
    std::map<std::string, double> cpu;
};

// The whole run of a benchmark program on a clinic's database: the program's
// application object on an offscreen screen unless another is asked for, a
// new database "vorlen.mdb" that `generate` makes in a temporary folder, the
// registered benchmarks, then `report` with their times.
template <class Report>
int runOnNewDatabase(int argc, char** argv, void (*generate)(const QString& path), Report report) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    VorlenApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    generate(QDir(dir.path()).filePath(QStringLiteral("vorlen.mdb")));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    Banco_Dados.reset();
    return 0;
}

}  // namespace bench
