// Spreadsheet export: which tables are offered, where the workbook goes, the
// checks before writing, and what the workbook holds when read back by a
// reader that is not the writer.
#include "engines.h"
#include "held_file.h"
#include "test_env.h"
#include "small_disk.h"
#include "device_targets.h"

#include "controls/Rotinas_Formulario.h"
#include "maintenance/Frm_exp_excel.h"
#include "maintenance/TableExport.h"
#include "maintenance/frm_sel_path.h"
#include "controls/FileSystemLists.h"
#include "platform/Forms.h"
#include "platform/VbColor.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- pure parts

TEST(TableExportRules, OnlyListedTablesSpeltExactlyAreOffered) {
    // The rejected entries include "HIST_BACKUP" and "paciente", which differ only in letter case
    // from Hist_Backup and Paciente, tables other tests here export. TAB_LOCAL_VOTACAO stays while
    // Tab_Local_Votacao goes, so the match is case-sensitive and each name is judged on its own.
    const QStringList fromDatabase = {"Agenda",       "config_medico", "Empresa",      "HIST_BACKUP", "MSysObjects",
                                      "msysACEs",     "paciente",      "Profissao",    "sqlite_sequence",
                                      "Switchboard Items", "SWITCHBOARD", "TAB_LOCAL_VOTACAO", "Tab_Local_Votacao"};
    EXPECT_EQ(TableExport::offeredTables(fromDatabase),
              (QStringList{"Agenda", "Empresa", "Profissao", "TAB_LOCAL_VOTACAO"}));
    // No tables in gives an empty list out, which is what the window has to cope with when no
    // database could be read.
    EXPECT_TRUE(TableExport::offeredTables({}).isEmpty());
}

// The slash is added only where the folder does not already end in one, so "/" gives
// "/Paciente.xlsx" and not "//Paciente.xlsx". An empty folder adds no slash at all, because a
// leading one would turn a relative name into a path at the root.
TEST(TableExportRules, DestinationIsFolderTableAndExtension) {
    const struct {
        const char* folder;
        const char* table;
        const char* expected;
    } cases[] = {
        {"/", "Paciente", "/Paciente.xlsx"},
        {"/home/ana/Dados", "Paciente", "/home/ana/Dados/Paciente.xlsx"},
        {"/home/ana/Dados/", "Agenda", "/home/ana/Dados/Agenda.xlsx"},
        {"/home/ana/Relatórios de 2026", "Hist_Backup", "/home/ana/Relatórios de 2026/Hist_Backup.xlsx"},
        {"", "Paciente", "Paciente.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Folder and expected path are decoded as UTF-8 because one case has accents; the table
        // names are plain ASCII and convert implicitly.
        EXPECT_EQ(TableExport::destination(QString::fromUtf8(c.folder), c.table), QString::fromUtf8(c.expected));
    }
}

TEST(TableExportRules, BinaryFieldsAreTheOnlyOnesLeftOut) {
    // The refused codes do not form one range: 202 and 203 are exported while their neighbours 204
    // and 205 are not, and 130 and 131 pass although 128 does not. A test by "greater than" in
    // IsFldTypeOKEdit would fail here.
    for (int type : {8, 128, 204, 205}) EXPECT_FALSE(TableExport::IsFldTypeOKEdit(type)) << type;
    for (int type : {2, 3, 5, 7, 11, 12, 20, 130, 131, 200, 202, 203}) EXPECT_TRUE(TableExport::IsFldTypeOKEdit(type)) << type;
    const struct {
        const char* declared;
        bool exported;
    } fields[] = {{"INTEGER", true}, {"TEXT", true},  {"VARCHAR(40)", true}, {"REAL", true}, {"", true},
                  {"BLOB", false},   {"binary", false}, {"VARBINARY(16)", false}, {"DATETIME", true}};
    // The declared type goes through fieldType() first and the code it returns through
    // IsFldTypeOKEdit(), so this covers the mapping and the decision together. Letter case must
    // not matter ("binary"), nor a length in brackets ("VARBINARY(16)"), and a column declared
    // without a type is exported.
    for (const auto& f : fields)
        EXPECT_EQ(TableExport::IsFldTypeOKEdit(TableExport::fieldType(f.declared)), f.exported) << f.declared;
}

// ---------------------------------------------------------------- the window

// A workbook read back: its first sheet's title and cells as (kind, value),
// kind "n" number, "s" text, "d" date as dd/mm/yyyy, "" empty.
struct Workbook {
    int sheets = 0;
    QString title;
    // Row 0 is the heading row, so record n of an export is at index n. Rows may differ in length,
    // which is why cell() checks each row's own size.
    std::vector<std::vector<std::pair<QString, QVariant>>> rows;
    // Indexes count from zero and must not be negative; only the upper ends are checked. A place
    // past the end gives the empty kind, the same as an empty cell, so a test need not care
    // whether the reader dropped empty cells at the end of a row.
    std::pair<QString, QVariant> cell(int row, int col) const {
        if (row >= int(rows.size()) || col >= int(rows[row].size())) return {QString(), QVariant()};
        return rows[row][col];
    }
};

// The script runs as a separate process and prints one JSON object with "sheets", "title" and
// "rows", where each cell is a two-element array of kind and value. Reading with another library
// keeps an error of the writer from being undone by a matching error in the reader.
Workbook readBack(const QString& path) {
    QProcess p;
    // Debian's interpreter, which has Debian's reader, whatever else is on PATH.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VORLEN_SOURCE_DIR "/tests/maintenance/read_workbook.py"), path});
    Workbook w;
    // A reader that fails or takes over a minute records a non-fatal failure and gives a workbook
    // without rows. Callers that go on to column() therefore assert the number of rows first,
    // because column() needs the heading row.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "the reader failed (python3-openpyxl is installed by scripts/setup): "
                      << p.readAllStandardError().toStdString();
        return w;
    }
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    w.sheets = o.value("sheets").toInt();
    w.title = o.value("title").toString();
    for (const QJsonValue r : o.value("rows").toArray()) {
        std::vector<std::pair<QString, QVariant>> row;
        // The value keeps the type it had in the JSON, so a comparison with a Cell tells the
        // number 1 from the text "1" by the kind and compares the value as a number or as text.
        for (const QJsonValue c : r.toArray()) row.emplace_back(c.toArray().at(0).toString(), c.toArray().at(1).toVariant());
        w.rows.push_back(row);
    }
    return w;
}

// A file left at the destination by an earlier day's export.
bool putOldFile(const QString& path) {
    // The text is 17 bytes long, so a short write returns false. The flush is part of the result
    // because a write into QFile's buffer can succeed while the disk refuses it; the file is
    // closed when f goes out of scope.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("planilha de ontem") == 17 && f.flush();
}

// A file that is missing or cannot be opened gives empty bytes. Tests compare the result with a
// known, non-empty content, so an old file that vanished fails them just as a changed one does.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Base is the plain test class or the one that runs on both engines, and the window helpers are
// shared between them. Members of Base are reached through this-> because Base depends on the
// template parameter and the compiler would not look them up there otherwise.
template <class Base>
class ExportFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // A skip inside Base::SetUp() returns only from that function, so without this check the
        // set-up would go on to open a database for a test that is not going to run.
        if (this->IsSkipped()) return;
        openDatabase();
        // By default a modal window is answered with 0 at once, so no test waits for a person. The
        // folder picker test puts its own handler in this place.
        this->script.onModal = [](QWidget*) { return 0; };
    }
    // SetUp() calls this after construction is complete, so an override in a derived fixture is
    // the one that runs.
    virtual void openDatabase() { this->openNewDatabase(); }
    Frm_exp_excel* open() {
        Frm_exp_excel* f = Forms::get<Frm_exp_excel>();
        f->show();
        return f;
    }
    // The dates go in as plain text, unchecked, which lets a test store an unfilled mask or the
    // 31st of February. In a new database the first patient gets id_paciente 1, the next 2, and
    // the tests below count on that.
    void addPatient(const QString& nome, const QString& nasc, const QString& data, const QString& cidade,
                    const QString& cep, int convenio) {
        this->db().Execute("INSERT INTO Paciente (nome, Nasc, Data, Cidade, cep, a_CONV) VALUES (?, ?, ?, ?, ?, ?)",
                           {nome, nasc, data, cidade, cep, convenio});
    }
    // Exports the table to the path with the window's own button.
    void exportTo(Frm_exp_excel* f, const QString& table, const QString& path) {
        // On an editable combo box setCurrentText() puts in the text as if typed, whether or not
        // the list has it. The tests of wrong table names depend on this.
        f->cboExportTables1->setCurrentText(table);
        f->txtExcelTargetSpec->setText(path);
        // click() comes back only when the export has ended, so the messages can be checked on the
        // next line. It has no effect on a disabled button, so a window that failed to enable it
        // again would show up as a missing message in the next export.
        f->cmdExportToExcelProceed->click();
    }
    // Matches the heading exactly, letter case included. rows.at(0) throws on a workbook without
    // rows, so the number of rows has to be asserted first. A heading that is not found records a
    // failure and returns 0, which lets the remaining checks of the test still run.
    int column(const Workbook& w, const QString& field) {
        for (int c = 0; c < int(w.rows.at(0).size()); ++c)
            if (w.rows[0][c].second.toString() == field) return c;
        ADD_FAILURE() << "no column " << field.toStdString();
        return 0;
    }
};

// These tests work on the database as a file: several of them open, link to or compare the file at
// Caminho_Base, which has no counterpart on a server.
class ExportWindow : public ExportFixture<VorlenTest> {};

// What the workbook holds comes alike from the file and from the server.
class ExportFromEitherEngine : public ExportFixture<EngineTest> {
protected:
    void openDatabase() override { openNewEngineDatabase(); }
};
VORLEN_BOTH_ENGINES(ExportFromEitherEngine);

// The list is read from the combo box itself, item by item, and compared in order with what the
// pure functions give for the same database. bConnected is true from loading on and turns false
// after a successful export, as a later test checks.
TEST_F(ExportWindow, LoadOffersTheListedTablesWithTheSecondChosen) {
    Frm_exp_excel* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Exportação para tabelas do EXCEL"));
    EXPECT_EQ(f->txtDBSourceSpec1->text(), Caminho_Base);
    EXPECT_FALSE(f->txtDBSourceSpec1->isVisible());
    EXPECT_TRUE(f->txtExcelTargetSpec->text().isEmpty());
    EXPECT_TRUE(f->A->text().isEmpty());
    QStringList offered;
    for (int i = 0; i < f->cboExportTables1->count(); ++i) offered << f->cboExportTables1->itemText(i);
    // Tables of other subsystems (civil statuses, users, settings) are never offered.
    EXPECT_EQ(offered, TableExport::offeredTables(TableExport::tableNames(db())));
    // Named one by one because the comparison above would also hold if both lists were empty.
    for (const char* t : {"Agenda", "Paciente", "Profissao"}) EXPECT_TRUE(offered.contains(t)) << t;
    EXPECT_EQ(f->cboExportTables1->currentIndex(), 1);
    EXPECT_TRUE(f->bConnected);
    EXPECT_TRUE(script.shown.empty());
}

// A table whose name differs from the listed one only in its capitals must be missing from the
// list, while its properly spelt neighbours are still there.
TEST_F(ExportWindow, ATableNamedInAnotherLetterCaseIsNotOffered) {
    // SQLite compares table names without regard to case and so refuses a rename that changes only
    // the capitals; going through a second name gets the new spelling in.
    db().Execute("ALTER TABLE Profissao RENAME TO profissao_tmp");
    db().Execute("ALTER TABLE profissao_tmp RENAME TO PROFISSAO");
    Frm_exp_excel* f = open();
    // MatchFixedString ignores letter case, so -1 means that neither spelling is in the list.
    EXPECT_EQ(f->cboExportTables1->findText("Profissao", Qt::MatchFixedString), -1);
    EXPECT_NE(f->cboExportTables1->findText("Paciente"), -1);
}

// The path is changed before open() because the window looks for the file while it loads. The
// folder "sumiu" is never created, so the file cannot be there.
TEST_F(ExportWindow, LoadWithoutTheDatabaseFileSaysSoAndOffersNothing) {
    Caminho_Base = file("sumiu/vorlen.mdb");
    Frm_exp_excel* f = open();
    EXPECT_EQ(messages(), QStringList{file("sumiu/vorlen.mdb") + " not found"});
    EXPECT_EQ(script.shown.at(0).icon, Seams::Icon::None);
    EXPECT_EQ(f->cboExportTables1->count(), 0);
    // An export then stops at its checks.
    f->cboExportTables1->setCurrentText("Paciente");
    // The offered list is empty and the table name is only typed text, yet the last message is the
    // one about the missing file and not the one asking for a table.
    f->txtExcelTargetSpec->setText(file("Paciente.xlsx"));
    f->cmdExportToExcelProceed->click();
    EXPECT_EQ(lastMessage(), QStringLiteral("DB file not found"));
    EXPECT_FALSE(QFile::exists(file("Paciente.xlsx")));
}

// The destination is looked at before the table: with an empty one nothing is shown even when the
// table is good, and with a blank one even when no table is given. Only with a destination present
// does a wrong table bring the message and move the focus to the table box.
TEST_F(ExportWindow, ChecksBeforeWritingStopInOrder) {
    addPatient("Ana", "", "", "", "", 1);
    const struct {
        const char* name;
        const char* table;
        const char* destination;  // relative to the program folder; "" stays empty
        const char* message;      // "" : nothing shown
        bool focusOnTable;
    } cases[] = {
        {"empty destination does nothing whatever the table", "Paciente", "", "", false},
        {"blank destination does nothing", "", "   ", "", false},
        {"no table chosen", "  ", "saida.xlsx", "Favor escolher tabela para exportação", true},
        {"part of a table name", "Pac", "saida.xlsx", "Favor escolher tabela para exportação", true},
        {"another letter case", "paciente", "saida.xlsx", "Favor escolher tabela para exportação", true},
        {"a table of the database that is not offered", "Passwords", "saida.xlsx",
         "Favor escolher tabela para exportação", true},
    };
    Frm_exp_excel* f = open();
    showActive(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        // The focus starts on another control, so finding it on the table box afterwards can only
        // be the work of the check.
        Define_Foco(f->cmdExit);
        f->cboExportTables1->setCurrentText(c.table);
        // Empty and blank destinations go in as they are. Passing them through file() would put
        // the test folder in front and make them real paths, and the silent case would no longer
        // be tried.
        const QString dest = *c.destination && QString(c.destination).trimmed().size() ? file(c.destination)
                                                                                         : QString(c.destination);
        f->txtExcelTargetSpec->setText(dest);
        f->cmdExportToExcelProceed->click();
        if (*c.message) {
            ASSERT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
            EXPECT_EQ(script.shown[0].title, Seams::ProgramTitle);  // no title of its own
        } else {
            EXPECT_TRUE(script.shown.empty());
        }
        // An editable combo box may hand the focus to the line edit inside it, so both the box and
        // its descendants count as focus on the table.
        const QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused == f->cboExportTables1 || f->cboExportTables1->isAncestorOf(focused), c.focusOnTable);
        EXPECT_TRUE(f->bConnected);
        EXPECT_FALSE(QFile::exists(file("saida.xlsx")));
    }
}

// The same file is named in three ways: by its own path, with "./" in it, and through a symbolic
// link. Comparing the texts of the paths would catch only the first, so the window has to find out
// which file a path leads to.
TEST_F(ExportWindow, TheDatabaseFileItselfIsNeverTheDestination) {
    addPatient("Ana", "", "", "", "", 1);
    const QByteArray before = bytesOf(Caminho_Base);
    QFile::link(Caminho_Base, file("atalho.xlsx"));
    Frm_exp_excel* f = open();
    for (const QString& dest : {Caminho_Base, file("./vorlen.mdb"), file("atalho.xlsx")}) {
        SCOPED_TRACE(dest.toStdString());
        script.shown.clear();
        // A Yes stands ready, so that an overwrite question, if one were asked, would be accepted.
        // The single message expected below shows that the refusal comes before any question.
        script.answers = {Seams::vbYes};
        exportTo(f, "Paciente", dest);
        ASSERT_EQ(messages(), QStringList{"O destino é o arquivo da própria base de dados. Escolha outro nome para a planilha."});
    }
    EXPECT_EQ(bytesOf(Caminho_Base), before);
    // Equal bytes show that the file was not touched; the query shows besides that the open
    // connection still reads its record.
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Paciente").Row(0)[0].toInt(), 1);
}

// Profissao has no records in a new database. Besides writing nothing, the early end must leave no
// progress text in the window and must take back the wait cursor, if it was set.
TEST_F(ExportWindow, AnEmptyTableIsReportedAndNothingWritten) {
    Frm_exp_excel* f = open();
    exportTo(f, "Profissao", file("Profissao.xlsx"));
    EXPECT_EQ(messages(), QStringList{"Selected table has no record yet"});
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::None);
    EXPECT_FALSE(QFile::exists(file("Profissao.xlsx")));
    EXPECT_TRUE(f->A->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A workbook half-written when the program was killed (plain patient data)
// goes with the next export to the same name; one that a running export
// holds stays.
TEST_F(ExportWindow, PartWorkbooksOfKilledExportsGoWithTheNext) {
    addPatient("Ana", "", "", "", "", 1);
    const QString pasta = file("exportacoes");
    ASSERT_TRUE(QDir().mkpath(pasta));
    const QString dest = pasta + "/Paciente.xlsx";
    // Plays another export that is still writing to the same name. It must stay held until after
    // the export below, since being held is what keeps its file from being removed.
    HeldReplacement outro(dest);
    ASSERT_FALSE(outro.tempName().isEmpty());
    // Two shapes of leftover name, both made of a dot, the workbook's name and a random part, once
    // with ".tmp" behind it and once without.
    for (const char* sobra : {".Paciente.xlsx.0badf00d.tmp", ".Paciente.xlsx.Ab12Cd"})
        ASSERT_TRUE(putOldFile(pasta + "/" + sobra));
    const QStringList antes = QDir(pasta).entryList(QDir::Files | QDir::Hidden);
    // Three files: the held one and the two leftovers. QDir::Hidden is needed because all of them
    // start with a dot and would not be listed otherwise.
    ASSERT_EQ(antes.size(), 3);

    exportTo(open(), "Paciente", dest);
    EXPECT_EQ(messages(), QStringList{"Tabela expoxtada para " + dest});
    const QStringList depois = QDir(pasta).entryList(QDir::Files | QDir::Hidden);
    // Two files are left, the finished workbook and the held one.
    ASSERT_EQ(depois.size(), 2) << qPrintable(depois.join(" "));
    EXPECT_TRUE(depois.contains("Paciente.xlsx"));
    EXPECT_FALSE(depois.contains(".Paciente.xlsx.0badf00d.tmp"));
    EXPECT_FALSE(depois.contains(".Paciente.xlsx.Ab12Cd"));
    EXPECT_TRUE(outro.letGo());
}

// An export killed halfway leaves its part workbook (patient data) behind:
// the next export to that folder removes it, whatever table or name it
// writes, and keeps the one an export running right now holds.
TEST_F(ExportWindow, AKilledExportLeavesNothingAfterTheNextOfAnyTable) {
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 3000) "
                 "INSERT INTO Paciente (nome) SELECT printf('Paciente %05d', n) FROM seq");
    db().Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Enfermeira')");
    const QString pasta = file("exportacoes");
    ASSERT_TRUE(QDir().mkpath(pasta));
    // Held under the name of a third table, so the sweep meets a running export that has nothing
    // to do with either the killed ones or the one doing the sweeping.
    HeldReplacement outro(pasta + "/Agenda.xlsx");
    ASSERT_FALSE(outro.tempName().isEmpty());
    for (const char* nome : {"Paciente.xlsx", "pacientes de 2026.xlsx"}) {
        SCOPED_TRACE(nome);
        // The export is killed in a process of its own, because SIGKILL gives no chance to clean
        // up and would take the whole test program with it. What the child sets, the hook
        // included, does not reach the parent.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The hook is called while the table is being exported, so the first call ends the
            // child with its part workbook already in the folder.
            TableExport::SetChunkHook([](qint64) { ::kill(::getpid(), SIGKILL); });
            // The child opens its own connection: a SQLite connection must not be used across a
            // fork, and the parent goes on using the one it has.
            std::unique_ptr<Database> propria = Database::Open(Caminho_Base, Senha_Base());
            TableExport::exportTable(*propria, "Paciente", pasta + "/" + nome);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // If the hook were never called, the child would finish the export and leave through
        // _exit(0), which is not a signal, and the test would stop here. _exit also keeps the
        // child from running the parent's remaining tests and exit handlers.
        ASSERT_TRUE(WIFSIGNALED(status));
        // The filter looks for ".name." and so counts only the leftover of this round, not the one
        // of the round before or the held file.
        ASSERT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden).filter("." + QString::fromUtf8(nome) + ".").size(), 1);
    }
    exportTo(open(), "Profissao", pasta + "/Profissao.xlsx");
    EXPECT_EQ(messages(), QStringList{"Tabela expoxtada para " + pasta + "/Profissao.xlsx"});
    // Compared as a whole, sorted list: both leftovers are gone although the export that removed
    // them wrote another table under another name.
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{outro.tempName(), "Profissao.xlsx"}));
    EXPECT_TRUE(outro.letGo());
}

// The next export sweeps a killed export's part workbook from the folder it
// was left in, whatever folder that export writes to, and also when it
// stops short because its table is empty.
TEST_F(ExportWindow, AKilledExportsPartWorkbookGoesWithTheNextExportAnywhere) {
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 3000) "
                 "INSERT INTO Paciente (nome) SELECT printf('Paciente %05d', n) FROM seq");
    db().Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Enfermeira')");
    // The second case needs a table without records, so this is made sure before anything else.
    ASSERT_EQ(TableExport::rowCount(db(), "Hist_Backup"), 0);
    const QString pasta = file("exportacoes");
    ASSERT_TRUE(QDir().mkpath(pasta));
    const struct {
        const char* name;
        const char* table;
        const char* folder;
        const char* message;  // "%1": the workbook's path
    } cases[] = {
        {"another table into another folder", "Profissao", "outra", "Tabela expoxtada para %1"},
        {"an empty table", "Hist_Backup", "vazia", "Selected table has no record yet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round makes its own leftover in the first folder, by the same means as in the test
        // above, and then exports from this process into a second folder.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TableExport::SetChunkHook([](qint64) { ::kill(::getpid(), SIGKILL); });
            std::unique_ptr<Database> propria = Database::Open(Caminho_Base, Senha_Base());
            TableExport::exportTable(*propria, "Paciente", pasta + "/Paciente.xlsx");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Exactly one file, the part workbook. In the second round this also depends on the first
        // round having emptied the folder.
        ASSERT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden).size(), 1);

        const QString outra = file(c.folder);
        ASSERT_TRUE(QDir().mkpath(outra));
        const QString dest = outra + "/" + c.table + ".xlsx";
        script.shown.clear();
        exportTo(open(), c.table, dest);
        // The second message has no "%1", and arg() then returns the text unchanged, so one
        // expression serves both cases.
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message).arg(dest)});
        // The folder checked is the one the killed export wrote to, not the destination of the
        // export just made. Even the export that stops at the empty table has to have swept it.
        EXPECT_TRUE(QDir(pasta).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << qPrintable(QDir(pasta).entryList(QDir::Files | QDir::Hidden).join(" "));
        EXPECT_TRUE(QDir(outra).entryList(QDir::Hidden | QDir::Files).filter(QRegularExpression("^\\.")).isEmpty());
    }
}

// After No, the old bytes must be intact and only one file with "Paciente" in its name may be
// there, so no part workbook was left behind either. The same window is then asked again and
// answered with Yes.
TEST_F(ExportWindow, AnsweringNoToTheOverwriteLeavesTheFileAsItWas) {
    addPatient("Ana", "", "", "", "", 1);
    const QString dest = file("Paciente.xlsx");
    ASSERT_TRUE(putOldFile(dest));
    Frm_exp_excel* f = open();
    script.answers = {Seams::vbNo};
    exportTo(f, "Paciente", dest);
    ASSERT_EQ(messages(), QStringList{"Arquivo já existente.  Deseja Substituir?"});
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Question);
    EXPECT_EQ(bytesOf(dest), QByteArray("planilha de ontem"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("Paciente").size(), 1);

    // Yes replaces it with the workbook.
    script.shown.clear();
    script.answers = {Seams::vbYes};
    exportTo(f, "Paciente", dest);
    EXPECT_EQ(messages(), (QStringList{"Arquivo já existente.  Deseja Substituir?", "Tabela expoxtada para " + dest}));
    // Row 1, column 1 is the first record's nome; column 0 holds id_paciente.
    EXPECT_EQ(readBack(dest).cell(1, 1).second.toString(), QStringLiteral("Ana"));
}

TEST_P(ExportFromEitherEngine, TheWorkbookHoldsFieldNamesThenRecordsWithTheirTypes) {
    // Each record tries something different. The first has real dates and accented letters, the
    // second an unfilled date mask and a day that does not exist, the third a date before 1900,
    // where a sheet's calendar starts, and an empty one.
    addPatient("José da Conceição Ñandú", "05/03/1980", "17/12/2026", "São Paulo", "01234-567", 1);
    addPatient("Zoë Brontë-Çelik", "__/__/____", "31/02/2026", "Niterói", "", 2);
    addPatient("Antônio \"Toninho\" =SOMA(A1)", "01/01/1899", "", "Maceió", "57000-000", 3);
    // Texts a sheet would take for formulas were they typed into it.
    db().Execute("UPDATE Paciente SET rg = '=SOMA(A1:A3)', \"End\" = '=HIPERLINK(\"http://x.test\")' "
                 "WHERE id_paciente = 3");
    Frm_exp_excel* f = open();
    const QString dest = file("Paciente.xlsx");
    exportTo(f, "Paciente", dest);
    ASSERT_EQ(messages(), QStringList{"Tabela expoxtada para " + dest});
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Sucesso"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
    EXPECT_EQ(f->A->text(), QStringLiteral("Exportação concluída com sucesso."));
    EXPECT_EQ(foreColor(f->A), 0x008000u);
    EXPECT_FALSE(f->bConnected);
    EXPECT_FALSE(f->ProgressBar1->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const Workbook w = readBack(dest);
    // The heading row and three records. This has to hold before column() is called below.
    ASSERT_EQ(w.rows.size(), 4u);
    EXPECT_EQ(w.sheets, 1);
    Recordset fields = db().OpenRecordset("SELECT * FROM Paciente");
    QStringList header;
    for (const auto& c : w.rows[0]) header << c.second.toString();
    // The server keeps unquoted names in small letters; the headings keep the
    // spelling the table was made with (column() below matches it exactly).
    EXPECT_EQ(header.join(u',').toLower(), fields.Fields().join(u',').toLower());

    using Cell = std::pair<QString, QVariant>;
    // Columns are found by heading and not by number, so the checks do not depend on the order of
    // the table's fields.
    const int id = column(w, "id_paciente"), nome = column(w, "nome"), nasc = column(w, "Nasc"),
              data = column(w, "Data"), cidade = column(w, "Cidade"), cep = column(w, "cep"), conv = column(w, "a_CONV"),
              fum = column(w, "CK_FUM"), rg = column(w, "rg");
    EXPECT_EQ(w.cell(1, id), Cell("n", 1));
    EXPECT_EQ(w.cell(3, id), Cell("n", 3));
    EXPECT_EQ(w.cell(1, nome), Cell("s", QStringLiteral("José da Conceição Ñandú")));
    EXPECT_EQ(w.cell(2, nome), Cell("s", QStringLiteral("Zoë Brontë-Çelik")));
    // A text that looks like a formula stays the text typed.
    EXPECT_EQ(w.cell(3, nome), Cell("s", QStringLiteral("Antônio \"Toninho\" =SOMA(A1)")));
    EXPECT_EQ(w.cell(3, rg), Cell("s", "=SOMA(A1:A3)"));
    EXPECT_EQ(w.cell(3, column(w, "End")), Cell("s", "=HIPERLINK(\"http://x.test\")"));
    EXPECT_EQ(w.cell(1, nasc), Cell("d", "05/03/1980"));
    EXPECT_EQ(w.cell(1, data), Cell("d", "17/12/2026"));
    // Not a day the sheet can hold as a date: kept as the text it is.
    EXPECT_EQ(w.cell(2, nasc), Cell("s", "__/__/____"));
    EXPECT_EQ(w.cell(2, data), Cell("s", "31/02/2026"));
    EXPECT_EQ(w.cell(3, nasc), Cell("s", "01/01/1899"));
    // An empty text leaves the cell without content, so its kind is "" and not "s" with an empty
    // value. Only the kind is compared.
    EXPECT_EQ(w.cell(3, data).first, QString());
    EXPECT_EQ(w.cell(1, cidade), Cell("s", QStringLiteral("São Paulo")));
    EXPECT_EQ(w.cell(1, cep), Cell("s", "01234-567"));
    EXPECT_EQ(w.cell(2, cep).first, QString());
    EXPECT_EQ(w.cell(2, conv), Cell("n", 2));
    // addPatient() sets neither CK_FUM nor rg, yet the first arrives as the number 0 and the
    // second as an empty cell: a zero is a value and must not be dropped as if it were nothing.
    EXPECT_EQ(w.cell(1, fum), Cell("n", 0));
    EXPECT_EQ(w.cell(1, rg).first, QString());
}

// The server hands rows in the order they happen to be stored, which a
// change reorders; the workbook keeps the table's key order on either engine.
TEST_P(ExportFromEitherEngine, RowsGoInKeyOrderEvenAfterAChange) {
    // For each table, three records are added and then the first one is changed, which on the
    // server moves it behind the others in storage. The first field of each table is its key.
    const struct {
        const char* table;
        FixedSql insert;
        FixedSql change;
    } tables[] = {
        {"Paciente", "INSERT INTO Paciente (nome) VALUES ('um'), ('dois'), ('três')",
         "UPDATE Paciente SET nome = 'um, mudado' WHERE id_paciente = 1"},
        {"Profissao", "INSERT INTO Profissao (Desc_profissao) VALUES ('Enfermeira'), ('Médica'), ('Psicóloga')",
         "UPDATE Profissao SET Desc_profissao = 'Enfermeira-chefe' WHERE Cod_profissao = 1"},
        {"Agenda", "INSERT INTO Agenda (Data, Hora, Medico, Paciente) VALUES ('01/02/2026', '08:00', 1, 1), "
                   "('01/02/2026', '08:30', 1, 2), ('01/02/2026', '09:00', 1, 3)",
         "UPDATE Agenda SET atendido = 1 WHERE id = 1"},
        {"Hist_Backup", "INSERT INTO Hist_Backup (Data, Hora, \"User\", caminho) VALUES ('01/02/2026', '08:00', 'A', "
                        "'/a'), ('02/02/2026', '08:00', 'A', '/b'), ('03/02/2026', '08:00', 'A', '/c')",
         "UPDATE Hist_Backup SET caminho = '/a2' WHERE Id = 1"},
    };
    // One window makes all four exports, so the later ones also show that a finished export does
    // not keep the next from running.
    Frm_exp_excel* f = open();
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        db().Execute(t.insert);
        db().Execute(t.change);
        const QString dest = file(QString::fromLatin1(t.table) + ".xlsx");
        script.shown.clear();
        exportTo(f, t.table, dest);
        ASSERT_EQ(messages(), QStringList{"Tabela expoxtada para " + dest});
        const Workbook w = readBack(dest);
        ASSERT_EQ(w.rows.size(), 4u);
        // In a new database the keys run 1, 2, 3, so the key in column 0 must equal the row
        // number. Without an ordering the server could give 2, 3, 1.
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(w.cell(r, 0).second.toInt(), r) << "row " << r;
    }
}

TEST_F(ExportWindow, ABinaryFieldLeavesItsColumnEmptyHeaderIncluded) {
    // The binary field sits in the middle, so that a writer which skipped it would move cidade to
    // column 2 and be caught. codigo_longo is there for the limit of whole numbers.
    db().Execute("CREATE TABLE Empresa (cod INTEGER, nome TEXT, logo BLOB, cidade TEXT, saldo REAL, codigo_longo INTEGER)");
    // The length is passed explicitly because the bytes include a NUL, at which a plain literal
    // would end. The number 9007199254740993 is 2^53 + 1, the first whole number a double cannot
    // hold; it would become 9007199254740992.
    db().Execute("INSERT INTO Empresa VALUES (7, 'Clínica Saúde', ?, 'Recife', 1234.5, 9007199254740993)",
                 {QByteArray("\x89PNG\0\1", 6)});
    db().Execute("INSERT INTO Empresa VALUES (8, 'Lar São José', NULL, 'Olinda', -0.25, 12)");
    Frm_exp_excel* f = open();
    ASSERT_GE(f->cboExportTables1->findText("Empresa"), 0);
    const QString dest = file("Empresa.xlsx");
    exportTo(f, "Empresa", dest);
    ASSERT_EQ(lastMessage(), "Tabela expoxtada para " + dest);
    const Workbook w = readBack(dest);
    using Cell = std::pair<QString, QVariant>;
    ASSERT_EQ(w.rows.size(), 3u);
    EXPECT_EQ(w.cell(0, 0), Cell("s", "cod"));
    EXPECT_EQ(w.cell(0, 1), Cell("s", "nome"));
    // The heading is left empty too, but the column keeps its place, so cidade stays at index 3 as
    // in the table.
    EXPECT_EQ(w.cell(0, 2).first, QString());
    EXPECT_EQ(w.cell(0, 3), Cell("s", "cidade"));
    EXPECT_EQ(w.cell(1, 1), Cell("s", QStringLiteral("Clínica Saúde")));
    EXPECT_EQ(w.cell(1, 2).first, QString());
    EXPECT_EQ(w.cell(1, 3), Cell("s", "Recife"));
    EXPECT_EQ(w.cell(1, 4), Cell("n", 1234.5));
    EXPECT_EQ(w.cell(2, 4), Cell("n", -0.25));
    // Beyond what a sheet number keeps exactly: the digits go as text.
    EXPECT_EQ(w.cell(1, 5), Cell("s", "9007199254740993"));
    // The same field gives text in one row and a number in the next: the choice is made for each
    // value, not for the column.
    EXPECT_EQ(w.cell(2, 5), Cell("n", 12));
}

// The same table goes out twice and another one after it, all from one window, although bConnected
// is false after the first success. Reading back the second and third shows that the later exports
// write records and not just files.
TEST_F(ExportWindow, TwoExportsInARowBothWriteTheirWorkbooks) {
    addPatient("Ana", "", "", "", "", 1);
    db().Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Enfermeira')");
    Frm_exp_excel* f = open();
    exportTo(f, "Paciente", file("um.xlsx"));
    exportTo(f, "Paciente", file("dois.xlsx"));
    exportTo(f, "Profissao", file("tres.xlsx"));
    EXPECT_EQ(messages(), (QStringList{"Tabela expoxtada para " + file("um.xlsx"), "Tabela expoxtada para " + file("dois.xlsx"),
                                       "Tabela expoxtada para " + file("tres.xlsx")}));
    EXPECT_EQ(readBack(file("dois.xlsx")).cell(1, 1).second.toString(), "Ana");
    EXPECT_EQ(readBack(file("tres.xlsx")).cell(1, 1).second.toString(), "Enfermeira");
}

// Neither destination can take a workbook, and in both cases the window must end ready for another
// try, with its button enabled and the wait cursor gone.
TEST_F(ExportWindow, AFailedSaveKeepsTheOldFileAndReportsNoSuccess) {
    addPatient("Ana", "", "", "", "", 1);
    const QString existing = file("Paciente.xlsx");
    ASSERT_TRUE(putOldFile(existing));
    const struct {
        const char* name;
        QString destination;
        const char* why;  // part of the message
    } cases[] = {
        {"a folder that does not exist", file("nao/existe/Paciente.xlsx"), "A pasta " },
        {"a destination that is a folder", dir.path(), "é uma pasta"},
    };
    Frm_exp_excel* f = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        // One of the destinations exists, so an overwrite question may come first; the answer is
        // ready for it, and the message judged below is the last one shown for the same reason.
        script.answers = {Seams::vbYes};
        exportTo(f, "Paciente", c.destination);
        ASSERT_FALSE(script.shown.empty());
        const Seams::Message& m = script.shown.back();
        EXPECT_EQ(m.icon, Seams::Icon::Critical);
        EXPECT_TRUE(m.text.startsWith("Não foi possível gravar a planilha " + c.destination)) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QString::fromUtf8(c.why))) << m.text.toStdString();
        for (const auto& s : script.shown) EXPECT_NE(s.title, QStringLiteral("Sucesso"));
        EXPECT_NE(f->A->text(), QStringLiteral("Exportação concluída com sucesso."));
        EXPECT_EQ(bytesOf(existing), QByteArray("planilha de ontem"));
        EXPECT_TRUE(f->cmdExportToExcelProceed->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // No temporary file is left beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("Paciente").size(), 1);
    // The pattern takes any name with something after ".xlsx.", the shape of the part workbooks,
    // whatever name the export was aimed at.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.xlsx.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A workbook of patients written over an old file leaves others no access to
// it; one aimed at a device or a pipe is refused with what that is, which
// stays as it was.
TEST_F(ExportWindow, AWorkbookGoesOnlyOverARegularFileAndGivesOthersNoAccess) {
    addPatient("Ana", "", "", "", "", 1);
    Frm_exp_excel* f = open();
    // Mode 0 stands for no old file at all; the other two are old files that everyone may read, or
    // read and write.
    for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666)}) {
        SCOPED_TRACE(before);
        // The mode is written in octal, so the names are Paciente-0, Paciente-644 and
        // Paciente-666.
        const QString dest = file(QStringLiteral("Paciente-%1.xlsx").arg(before, 0, 8));
        if (before) {
            ASSERT_TRUE(putOldFile(dest));
            // Set explicitly because the mode of a newly created file depends on the umask of
            // whoever runs the tests.
            ASSERT_EQ(::chmod(QFile::encodeName(dest).constData(), before), 0);
        }
        script.shown.clear();
        script.answers = {Seams::vbYes};
        exportTo(f, "Paciente", dest);
        EXPECT_EQ(messages().constLast(), "Tabela expoxtada para " + dest);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dest).constData(), &st), 0);
        // The bits for others must all be off, so keeping an old file's 0644 would leave 4 here
        // and fail. The owner keeps reading and writing; the group's bits are left open.
        EXPECT_EQ(st.st_mode & 0007, 0u);
        EXPECT_EQ(st.st_mode & 0600, 0600u);
        EXPECT_EQ(readBack(dest).cell(1, 1).second.toString(), QStringLiteral("Ana"));
    }
    // The first function names a path for each kind of target, the second tries an export to it.
    // The message must say both which path was refused and what it turned out to be.
    expectEachNonFileTargetUntouched(
        [&](TargetKind k) { return file(QStringLiteral("alvo-%1.xlsx").arg(int(k))); },
        [&](const QString& dest) {
            script.shown.clear();
            script.answers = {Seams::vbYes};
            exportTo(f, "Paciente", dest);
            ASSERT_FALSE(script.shown.empty());
            const QString m = script.shown.back().text;
            EXPECT_TRUE(m.startsWith("Não foi possível gravar a planilha " + dest)) << qPrintable(m);
            EXPECT_TRUE(namesTargetKind(m)) << qPrintable(m);
        });
}

// A long-time patient's anamnesis may pass what a cell holds: the cell keeps
// as much as it can, everything else is whole, and the message names the cell.
TEST_F(ExportWindow, ATextLongerThanACellIsCutAndNamedTheRestWhole) {
    // With 32,766 letters before it, this character would end at 32,768, one past the 32,767 a
    // cell holds. Keeping its first half would leave a lone surrogate, so the whole character is
    // dropped and the cell ends at 32,766.
    const QString tooth = QStringLiteral("\U0001F9B7");  // two UTF-16 units, as the sheet counts it
    const struct {
        const char* name;
        QString obs;
        QString kept;  // what the cell holds
        bool cut;
    } cases[] = {
        {"40,000 accented letters", QString(40000, u'á'), QString(32767, u'á'), true},
        {"a character that would pass the limit by half", QString(32766, u'a') + tooth + "fim", QString(32766, u'a'),
         true},
        {"exactly as long as a cell holds", QString(32767, u'ç'), QString(32767, u'ç'), false},
        {"short", QStringLiteral("Retorno em 30 dias."), QStringLiteral("Retorno em 30 dias."), false},
    };
    for (const auto& c : cases) {
        addPatient(QString::fromUtf8(c.name), "05/03/1980", "", "Recife", "50000-000", 1);
        // max(id_paciente) is the patient just added. The text in A_HPP shows that another field
        // of the same record is not harmed by the cut.
        db().Execute("UPDATE Paciente SET obs = ?, A_HPP = 'depois do texto longo' WHERE id_paciente = "
                     "(SELECT max(id_paciente) FROM Paciente)",
                     {c.obs});
    }
    Frm_exp_excel* f = open();
    const QString dest = file("Paciente.xlsx");
    exportTo(f, "Paciente", dest);

    ASSERT_EQ(script.shown.size(), 1u);
    const QString texto = lastMessage();
    EXPECT_TRUE(texto.startsWith("Tabela expoxtada para " + dest)) << texto.toStdString();
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Sucesso"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
    const Workbook w = readBack(dest);
    ASSERT_EQ(w.rows.size(), std::size(cases) + 1);
    const int obs = column(w, "obs"), hpp = column(w, "A_HPP"), nome = column(w, "nome"), nasc = column(w, "Nasc");
    // cellName() gives letters and a row number; taking the digits away leaves the letters of the
    // obs column, to be joined with each case's own row below.
    const QString celulaObs = TableExport::cellName(0, obs).remove(QRegularExpression("[0-9]"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const int r = int(i) + 1;
        EXPECT_EQ(w.cell(r, obs).first, "s");
        // Compared inside EXPECT_TRUE so that a failure prints only the length and not two texts
        // of some 32,000 characters.
        EXPECT_TRUE(w.cell(r, obs).second.toString() == c.kept)
            << "holds " << w.cell(r, obs).second.toString().size() << " characters";
        EXPECT_EQ(w.cell(r, nome).second.toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(w.cell(r, nasc), (std::pair<QString, QVariant>("d", "05/03/1980")));
        EXPECT_EQ(w.cell(r, hpp).second.toString(), "depois do texto longo");
        // The headings take the sheet's first row, so record r stands in sheet row r + 1: the
        // first patient's cell is in row 2. The line must be in the message for the texts that
        // were cut and must be missing for the others.
        const QString linha =
            QStringLiteral("célula %1%2: campo obs do registro de id_paciente %3 (").arg(celulaObs).arg(r + 1).arg(r);
        EXPECT_EQ(texto.contains(linha), c.cut) << texto.left(400).toStdString();
    }
    EXPECT_TRUE(texto.contains(QStringLiteral("(40.000 caracteres)"))) << texto.left(400).toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.xlsx.*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// Texts no workbook can hold as they stand: bytes of an older encoding kept by
// an import, characters XML has not (a NUL among them, which ends no text),
// and a literal that spreadsheet programs would read as an escape. The workbook opens (every part well-formed) and
// each cell reads back mended or literal; a cut cell is named by the
// patient's code, not by the row's place.
TEST_F(ExportWindow, TextsNoWorkbookHoldsAreMendedAndCutCellsNamedByTheKey) {
    // Cut after a literal escape, which the writer counts with its escape's
    // six characters: the cell holds a little less than a cell's most.
    const QString longo = QString(32754, u'a') + QStringLiteral("_x0041_") + QString(15, u'z');
    // 32,760 letters and the seven of the literal make exactly 32,767. The escape adds six, giving
    // 32,773, so the literal is left out whole and 32,760 characters stay. In the text above,
    // 32,754 + 7 + 6 is exactly 32,767, so its literal stays and the 15 letters after it go.
    const QString noLimite = QString(32760, u'a') + QStringLiteral("_x0041_");
    // The codes go up with gaps, so key and row differ: patient 58 is the fifth record. A message
    // that gave the row's place instead of the key would be caught.
    const struct {
        int id;
        FixedSql store;  // the text stored, with the code as its last parameter
        QVariantList params;
        QString back;  // as the cell reads back
    } cases[] = {
        {7, "UPDATE Paciente SET obs = CAST(x'4a6f73e92064612053696c7661' AS TEXT) WHERE id_paciente = ?", {},
         QStringLiteral("Jos\uFFFD da Silva")},
        {12, "UPDATE Paciente SET obs = 'antes' || char(65534) || 'depois' || char(65535) WHERE id_paciente = ?", {},
         QStringLiteral("antes\uFFFDdepois\uFFFD")},
        {30, "UPDATE Paciente SET obs = ? WHERE id_paciente = ?", {QStringLiteral("código _x0041_ e _x00e9_ e _x004_")},
         QStringLiteral("código _x0041_ e _x00e9_ e _x004_")},
        {41, "UPDATE Paciente SET obs = CAST(x'4164e36f20c0' AS TEXT) || '_x0042_' WHERE id_paciente = ?", {},
         QStringLiteral("Ad\uFFFDo \uFFFD_x0042_")},
        {58, "UPDATE Paciente SET obs = ? WHERE id_paciente = ?", {longo}, longo.left(32761)},
        {63, "UPDATE Paciente SET obs = 'antes' || char(0) || 'depois' || char(0) WHERE id_paciente = ?", {},
         QStringLiteral("antes\uFFFDdepois\uFFFD")},
        // A cell's most characters, the last seven a literal: written with
        // its escape it is longer than a cell, and goes whole or not at all.
        {64, "UPDATE Paciente SET obs = ? WHERE id_paciente = ?", {noLimite}, noLimite.left(32760)},
    };
    for (const auto& c : cases) {
        // Inserted with a chosen id_paciente, and with a second text whose cell must come through
        // whole whatever obs holds.
        db().Execute("INSERT INTO Paciente (id_paciente, nome, A_HPP) VALUES (?, ?, 'depois')",
                     {c.id, QStringLiteral("Paciente %1").arg(c.id)});
        // The patient's code is appended last because each statement has it as its final
        // parameter, after the text, if there is one.
        db().Execute(c.store, c.params + QVariantList{c.id});
    }
    Frm_exp_excel* f = open();
    const QString dest = file("Paciente.xlsx");
    exportTo(f, "Paciente", dest);

    const QString texto = lastMessage();
    EXPECT_TRUE(texto.startsWith("Tabela expoxtada para " + dest)) << texto.toStdString();
    const Workbook w = readBack(dest);
    ASSERT_EQ(w.rows.size(), std::size(cases) + 1);
    const int obs = column(w, "obs");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(w.cell(int(i) + 1, obs).first, "s");
        EXPECT_TRUE(w.cell(int(i) + 1, obs).second.toString() == cases[i].back)
            << w.cell(int(i) + 1, obs).second.toString().right(60).toStdString();
        EXPECT_EQ(w.cell(int(i) + 1, column(w, "A_HPP")).second.toString(), "depois");
    }
    // Record 5 is patient 58. cellName() counts rows from zero with the headings as row 0, the
    // same way as Workbook::cell(). The length in the message is that of the stored text, 32,754 +
    // 7 + 15 = 32,776, not of what was kept.
    const QString celula = TableExport::cellName(5, obs);
    EXPECT_TRUE(texto.contains(QStringLiteral("célula %1: campo obs do registro de id_paciente 58 (32.776 caracteres)")
                                   .arg(celula)))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("célula %1: campo obs do registro de id_paciente 64 (32.767 caracteres)")
                                   .arg(TableExport::cellName(7, obs))))
        << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("id_paciente 63"))) << "a mended text is whole";
}

TEST_F(ExportWindow, AWorkbookThatDoesNotFitOnTheDiskKeepsTheOldFile) {
    // Random content keeps the workbook large, since a workbook is compressed: 3,000 records of 40
    // random bytes come to 120,000 bytes however well they are packed, far beyond the 32 KiB
    // allowed.
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 3000) "
                 "INSERT INTO Paciente (nome, obs) SELECT printf('Paciente %05d', n), hex(randomblob(40)) FROM seq");
    SmallDisk disk(32 * 1024);
    const QString dest = disk.file("Paciente.xlsx");
    ASSERT_TRUE(putOldFile(dest));
    Frm_exp_excel* f = open();
    script.answers = {Seams::vbYes};
    {
        // Where the small disk could not be mounted, a limit on file size takes its place. It
        // lives only in this block, so it is lifted before the results are checked.
        std::optional<FileSizeLimit> limit;
        if (!disk.mounted()) limit.emplace(32 * 1024);
        exportTo(f, "Paciente", dest);
    }
    ASSERT_FALSE(script.shown.empty());
    EXPECT_TRUE(lastMessage().startsWith("Não foi possível gravar a planilha " + dest)) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains("espaço livre")) << lastMessage().toStdString();
    EXPECT_EQ(script.shown.back().icon, Seams::Icon::Critical);
    EXPECT_EQ(f->A->text(), QStringLiteral("A exportação não foi concluída."));
    EXPECT_EQ(bytesOf(dest), QByteArray("planilha de ontem"));
    // Only the old file is in the folder: the part that did fit has been removed.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Paciente.xlsx"});
}

// The workbook is written in a thread while the window's events go on running. In that time the
// window must show that it is busy and refuse both Esc and close(), since closing would take away
// the window the export reports to.
TEST_F(ExportWindow, WhileTheWorkbookIsWrittenTheWindowStaysUpAndCannotBeClosed) {
    // Many records, so that the export is still running when the window's events get their turn.
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 40000) "
                 "INSERT INTO Paciente (nome, Nasc, Cidade, obs) SELECT printf('Paciente %05d', n), '01/02/1990', "
                 "'São Luís', 'Retorno em trinta dias com os exames pedidos na última consulta.' FROM seq");
    Frm_exp_excel* f = open();
    showActive(f);
    bool seenBusy = false;
    // Runs from the window's own event loop while the export thread works.
    QTimer::singleShot(0, f, [&] {
        // The timer was set before the export and fires when events are first processed, which is
        // normally inside the click. If no export is running by then, nothing is checked and
        // seenBusy stays false.
        if (!f->exporting()) return;
        seenBusy = true;
        EXPECT_FALSE(f->cmdExportToExcelProceed->isEnabled());
        EXPECT_FALSE(f->cmdExit->isEnabled());
        EXPECT_TRUE(f->ProgressBar1->isVisible());
        EXPECT_EQ(f->A->text(), QStringLiteral("Aguarde .....Efetuando exportação da tabela..."));
        EXPECT_EQ(foreColor(f->A), 0x00FFFFu);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QTest::keyClick(f, Qt::Key_Escape);
        f->close();
        EXPECT_TRUE(Forms::isLoaded<Frm_exp_excel>());
    });
    exportTo(f, "Paciente", file("Paciente.xlsx"));
    // A very fast export says nothing about the window's behaviour, so the test is skipped instead
    // of failing on timing.
    if (!seenBusy) GTEST_SKIP() << "the export ended before the window's loop ran";
    ASSERT_TRUE(Forms::isLoaded<Frm_exp_excel>());
    EXPECT_EQ(lastMessage(), "Tabela expoxtada para " + file("Paciente.xlsx"));
    EXPECT_GT(QFileInfo(file("Paciente.xlsx")).size(), 0);
}

// Another workstation saves bookings while the book is exported: the
// export reads the file in short parts, so no save waits for the whole
// table, however far behind the writing of the workbook is (each save here
// runs while the workbook's writer is held up), and none is refused.
struct SavesDuringExport {
    // Not owned: the connection belongs to the test, which keeps it open until the export has
    // ended.
    Database* other = nullptr;
    int tries = 0;
    QStringList refused;
};
// saveABooking() receives nothing but a number, so it finds its state here. The pointer must be
// set before the hook is installed and cleared only after the hook is removed.
SavesDuringExport* g_saves = nullptr;

void saveABooking(qint64) {
    SavesDuringExport& s = *g_saves;
    // The hook may be called more often than this; six saves are enough, and the test's limits on
    // the number of rows are built on six.
    if (s.tries >= 6) return;
    ++s.tries;
    try {
        Transaction t(*s.other);
        // Each save takes its own time, from 08:05 for the first to 08:30 for the sixth; the
        // padding to two digits makes 5 into "05".
        s.other->QueryDefs("SP_Agenda_Inc")
            .SetParameter("pdata", "18/12/2026")
            .SetParameter("PHora", QStringLiteral("08:%1").arg(s.tries * 5, 2, 10, QLatin1Char('0')))
            .SetParameter("Pmedico", 2)
            .SetParameter("ppaciente", 1)
            .SetParameter("pobs", "durante a exportação")
            .SetParameter("pTP_convenio", 1)
            .SetParameter("pTp_Atend", 1)
            .Execute();
        t.Commit();
    } catch (const DbError& e) {
        // A refused save is written down and not thrown on, so that the export goes on and the
        // test can report each refusal at the end.
        s.refused << e.text();
    }
}

TEST_F(ExportWindow, BookingsSavedDuringAnExportAreNeverRefused) {
    // The remainders keep the values real: days 1 to 28, hours 8 to 17, minutes 0 to 59. The keys
    // run from 1 to 5000.
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 5000) "
                 "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend) "
                 "SELECT printf('%02d/01/2026', n % 28 + 1), printf('%02d:%02d', 8 + n % 10, n % 60), 1, n, "
                 "'retorno', 1, 1 FROM seq");
    // A second connection to the same file plays the other workstation, so its saves meet the
    // locks the export takes.
    std::unique_ptr<Database> other = Database::Open(Caminho_Base, Senha_Base());
    SavesDuringExport saves;
    saves.other = other.get();
    g_saves = &saves;
    TableExport::SetChunkHook(saveABooking);
    const QString dest = file("Agenda.xlsx");
    exportTo(open(), "Agenda", dest);
    TableExport::SetChunkHook(nullptr);
    g_saves = nullptr;
    EXPECT_EQ(messages(), QStringList{"Tabela expoxtada para " + dest});
    // Six tries prove that the hook ran at least six times, and so that the saves really fell
    // within the export.
    EXPECT_EQ(saves.tries, 6);
    EXPECT_TRUE(saves.refused.isEmpty()) << qPrintable(saves.refused.join("\n"));
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Agenda WHERE obs = 'durante a exportação'").Row(0)[0].toInt(),
              6 - saves.refused.size());
    // Read in parts, every record is there once, in key order, and so is
    // each one saved before the reading reached the end of the table.
    const Workbook w = readBack(dest);
    // At least the headings and 5,000 records, at most the six new bookings more. How many of
    // those get in depends on how far the reading had come when they were saved.
    ASSERT_GE(w.rows.size(), 5001u);
    ASSERT_LE(w.rows.size(), 5007u);
    // Key equal to row number all the way down rules out a gap, a repeated record and a wrong
    // order in one check.
    for (int r = 1; r < int(w.rows.size()); ++r)
        if (w.cell(r, 0).second.toInt() != r) FAIL() << "row " << r << " holds " << w.cell(r, 0).second.toInt();
}

// A sheet has 1,048,576 rows and the headings take one, so 1,048,575 records fit. The table gets
// exactly one more than that, the smallest number that must be refused, and no file may appear.
TEST_F(ExportWindow, ATableLongerThanASheetIsRefusedBeforeWriting) {
    db().Execute("CREATE TABLE Empresa (cod INTEGER)");
    db().Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 1048576) "
                 "INSERT INTO Empresa SELECT n FROM seq");
    Frm_exp_excel* f = open();
    exportTo(f, "Empresa", file("Empresa.xlsx"));
    ASSERT_EQ(messages(), QStringList{"A tabela Empresa tem 1.048.576 registros; uma planilha comporta no máximo 1.048.575."});
    EXPECT_FALSE(QFile::exists(file("Empresa.xlsx")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportWindow, ChoosingAFolderInThePickerComposesTheDestination) {
    // The picker starts in the home folder, so HOME is pointed at a folder of the test and put
    // back at the end for the tests that follow.
    const QByteArray oldHome = qgetenv("HOME");
    // Cleaned because the destination is compared as text, and a doubled slash or a "." would make
    // equal paths differ.
    const QString home = QDir::cleanPath(file("casa"));
    QDir().mkpath(home + "/Dados");
    qputenv("HOME", QFile::encodeName(home));
    Frm_exp_excel* f = open();
    f->cboExportTables1->setCurrentText("Paciente");
    // The picker is played by `act`; it is the only window shown modally.
    auto pick = [&](const std::function<void(frm_sel_path*)>& act) {
        // Replaces the default handler with one that acts on the picker before returning. act is
        // captured by reference, which holds because the click below comes back only after the
        // picker has closed.
        script.onModal = [&](QWidget* w) {
            if (auto* p = qobject_cast<frm_sel_path*>(w)) act(p);
            return 0;
        };
        f->cmdGetExelFileSpec->click();
    };
    pick([](frm_sel_path* p) { p->PictureButton1->click(); });
    EXPECT_EQ(f->txtExcelTargetSpec->text(), home + "/Paciente.xlsx");
    pick([&](frm_sel_path* p) {
        // Opens the subfolder by its row in the list, as a user would, so the destination must
        // follow the folder the picker is in and not the one it started with.
        p->Dir1->userOpen(p->Dir1->RowOf(home + "/Dados"));
        p->PictureButton1->click();
    });
    EXPECT_EQ(f->txtExcelTargetSpec->text(), home + "/Dados/Paciente.xlsx");
    // Left with Esc: the box keeps what it had.
    pick([&](frm_sel_path* p) {
        showActive(p);
        QTest::keyClick(p->Dir1, Qt::Key_Escape);
    });
    EXPECT_EQ(f->txtExcelTargetSpec->text(), home + "/Dados/Paciente.xlsx");
    EXPECT_EQ(script.modalShown, (std::vector<QString>{"frm_sel_path", "frm_sel_path", "frm_sel_path"}));
    // The picker is unloaded after each use, and choosing a folder for a workbook has not brought
    // in Frm_Back_UP.
    EXPECT_FALSE(Forms::isLoaded<frm_sel_path>());
    EXPECT_FALSE(Forms::ifLoaded("Frm_Back_UP"));
    qputenv("HOME", oldHome);
}

TEST_F(ExportWindow, EnterMovesOnEscClosesAndExitClosesTheConnection) {
    Frm_exp_excel* f = open();
    showActive(f);
    Define_Foco(f->cboExportTables1);
    // The key goes to whichever widget holds the focus, because an editable combo box may have
    // passed it on to its inner line edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->txtExcelTargetSpec);
    EXPECT_TRUE(script.shown.empty());
    QTest::keyClick(f->cboExportTables1, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_exp_excel>());
    // The window is fetched anew, since the old pointer belongs to a window that is no longer
    // loaded. The exit button must then close it just as Esc did.
    f = open();
    f->cmdExit->click();
    EXPECT_FALSE(Forms::isLoaded<Frm_exp_excel>());
}

}  // namespace
