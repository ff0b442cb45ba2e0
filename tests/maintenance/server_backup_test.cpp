// Backup and restore with the database on the server: one backup file for
// both engines (a server's backup restores on a single machine and back),
// taken as one read transaction sees the server while others write, and
// restored in one transaction the other workstations see whole.
#include "PgServer.h"
#include "backup_fixture.h"

#include <QMap>
#include <libpq-fe.h>
#include <QThread>
#include <atomic>
#include <latch>
#include <thread>

#include "maintenance/ServerSnapshot.h"
#include "platform/SafeFile.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The system's temporary folder, for the life of the object, as another
// machine's setting would have it.
class TemporariaDoSistema {
public:
    explicit TemporariaDoSistema(const QString& pasta) {
        QDir().mkpath(pasta);
        qputenv("TMPDIR", QFile::encodeName(pasta));
    }
    ~TemporariaDoSistema() {
        if (m_antes.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", m_antes);
    }

private:
    QByteArray m_antes = qgetenv("TMPDIR");
};

class ServerBackupTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        VORLEN_PG_SERVER(s);
        server = s;
        address = server->address(server->createDatabase());
        Database::Create(address, server->password());
        // The program's password setting is the server's password here.
        qputenv("VORLEN_DB_PASSWORD", server->password().toUtf8());
        base = Database::Open(address, server->password());
        QDir().mkpath(file("pendrive"));
    }
    void TearDown() override {
        base.reset();
        VorlenTest::TearDown();
    }

    QString bk() const { return file("pendrive/Vorlen_Backup.bk"); }
    std::unique_ptr<Database> connect() { return Database::Open(address, server->password()); }

    // Every table of the program, its rows as text in a stable order: what a
    // backup and restore must carry across, whatever the engine.
    static QMap<QString, QStringList> content(Database& d) {
        QStringList tables;
        {
            QTemporaryDir tmp;
            const QString path = tmp.filePath(QStringLiteral("tabelas.mdb"));
            Database::Create(path, QStringLiteral("k"));
            const Recordset rs = Database::Open(path, QStringLiteral("k"))
                                     ->OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                     "name NOT LIKE 'sqlite%' ORDER BY name");
            for (int i = 0; i < rs.Size(); ++i) tables << rs.Row(i)[0].toString();
        }
        QMap<QString, QStringList> out;
        for (const QString& t : tables) {
            const Recordset rs = d.selectRaw(("SELECT * FROM " + t).toUtf8().constData(), {});
            // The server's own number for a table without a key is no content.
            const int skip = rs.Fields().indexOf(QStringLiteral("rowid"));
            QStringList rows;
            for (int r = 0; r < rs.Size(); ++r) {
                QStringList values;
                for (int c = 0; c < static_cast<int>(rs.Row(r).size()); ++c)
                    if (c != skip) values << (rs.Row(r)[std::size_t(c)].isNull() ? QStringLiteral("<null>") : rs.Row(r)[std::size_t(c)].toString());
                rows << values.join(u'|');
            }
            rows.sort();
            out.insert(t.toLower(), rows);
        }
        return out;
    }

    void addPatientsAndBookings(Database& d, const QStringList& names) {
        Transaction t(d);
        for (const QString& n : names) {
            d.Execute("INSERT INTO Paciente (nome, Data, obs) VALUES (?, '04/03/2024', ?)", {n, QStringLiteral("linha 1\nlinha \"2\"; ' --")});
            d.Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, atendido) VALUES ('04/03/2024', '09:00', 1, ?, ?, 0)",
                      {d.LastInsertId(), QVariant()});
        }
        t.Commit();
    }
    qint64 count(Database& d, FixedSql sql) { return d.OpenRecordset(sql).Row(0)[0].toLongLong(); }
    // The backup to restore: a file of 20,000 patients dated 02/02/2022,
    // named `prefix` and a number, with a booking each.
    void backUpAnotherContent(const QString& prefix = QStringLiteral("RESTAURADO ")) {
        const QString arquivo = file("vorlen.mdb");
        Database::Create(arquivo, server->password());
        std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
        f->Execute("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 20000) "
                   "INSERT INTO Paciente (nome, Data) SELECT ? || n, '02/02/2022' FROM g",
                   {prefix});
        f->Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) SELECT Data, '08:00', 1, id_paciente, 0 FROM Paciente");
        ASSERT_TRUE(BackupCore::Faz_Backup(*f, codec, bk()));
    }

    PgServer* server = nullptr;
    QString address;
    std::unique_ptr<Database> base;
    HuffmanCodec codec;
};

TEST_F(ServerBackupTest, ServerBackupRestoresOnAFileAndTheFilesBackupOnTheServer) {
    addPatientsAndBookings(*base, {QStringLiteral("ÂNGELA SIMÕES"), QStringLiteral("joão d'ávila"), QStringLiteral("Zé")});
    base->Execute("UPDATE tab_dicas SET proxima = 7");
    base->Execute("INSERT INTO Hist_Backup (Data, Hora, \"User\", caminho) VALUES ('01/03/2024', '18:00', 'ADMIN', '/mnt/x')");
    const auto onServer = content(*base);

    ASSERT_TRUE(BackupCore::Faz_Backup(*base, codec, bk()));
    // On a single machine: a new file from the server's backup.
    const QString arquivo = file("vorlen.mdb");
    BackupCore::Restaura(codec, bk(), nullptr, arquivo, server->password());
    {
        std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
        EXPECT_EQ(content(*f), onServer);
        EXPECT_TRUE(f->IntegrityOk());
        // With every index and trigger a new file has (the server's backup
        // carries none).
        auto indexes = [](Database& d) {
            QStringList out;
            const Recordset rs = d.OpenRecordset(
                "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY name");
            for (int i = 0; i < rs.Size(); ++i) out << rs.Row(i)[0].toString();
            return out;
        };
        Database::Create(file("nova.mdb"), server->password());
        EXPECT_EQ(indexes(*f), indexes(*Database::Open(file("nova.mdb"), server->password())));
        // The file goes on numbering after the copied rows.
        f->Execute("INSERT INTO Paciente (nome) VALUES ('NOVO NO ARQUIVO')");
        EXPECT_EQ(f->LastInsertId(), 4);
    }

    // The file changes, its backup goes back onto the server, which others are connected to.
    {
        std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
        f->Execute("DELETE FROM Agenda");
        f->Execute("UPDATE tab_dicas SET proxima = 3");
        addPatientsAndBookings(*f, {QStringLiteral("ÚRSULA")});
        ASSERT_TRUE(BackupCore::Faz_Backup(*f, codec, bk()));
        const auto inFile = content(*f);
        std::unique_ptr<Database> other = connect();
        BackupCore::Restaura(codec, bk(), base.get(), address, server->password());
        EXPECT_EQ(content(*base), inFile);
        EXPECT_EQ(content(*other), inFile);
    }
    // New rows on the server are numbered after the restored ones, and still
    // move the version the other workstations' type-ahead lists watch.
    const qint64 versao = count(*base, "SELECT versao FROM vorlen_alteracoes WHERE tabela = 'Paciente'");
    base->Execute("INSERT INTO Paciente (nome) VALUES ('NOVO NO SERVIDOR')");
    EXPECT_EQ(count(*base, "SELECT id_paciente FROM Paciente WHERE nome = 'NOVO NO SERVIDOR'"), 6);
    EXPECT_NE(count(*base, "SELECT versao FROM vorlen_alteracoes WHERE tabela = 'Paciente'"), versao);
    base->Execute("INSERT INTO Hist_Backup (Data) VALUES ('02/03/2024')");
    EXPECT_EQ(count(*base, "SELECT max(Id) FROM Hist_Backup"), 2);
}

TEST_F(ServerBackupTest, AFileBackupRestoresOntoANewEmptyServerDatabase) {
    // A clinic moving its file to a server: the administrator made an empty database.
    const QString arquivo = file("vorlen.mdb");
    Database::Create(arquivo, server->password());
    std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
    addPatientsAndBookings(*f, {QStringLiteral("MARIA"), QStringLiteral("JOSÉ")});
    ASSERT_TRUE(BackupCore::Faz_Backup(*f, codec, bk()));

    const QString vazia = server->address(server->createDatabase());
    BackupCore::Restaura(codec, bk(), nullptr, vazia, server->password());
    EXPECT_EQ(content(*Database::Open(vazia, server->password())), content(*f));
}

TEST_F(ServerBackupTest, RefusedFileLeavesTheServerAsItWas) {
    addPatientsAndBookings(*base, {QStringLiteral("ANA")});
    const auto before = content(*base);
    // A backup keyed with another password.
    const QString arquivo = file("outra.mdb");
    Database::Create(arquivo, QStringLiteral("outra senha"));
    {
        std::unique_ptr<Database> f = Database::Open(arquivo, QStringLiteral("outra senha"));
        ASSERT_TRUE(BackupCore::Faz_Backup(*f, codec, bk()));
    }
    try {
        BackupCore::Restaura(codec, bk(), base.get(), address, server->password());
        ADD_FAILURE() << "restored a file of another key";
    } catch (const BackupCore::Falha& e) {
        EXPECT_EQ(e.numero(), BackupCore::ArquivoInvalido);
    }
    EXPECT_EQ(content(*base), before);
}

TEST_F(ServerBackupTest, BackupIsOneMomentOfTheServerWhileOthersWrite) {
    base->Execute("INSERT INTO Paciente (nome, Data) SELECT 'P' || g, '01/01/2020' FROM generate_series(1, 20000) g");
    base->Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) "
                  "SELECT '01/01/2020', '08:00', 1, g, 0 FROM generate_series(1, 20000) g");
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::latch started(1);
    std::string error;
    // Another workstation saves a patient and their booking together, again and again.
    std::thread other([&] {
        try {
            std::unique_ptr<Database> d = connect();
            started.count_down();
            for (int i = 0; i < 100000 && !done; ++i) {
                addPatientsAndBookings(*d, {QStringLiteral("OUTRA %1").arg(i)});
                ++written;
            }
        } catch (const std::exception& e) {
            error = e.what();
            started.count_down();
        }
    });
    started.wait();
    while (written < 5 && error.empty()) QThread::msleep(1);
    bool ok = false;
    std::string failure;
    try {
        ok = BackupCore::Faz_Backup(*base, codec, bk());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    const int during = written;
    done = true;
    other.join();
    ASSERT_EQ(error, "");
    ASSERT_EQ(failure, "");
    ASSERT_TRUE(ok);

    const QString arquivo = file("vorlen.mdb");
    BackupCore::Restaura(codec, bk(), nullptr, arquivo, server->password());
    std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
    const qint64 patients = count(*f, "SELECT count(*) FROM Paciente");
    const qint64 bookings = count(*f, "SELECT count(*) FROM Agenda");
    // Each saved pair is in the copy whole, or not at all.
    EXPECT_EQ(patients, bookings);
    EXPECT_GE(patients, 20005);
    EXPECT_LE(patients, 20000 + during + 1);
    EXPECT_GT(written, 5) << "the other workstation was kept from writing during the backup";
}

TEST_F(ServerBackupTest, OtherWorkstationsSeeTheOldContentOrTheRestoredNeverAPart) {
    base->Execute("INSERT INTO Paciente (nome, Data) SELECT 'ANTES ' || g, '01/01/2020' FROM generate_series(1, 3000) g");
    base->Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) "
                  "SELECT '01/01/2020', '08:00', 1, g, 0 FROM generate_series(1, 3000) g");
    // The backup to restore holds another content: 20,000 of each.
    ASSERT_NO_FATAL_FAILURE(backUpAnotherContent(QStringLiteral("DEPOIS ")));

    std::atomic<bool> done{false};
    std::latch started(1);
    std::vector<std::pair<qint64, qint64>> seen;
    std::string error;
    std::thread reader([&] {
        try {
            std::unique_ptr<Database> d = connect();
            started.count_down();
            while (!done) {
                const Recordset r = d->OpenRecordset("SELECT (SELECT count(*) FROM Paciente), (SELECT count(*) FROM Agenda)");
                seen.emplace_back(r.Row(0)[0].toLongLong(), r.Row(0)[1].toLongLong());
            }
        } catch (const std::exception& e) {
            error = e.what();
            started.count_down();
        }
    });
    started.wait();
    std::string failure;
    try {
        BackupCore::Restaura(codec, bk(), base.get(), address, server->password());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    done = true;
    reader.join();
    ASSERT_EQ(failure, "");
    ASSERT_EQ(error, "");
    ASSERT_FALSE(seen.empty());
    for (const auto& [patients, bookings] : seen)
        EXPECT_TRUE((patients == 3000 && bookings == 3000) || (patients == 20000 && bookings == 20000))
            << patients << " patients and " << bookings << " bookings seen during the restore";
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente WHERE Data = '02/02/2022'"), 20000);
}

// While a restore onto the server copies its rows, the other workstations
// read on, and a save is refused at once saying a restore runs: none is
// reported saved and then thrown away by the restore.
TEST_F(ServerBackupTest, SavesDuringARestoreAreRefusedAtOnceSayingSoAndNoneIsLost) {
    ASSERT_NO_FATAL_FAILURE(backUpAnotherContent());
    std::atomic<bool> done{false};
    std::atomic<int> refusedDuring{0}, readDuring{0};
    std::latch started(1);
    std::string error;
    QStringList saved;  // the saves reported done, by name (the other workstation's own until it ends)
    std::atomic<int> savedCount{0};
    int firstWhileCopying = -1;  // the first save begun once the copy was seen
    const qint64 restorer = count(*base, "SELECT pg_backend_pid()");
    // Another workstation reads and saves, again and again, and notes what
    // happened while the restore's transaction was copying rows.
    std::thread other([&] {
        try {
            std::unique_ptr<Database> d = connect();
            auto copying = [&] {
                const Recordset r = d->OpenRecordset(
                    "SELECT CAST(xact_start AS text) FROM pg_stat_activity "
                    "WHERE pid = ? AND state = 'active' AND query LIKE 'COPY %'",
                    {restorer});
                return r.Size() ? r.Row(0)[0].toString() : QString();
            };
            started.count_down();
            for (int i = 0; !done; ++i) {
                const QString before = copying();
                if (!before.isEmpty() && firstWhileCopying < 0) firstWhileCopying = saved.size();
                count(*d, "SELECT count(*) FROM Paciente");
                if (!before.isEmpty() && copying() == before) ++readDuring;
                const QString nome = QStringLiteral("OUTRA %1").arg(i);
                try {
                    addPatientsAndBookings(*d, {nome});
                    saved << nome;
                    ++savedCount;
                } catch (const DbError& e) {
                    if (!e.text().contains(QStringLiteral("restauração da base de dados está em andamento"))) throw;
                    if (!before.isEmpty()) ++refusedDuring;
                }
            }
        } catch (const std::exception& e) {
            error = e.what();
            started.count_down();
        }
    });
    started.wait();
    std::string failure;
    try {
        BackupCore::Restaura(codec, bk(), base.get(), address, server->password());
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // A few more saves after it.
    const int after = savedCount + 3;
    for (int i = 0; i < 1000 && savedCount < after; ++i) QThread::msleep(5);
    done = true;
    other.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(error, "");
    EXPECT_GT(readDuring, 0) << "the other workstation was kept from reading while the restore copied";
    EXPECT_GT(refusedDuring, 0) << "no save was tried while the restore copied";
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente WHERE Data = '02/02/2022'"), 20000);
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente"), count(*base, "SELECT count(*) FROM Agenda"));
    // Every save reported done once the copy was under way is there (those
    // before it are replaced by the backup, as a restore does).
    ASSERT_GE(firstWhileCopying, 0);
    for (int k = firstWhileCopying; k < saved.size(); ++k)
        EXPECT_EQ(base->OpenRecordset("SELECT count(*) FROM Paciente WHERE Data = '04/03/2024' AND nome = ?", {saved[k]})
                      .Row(0)[0]
                      .toInt(),
                  1)
            << qPrintable(saved[k]) << " was reported saved and is gone";
    EXPECT_GE(saved.size() - firstWhileCopying, 3);
    // Nothing of the restore's work is left on the server.
    EXPECT_EQ(count(*base, "SELECT count(*) FROM pg_namespace WHERE nspname = 'vorlen_restauracao'"), 0);
}

// From the restore's first step, while its backup is still decoded and
// checked, another workstation's save is refused with the restore's message:
// none is reported saved and then thrown away when the restore's content
// takes the place of the server's.
TEST_F(ServerBackupTest, SavesWhileTheBackupIsDecodedAreRefusedAndNoneShownDoneIsLost) {
    ASSERT_NO_FATAL_FAILURE(backUpAnotherContent());
    std::unique_ptr<Database> outra = connect();
    QStringList saved, refused, otherwise;
    int attempts = 0;
    auto save = [&](int upTo) {
        if (attempts >= upTo) return;
        const QString nome = QStringLiteral("OUTRA %1").arg(++attempts);
        try {
            addPatientsAndBookings(*outra, {nome});
            saved << nome;
        } catch (const DbError& e) {
            (e.text().contains(QStringLiteral("restauração da base de dados está em andamento")) ? refused : otherwise)
                << e.text();
        }
    };
    // While the backup is decoded to be checked, and again into its working file.
    QObject::connect(&codec, &HuffmanCodec::Progress, [&] { save(3); });
    QObject::connect(&codec, &HuffmanCodec::Writing, [&] { save(6); });
    BackupCore::Restaura(codec, bk(), base.get(), address, server->password());

    EXPECT_EQ(otherwise, QStringList());
    EXPECT_GE(refused.size(), 2) << "no save was tried while the backup was decoded";
    for (const QString& nome : saved)
        EXPECT_EQ(base->OpenRecordset("SELECT count(*) FROM Paciente WHERE nome = ?", {nome}).Row(0)[0].toInt(), 1)
            << qPrintable(nome) << " was reported saved and is gone";
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente WHERE Data = '02/02/2022'"), 20000);
    // Once it is over, saves go through.
    EXPECT_NO_THROW(addPatientsAndBookings(*outra, {QStringLiteral("DEPOIS")}));
}

TEST_F(ServerBackupTest, ARestoreKilledWhileCopyingLeavesTheServerAsItWasAndNothingBehind) {
    addPatientsAndBookings(*base, {QStringLiteral("ANA"), QStringLiteral("BETO")});
    const auto before = content(*base);
    const QString arquivo = file("vorlen.mdb");
    Database::Create(arquivo, server->password());
    Database::Open(arquivo, server->password())
        ->Execute("WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < 200000) "
                  "INSERT INTO Paciente (nome, Data) SELECT 'RESTAURADO ' || n, '02/02/2022' FROM g");

    // A workstation restoring, killed once its rows are on their way.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            std::unique_ptr<Database> f = Database::Open(arquivo, server->password());
            std::unique_ptr<Database> s = connect();
            s->Execute("SET application_name = 'restaurando'");
            ServerSnapshot::PutFrom(*f, *s);
        } catch (...) {
        }
        ::_exit(0);
    }
    bool copying = false;
    for (int i = 0; i < 3000 && !copying; ++i) {
        copying = count(*base, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'restaurando' "
                               "AND state = 'active' AND query LIKE 'COPY %'") > 0;
        if (!copying) QThread::msleep(5);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(copying) << "the restore never reached its copy";
    ASSERT_TRUE(WIFSIGNALED(status));
    // The server ends the dead session and undoes its transaction.
    for (int i = 0; i < 1000 && count(*base, "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'restaurando'") > 0; ++i)
        QThread::msleep(10);
    EXPECT_EQ(count(*base, "SELECT count(*) FROM pg_namespace WHERE nspname = 'vorlen_restauracao'"), 0);
    EXPECT_EQ(content(*base), before);
    // And the next restore goes through.
    ServerSnapshot::PutFrom(*Database::Open(arquivo, server->password()), *base);
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente"), 200000);
}

// A backup or a restore on the server killed halfway leaves its working
// folder in the system's temporary folder, with the clinic's data in it (the
// backup's copy, or the decoded copy of the backup restored): the next
// backup or restore on the server removes it, and keeps the folder of one
// running right now.
TEST_F(ServerBackupTest, AKilledBackupOrRestoreLeavesNothingAfterTheNext) {
    QStringList nomes;
    for (int i = 0; i < 3000; ++i) nomes << QStringLiteral("PACIENTE %1 %2").arg(i).arg(QString(100, u'x'));
    addPatientsAndBookings(*base, nomes);
    ASSERT_TRUE(BackupCore::Faz_Backup(*base, codec, bk()));
    const QString temporaria = file("tmp");
    const TemporariaDoSistema volta(temporaria);
    ASSERT_TRUE(QDir(temporaria).exists());
    auto pastas = [&] { return QDir(temporaria).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot); };
    {
        // Another workstation program on this machine, backing up right now.
        const SafeFile::WorkFolder outra(temporaria, BackupCore::Pasta_Servidor);
        const QString daOutra = QFileInfo(outra.path()).fileName();
        const QString copia = file("pendrive/outra.bk");
        const struct {
            const char* name;
            std::function<void(HuffmanCodec&)> killed;  // killed at half its work
            std::function<void()> next;
        } cases[] = {
            {"a restore, then a backup",
             [&](HuffmanCodec& c) {
                 QObject::connect(&c, &HuffmanCodec::Writing, [](qint16 p) {
                     if (p >= 50) ::kill(::getpid(), SIGKILL);
                 });
                 BackupCore::Restaura(c, bk(), nullptr, address, server->password());
             },
             [&] { ASSERT_TRUE(BackupCore::Faz_Backup(*base, codec, copia)); }},
            {"a backup, then a restore",
             [&](HuffmanCodec& c) {
                 QObject::connect(&c, &HuffmanCodec::Progress, [](qint16 p) {
                     if (p >= 50) ::kill(::getpid(), SIGKILL);
                 });
                 BackupCore::Faz_Backup(*connect(), c, copia);
             },
             [&] { BackupCore::Restaura(codec, bk(), base.get(), address, server->password()); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                HuffmanCodec::setMessageSink([](const QString&, const QString&, HuffmanCodec::MessageIcon) {});
                try {
                    HuffmanCodec proprio;
                    c.killed(proprio);
                } catch (...) {
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status));
            const QStringList deixadas = pastas();
            ASSERT_EQ(deixadas.size(), 2);
            const QString deixada = deixadas.at(deixadas.at(0) == daOutra ? 1 : 0);
            EXPECT_FALSE(QDir(temporaria + "/" + deixada).entryList(QDir::Files).isEmpty());
            c.next();
            EXPECT_EQ(pastas(), QStringList{daOutra});
        }
    }
    EXPECT_TRUE(pastas().isEmpty());
    EXPECT_EQ(count(*base, "SELECT count(*) FROM Paciente"), 3000);
}

// The system's temporary folder is shared by every account of the machine:
// a link there named as a working folder is not a leftover of ours, and the
// folder it names (anyone's files) keeps everything in it.
TEST_F(ServerBackupTest, ALinkNamedAsAWorkingFolderIsNotFollowed) {
    addPatientsAndBookings(*base, {QStringLiteral("ANA")});
    const QString temporaria = file("tmp");
    const TemporariaDoSistema volta(temporaria);
    const QString alvo = file("documentos");
    ASSERT_TRUE(QDir().mkpath(alvo));
    QFile laudo(alvo + "/laudo.pdf");
    ASSERT_TRUE(laudo.open(QIODevice::WriteOnly) && laudo.write("%PDF-1.4") == 8);
    laudo.close();
    const QString elo = temporaria + "/" + SafeFile::tempPrefix(BackupCore::Pasta_Servidor) + "0badf00d.tmp";
    ASSERT_TRUE(QFile::link(alvo, elo));

    ASSERT_TRUE(BackupCore::Faz_Backup(*base, codec, bk()));
    EXPECT_EQ(QDir(alvo).entryList(QDir::Files), QStringList{"laudo.pdf"});
    EXPECT_TRUE(QFileInfo(elo).isSymLink());
}

// The backup and restore windows as the receptionist uses them, with the
// program's database on the server.
class ServerBackupWindowsTest : public BackupTest {
protected:
    void openDatabase() override {
        VORLEN_PG_SERVER(server);
        openNewServerDatabase(server->address(server->createDatabase()), server->password());
    }
};

TEST_F(ServerBackupWindowsTest, BackupChangeRestoreRoundTrip) {
    addPatient("ANA");
    addPatient("CARLA");
    runBackup(destino);
    EXPECT_EQ(lastMessage(), kSucesso);
    ASSERT_TRUE(QFile::exists(bk()));
    EXPECT_EQ(history().size(), 1);
    script.shown.clear();

    Database* conexao = Banco_Dados.get();
    addPatient("BETO");
    db().Execute("DELETE FROM Paciente WHERE nome = 'ANA'");
    runRestore(bk());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_TRUE(Frm_Restore::Restaurou());
    EXPECT_EQ(Banco_Dados.get(), conexao);
    EXPECT_EQ(patients(), (QStringList{"ANA", "CARLA"}));
    // The history is the backup's: taken before its own row was written.
    EXPECT_TRUE(history().isEmpty());
    addPatient("DAVI");
    EXPECT_EQ(db().LastInsertId(), 3);
    EXPECT_EQ(patients(), (QStringList{"ANA", "CARLA", "DAVI"}));
}

// The server's password changed since a backup was made (as
// scripts/server --new-password changes it, each workstation's setting
// with it): the restore asks once for the password the backup was made
// with, and a damaged backup still gets the damage message.
TEST_F(ServerBackupWindowsTest, AnOlderBackupAsksForThePasswordItWasMadeWith) {
    VORLEN_PG_SERVER(server);
    addPatient("ANA");
    runBackup(destino);
    ASSERT_EQ(lastMessage(), kSucesso);
    const QByteArray antigo = bytesOf(bk());
    const QString antiga = server->password();

    // The role's new password, put back for the other tests however this one ends.
    struct NovaSenha {
        PgServer* server;
        void set(const QString& senha) {
            PGconn* c = PQconnectdb(server->adminConnectionString().toUtf8().constData());
            ASSERT_EQ(PQstatus(c), CONNECTION_OK);
            char* literal = PQescapeLiteral(c, senha.toUtf8().constData(), std::size_t(senha.toUtf8().size()));
            PGresult* r = PQexec(c, QByteArray("ALTER ROLE vorlen PASSWORD ") + literal);
            EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
            PQclear(r);
            PQfreemem(literal);
            PQfinish(c);
        }
        ~NovaSenha() { set(server->password()); }
    } troca{server};
    const QString nova = QStringLiteral("nova-senha-do-servidor");
    troca.set(nova);
    qputenv("VORLEN_DB_PASSWORD", nova.toUtf8());
    Fecha_Base();
    Abre_Base();
    ASSERT_TRUE(Banco_Dados && Banco_Dados->IsServer()) << qPrintable(lastMessage());
    addPatient("BETO");
    const QString outra = QStringLiteral("Este backup foi feito com outra senha");

    const struct {
        const char* name;
        QByteArray backup;
        std::optional<QString> typed;
        QString message;  // the start of the one message; empty: restored without one
    } cases[] = {
        {"none given", antigo, std::nullopt, "3052\n" + outra},
        {"another typed", antigo, QStringLiteral("nem-esta"), "3052\nA senha digitada não é"},
        {"damaged", damagedInside(antigo), antiga, "3049\n"},
        {"the password it was made with", antigo, antiga, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(file("pendrive/escolhido.bk"), c.backup);
        restoreAnswering(file("pendrive/escolhido.bk"), c.typed);
        ASSERT_EQ(script.passwordPrompts.size(), 1u);
        EXPECT_TRUE(script.passwordPrompts[0].text.startsWith(outra)) << qPrintable(script.passwordPrompts[0].text);
        for (const Seams::Message& m : script.shown) {
            EXPECT_FALSE(m.text.contains(antiga));
            EXPECT_FALSE(m.text.contains(nova));
        }
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
            EXPECT_EQ(patients(), QStringList{"ANA"});
            break;
        }
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(c.message)) << qPrintable(script.shown[0].text);
        EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
        Forms::unloadAll();
    }
    // The new password goes on working; the old one was for that restore only.
    addPatient("CAIO");
    EXPECT_EQ(patients(), (QStringList{"ANA", "CAIO"}));
    EXPECT_EQ(Senha_Base(), nova);
}

}  // namespace
