// The database layer: opening with the key, the stored-query conventions and
// the catalogue as a whole.
#include "engines.h"
#include "test_env.h"

#include "platform/AppPaths.h"
#include "platform/DataEnvironment.h"
#include "platform/FileEngine.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/QueryCatalog.h"
#include "platform/ServerDialect.h"
#include "platform/ServerLink.h"
#include "platform/TextCompare.h"
#include "support/small_disk.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// These two queries are registered while the program's static objects are built, before any test
// runs, so QueryDefs finds them like the program's own. The second declares its parameters in the
// opposite order to its text on purpose: binding by place would put the level into Usuario and the
// user's name into Nivel.
const QueryRegistrar testQueries({
    {"SP_TESTE_LISTA", QueryKind::Select, {"pNome"},
     "SELECT Usuario, Nivel FROM Passwords WHERE Usuario = :pNome", {"sp_teste_lista_alias"}},
    // Named in another order than the text uses them.
    {"SP_TESTE_INC", QueryKind::Action, {"pnível", "pusuario"},
     "INSERT INTO Passwords (Usuario, Nivel, Senha) VALUES (:pusuario, :pnível, '')"},
});

class DatabaseTest : public VorlenTest {
protected:
    // A file that is missing, or cannot be read, gives the same empty bytes as an empty file, so a
    // before-and-after comparison also works for cases that have no file at all.
    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// What holds on either engine.
class DatabaseEngineTest : public EngineTest {};
// The TEST_P bodies on this fixture must hold on the file engine and on the server; where the two
// differ, a body asks onServer().
VORLEN_BOTH_ENGINES(DatabaseEngineTest);

TEST_F(DatabaseTest, OpensTheDefaultFileWithoutRedeIni) {
    openNewDatabase();
    EXPECT_EQ(Caminho_Base, file("vorlen.mdb"));
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(DatabaseTest, FindsTheFileWhateverTheCaseOfItsName) {
    // The name on disk differs from the default vorlen.mdb only in its capitals. Caminho_Base must
    // then hold the spelling found on disk, since on a file system that tells case apart the
    // default spelling would name no file.
    Database::Create(file("Vorlen.MDB"), Senha_Base());
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(Caminho_Base, file("Vorlen.MDB"));
}

TEST_F(DatabaseTest, OpenFailuresShowTheMessageAndOpenNothing) {
    // Each case arranges the folder by itself and names the cause the message must give. The loop
    // below removes both databases and rede.ini first, so the order of the cases does not matter.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* cause;  // said after "Base nao encontrada"
    };
    const QString dbPath = file("vorlen.mdb");
    const QString other = file("outra.mdb");
    std::vector<Case> cases = {
        {"no file at all", [] {}, "o arquivo não existe"},
        {"rede.ini names a missing file",
         [&] { Grava_Ini("Geral", "Caminho", file("nada/nao_existe.mdb"), file("rede.ini")); }, "o arquivo não existe"},
        {"empty Caminho and no default file", [&] { Grava_Ini("Geral", "Caminho", "", file("rede.ini")); },
         "o arquivo não existe"},
        {"wrong password",
         [&] {
             // This is a whole database of the program, only under another key, so the message
             // must speak of the password and not of a damaged file.
             Database::Create(other, "outra-senha");
             Grava_Ini("Geral", "Caminho", other, file("rede.ini"));
         },
         "a senha da base não confere"},
        {"not a database",
         [&] {
             QFile f(dbPath);
             // A failed ASSERT inside the lambda leaves the lambda only, which is why it returns
             // void; the loop then goes on to the checks of the case.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("this is not a database file at all, just text");
         },
         "não é uma base de dados ou está danificado"},
        // A truncated shared file, or rede.ini naming an empty one.
        {"an empty file",
         [&] {
             // Opening for writing creates the file, and nothing is written, so it stays at zero
             // bytes. SQLite itself takes such a file for a new, empty database, so the program
             // has to tell it apart on its own.
             QFile f(dbPath);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         "o arquivo está vazio"},
        {"rede.ini names an empty file",
         [&] {
             QFile f(other);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             Grava_Ini("Geral", "Caminho", other, file("rede.ini"));
         },
         "o arquivo está vazio"},
        {"a database of another program under the same key",
         [&] {
             // Built with SQLite directly, so the key is right and the file can be read, but none
             // of the program's tables are in it. The key must be given before the first
             // statement, because that statement writes the first page and the page has to be
             // encrypted with it.
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &h,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                       SQLITE_OK);
             const QByteArray key = Senha_Base().toUtf8();
             sqlite3_key(h, key.constData(), int(key.size()));
             EXPECT_EQ(sqlite3_exec(h, "CREATE TABLE notas (texto TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close_v2(h);
         },
         "não é uma base de dados deste programa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(dbPath);
        QFile::remove(other);
        QFile::remove(file("rede.ini"));
        script.shown.clear();
        bool timerOff = false;
        Ao_Falhar_Abertura = [&] { timerOff = true; };
        c.arrange();
        // Taken after arrange and before the opening, so that a difference can only come from
        // Abre_Base. This also catches an opening that creates vorlen.mdb where there was none, as
        // long as it writes something into it.
        const QByteArray before = fileBytes(dbPath) + fileBytes(other);
        Abre_Base();
        EXPECT_FALSE(Banco_Dados);
        EXPECT_EQ(fileBytes(dbPath) + fileBytes(other), before) << "opening never writes";
        EXPECT_TRUE(timerOff);
        // An ASSERT, because the lines below read the first message; exactly one may be shown for
        // one failed opening.
        ASSERT_EQ(script.shown.size(), 1u);
        // The start-up's text, then what stands in the way.
        const QString text = script.shown[0].text;
        // The message is split at its carriage returns: section 0 to 0 is the fixed first line,
        // and section 1 onward is everything after the first carriage return, where the cause has
        // to stand.
        EXPECT_EQ(text.section(u'\r', 0, 0), "Base nao encontrada");
        EXPECT_TRUE(text.section(u'\r', 1).contains(QString::fromUtf8(c.cause))) << text.toStdString();
        EXPECT_FALSE(text.contains(Senha_Base())) << "the key is never shown";
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
        EXPECT_EQ(script.shown[0].title, "Vorlen");
    }
}

TEST_F(DatabaseTest, RedeIniPathIsFollowedAndKeyComesFromSetting) {
    const QString shared = file("compartilhada.mdb");
    // The environment is set before both the creation and the opening: the file is made with this
    // key written out, and Abre_Base has to arrive at the same one by itself through the setting.
    qputenv("VORLEN_DB_PASSWORD", "chave-da-clinica");
    Database::Create(shared, "chave-da-clinica");
    // Written here as REDE.ini, in capitals, while the other tests write rede.ini; the settings
    // file has to be found under either spelling.
    Grava_Ini("Geral", "Caminho", shared, file("REDE.ini"));
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(Caminho_Base, shared);
    // The environment belongs to the whole process, so a value left behind would change the key
    // for the tests that run after this one.
    qunsetenv("VORLEN_DB_PASSWORD");
}

TEST_F(DatabaseTest, KeyFromConfFileThenDefault) {
    // The three sources are added from the weakest to the strongest without taking the earlier one
    // away: the built-in default, then vorlen.conf, then the environment. Each answer therefore
    // also shows that the newer source wins over those still present.
    EXPECT_EQ(Senha_Base(), "620931784ZUK");
    Grava_Ini("Banco", "Senha", "da-conf", file("vorlen.conf"));
    EXPECT_EQ(Senha_Base(), "da-conf");
    qputenv("VORLEN_DB_PASSWORD", "do-ambiente");
    EXPECT_EQ(Senha_Base(), "do-ambiente");
    qunsetenv("VORLEN_DB_PASSWORD");
}

TEST_F(DatabaseTest, FileHoldsNoPlainTextOfItsRows) {
    openNewDatabase();
    db().QueryDefs("SP_TESTE_INC").SetParameter("pusuario", "MARCADOR_UNICO_XYZ").SetParameter("pnível", "Gerente").Execute();
    // Closed before the bytes are read, so that the row is in the file itself and not just in the
    // connection's memory; otherwise the search for the marker could pass without proving
    // anything.
    Fecha_Base();
    QFile f(file("vorlen.mdb"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("MARCADOR_UNICO_XYZ"));
    // An unencrypted SQLite file begins with this text, and its schema holds the table names in
    // plain letters. Finding neither shows that the header and the schema are encrypted too, not
    // just the rows.
    EXPECT_FALSE(bytes.contains("SQLite format"));
    EXPECT_FALSE(bytes.contains("Passwords"));
}

TEST_P(DatabaseEngineTest, NewDatabaseHoldsSettingsAndSystemUserWithHashedPassword) {
    openNewEngineDatabase();
    Recordset c = db().OpenRecordset("SELECT * FROM tab_config");
    ASSERT_EQ(c.RecordCount(), 1);
    EXPECT_EQ(c.Field(u"LOGIN").toInt(), 1);
    Recordset d = db().OpenRecordset("SELECT * FROM tab_dicas");
    ASSERT_EQ(d.RecordCount(), 1);
    Recordset u = db().OpenRecordset("SELECT * FROM Passwords WHERE Cod_User = 1");
    ASSERT_EQ(u.RecordCount(), 1);
    // "$y$" is the prefix crypt(3) gives a yescrypt hash, so the system user's password is stored
    // as a hash from the very first opening.
    EXPECT_TRUE(u.Text(u"Senha").startsWith("$y$"));
    EXPECT_EQ(db().SchemaVersion(), SchemaCatalog::Version);
}

TEST_P(DatabaseEngineTest, ParametersByNameInAnyCaseUnknownAndUnset) {
    openNewEngineDatabase();
    // The capital Í needs case folding beyond ASCII to match the declared "pnível". With the
    // declared order reversed against the text, a binding by place would store "Usuario" as the
    // user and "ana" as the level, which the checks in the loop below would show.
    db().QueryDefs("sp_teste_inc").SetParameter("PUSUARIO", "ana").SetParameter("PNÍVEL", "Usuario").Execute();

    // Looked up by another spelling of its name, and by an alias.
    for (const char* name : {"SP_TESTE_LISTA", "Sp_Teste_Lista", "sp_teste_lista_alias"}) {
        SCOPED_TRACE(name);
        Recordset rs = db().QueryDefs(QString::fromUtf8(name)).SetParameter("pnome", "ANA").OpenRecordset();
        EXPECT_EQ(rs.RecordCount(), 1) << "text compares without regard to case";
        EXPECT_EQ(rs.Text(u"usuario"), "ana");
        EXPECT_EQ(rs.Text("NIVEL"), "Usuario") << "values bind by name, not by place";
    }

    // Misuse must raise a DbError with a fixed number that callers can test, whichever engine is
    // open. An exception of another type is not caught by the loop and fails the test as well.
    struct Bad {
        const char* what;
        std::function<void()> run;
        int number;
    };
    const std::vector<Bad> bad = {
        {"unknown query", [&] { db().QueryDefs("SP_NAO_EXISTE"); }, DbErrors::UnknownQuery},
        {"unknown parameter", [&] { db().QueryDefs("SP_TESTE_LISTA").SetParameter("pOutro", 1); }, DbErrors::UnknownParameter},
        {"unset parameter", [&] { db().QueryDefs("SP_TESTE_LISTA").OpenRecordset(); }, DbErrors::ParameterNotSet},
        {"action opened as select", [&] { db().QueryDefs("SP_TESTE_INC").SetParameter("pusuario", "x").SetParameter("pnível", "y").OpenRecordset(); }, DbErrors::NotASelect},
        {"missing field", [&] {
             // A field the recordset does not have raises the same number as an unknown query, so
             // a caller cannot tell the two apart by the number alone.
             Recordset rs = db().QueryDefs("SP_TESTE_LISTA").SetParameter("pnome", "ana").OpenRecordset();
             rs.Field(u"nao_tem");
         }, DbErrors::UnknownQuery},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        try {
            b.run();
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), b.number);
        }
    }
}

TEST_P(DatabaseEngineTest, RecordCountBeforeAnyMoveAndNullsKeptApart) {
    openNewEngineDatabase();
    // Together with the system user of a new database this makes four rows, the system user first
    // by Cod_User and B second. B's name is stored as Null, while the system user has one.
    for (const char* n : {"B", "C", "D"})
        db().Execute("INSERT INTO Passwords (Usuario, Nome_Usuario) VALUES (?, NULL)", {QString::fromLatin1(n)});
    Recordset none = db().OpenRecordset("SELECT * FROM Passwords WHERE Usuario = ?", {QStringLiteral("ninguém")});
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_TRUE(none.IsEOF());

    Recordset rs = db().OpenRecordset("SELECT Usuario, Nome_Usuario AS NomeCompleto FROM Passwords ORDER BY Cod_User");
    EXPECT_EQ(rs.Fields(), (QStringList{"Usuario", "NomeCompleto"})) << "fields keep the spelling of the statement";
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM tab_dicas").Fields().value(0), "proxima");
    // Before a move the count answers only whether there are rows: 1 here although there are four,
    // and 0 for the empty result above. Code that needs the real number must call MoveLast first,
    // which brings it to 4.
    EXPECT_EQ(rs.RecordCount(), 1) << "a snapshot tells only that it has rows before a move";
    rs.MoveLast();
    EXPECT_EQ(rs.RecordCount(), 4);
    rs.MoveFirst();
    rs.MoveNext();
    // The second row is B's. Text turns Null into an empty string, so only IsNull can tell a Null
    // from a text that is really empty.
    EXPECT_TRUE(rs.IsNull(u"nomecompleto"));
    EXPECT_EQ(rs.Text(u"nomecompleto"), "");
    rs.MoveFirst();
    EXPECT_FALSE(rs.IsNull(u"nomecompleto"));
}

TEST_P(DatabaseEngineTest, TextComparesWithoutCaseAndPrefixHasNoWildcards) {
    openNewEngineDatabase();
    // The underscore and the percent sign are LIKE's wildcards, stored here as plain letters of a
    // name, so a prefix search that passed them through unescaped would count too many rows.
    for (const char* n : {"JOSÉ", "josé maria", "JOS_E", "100%"})
        db().Execute("INSERT INTO Passwords (Usuario) VALUES (?)", {QString::fromUtf8(n)});
    auto count = [&](FixedSql sql, const QString& v) {
        return db().OpenRecordset(sql, {v}).Row(0)[0].toInt();
    };
    EXPECT_EQ(count("SELECT count(*) FROM Passwords WHERE Usuario = ?", "josé"), 1);
    constexpr FixedSql startsWith("SELECT count(*) FROM Passwords WHERE " VORLEN_STARTS_WITH("Usuario", "?1"));
    // "jos" finds JOSÉ, josé maria and JOS_E. "JOS_" finds only JOS_E, where a wildcard would have
    // matched all three, and "1%" finds nothing, where a wildcard would have matched 100%.
    EXPECT_EQ(count(startsWith, "jos"), 3);
    EXPECT_EQ(count(startsWith, "JOSÉ"), 2);
    EXPECT_EQ(count(startsWith, "JOS_"), 1);
    EXPECT_EQ(count(startsWith, "1%"), 0);
    EXPECT_EQ(count(startsWith, "100%"), 1);
    constexpr FixedSql equals("SELECT count(*) FROM Passwords WHERE " VORLEN_EQUALS("Usuario", "?1"));
    EXPECT_EQ(count(equals, "José MARIA"), 1);
    // Equality takes the whole text: a value one letter short of "josé maria" must not match it.
    EXPECT_EQ(count(equals, "josé mari"), 0);
    // Grouped as the comparison groups, in its order, a Null first.
    db().Execute("INSERT INTO Passwords (Usuario) VALUES (NULL), ('josé')");
    // Seven rows fall into six groups, because JOSÉ and josé count as one value. "jos_e" comes
    // before "josé" since the underscore's code is lower than that of é.
    Recordset grouped = db().OpenRecordset(VORLEN_GROUPED_VALUES("Passwords", "Usuario"));
    QStringList values;
    // Which spelling stands for a group is left open, JOSÉ or josé, so the values are case folded
    // before they are compared.
    for (int i = 0; i < grouped.Size(); ++i)
        values << (grouped.Row(i)[0].isNull() ? QStringLiteral("<null>") : grouped.Row(i)[0].toString().toCaseFolded());
    EXPECT_EQ(values, (QStringList{"<null>", "100%", "admin", "jos_e", "josé", "josé maria"}));
    if (!onServer()) {
        // The file engine's own LIKE ignores case beyond ASCII too.
        EXPECT_EQ(count("SELECT count(*) FROM Passwords WHERE Usuario LIKE ?", "josé%"), 3) << "JOSÉ, josé maria, josé";
    }
    // ymd turns a date kept as day/month/year text into year, month, day: 07/03/2026 becomes
    // 20260307, which sorts by date as plain text. Both engines have to offer it under the same
    // name.
    EXPECT_EQ(db().OpenRecordset("SELECT ymd(?)", {QStringLiteral("07/03/2026")}).Row(0)[0].toString(), "20260307");
}

TEST_P(DatabaseEngineTest, TransactionRollsBackUnlessCommitted) {
    openNewEngineDatabase();
    {
        // The guard goes out of scope without a Commit, and its destructor rolls the insert back.
        Transaction t(db());
        db().Execute("INSERT INTO Passwords (Usuario) VALUES ('temporario')");
    }
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Passwords WHERE Usuario='temporario'").Row(0)[0].toInt(), 0);
    {
        Transaction t(db());
        db().Execute("INSERT INTO Passwords (Usuario) VALUES ('fica')");
        t.Commit();
    }
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Passwords WHERE Usuario='fica'").Row(0)[0].toInt(), 1);
    // No transaction within another, no commit of none.
    EXPECT_THROW(db().CommitTrans(), DbError);
    // This guard stays open to the end of the test, so the BeginTrans below meets a transaction
    // already begun; the refusal must not depend on which engine is in use.
    Transaction t(db());
    EXPECT_THROW(db().BeginTrans(), DbError);
}

// A save that waits past the limit for another program holding the file
// (a backup's copy, a long save) is told why in the clinic's words, never
// in the engine's English; the engine's number stays, for those who test it.
TEST_F(DatabaseTest, ASaveHeldPastTheWaitSaysWhyInPortuguese) {
    openNewDatabase();
    // A second handle on the same file, with the same key, plays the other program. It is opened
    // apart from Banco_Dados, so its lock really stands against the program's connection.
    sqlite3* other = FileEngine::openHandle(Caminho_Base, Senha_Base(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(other);
    // An exclusive transaction keeps writers out from this moment, even though nothing has been
    // written yet.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db().Handle(), 20);  // the limit's length is not what is tested
    // The save is tried both as a single statement and inside a Transaction, where the lock may be
    // met at a different step. The guard lives within the lambda, so it has already been undone
    // when the error is examined.
    for (const auto& save : std::vector<std::function<void()>>{
             [&] { db().Execute("INSERT INTO Paciente (nome) VALUES ('ANA')"); },
             [&] {
                 Transaction t(db());
                 db().Execute("INSERT INTO Paciente (nome) VALUES ('ANA')");
                 t.Commit();
             }}) {
        try {
            save();
            ADD_FAILURE() << "saved while another program held the file";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), SQLITE_BUSY);
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("O arquivo da base de dados está ocupado por outro programa")))
                << qPrintable(e.text());
            // SQLite's own text for this error is "database is locked"; none of it may reach the
            // user.
            EXPECT_FALSE(e.text().contains("locked"));
        }
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    // The lock is released and the longer wait put back before saving again. The count of 1 below
    // then shows both that the connection still works after the refusals and that neither refused
    // save left a row.
    sqlite3_busy_timeout(db().Handle(), 5000);
    db().Execute("INSERT INTO Paciente (nome) VALUES ('ANA')");
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Paciente").Row(0)[0].toInt(), 1);
}

// A new database that does not fit on the disk leaves nothing behind, not
// even an empty file a later start would take for a database.
TEST_F(DatabaseTest, NewDatabaseOnAFullDiskLeavesNoFile) {
    // Room for 8 KiB is too little for the program's tables, so the creation fails partway. Where
    // the small disk cannot be mounted, a limit on the size of files written takes its place.
    SmallDisk disk(8 * 1024);
    std::optional<FileSizeLimit> limit;
    if (!disk.mounted()) limit.emplace(8 * 1024);
    const QString path = disk.file("vorlen.mdb");
    EXPECT_THROW(Database::Create(path, Senha_Base()), DbError);
    // The limit is lifted as soon as the creation has failed, so it does not touch what the rest
    // of the test does. Hidden files are listed too, so a leftover journal or temporary file
    // counts as well.
    limit.reset();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Patient data: a new database and its journal give others no access;
// the group keeps what the umask allows, for a clinic's shared folder.
TEST_F(DatabaseTest, NewDatabaseAndItsJournalAreClosedToOthers) {
    openNewDatabase();
    // The rollback journal stands on the disk only while a transaction that has written is open.
    // The update is therefore left uncommitted until both files have been looked at.
    db().BeginTrans();
    db().Execute("UPDATE tab_config SET login = 0");
    for (const QString& f : {file("vorlen.mdb"), file("vorlen.mdb-journal")}) {
        SCOPED_TRACE(f.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
        // The last three bits are the rights of others and must all be off; 0600 is the owner's
        // reading and writing and must be on. The group's bits are left unchecked, since they
        // depend on the umask.
        EXPECT_EQ(st.st_mode & 0007, 0u);
        EXPECT_EQ(st.st_mode & 0600, 0600u);
    }
    db().Rollback();
}

TEST_P(DatabaseEngineTest, OlderFileGainsMissingTablesWhenOpened) {
    openNewEngineDatabase();
    db().Execute("DROP TABLE tab_dicas");
    // A file from before the type-ahead lists' versions were kept.
    for (const FixedSql drop :
         {FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_paciente_inclui", "DROP TRIGGER vorlen_paciente_inclui ON Paciente")),
          FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_paciente_exclui", "DROP TRIGGER vorlen_paciente_exclui ON Paciente")),
          FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_paciente_altera", "DROP TRIGGER vorlen_paciente_altera ON Paciente")),
          FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_agenda_inclui", "DROP TRIGGER vorlen_agenda_inclui ON Agenda")),
          FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_agenda_exclui", "DROP TRIGGER vorlen_agenda_exclui ON Agenda")),
          FixedSql(VORLEN_SERVER_FORM("DROP TRIGGER vorlen_agenda_altera", "DROP TRIGGER vorlen_agenda_altera ON Agenda")),
          FixedSql("DROP TABLE vorlen_alteracoes")})
        db().Execute(drop);
    // The missing parts are put back by the opening, not by the running connection, so the
    // database has to be closed and opened again.
    Fecha_Base();
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    // The tables must come back with their starting rows, not empty: one row in tab_dicas, and in
    // vorlen_alteracoes one for Paciente and one for Agenda, which the next test reads by name.
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM tab_dicas").Row(0)[0].toInt(), 1);
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM vorlen_alteracoes").Row(0)[0].toInt(), 2);
}

// The values the type-ahead lists are read again by move exactly when what
// the lists would hold changed: a patient added, deleted, or a name, city,
// district or birthplace changed (a capital letter included); a note no
// other booking has written, or the last booking of a note gone.
TEST_P(DatabaseEngineTest, TypeAheadVersionsMoveExactlyWhenTheListsWouldChange) {
    openNewEngineDatabase();
    // The two flags say whether the step must move the version of the patients' lists and that of
    // the notes' list. False is checked as strictly as true, because a needless move would have
    // the lists read again for nothing.
    struct Step {
        const char* name;
        FixedSql sql;
        bool pacientes, notas;
    };
    // The steps share one database and build on each other. After the inserts, 'retorno' stands at
    // 09:00 and 09:30 and 'Retorno' at 10:00; the move takes 09:00 to 11:00. Giving 10:00 the
    // other spelling removes the last 'Retorno', so the version moves. Now three bookings hold
    // 'retorno': deleting the one at 11:00 leaves two and moves nothing, while deleting the rest
    // takes the note away and moves it again. A step put in between or left out changes what the
    // later ones should give.
    const Step steps[] = {
        {"patient added", "INSERT INTO Paciente (nome, Cidade) VALUES ('Ana', 'Ilhéus')", true, false},
        {"phone changed", "UPDATE Paciente SET telefone = '3333-4444'", false, false},
        {"name saved unchanged", "UPDATE Paciente SET nome = 'Ana', Cidade = 'Ilhéus'", false, false},
        {"city's capital letter mended", "UPDATE Paciente SET Cidade = 'ilhéus'", true, false},
        {"a new note", "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) VALUES ('04/03/2024', '09:00', 1, 1, 'retorno')", false, true},
        {"the same note again", "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) VALUES ('04/03/2024', '09:30', 1, 1, 'retorno')", false, false},
        {"a new spelling of it", "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) VALUES ('04/03/2024', '10:00', 1, 1, 'Retorno')", false, true},
        {"a booking without a note", "INSERT INTO Agenda (Data, Hora, Medico, Paciente) VALUES ('04/03/2024', '10:30', 1, 1)", false, false},
        {"a booking moved", "UPDATE Agenda SET Hora = '11:00' WHERE Hora = '09:00'", false, false},
        {"the spelling's only booking given the other", "UPDATE Agenda SET obs = 'retorno' WHERE Hora = '10:00'", false, true},
        {"one of three bookings of a note cancelled", "DELETE FROM Agenda WHERE Hora = '11:00'", false, false},
        {"every booking of it cancelled", "DELETE FROM Agenda", false, true},
        {"patient deleted", "DELETE FROM Paciente", true, false},
    };
    // The version is compared only for being different, never for how far it moved, so a trigger
    // may raise it more than once for one statement.
    const auto versao = [this](const char* tabela) {
        return db().OpenRecordset("SELECT versao FROM vorlen_alteracoes WHERE tabela = ?", {QString::fromLatin1(tabela)}).Row(0)[0];
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QVariant pacientes = versao("Paciente"), notas = versao("Agenda");
        db().Execute(s.sql);
        EXPECT_EQ(versao("Paciente") != pacientes, s.pacientes);
        EXPECT_EQ(versao("Agenda") != notas, s.notas);
    }
}

// Every stored query and data-environment command of the program runs on a new
// database with every parameter set, so a typo in any SQL text shows here.
TEST_P(DatabaseEngineTest, EveryCatalogueEntryRunsOnANewDatabase) {
    openNewEngineDatabase();
    // Errors are caught inside the loop, so one run reports every broken entry and not just the
    // first.
    for (const QueryEntry* e : QueryCatalog::all()) {
        SCOPED_TRACE(e->name);
        QueryDef q = db().QueryDefs(QString::fromUtf8(e->name));
        // The text "0" goes to every parameter, whatever its column. The run is about whether the
        // statement can be carried out, so the rows it finds or changes are of no interest.
        for (const char* p : e->params) q.SetParameter(QString::fromUtf8(p), QStringLiteral("0"));
        Transaction t(db());  // actions leave nothing behind
        try {
            if (e->kind == QueryKind::Select)
                q.OpenRecordset();
            else
                q.Execute();
        } catch (const DbError& err) {
            ADD_FAILURE() << qPrintable(err.text());
        }
        // The comparison is of pointers: an alias must lead to this very entry, so an alias
        // claimed by two queries shows here too.
        for (const char* a : e->aliases) EXPECT_EQ(QueryCatalog::find(QString::fromUtf8(a)), e);
    }
    for (const DeCommand* c : DE::All()) {
        SCOPED_TRACE(c->name);
        QVariantList values;
        // Commands of the data environment take their values by place, so exactly as many are
        // needed as the command declares.
        for (std::size_t i = 0; i < c->params.size(); ++i) values << QStringLiteral("0");
        try {
            DE::Run(QString::fromUtf8(c->name), values);
        } catch (const DbError& err) {
            ADD_FAILURE() << qPrintable(err.text());
        }
    }
    // DE keeps the recordset of a command open after Run, so these are closed before the test lets
    // go of the database.
    DE::CloseAll();
}

TEST_P(DatabaseEngineTest, DataEnvironmentRunsAgainAfterClosing) {
    openNewEngineDatabase();
    // Static, because this body runs once for each engine within one program, and the command is
    // to be registered only once.
    static const DeCommandRegistrar cmds({{"TesteUsuarios", {"pnivel"}, "SELECT Usuario FROM Passwords WHERE Nivel = :pnivel"}});
    // The name and the value are both given in other capitals than the stored ones; the one row
    // found is the system user's, whose level is Supervisor.
    Recordset& r1 = DE::Run(u"testeusuarios", {QStringLiteral("supervisor")});
    EXPECT_EQ(r1.RecordCount(), 1);
    EXPECT_TRUE(DE::IsOpen(u"TesteUsuarios"));
    db().Execute("INSERT INTO Passwords (Usuario, Nivel) VALUES ('outro', 'Supervisor')");
    // Run on a command that is still open must ask the database again. Handing back the first
    // result would miss the row just inserted and count 1 instead of 2.
    Recordset& r2 = DE::Run(u"TesteUsuarios", {QStringLiteral("Supervisor")});
    r2.MoveLast();
    EXPECT_EQ(r2.RecordCount(), 2);
    EXPECT_THROW(DE::Run(u"NaoExiste"), DbError);
    DE::Close(u"TesteUsuarios");
    EXPECT_FALSE(DE::IsOpen(u"TesteUsuarios"));
}

}  // namespace

namespace {

// Runs one statement as the server's superuser (ending sessions, reading
// what the server knows of a session).
QString asAdmin(PgServer* server, const QString& sql) {
    return server->adminQuery(sql);
}

// The session tells its own process number, and the superuser ends it from another connection.
// With the 5000 ms wait the server answers "t" only once the session is really gone, so the
// caller's next command cannot slip in before the end. It returns void, as ASSERT needs.
void endSession(PgServer* server, Database& db) {
    const qlonglong pid = db.OpenRecordset("SELECT pg_backend_pid()").Row(0)[0].toLongLong();
    ASSERT_EQ(asAdmin(server, QStringLiteral("SELECT pg_terminate_backend(%1, 5000)").arg(pid)), "t");
}

TEST_F(ServerEngineTest, LostConnectionIsAnErrorLikeAnyOtherAndTheNextCommandReconnects) {
    openNewEngineDatabase();
    // Ended between two commands: found before the next one is sent, which
    // then runs on a new session.
    endSession(server, db());
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Passwords").Row(0)[0].toInt(), 1);
    endSession(server, db());
    EXPECT_EQ(db().QueryDefs("SP_SENHA").SetParameter("Pusuario", "admin").OpenRecordset().RecordCount(), 1)
        << "statements prepared on the old session are prepared again";

    // Lost in the middle of a transaction: nothing of it stays, and the
    // guard's rollback on the way out raises nothing.
    try {
        Transaction t(db());
        db().Execute("INSERT INTO Passwords (Usuario) VALUES ('pela metade')");
        endSession(server, db());
        // Here a silent reconnection would be wrong: the first insert went down with the old
        // session, and the second would be saved without it. The command must therefore raise
        // ConnectionLost, and Commit is not reached.
        db().Execute("INSERT INTO Passwords (Usuario) VALUES ('pela metade 2')");
        t.Commit();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), DbErrors::ConnectionLost);
    }
    // Once the guard is gone the connection must no longer think itself in a transaction, or the
    // next command would be refused instead of opening a new session. The count of 1 is the system
    // user alone: neither half was kept.
    EXPECT_FALSE(db().InTransaction());
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Passwords").Row(0)[0].toInt(), 1);
}

TEST_F(ServerEngineTest, ServerErrorsCarryTheirCodeAndNeverThePassword) {
    openNewEngineDatabase();
    // Read ahead of time, because the connection is busy with pg_sleep while the other thread
    // needs the number to find this session.
    const qlonglong session = db().OpenRecordset("SELECT pg_backend_pid()").Row(0)[0].toLongLong();
    // Each error of the server gets a number of the program's own, with the
    // server's text and code.
    const struct {
        const char* what;
        std::function<void()> run;
        int number;
        const char* code;
        const char* says;
    } errors[] = {
        {"no such table", [&] { db().Execute("INSERT INTO nao_existe (a) VALUES (1)"); }, DbErrors::ServerError, "42P01",
         "nao_existe"},
        {"cancelled by the administrator",
         [&] {
             // The cancel may go out only once the session is really sleeping, which wait_event
             // shows; sent earlier it would find nothing to cancel. Until then the query gives no
             // row and so not "t". The 400 tries 25 ms apart add up to about the 10 seconds the
             // sleep lasts, so the thread ends either way.
             std::thread admin([&] {
                 for (int i = 0; i < 400; ++i) {
                     if (asAdmin(server, QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE "
                                                        "pid = %1 AND wait_event = 'PgSleep'").arg(session)) == "t")
                         return;
                     QThread::msleep(25);
                 }
             });
             try {
                 db().OpenRecordset("SELECT pg_sleep(10)");
             } catch (...) {
                 // The thread has to be joined before the error goes on: destroying a std::thread
                 // that is still joinable ends the whole program.
                 admin.join();
                 throw;
             }
             admin.join();
         },
         DbErrors::Cancelled, "57014", "cancelou"},
        {"read-only database",
         [&] {
             // The setting takes effect from the next transaction of this session, so the insert
             // that follows is refused as it would be on a read-only server. It is switched off
             // again before the error goes on, because the same session is used further down.
             db().Execute("SET default_transaction_read_only = on");
             try {
                 db().Execute("INSERT INTO Passwords (Usuario) VALUES ('somente leitura')");
             } catch (...) {
                 db().Execute("SET default_transaction_read_only = off");
                 throw;
             }
         },
         DbErrors::ReadOnly, "25006", "somente para leitura"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), c.number) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QLatin1String(c.code))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QLatin1String(c.says))) << e.text().toStdString();
        }
    }
    // Only the system user is there: none of the refused statements left a row, and the session
    // still answers after being cancelled.
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Passwords").Row(0)[0].toInt(), 1);
    // The password setting is the login's: a wrong one opens nothing, and
    // no error names it, nor one written into the address.
    const QString withPassword =
        QString(location).replace(QStringLiteral("://vorlen@"), QStringLiteral("://vorlen:EscritoNoEndereco@"));
    // The second address carries a password of its own. Opening must fail for both, and the
    // error's text may contain neither that one nor the one passed in.
    for (const QString& address : {location, withPassword}) {
        try {
            Database::Open(address, QStringLiteral("SenhaErradaQueNaoAparece"));
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), DbErrors::CannotOpen);
            EXPECT_FALSE(e.text().contains("SenhaErradaQueNaoAparece")) << e.text().toStdString();
            EXPECT_FALSE(e.text().contains("EscritoNoEndereco")) << e.text().toStdString();
        }
    }
    EXPECT_THROW(Database::Create(location, Senha_Base()), DbError) << "a database already filled is not filled again";
}

TEST_F(ServerEngineTest, ConnectionIsEncryptedEvenWhenTheAddressAsksForLess) {
    openNewEngineDatabase();
    EXPECT_EQ(db().OpenRecordset("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").Row(0)[0].toInt(), 1);
    // Here the address itself asks for no encryption, and the server's own record of the session
    // must still say that it is encrypted.
    auto plain = Database::Open(location + QStringLiteral("?sslmode=disable"), Senha_Base());
    EXPECT_EQ(plain->OpenRecordset("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()").Row(0)[0].toInt(), 1);
}

TEST_F(ServerEngineTest, ValuesReadAsTheFileEngineGivesThemAndLastInsertId) {
    openNewEngineDatabase();
    Recordset v = db().OpenRecordset("SELECT 7 AS i, 2.5::float8 AS d, 'x' AS t, NULL AS n, true AS b, 12::numeric AS w, "
                                     "1.5::numeric AS f, CAST(? AS INTEGER) AS p",
                                     {QStringLiteral(" 42 ")});
    // Values must arrive in the types the file engine gives, as the code above does not know which
    // engine it is on. A boolean becomes the integer 1, a numeric without decimals an integer
    // (12), one with decimals a double (1.5), and the text " 42 " is cast to the number 42 in
    // spite of its blanks.
    EXPECT_EQ(v.Field(u"i"), QVariant(qlonglong(7)));
    EXPECT_EQ(v.Field(u"d"), QVariant(2.5));
    EXPECT_EQ(v.Field(u"t"), QVariant(QStringLiteral("x")));
    EXPECT_TRUE(v.IsNull(u"n"));
    EXPECT_EQ(v.Field(u"b"), QVariant(qlonglong(1)));
    EXPECT_EQ(v.Field(u"w"), QVariant(qlonglong(12)));
    EXPECT_EQ(v.Field(u"f"), QVariant(1.5));
    EXPECT_EQ(v.Field(u"p"), QVariant(qlonglong(42)));
    db().QueryDefs("SP_Insert_Convenio").SetParameter("pconvenio", "Unimed").Execute();
    const qint64 id = db().LastInsertId();
    // The largest key in the table is the row just inserted, so LastInsertId must name exactly
    // that one.
    EXPECT_EQ(id, db().OpenRecordset("SELECT max(Id_Conv) FROM convenio").Row(0)[0].toLongLong());
    EXPECT_GT(id, 1) << "numbered after the first rows";
}

}  // namespace

namespace {

// How a text reaches the server: parameters numbered, everything quoted or
// commented left as written, the server's form of a fragment taken.
TEST(ServerText, ParametersBecomeNumbersOutsideQuotesAndComments) {
    const std::vector<const char*> names = {"pB", "pa"}, one = {"pa"};
    struct Case {
        const char* sql;
        // Null stands for a statement that declares no names: its parameters are then numbered in
        // the order they first appear, and one that is repeated keeps its number, so ":x, :y, :x"
        // becomes "$1, $2, $1".
        const std::vector<const char*>* names;
        std::size_t values;
        const char* text;
        // For each number in the text, the place of its value among those the caller gave. With
        // the names {pB, pa}, the text ":pa, :PA, :pb" makes pa $1 and pb $2, so the list is {1,
        // 0}: $1 takes the second value and $2 the first.
        std::vector<int> from;
    } cases[] = {
        {"SELECT :pa, :PA, :pb", &names, 2, "SELECT $1, $1, $2", {1, 0}},
        {"SELECT ':pa', \":pa\", x::text -- :pa\n/* :pa */ , @pa", &one, 1,
         "SELECT ':pa', \":pa\", x::text -- :pa\n/* :pa */ , $1", {0}},
        {"SELECT 'it''s :pa', :pa", &one, 1, "SELECT 'it''s :pa', $1", {0}},
        {"SELECT ?, ?, ?1", nullptr, 2, "SELECT $1, $2, $1", {0, 1}},
        {"SELECT :x, :y, :x", nullptr, 2, "SELECT $1, $2, $1", {0, 1}},
        {"SELECT :prof" "\xC3\xA3" "o", nullptr, 1, "SELECT $1", {0}},
        {"SELECT " VORLEN_SERVER_FORM("file(:pa)", "server(:pa)") " FROM t", &one, 1, "SELECT server($1) FROM t", {0}},
        {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT)", nullptr, 0,
         "CREATE TABLE t (id INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, a TEXT)", {}},
        {"CREATE TABLE t (a TEXT)", nullptr, 0, "CREATE TABLE t (a TEXT, rowid BIGINT GENERATED BY DEFAULT AS IDENTITY)", {}},
        {"CREATE INDEX IF NOT EXISTS i ON t (a, b COLLATE NOCASE, \"End\" COLLATE NOCASE)", nullptr, 0,
         "CREATE INDEX IF NOT EXISTS i ON t (a, ufold(b) COLLATE \"C\", ufold(\"End\") COLLATE \"C\")", {}},
    };
    // The later cases turn the file engine's table definitions into the server's: a table without
    // a numbering key of its own gains a rowid column, and an index that ignores case is built on
    // the folded text, so that it sorts as the comparison does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const ServerDialect::Ready r = ServerDialect::translate(c.sql, c.values, c.names);
        EXPECT_EQ(r.text, QByteArray(c.text));
        EXPECT_EQ(r.from, c.from);
    }
    // A name the query does not declare, and a count that does not match.
    EXPECT_THROW(ServerDialect::translate("SELECT :outro", 2, &names), DbError);
    EXPECT_THROW(ServerDialect::translate("SELECT :pa", 2, &names), DbError) << "pB declared, never used";
    // TLS: always to another machine, whatever the address asks; to this
    // one whenever its server offers it.
    const std::pair<const char*, const char*> tls[] = {
        {"postgresql://vorlen@127.0.0.1:5432/vorlen", "prefer"},
        {"postgresql://vorlen@localhost/vorlen?sslmode=disable", "prefer"},
        {"postgresql:///vorlen?host=/run/postgresql", "prefer"},
        {"postgresql://vorlen@servidor.clinica:5432/vorlen", "require"},
        {"postgresql://vorlen@192.168.0.10/vorlen?sslmode=disable", "require"},
        {"postgresql://vorlen@127.0.0.1,192.168.0.10/vorlen", "require"},
        {"postgresql://vorlen@servidor.clinica/vorlen?sslmode=verify-full", "verify-full"},
    };
    // One remote name in a list of hosts is enough to require TLS, since the connection may end up
    // there. A stricter wish such as verify-full is kept as it is and not lowered to require.
    for (const auto& [address, mode] : tls) EXPECT_EQ(ServerLink::sslModeFor(address), QByteArray(mode)) << address;
    // The password after the user's name is dropped altogether, while one given as an option keeps
    // its name and shows *** in place of its value; the rest of the address stays readable.
    EXPECT_EQ(ServerLink::displayAddress("postgresql://vorlen:segredo@h:5432/db?password=outro&sslmode=require"),
              "postgresql://vorlen@h:5432/db?password=***&sslmode=require");
}

}  // namespace

// A copy of one database's content into another is whole or not at all, for
// the other connections too; cut short as by a crash, the next connection
// finds the file byte for byte as it was. Between files keyed alike (a copy
// of the same file) and between files keyed apart alike.
TEST_F(DatabaseTest, CopyFromIsWholeOrNotAtAllEvenAfterACrash) {
    const QString key = Senha_Base();
    const QString alvo = file("alvo.mdb"), irma = file("irma.mdb"), estranha = file("estranha.mdb");
    // The letter P marks the rows these tests put in, and the order by key makes two lists
    // comparable and puts the newest row last.
    auto names = [](Database& d) {
        QStringList out;
        Recordset rs = d.OpenRecordset("SELECT nome FROM Paciente WHERE nome LIKE 'P%' ORDER BY id_paciente");
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out << rs.Text(u"nome");
        return out;
    };
    Database::Create(alvo, key);
    {
        std::unique_ptr<Database> d = Database::Open(alvo, key);
        // Three thousand rows with 200 characters of random text each spread the table over many
        // pages, so that a copy can really be cut short in the middle.
        d->Execute("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3000) "
                   "INSERT INTO Paciente (nome, obs) SELECT printf('P%05d', n), hex(randomblob(100)) FROM s");
    }
    // The connection above is already closed, so the file on disk is complete and can be copied as
    // plain bytes.
    ASSERT_TRUE(QFile::copy(alvo, irma));  // the same key and salt: a backup of this file
    Database::Create(estranha, key);        // the same key, a salt of its own
    QStringList irmaNomes, estranhaNomes;
    {
        std::unique_ptr<Database> d = Database::Open(irma, key);
        // A third of the rows go, and some of the others get a new name that still begins with P,
        // so the list from this file can be told from the target's 3000 names by length and by
        // content.
        d->Execute("DELETE FROM Paciente WHERE id_paciente % 3 = 0");
        d->Execute("UPDATE Paciente SET nome = 'PX' || nome WHERE id_paciente % 7 = 0");
        d->Execute("VACUUM");  // fewer pages than the target
        irmaNomes = names(*d);
        std::unique_ptr<Database> e = Database::Open(estranha, key);
        e->Execute("INSERT INTO Paciente (nome) VALUES ('PESTRANHA')");
        estranhaNomes = names(*e);
    }
    const QByteArray antes = fileBytes(alvo);

    // A crash once some pages are in: the journal stays behind, and the
    // next connection plays it back. (The engine's own copy, between files
    // keyed apart, is the engine's to keep whole.)
    {
        // The crash happens in a child process. _exit runs no destructors, so nothing rolls the
        // copy back and the journal is left as a real crash would leave it; the parent then looks
        // at the files.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Database::SetCopyHook([](qint64) { ::_exit(7); });
            try {
                std::unique_ptr<Database> d = Database::Open(alvo, key);
                std::unique_ptr<Database> s = Database::Open(irma, key);
                d->CopyFrom(*s);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The hook leaves with 7, while a copy that finished or threw leaves with 0. Only 7 shows
        // that the copy had begun and was cut short; without it the checks below would prove
        // nothing.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);  // cut short mid-copy
        EXPECT_TRUE(QFile::exists(alvo + "-journal"));
        // Some of the new pages must already be in the file, or the return to the old bytes below
        // would hold without the journal having been played back.
        EXPECT_NE(fileBytes(alvo), antes);
        std::unique_ptr<Database> d = Database::Open(alvo, key);
        EXPECT_EQ(fileBytes(alvo), antes);
        EXPECT_FALSE(QFile::exists(alvo + "-journal"));
        EXPECT_TRUE(d->IntegrityOk());
    }

    for (const QString& fonte : {irma, estranha}) {
        SCOPED_TRACE(fonte.toStdString());
        // Done whole: another connection with the file open reads the copy.
        std::unique_ptr<Database> d = Database::Open(alvo, key);
        std::unique_ptr<Database> outra = Database::Open(alvo, key);
        // The second connection reads before the copy, so it holds pages and a schema of the old
        // content. It must notice that these are out of date and not answer from them afterwards.
        EXPECT_EQ(names(*outra).size(), 3000);
        std::unique_ptr<Database> s = Database::Open(fonte, key);
        d->CopyFrom(*s);
        EXPECT_FALSE(QFile::exists(alvo + "-journal"));
        const QStringList esperado = fonte == irma ? irmaNomes : estranhaNomes;
        EXPECT_EQ(names(*outra), esperado);
        EXPECT_EQ(names(*d), esperado);
        EXPECT_TRUE(outra->IntegrityOk());
        // Only the file keyed alike is copied page by page, so only there must the target shrink
        // to the source's size after the VACUUM.
        if (fonte == irma) EXPECT_EQ(QFileInfo(alvo).size(), QFileInfo(irma).size());
        // Written through one connection and read through the other: after the copy the two must
        // still see each other's changes. The new row has the highest key and so comes last.
        outra->Execute("INSERT INTO Paciente (nome) VALUES ('PNOVO')");
        EXPECT_EQ(names(*d).last(), "PNOVO");
        // Back to the first content for the next source.
        d.reset();
        outra.reset();
        s.reset();
        // All three connections are closed by now, as the file is about to be overwritten beneath
        // the engine; an open one would keep pages of the content that was replaced.
        QFile volta(alvo);
        ASSERT_TRUE(volta.open(QIODevice::WriteOnly | QIODevice::Truncate));
        volta.write(antes);
    }
}

// Connections keep the tables' places they read while the file's schema
// version stays; a copied-in content whose version happens to be the same
// but whose tables lie elsewhere must still be read from its own places.
TEST_F(DatabaseTest, CopyFromIsReadWithTheCopiedSchema) {
    const QString key = Senha_Base();
    const QString alvo = file("alvo.mdb"), irma = file("irma.mdb");
    Database::Create(alvo, key);
    ASSERT_TRUE(QFile::copy(alvo, irma));  // keyed alike: copied page by page
    {
        std::unique_ptr<Database> a = Database::Open(alvo, key);
        // The tables are created in one order here and in the other order in the second file, so
        // t1 and t2 change places between the files while the number of schema changes stays
        // equal.
        a->Execute("CREATE TABLE t1 (x TEXT)");
        a->Execute("CREATE TABLE t2 (y TEXT)");
        a->Execute("INSERT INTO t2 VALUES ('alvo')");
        std::unique_ptr<Database> b = Database::Open(irma, key);
        b->Execute("CREATE TABLE t2 (y TEXT)");
        b->Execute("CREATE TABLE t1 (x TEXT)");
        b->Execute("INSERT INTO t2 VALUES ('irma')");
        b->Execute("INSERT INTO t1 VALUES ('t1 da irma')");
        // The test rests on this: were the versions different, the open connection would read the
        // schema again for that reason alone, and the case in question would not arise.
        ASSERT_EQ(a->OpenRecordset("PRAGMA schema_version").Row(0)[0], b->OpenRecordset("PRAGMA schema_version").Row(0)[0]);
    }
    std::unique_ptr<Database> d = Database::Open(alvo, key);
    std::unique_ptr<Database> outra = Database::Open(alvo, key);
    // Makes this connection learn where t2 lies in the old file before the content is replaced.
    EXPECT_EQ(outra->OpenRecordset("SELECT y FROM t2").Row(0)[0].toString(), "alvo");
    std::unique_ptr<Database> s = Database::Open(irma, key);
    d->CopyFrom(*s);
    // A connection still using the old places would look for t2 where the copied file keeps t1,
    // and would read 't1 da irma' instead of 'irma'.
    const Recordset t2 = outra->OpenRecordset("SELECT y FROM t2");
    ASSERT_EQ(t2.Size(), 1);
    EXPECT_EQ(t2.Row(0)[0].toString(), "irma");
    EXPECT_EQ(outra->OpenRecordset("SELECT x FROM t1").Row(0)[0].toString(), "t1 da irma");
    EXPECT_TRUE(outra->IntegrityOk());
}
