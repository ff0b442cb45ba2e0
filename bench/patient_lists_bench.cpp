// The patient lists at a clinic's size: 100,000 patients in 10 cities of
// 10,000 (each with 20 districts), real birth dates, professions and plans,
// in an encrypted database file as the program opens it.
//
// Printed in one run, each the median of a few repetitions, beside the bare
// select of the same rows (no ORDER BY, nothing done with them):
// - "every patient" from the button's work to the marking list filled: the
//   stored query opened into the shared result set, the marking list loaded
//   (grid defined and filled, count shown) and then shown and painted once;
// - one city's 10,000 patients run through the report command, laid out by
//   the report engine and written as a PDF.
#include "bench/bench_support.h"
#include "controls/FlexGrid.h"
#include "platform/Database.h"
#include "platform/DataEnvironment.h"
#include "platform/Forms.h"
#include "platform/Funcoes_Gerais.h"
#include "reports/DR_REL_Por_Profissao.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/PatientLists.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Patients = 100000;

void generate(const QString& path) {
    bench::createAndOpen(path);
    Database& db = *Banco_Dados;
    QElapsedTimer t;
    t.start();
    Transaction tr(db);
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 40) "
               "INSERT INTO Profissao (Desc_profissao) SELECT printf('Profissão %02d', n) FROM seq");
    // Patient n: city n % 10, district n % 200, born between 1930 and 2019,
    // every 50th with no birth date typed.
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 100000) "
               "INSERT INTO Paciente (nome, SEXO, Nasc, Data, \"profissão\", a_CONV, Cidade, Bairro, \"End\", cep, "
               "telefone, Tel_CEL) "
               "SELECT printf('Paciente %06d', (n * 7919) % 100003), CASE WHEN n % 2 THEN 'M' ELSE 'F' END, "
               "CASE WHEN n % 50 = 0 THEN '__/__/____' ELSE "
               "printf('%02d/%02d/%04d', n % 28 + 1, n % 12 + 1, 1930 + n % 90) END, '01/01/2020', "
               "n % 40 + 1, 1, printf('Cidade %02d', n % 10), printf('Bairro %03d', n % 200), "
               "printf('Rua %d, %d', n % 500, n % 1000), printf('%05d-%03d', n % 99999, n % 1000), "
               "'32221111', '99990000' FROM seq");
    tr.Commit();
    std::fprintf(stderr, "generated %d patients in %.1f s\n", Patients, t.elapsed() / 1000.0);
}

// One untimed run first, so no figure carries the first touch of the memory
// it needs (the bare select, measured first, would otherwise pay for all).
double medianMs(int reps, const std::function<void()>& f) {
    f();
    std::vector<double> ms;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    VorlenApplication app(argc, argv);
    QTemporaryDir dir;
    generate(QDir(dir.path()).filePath(QStringLiteral("vorlen.mdb")));
    constexpr int reps = 5;
    // The bare select of every patient's listed fields.
    int rows = 0;
    const double bare = medianMs(reps, [&] {
        Recordset rs = Banco_Dados->OpenRecordset(
            "SELECT id_paciente, nome, \"End\", Bairro, Cidade, cep, telefone, Tel_CEL, Tel_COM FROM Paciente");
        rows = rs.Size();
    });

    int filled = 0;
    const double query = medianMs(reps, [&] { Rs_Geral = PatientLists::Abre_Lista(PatientLists::Todos()); });
    // As the button does: the last list let go, the new one opened, the
    // window loaded; the unloaded window is destroyed as the event loop would.
    const auto closeWindow = [](Frm_Aniversariantes* f) {
        Forms::unload(f);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const double marking = medianMs(reps, [&] {
        Rs_Geral = Recordset();
        Rs_Geral = PatientLists::Abre_Lista(PatientLists::Todos());
        auto* f = Forms::get<Frm_Aniversariantes>();
        filled = f->grid1->Rows() - 1;
        closeWindow(f);
    });
    const double shown = medianMs(reps, [&] {
        Rs_Geral = Recordset();
        Rs_Geral = PatientLists::Abre_Lista(PatientLists::Todos());
        auto* f = Forms::get<Frm_Aniversariantes>();
        f->show();
        f->grab();  // one real paint of the visible rows
        closeWindow(f);
    });

    // One city's patients through the report command, to a PDF.
    int reportRows = 0, pages = 0;
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("lista.pdf"));
    const PatientLists::Lista cidade = PatientLists::PorCidade(QStringLiteral("Cidade 03"));
    const double bareCity = medianMs(reps, [&] {
        Recordset rs = Banco_Dados->OpenRecordset(
            "SELECT id_paciente, nome, \"End\", Bairro, Cidade, cep, telefone, Tel_CEL, Tel_COM FROM Paciente "
            "WHERE Cidade = ?",
            {QStringLiteral("Cidade 03")});
        reportRows = rs.Size();
    });
    const double report = medianMs(3, [&] {
        PatientLists::Roda_Lista(cidade);
        DR_REL_Por_Profissao r;
        r.DataMember = cidade.comando;
        r.Sections(u"Section4").Controls(1).Caption = cidade.tituloRelatorio;
        const Report::Document doc = r.Layout(DE::Result(cidade.comando), QDate(2024, 1, 1));
        pages = static_cast<int>(doc.pages.size());
        Report::writePdf(doc, pdf);
    });

    std::printf("\nevery patient (%d rows, %d in the grid)\n", rows, filled);
    std::printf("  bare select:                          %8.1f ms\n", bare);
    std::printf("  list query into the shared result:    %8.1f ms  (%.1f x bare)\n", query, query / bare);
    std::printf("  button work to marking list filled:   %8.1f ms  (%.1f x bare)   target < 1000 ms\n", marking,
                marking / bare);
    std::printf("  same, window shown and painted:       %8.1f ms  (%.1f x bare)\n", shown, shown / bare);
    std::printf("one city's list (%d rows, %d pages)\n", reportRows, pages);
    std::printf("  bare select:                          %8.1f ms\n", bareCity);
    std::printf("  command, layout and PDF:              %8.1f ms  (%.1f x bare)   target < 3000 ms\n", report,
                report / bareCity);
    Rs_Geral = Recordset();
    DE::CloseAll();
    Banco_Dados.reset();
    return 0;
}
