// How long exporting the patient table to a workbook takes at a clinic's
// size: 100,000 patients with every field filled as the patient window fills
// it (accented names, dates, address, phones, flags, a few lines of
// anamnesis), in an encrypted database file as the program opens it.
//
// Printed in one run, side by side: the bare select of the same rows (every
// row stepped and every field read, nothing written), the export core
// writing the workbook file, and the export window's button (own thread,
// progress bar, messages) doing the same; then the ratios to the bare select.
//
// Then the appointment book at 1,000,000 bookings exported while another
// program (this one started again with --saver) saves a booking every 0.1 s:
// the export as it reads the file now (in parts, the read lock let go between
// them) beside the export as it read it before (one read transaction for
// the whole table): the export's time alone and with the saver, and the
// longest a save waited during the export, with the saves refused.
#include "bench/bench_support.h"
#include "maintenance/Frm_exp_excel.h"
#include "maintenance/TableExport.h"
#include "platform/Database.h"
#include "platform/Forms.h"
#include "platform/Seams.h"
#include "controls/Rotinas_Formulario.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

constexpr int Patients = 100000;
constexpr int Bookings = 1000000;
QString g_folder;

// Milliseconds on the machine's monotonic clock, which both programs share.
double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void generate(const QString& path) {
    g_folder = QFileInfo(path).path();
    qputenv("VORLEN_HOME", QFile::encodeName(g_folder));
    bench::createAndOpen(path);
    Caminho_Base = path;
    Database& db = *Banco_Dados;
    QElapsedTimer t;
    t.start();
    Transaction tr(db);
    db.Execute(
        "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 100000) "
        "INSERT INTO Paciente (nome, Nasc, Data, rg, a_natu, cor, Escolaridade, EMAIL, DDD, telefone, Tel_CEL, "
        "Tel_COM, \"End\", Bairro, Cidade, cep, SEXO, a_esci, \"profissão\", a_CONV, inativo, CK_HIP, CK_DIA, CK_ALE, "
        "CK_FUM, obs, A_HPP, A_hf, A_hs, saude, medicamentos) "
        "SELECT printf('%s %s da Conceição %05d', "
        "  CASE n % 5 WHEN 0 THEN 'José' WHEN 1 THEN 'Ângela' WHEN 2 THEN 'João' WHEN 3 THEN 'Inês' ELSE 'Estêvão' END, "
        "  CASE n % 3 WHEN 0 THEN 'Araújo' WHEN 1 THEN 'Gonçalves' ELSE 'Simões' END, n), "
        "strftime('%d/%m/%Y', '1940-01-01', '+' || (n * 7 % 29000) || ' days'), "
        "strftime('%d/%m/%Y', '2010-01-01', '+' || (n % 5800) || ' days'), "
        "printf('%02d.%03d.%03d-%d', n % 90 + 10, n % 1000, (n * 7) % 1000, n % 10), "
        "CASE n % 4 WHEN 0 THEN 'São Paulo' WHEN 1 THEN 'Maceió' WHEN 2 THEN 'Belém' ELSE 'Goiânia' END, "
        "'parda', 'Ensino médio', printf('paciente%05d@exemplo.com.br', n), '11', "
        "printf('3%03d-%04d', n % 1000, n % 10000), printf('9%04d-%04d', n % 10000, (n * 3) % 10000), '', "
        "printf('Rua das Acácias, %d, apto %d', n % 2000, n % 150), "
        "CASE n % 3 WHEN 0 THEN 'Jardim Paulistano' WHEN 1 THEN 'Vila Mariana' ELSE 'Pinheiros' END, "
        "CASE n % 4 WHEN 0 THEN 'São Paulo' WHEN 1 THEN 'Santo André' WHEN 2 THEN 'Osasco' ELSE 'Guarulhos' END, "
        "printf('0%04d-%03d', n % 10000, n % 1000), CASE n % 2 WHEN 0 THEN 'F' ELSE 'M' END, "
        "n % 7, n % 40 + 1, n % 12 + 1, 0, n % 5 = 0, n % 9 = 0, n % 11 = 0, n % 6 = 0, "
        "CASE WHEN n % 3 = 0 THEN 'Retorno em 30 dias; trazer exames de sangue e a receita anterior.' ELSE '' END, "
        "'Cirurgia de apêndice aos 12 anos, sem complicações.', 'Pai hipertenso; mãe diabética.', "
        "CASE WHEN n % 2 = 0 THEN 'Não fuma, bebe socialmente, pratica caminhada três vezes por semana.' ELSE '' END, "
        "'Boa', CASE WHEN n % 4 = 0 THEN 'Losartana 50 mg; metformina 850 mg' ELSE '' END "
        "FROM seq");
    tr.Commit();
    std::fprintf(stderr, "generated %d patients in %.1f s\n", Patients, t.elapsed() / 1000.0);
    t.restart();
    Transaction tb(db);
    // A clinic's book: 200 bookings a day over the years, every professional
    // and patient, notes on some.
    db.Execute(
        "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 1000000) "
        "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
        "SELECT strftime('%d/%m/%Y', '2013-01-01', '+' || (n / 200) || ' days'), "
        "printf('%02d:%02d', 8 + n % 10, (n % 4) * 15), n % 12 + 1, n % 100000 + 1, "
        "CASE n % 5 WHEN 0 THEN 'Retorno' WHEN 1 THEN 'Trazer exames' ELSE '' END, n % 3 + 1, n % 2 + 1, n % 2 "
        "FROM seq");
    tb.Commit();
    std::fprintf(stderr, "generated %d bookings in %.1f s\n", Bookings, t.elapsed() / 1000.0);
}

// The other program: saves a booking every 0.1 s on its own connection, as
// the booking window does, until its input closes; prints each save's start
// (monotonic ms), how long it took and whether it was done.
int saver(const char* path) {
    std::unique_ptr<Database> db = Database::Open(QString::fromLocal8Bit(path), Senha_Base());
    std::printf("ready\n");
    std::fflush(stdout);
    double next = nowMs();
    for (int i = 0;; ++i) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int waitMs = std::max(0, int(next - nowMs()));
        if (::poll(&in, 1, waitMs) > 0) break;  // the input closed: the measurement is over
        next += 100;
        const double start = nowMs();
        bool done = true;
        try {
            Transaction t(*db);
            db->QueryDefs("SP_Agenda_Inc")
                .SetParameter("pdata", "18/12/2026")
                .SetParameter("PHora", QStringLiteral("%1:%2").arg(8 + i / 60 % 10, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')))
                .SetParameter("Pmedico", 13)
                .SetParameter("ppaciente", i % 100000 + 1)
                .SetParameter("pobs", "salvo durante a exportação")
                .SetParameter("pTP_convenio", 1)
                .SetParameter("pTp_Atend", 1)
                .Execute();
            t.Commit();
        } catch (const DbError&) {
            done = false;
        }
        std::printf("%.3f %.3f %d\n", start, nowMs() - start, done ? 1 : 0);
        std::fflush(stdout);
    }
    return 0;
}

// Every row stepped and every field read in the form the engine holds it.
void BM_BareSelect(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(Banco_Dados->Handle(), "SELECT * FROM \"Paciente\"", -1, &st, nullptr);
        const int cols = sqlite3_column_count(st);
        std::size_t bytes = 0, rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
                } else {
                    benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
                }
            }
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != Patients) state.SkipWithError("not every patient was read");
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ExportCore(benchmark::State& state) {
    const QString path = QDir(g_folder).filePath(QStringLiteral("core.xlsx"));
    for (auto _ : state) {
        const TableExport::Outcome r = TableExport::exportTable(*Banco_Dados, QStringLiteral("Paciente"), path);
        if (r.status != TableExport::Outcome::Written || r.rows != Patients) state.SkipWithError("export failed");
    }
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

// The window's own button, its row count, thread, progress bar and messages.
void BM_ExportWindow(benchmark::State& state) {
    Seams::Script script;
    Seams::Install(&script);
    Frm_exp_excel* f = Forms::get<Frm_exp_excel>();
    const QString path = QDir(g_folder).filePath(QStringLiteral("window.xlsx"));
    f->cboExportTables1->setCurrentText(QStringLiteral("Paciente"));
    f->txtExcelTargetSpec->setText(path);
    for (auto _ : state) {
        script.answers = {Seams::vbYes};  // the workbook of the last round is replaced
        script.shown.clear();
        f->cmdExportToExcelProceed->click();
        if (script.shown.empty() || script.shown.back().title != QStringLiteral("Sucesso"))
            state.SkipWithError("export failed");
    }
    Forms::unloadAll();
    Seams::Install(nullptr);
}

// The book exported as the file is read now (range 1: in parts) or as it was
// read before (range 0: in one read transaction), alone.
void BM_ExportAgenda(benchmark::State& state) {
    TableExport::SetReadInOnePass(state.range(0) == 0);
    const QString path = QDir(g_folder).filePath(QStringLiteral("Agenda.xlsx"));
    for (auto _ : state) {
        const TableExport::Outcome r = TableExport::exportTable(*Banco_Dados, QStringLiteral("Agenda"), path);
        if (r.status != TableExport::Outcome::Written || r.rows < Bookings) state.SkipWithError("export failed");
    }
    TableExport::SetReadInOnePass(false);
}

struct SaverRun {
    double longestWait = 0;  // ms, of the saves that ran during the export
    int saves = 0;
    int refused = 0;
};
std::map<int, SaverRun> g_saverRuns;

// The same while the other program saves a booking every 0.1 s.
void BM_ExportAgendaWhileSaving(benchmark::State& state) {
    const bool onePass = state.range(0) == 0;
    TableExport::SetReadInOnePass(onePass);
    const QString path = QDir(g_folder).filePath(QStringLiteral("Agenda.xlsx"));
    SaverRun& run = g_saverRuns[int(state.range(0))];
    for (auto _ : state) {
        state.PauseTiming();
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--saver"), Caminho_Base});
        while (other.waitForReadyRead(30000) && !other.canReadLine()) {
        }
        if (other.readLine().trimmed() != "ready") state.SkipWithError("the other program did not start");
        QThread::msleep(300);  // it is saving at its pace before the export begins
        state.ResumeTiming();
        const double from = nowMs();
        const TableExport::Outcome r = TableExport::exportTable(*Banco_Dados, QStringLiteral("Agenda"), path);
        const double to = nowMs();
        state.PauseTiming();
        if (r.status != TableExport::Outcome::Written) state.SkipWithError("export failed");
        QThread::msleep(300);
        other.closeWriteChannel();
        other.waitForFinished(30000);
        // A save that began before the export ended and ended after it began
        // ran during it.
        for (const QByteArray& line : other.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 3) continue;
            const double start = f[0].toDouble(), took = f[1].toDouble();
            if (start > to || start + took < from) continue;
            ++run.saves;
            run.refused += f[2] != "1";
            run.longestWait = std::max(run.longestWait, took);
        }
        state.ResumeTiming();
    }
    TableExport::SetReadInOnePass(false);
}

BENCHMARK(BM_BareSelect)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
// CPU counts both threads of the export (reading and writing).
BENCHMARK(BM_ExportCore)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_ExportWindow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportAgenda)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExportAgendaWhileSaving)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

double find(const std::map<std::string, double>& m, const std::string& prefix) {
    for (const auto& [name, v] : m)
        if (name.rfind(prefix, 0) == 0) return v;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--saver") == 0) return saver(argv[2]);
    return bench::runOnNewDatabase(argc, argv, generate, [](bench::RatioReporter& reporter) {
        const double select = find(reporter.ms, "BM_BareSelect");
        const double core = find(reporter.ms, "BM_ExportCore");
        const double window = find(reporter.ms, "BM_ExportWindow");
        if (select > 0) {
            // Wall times depend on what else the machine runs: the load is printed with them.
            QFile load(QStringLiteral("/proc/loadavg"));
            const QByteArray avg = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("?");
            std::printf("\n%d patients; load average %s on %d cores\n", Patients, avg.constData(),
                        QThread::idealThreadCount());
            std::printf("bare select (every field read):     %6.0f ms wall, %6.0f ms CPU\n", select,
                        find(reporter.cpu, "BM_BareSelect"));
            if (core > 0)
                std::printf("export core (workbook written):     %6.0f ms wall, %6.0f ms CPU  = %.1f x select (wall)\n",
                            core, find(reporter.cpu, "BM_ExportCore"), core / select);
            if (window > 0)
                std::printf("export window (button to message):  %6.0f ms wall               = %.1f x select (wall)\n",
                            window, window / select);
        }
        const double before = find(reporter.ms, "BM_ExportAgenda/0"), now = find(reporter.ms, "BM_ExportAgenda/1");
        const double beforeSaving = find(reporter.ms, "BM_ExportAgendaWhileSaving/0"),
                     nowSaving = find(reporter.ms, "BM_ExportAgendaWhileSaving/1");
        if (before > 0 && now > 0) {
            std::printf("\n%d bookings, the book exported (target: export within 1.2 x before, no save waits over 500 ms)\n",
                        Bookings);
            std::printf("                                  alone      with a save every 0.1 s   longest save wait  saves  refused\n");
            auto line = [&](const char* name, double alone, double saving, int key) {
                const SaverRun& s = g_saverRuns[key];
                std::printf("%-32s %6.0f ms   %6.0f ms                  %6.0f ms         %4d   %4d\n", name, alone,
                            saving, s.longestWait, s.saves, s.refused);
            };
            line("before (one read transaction)", before, beforeSaving, 0);
            line("now (read in parts)", now, nowSaving, 1);
            std::printf("now / before: %.2f x alone, %.2f x with the saver\n", now / before,
                        beforeSaving > 0 ? nowSaving / beforeSaving : 0.0);
        }
    });
}
