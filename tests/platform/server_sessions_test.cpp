// Sessions on the clinic's server as they meet trouble: the server restarted
// between two commands, a workstation stalled inside a transaction, a restore
// holding the database, a server that cannot be reached at start. Each ends
// with the clinic working again and with a message that says what happened.
#include "engines.h"

#include "maintenance/ServerSnapshot.h"
#include "platform/Forms.h"
#include "platform/Funcoes_Gerais.h"

#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// One statement as the server's superuser; the first field of the first row,
// or the error text.
QString asAdmin(PgServer* server, const QString& sql, const QString& database = QStringLiteral("postgres")) {
    return server->adminQuery(sql, database);
}

QString databaseOf(const QString& address) { return address.section(u'/', -1); }

// A restore from `origem` onto the server run beside the test; the text of
// its failure, if any, in `error`.
std::thread restoreBeside(Database& origem, Database& destino, std::string& error) {
    return std::thread([&origem, &destino, &error] {
        try {
            ServerSnapshot::PutFrom(origem, destino);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
}

// Until a session sleeps on the server (a restore held up by the test's
// trigger); false after 5 seconds.
bool heldUp(PgServer* server) {
    for (int i = 0; i < 200; ++i) {
        if (asAdmin(server, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep'")) == "1")
            return true;
        QThread::msleep(25);
    }
    return false;
}

int count(Database& db, FixedSql sql) { return db.OpenRecordset(sql).Row(0)[0].toInt(); }

// Ends the session `pid` from the superuser's side once its row of
// pg_stat_activity meets `condition` (within 10 seconds); `cut` says whether
// it did.
std::thread cutWhen(PgServer* server, const QString& pid, const QString& condition, std::atomic<bool>& cut) {
    return std::thread([server, pid, condition, &cut] {
        for (int i = 0; i < 400; ++i) {
            if (asAdmin(server, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND %2")
                                    .arg(pid, condition)) == "1") {
                cut = true;
                asAdmin(server, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                return;
            }
            QThread::msleep(25);
        }
    });
}

// What a save cut off by a lost connection says.
QString lostSaving(Database& db, const std::function<void()>& save) {
    try {
        Transaction t(db);
        save();
        t.Commit();
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), DbErrors::ConnectionLost);
        return e.text();
    }
    return QString();
}

void addUser(Database& db, const QString& name) {
    db.Execute("INSERT INTO Passwords (Usuario, Nivel, Senha) VALUES (?, 'Operador', '')", {name});
}

// A restart between two commands goes unnoticed: the next command finds the
// session gone before it is sent and runs on a new one. Inside a
// transaction the loss is said, and nothing of the transaction stays.
TEST_F(ServerEngineTest, AfterAServerRestartTheNextCommandRuns) {
    openNewEngineDatabase();
    ASSERT_EQ(count(db(), "SELECT count(*) FROM Passwords"), 1);
    ASSERT_EQ(db().QueryDefs("SP_SENHA").SetParameter("Pusuario", "admin").OpenRecordset().RecordCount(), 1);

    server->restart();
    EXPECT_EQ(count(db(), "SELECT count(*) FROM Passwords"), 1) << "a read right after the restart";
    server->restart();
    EXPECT_NO_THROW(addUser(db(), QStringLiteral("depois do reinicio"))) << "a write right after the restart";
    server->restart();
    EXPECT_EQ(db().QueryDefs("SP_SENHA").SetParameter("Pusuario", "admin").OpenRecordset().RecordCount(), 1)
        << "a stored query, prepared again on the new session";
    server->restart();
    {
        Transaction t(db());
        addUser(db(), QStringLiteral("em transacao"));
        t.Commit();
    }
    EXPECT_EQ(count(db(), "SELECT count(*) FROM Passwords"), 3);

    try {
        Transaction t(db());
        addUser(db(), QStringLiteral("pela metade"));
        server->restart();
        addUser(db(), QStringLiteral("pela metade 2"));
        t.Commit();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), DbErrors::ConnectionLost);
        EXPECT_TRUE(e.text().contains(QStringLiteral("foi perdida"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("desfeito"))) << e.text().toStdString();
    }
    EXPECT_EQ(count(db(), "SELECT count(*) FROM Passwords"), 3) << "nothing of the cut transaction stays";
}

// A workstation frozen (or switched off) in the middle of a save holds the
// write lock; the server ends its session within a minute and the others
// write again. The frozen one, when it wakes, is told its save was undone.
TEST_F(ServerEngineTest, ASessionLeftInsideATransactionIsEndedAndOthersWriteAgain) {
    openNewEngineDatabase();
    std::unique_ptr<Database> parada = Database::Open(location, server->password());
    parada->BeginTrans();
    addUser(*parada, QStringLiteral("nunca gravado"));

    QElapsedTimer clock;
    clock.start();
    bool wrote = false;
    QString lastError;
    int lastNumber = 0;
    while (!wrote && clock.elapsed() < 90000) {
        try {
            Transaction t(db());
            addUser(db(), QStringLiteral("outra estacao"));
            t.Commit();
            wrote = true;
        } catch (const DbError& e) {
            lastError = e.text();
            lastNumber = e.number();
        }
    }
    ASSERT_TRUE(wrote) << lastError.toStdString();
    EXPECT_LT(clock.elapsed(), 60000) << "the others waited past a minute";
    // The program's own number, and what holds the save up: not a save in
    // progress, but one that stopped half-way.
    EXPECT_EQ(lastNumber, DbErrors::NetworkFolder) << lastError.toStdString();
    EXPECT_TRUE(lastError.contains(QStringLiteral("Outra estação começou uma gravação e parou no meio")))
        << lastError.toStdString();

    try {
        addUser(*parada, QStringLiteral("nunca gravado 2"));
        parada->CommitTrans();
        ADD_FAILURE() << "the frozen workstation's save went through";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), DbErrors::ConnectionLost) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("desfeito"))) << e.text().toStdString();
    }
    parada->Rollback();
    EXPECT_EQ(count(*parada, "SELECT count(*) FROM Passwords WHERE Usuario IN ('nunca gravado', 'nunca gravado 2')"), 0);
    EXPECT_EQ(count(*parada, "SELECT count(*) FROM Passwords WHERE Usuario = 'outra estacao'"), 1);
}

// The connection cut while a transaction's statement runs: nothing of the
// transaction can have been stored, and the message says so.
TEST_F(ServerEngineTest, AConnectionLostBeforeCommitSaysNothingWasSaved) {
    openNewEngineDatabase();
    const QString session = db().OpenRecordset("SELECT pg_backend_pid()").Row(0)[0].toString();
    // A reader holds the table the second statement needs; this session is
    // cut while it waits.
    PGconn* holder = PQconnectdb(server->adminConnectionString(databaseOf(location)).toUtf8().constData());
    PQclear(PQexec(holder, "BEGIN; LOCK TABLE tipo_atendimento IN ACCESS EXCLUSIVE MODE"));
    std::atomic<bool> cutWaiting{false};
    std::thread cut = cutWhen(server, session, QStringLiteral("wait_event_type = 'Lock'"), cutWaiting);
    const QString shown = lostSaving(db(), [&] {
        addUser(db(), QStringLiteral("pela metade"));
        db().Execute("INSERT INTO tipo_atendimento (descr) VALUES ('Retorno')");
    });
    cut.join();
    PQfinish(holder);
    EXPECT_TRUE(cutWaiting) << "the session was never seen waiting";
    EXPECT_TRUE(shown.contains(QStringLiteral("foi perdida"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nada foi gravado"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("pode"))) << shown.toStdString();
    EXPECT_EQ(count(db(), "SELECT count(*) FROM Passwords WHERE Usuario = 'pela metade'"), 0);
}

// The connection cut while the server runs a transaction's COMMIT: the
// workstation cannot know whether it was stored, and the message says so
// rather than that nothing was saved.
TEST_F(ServerEngineTest, AConnectionLostDuringCommitSaysItMayHaveBeenSaved) {
    openNewEngineDatabase();
    const QString session = db().OpenRecordset("SELECT pg_backend_pid()").Row(0)[0].toString();
    // The commit of this one user's row lingers on the server, where the
    // session is cut.
    ASSERT_EQ(asAdmin(server,
                      QStringLiteral("CREATE FUNCTION no_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                     "IF NEW.usuario = 'no commit' THEN PERFORM pg_sleep(10); END IF; RETURN NULL; "
                                     "END $$; "
                                     "CREATE CONSTRAINT TRIGGER no_commit AFTER INSERT ON passwords "
                                     "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION no_commit()"),
                      databaseOf(location)),
              QString());
    std::atomic<bool> cutInCommit{false};
    std::thread cut = cutWhen(server, session, QStringLiteral("wait_event = 'PgSleep' AND query = 'COMMIT'"), cutInCommit);
    const QString shown = lostSaving(db(), [&] { addUser(db(), QStringLiteral("no commit")); });
    cut.join();
    ASSERT_TRUE(cutInCommit) << "the session was never seen inside its COMMIT";
    EXPECT_TRUE(shown.contains(QStringLiteral("foi perdida"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("pode ter sido concluída ou não"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Nada foi gravado"))) << shown.toStdString();
    EXPECT_FALSE(db().InTransaction());
    EXPECT_NO_THROW(addUser(db(), QStringLiteral("depois do corte")));
}

// While a restore puts its tables in place of the server's, another
// workstation's save waits for it and, past the wait, is told a restore is
// running.
TEST_F(ServerEngineTest, ASaveThatWaitsForARestoreSaysARestoreIsRunning) {
    openNewEngineDatabase();
    const QString copia = file(QStringLiteral("copia.mdb"));
    Database::Create(copia, QStringLiteral("chave da copia"));
    std::unique_ptr<Database> origem = Database::Open(copia, QStringLiteral("chave da copia"));
    // The restore's swap of the users' table takes longer than the others
    // wait (a clinic's restore may wait that long for a busy server).
    const QString slow = asAdmin(server,
                                 QStringLiteral(
                                     "CREATE FUNCTION devagar() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                                     "IF current_setting('teste.dormiu', true) IS DISTINCT FROM 'sim' AND EXISTS "
                                     "(SELECT 1 FROM pg_event_trigger_dropped_objects() WHERE object_type = 'table' "
                                     "AND object_name = 'passwords') THEN "
                                     "PERFORM set_config('teste.dormiu', 'sim', true); PERFORM pg_sleep(8); END IF; "
                                     "END $$; "
                                     "CREATE EVENT TRIGGER devagar ON sql_drop EXECUTE FUNCTION devagar()"),
                                 databaseOf(location));
    ASSERT_EQ(slow, QString());

    std::unique_ptr<Database> destino = Database::Open(location, server->password());
    std::string restoreError;
    std::thread restore = restoreBeside(*origem, *destino, restoreError);
    heldUp(server);

    QString shown;
    try {
        Transaction t(db());
        addUser(db(), QStringLiteral("durante a restauracao"));
        t.Commit();
    } catch (const DbError& e) {
        shown = e.text();
    }
    restore.join();
    EXPECT_EQ(restoreError, "");
    EXPECT_TRUE(shown.contains(QStringLiteral("restauração da base de dados está em andamento")))
        << shown.toStdString();
    // Once it is over, saves go through.
    EXPECT_NO_THROW(addUser(db(), QStringLiteral("depois da restauracao")));
}

// Writes made outside a transaction (a cancel, an unblock, the attended
// mark, a register's delete, a plain statement) meet a restore as a write
// transaction does: refused at once with the restore's message, and nothing
// of them reaches the tables the restore is about to replace.
TEST_F(ServerEngineTest, EveryWriteDuringARestoreIsRefusedAtOnce) {
    openNewEngineDatabase();
    const QString copia = file(QStringLiteral("copia.mdb"));
    Database::Create(copia, QStringLiteral("chave da copia"));
    std::unique_ptr<Database> origem = Database::Open(copia, QStringLiteral("chave da copia"));

    const QString dia = QStringLiteral("20/01/2031");
    db().QueryDefs("SP_Agenda_Inc")
        .SetParameter("pdata", dia)
        .SetParameter("PHora", "08:00")
        .SetParameter("Pmedico", 7)
        .SetParameter("ppaciente", "1")
        .SetParameter("pobs", "")
        .SetParameter("pTP_convenio", 1)
        .SetParameter("pTp_Atend", 1)
        .Execute();
    db().QueryDefs("SP_Agenda_Inc_BLOQUEO")
        .SetParameter("PData_bloq", dia)
        .SetParameter("PHora_bloq", "09:00")
        .SetParameter("PMedico_bloq", 7)
        .Execute();
    addUser(db(), QStringLiteral("recepcao"));
    const QString booking = db().OpenRecordset("SELECT id FROM Agenda").Row(0)[0].toString();
    const int user = count(db(), "SELECT Cod_User FROM Passwords WHERE Usuario = 'recepcao'");
    auto state = [&] {
        return db()
            .OpenRecordset("SELECT (SELECT count(*) FROM Agenda WHERE atendido = 0) || ' ' || "
                           "(SELECT count(*) FROM bloqueio) || ' ' || (SELECT count(*) FROM Passwords)")
            .Row(0)[0]
            .toString();
    };
    const QString before = state();

    // The restore lingers once its first new table exists.
    ASSERT_EQ(asAdmin(server,
                      QStringLiteral("CREATE FUNCTION devagar() RETURNS event_trigger LANGUAGE plpgsql AS $$ BEGIN "
                                     "IF current_setting('teste.dormiu', true) IS DISTINCT FROM 'sim' AND EXISTS "
                                     "(SELECT 1 FROM pg_event_trigger_ddl_commands() WHERE schema_name = "
                                     "'vorlen_restauracao') THEN PERFORM set_config('teste.dormiu', 'sim', true); "
                                     "PERFORM pg_sleep(4); END IF; END $$; "
                                     "CREATE EVENT TRIGGER devagar ON ddl_command_end EXECUTE FUNCTION devagar()"),
                      databaseOf(location)),
              QString());
    std::unique_ptr<Database> destino = Database::Open(location, server->password());
    std::string restoreError;
    std::thread restore = restoreBeside(*origem, *destino, restoreError);
    const bool underWay = heldUp(server);

    const struct {
        const char* what;
        std::function<void()> write;
    } writes[] = {
        {"cancel", [&] { db().QueryDefs("sp_aGENDA_eXCLUI").SetParameter("pdata", dia).SetParameter("PHora", "08:00")
                             .SetParameter("Pmedico", 7).SetParameter("PID", booking)
                             .SetParameter("ppaciente", QVariant()).Execute(); }},
        {"unblock", [&] { db().QueryDefs("SP_Bloqueio_Exclui").SetParameter("PData_bloq", dia)
                              .SetParameter("PHora_bloq", "09:00").SetParameter("PMedico_bloq", 7).Execute(); }},
        {"attended", [&] { db().QueryDefs("SP_ALTERA_ATENDIDO").SetParameter("PID", booking)
                               .SetParameter("psimounao", 1).Execute(); }},
        {"weekly hours", [&] { db().QueryDefs("SP_EXCLUI_CONFIG").SetParameter("pDIA", "seg")
                                   .SetParameter("PID_Medico", 7).Execute(); }},
        {"account", [&] { db().QueryDefs("SP_EXCLUI_SENHA").SetParameter("pcod", user).Execute(); }},
        {"plain statement", [&] { addUser(db(), QStringLiteral("durante a restauracao")); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        if (!underWay) break;
        QElapsedTimer took;
        took.start();
        try {
            w.write();
            ADD_FAILURE() << "written during the restore";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), DbErrors::NetworkFolder) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("restauração da base de dados está em andamento")))
                << e.text().toStdString();
        }
        EXPECT_LT(took.elapsed(), 1000) << "refused at once";
    }
    const QString during = underWay ? state() : QString();
    restore.join();
    ASSERT_TRUE(underWay) << "the restore was never seen under way";
    EXPECT_EQ(restoreError, "");
    EXPECT_EQ(during, before) << "a write reached the tables the restore replaces";
    EXPECT_EQ(count(db(), "SELECT count(*) FROM Passwords"), count(*origem, "SELECT count(*) FROM Passwords"));
    EXPECT_NO_THROW(addUser(db(), QStringLiteral("depois da restauracao")));
}

// The start-up's "Base nao encontrada" says what stands in the way.
TEST_F(ServerEngineTest, BaseNaoEncontradaSaysWhyTheServerDidNotOpen) {
    const QString database = server->createDatabase();
    const QString address = server->address(database);
    Database::Create(address, server->password());
    const struct {
        const char* what;
        QString address;
        QString password;
        const char* cause;
    } cases[] = {
        {"wrong password", address, QStringLiteral("SenhaErrada"), "recusou o usuário \"vorlen\" ou a senha"},
        {"no server at that port", QStringLiteral("postgresql://vorlen@127.0.0.1:1/") + database, server->password(),
         "não pôde ser alcançado"},
        {"no such database", server->address(QStringLiteral("nao_existe")), server->password(),
         "não existe no servidor"},
        {"a database the program never filled", server->address(server->createDatabase()), server->password(),
         "não foi criada pelo programa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script.shown.clear();
        ASSERT_TRUE(Grava_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), c.address, file("rede.ini")));
        qputenv("VORLEN_DB_PASSWORD", c.password.toUtf8());
        Abre_Base();
        EXPECT_FALSE(Banco_Dados);
        ASSERT_FALSE(script.shown.empty());
        const QString text = script.shown.front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Base nao encontrada\r"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
        EXPECT_FALSE(text.contains(c.password)) << text.toStdString();
        Forms::unloadAll();
    }
}

}  // namespace
