// Backups and restores after a crash: what a killed run left (journals,
// working files, temporary backup files) never corrupts, blocks or outlives
// the next run, two runs at once each keep to their own files, and a backup
// that is not what it says is refused before anything is written.
#include "backup_fixture.h"
#include "held_file.h"
#include "small_disk.h"


#include <QElapsedTimer>
#include <QtEndian>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CrashRestoreTest : public BackupTest {
protected:
    // Enough rows that the file spans many pages.
    void addMany(int n, const QString& prefixo) {
        Transaction t(db());
        for (int i = 0; i < n; ++i) addPatient(QStringLiteral("%1 %2 %3").arg(prefixo).arg(i, 5, 10, QLatin1Char('0')).arg(QString(200, u'x')));
        t.Commit();
    }
    QStringList filesIn(const QString& pasta) {
        return QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    // Leaves a hot journal beside `base`: a copy into it killed once some
    // pages are in. The file itself is then half old, half new.
    void crashACopyInto(const QString& base) {
        const QString irma = file("irma.mdb");
        QFile::remove(irma);
        ASSERT_TRUE(QFile::copy(base, irma));
        {
            std::unique_ptr<Database> s = Database::Open(irma, Senha_Base());
            s->Execute("DELETE FROM Paciente");
            for (int i = 0; i < 300; ++i)
                s->Execute("INSERT INTO Paciente (nome, obs) VALUES (?, hex(randomblob(300)))", {QStringLiteral("IRMA %1").arg(i)});
        }
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Database::SetCopyHook([](qint64) { ::_exit(7); });
            try {
                std::unique_ptr<Database> d = Database::Open(base, Senha_Base());
                std::unique_ptr<Database> s = Database::Open(irma, Senha_Base());
                d->CopyFrom(*s);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
        ASSERT_TRUE(QFile::exists(base + "-journal"));
        QFile::remove(irma);
    }
    // The database as the next start opens it, checked page by page.
    void expectSoundWith(const QStringList& nomes) {
        Abre_Base();
        ASSERT_TRUE(Banco_Dados);
        EXPECT_TRUE(db().IntegrityOk());
        EXPECT_EQ(patients(), nomes);
        EXPECT_FALSE(QFile::exists(Caminho_Base + "-journal"));
    }
};

// A crash left a hot journal beside a database file that was then lost; the
// restore with no database open puts the backup there, and the journal of
// the lost file is never played back over it.
TEST_F(CrashRestoreTest, AJournalOfALostFileIsNeverPlayedOverTheRestoredOne) {
    addPatient("ANA");
    addMany(200, "P");
    backupNow();
    const QString base = Caminho_Base;
    Fecha_Base();
    crashACopyInto(base);
    ASSERT_TRUE(QFile::remove(base));  // the file is lost, its journal stays

    runRestore(bk());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_TRUE(Frm_Restore::Restaurou());
    EXPECT_FALSE(QFile::exists(base + "-journal"));
    QStringList esperado{"ANA"};
    for (int i = 0; i < 200; ++i) esperado << QStringLiteral("P %1 %2").arg(i, 5, 10, QLatin1Char('0')).arg(QString(200, u'x'));
    expectSoundWith(esperado);
}

// A journal a crash left beside the database never blocks the restore: one
// that holds nothing to undo (empty, or cut short before its header made it
// count) is written over, a hot one is played back first; into the open
// database and into a file with none open.
TEST_F(CrashRestoreTest, ALeftoverJournalDoesNotBlockTheRestore) {
    addPatient("ANA");
    backupNow();
    const QString base = Caminho_Base;
    const QByteArray cortado = QByteArray(12, '\0') + QByteArray("\x11\x22\x33\x44\x00\x00\x00\x05", 8) + QByteArray(4000, 'j');
    const struct {
        const char* name;
        QByteArray journal;  // null: a hot journal of a copy killed midway
        bool aberta;
    } cases[] = {
        {"an empty journal, database open", QByteArray(""), true},
        {"a journal cut short, database open", cortado, true},
        {"a hot journal, database open", QByteArray(), true},
        {"an empty journal, none open", QByteArray(""), false},
        {"a hot journal, none open", QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        addPatient("BETO");
        Fecha_Base();
        if (c.journal.isNull()) crashACopyInto(base);
        else writeFile(base + "-journal", c.journal);
        if (c.aberta) {
            // The program is running with the database open: an old journal
            // that counts is played back as it opens.
            Banco_Dados = Database::Open(base, Senha_Base());
        }
        runRestore(bk());
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        EXPECT_TRUE(Frm_Restore::Restaurou());
        Fecha_Base();
        expectSoundWith({"ANA"});
        Forms::unloadAll();
    }
}

// Two restores at once into one database (two windows, two workstations on
// one folder), and two backups at once into one folder: each run has its own
// working file, so each ends cleanly: done, or refused with its message.
TEST_F(CrashRestoreTest, TwoRunsAtOnceEachEndCleanly) {
    addPatient("ANA");
    addMany(1500, "P");
    backupNow();
    const QString base = Caminho_Base;
    const QString copia = bk();
    addPatient("BETO");
    Fecha_Base();

    // 0: done; 1: refused because the other run holds the database; 2: any
    // other failure (another run's file, a spurious refusal).
    enum { Feito = 0, Recusado = 1, Outro = 2 };
    auto runTwice = [&](const std::function<int()>& run) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t pids[2];
        for (pid_t& pid : pids) {
            pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char c;
                (void)::read(go[0], &c, 1);  // both start together
                ::_exit(run());
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        int feitos = 0;
        for (pid_t pid : pids) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_NE(WEXITSTATUS(status), Outro);
            feitos += WEXITSTATUS(status) == Feito;
        }
        EXPECT_GE(feitos, 1);
    };

    for (bool aberta : {false, true}) {
        SCOPED_TRACE(aberta ? "each with the database open" : "with none open");
        runTwice([&]() -> int {
            try {
                HuffmanCodec codec;
                std::unique_ptr<Database> d;
                if (aberta) d = Database::Open(base, Senha_Base());
                BackupCore::Restaura(codec, copia, d.get(), base, Senha_Base());
                return Feito;
            } catch (const BackupCore::Falha& f) {
                return f.texto().startsWith(QStringLiteral("A base de dados está em uso por outra estação")) ? Recusado
                                                                                                              : Outro;
            } catch (...) {
                return Outro;
            }
        });
        Abre_Base();
        ASSERT_TRUE(Banco_Dados);
        EXPECT_TRUE(db().IntegrityOk());
        EXPECT_EQ(patients().first(), "ANA");
        EXPECT_FALSE(patients().contains("BETO"));
        addPatient("BETO");
        Fecha_Base();
    }
    EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});

    QFile::remove(copia);
    HuffmanCodec::setMessageSink([](const QString&, const QString&, HuffmanCodec::MessageIcon) {});
    runTwice([&]() -> int {
        try {
            HuffmanCodec codec;
            std::unique_ptr<Database> d = Database::Open(base, Senha_Base());
            return BackupCore::Faz_Backup(*d, codec, copia) ? Feito : Outro;
        } catch (...) {
            return Outro;
        }
    });
    HuffmanCodec::setMessageSink({});
    EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});
    EXPECT_EQ(filesIn(destino), QStringList{"Vorlen_Backup.bk"});
    // The backup they left is whole.
    Abre_Base();
    db().Execute("DELETE FROM Paciente");
    runRestore(copia);
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_TRUE(patients().contains("BETO"));
}

// A backup that only claims to be one: its identification and a huge
// length, or a forged one whose one-byte checksum holds over a gigabyte. It
// is refused with memory that does not grow with it and before anything of
// its size is written: the child may write no file over 16 MB, and what it
// writes at all is counted.
// A backup read whole would take 2 GB; the bound leaves room for the
// sanitizers' own bookkeeping, which grows the peak of a sanitized build.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPicoKb = 768 * 1024;
#else
constexpr long kPicoKb = 256 * 1024;
#endif

TEST_F(CrashRestoreTest, ABogusHugeBackupIsRefusedWithoutMemoryOrWorkingFile) {
    addPatient("ANA");
    backupNow();
    // The first page of a real backup of this database, under its key.
    QByteArray real = bytesOf(bk());
    real.chop(6 + (quint8(real[real.size() - 6]) | quint8(real[real.size() - 5]) << 8));
    HuffmanCodec().DecodeByte(real);
    const QByteArray antes = bytesOf(Caminho_Base);
    auto bogus = [](quint32 tamanho, char checksum) {
        QByteArray b("HE3\r");
        b += checksum;
        char len[4];
        qToLittleEndian<quint32>(tamanho, len);
        b += QByteArray(len, 4);
        b += QByteArray("\x02\x00", 2);                // two entries
        b += QByteArray("\x00\x01\x01\x01", 4);        // bytes 0 and 1, one bit each
        b += char(0x02);                               // codes 0 and 1
        return b;
    };
    const qint64 giga = qint64{1} << 30;
    const struct {
        const char* name;
        QByteArray inicio;  // the rest of the file reads as zeros
        qint64 tamanho;
        const char* text;
    } cases[] = {
        {"a length no database has", bogus(0x7fffffffu, 1), qint64{2} << 30, "3049\n"},
        // Its first page is judged before the rest is decoded.
        {"whole pages of nothing", bogus(0x7ffffe00u, 1), qint64{2} << 30, "3049\n"},
        // Zeros have the checksum 0: the codec finds nothing wrong.
        {"a gigabyte of zeros whose checksum holds", bogus(quint32(giga), 0), giga / 8 + 64, "3049\n"},
        {"the stored form of a gigabyte", QByteArray("HE0\r"), giga + 4, "3049\n"},
        {"a real first page stored as a gigabyte", QByteArray("HE0\r") + real.left(64 * 1024), giga + 4, "3049\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString falso = file("pendrive/falso.bk");
        {
            QFile f(falso);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.inicio);
            ASSERT_TRUE(f.resize(c.tamanho));
        }
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFd[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{16 << 20, 16 << 20};
            setrlimit(RLIMIT_FSIZE, &lim);
            QByteArray texto;
            try {
                HuffmanCodec codec;
                BackupCore::Restaura(codec, falso, Banco_Dados.get(), Caminho_Base, Senha_Base());
                texto = "feito";
            } catch (const BackupCore::Falha& f) {
                texto = (QString::number(f.numero()) + u'\n' + f.texto()).toUtf8();
            }
            // Bytes this process handed to write calls, before the answer.
            QFile io(QStringLiteral("/proc/self/io"));
            QByteArray escritos = "?";
            if (io.open(QIODevice::ReadOnly))
                for (const QByteArray& linha : io.readAll().split('\n'))
                    if (linha.startsWith("wchar:")) escritos = linha.mid(6).trimmed();
            texto = escritos + '\n' + texto;
            (void)::write(pipeFd[1], texto.constData(), std::size_t(texto.size()));
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        QByteArray texto;
        char buf[512];
        for (ssize_t r; (r = ::read(pipeFd[0], buf, sizeof buf)) > 0;) texto.append(buf, r);
        ::close(pipeFd[0]);
        int status = 0;
        rusage uso{};
        ASSERT_EQ(::wait4(pid, &status, 0, &uso), pid);
        const qsizetype fimLinha = texto.indexOf('\n');
        bool ok = false;
        const qint64 escritos = texto.left(fimLinha).toLongLong(&ok);
        texto = texto.mid(fimLinha + 1);
        EXPECT_TRUE(texto.startsWith(c.text)) << texto.constData();
        EXPECT_TRUE(ok);
        EXPECT_LT(escritos, 1 << 20) << "bytes written";
        EXPECT_LT(uso.ru_maxrss, kPicoKb) << "KB at the peak";
        EXPECT_EQ(bytesOf(Caminho_Base), antes);
        EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});
        QFile::remove(falso);
    }
}

// From the restore's first step the file's write lock is held: another
// program reads on, and its save while the backup is still decoded waits for
// the lock and, past the wait, is told the file is held by a restore and that
// nothing was saved. So too for a backup of another file (its pages keyed
// apart from this one's).
TEST_F(CrashRestoreTest, ASaveWhileTheBackupIsDecodedIsRefusedSayingARestoreHoldsTheFile) {
    addMany(2000, QStringLiteral("ANTES"));
    backupNow();
    const QByteArray destaBase = bytesOf(bk());
    {
        const QString outraBase = file(QStringLiteral("pendrive/outra.mdb"));
        Database::Create(outraBase, Senha_Base());
        std::unique_ptr<Database> o = Database::Open(outraBase, Senha_Base());
        addPatient(QStringLiteral("DA OUTRA BASE"), o.get());
        HuffmanCodec c;
        ASSERT_TRUE(BackupCore::Faz_Backup(*o, c, file(QStringLiteral("pendrive/outra.bk"))));
    }
    const struct {
        const char* name;
        QString backup;
        QStringList restored;
    } cases[] = {
        {"a backup of this file", bk(), patients()},
        {"a backup of another file", file(QStringLiteral("pendrive/outra.bk")), {QStringLiteral("DA OUTRA BASE")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(bk(), destaBase);
        std::unique_ptr<Database> outra = Database::Open(Caminho_Base, Senha_Base());
        HuffmanCodec codec;
        bool tried = false, saved = false;
        int read = -1;
        QString shown;
        QObject::connect(&codec, &HuffmanCodec::Progress, [&] {
            if (tried) return;
            tried = true;
            try {
                read = outra->OpenRecordset("SELECT count(*) FROM Paciente").Row(0)[0].toInt();
                outra->Execute("INSERT INTO Paciente (nome) VALUES ('DURANTE')");
                saved = true;
            } catch (const DbError& e) {
                shown = e.text();
            }
        });
        BackupCore::Restaura(codec, c.backup, Banco_Dados.get(), Caminho_Base, Senha_Base());
        ASSERT_TRUE(tried);
        EXPECT_EQ(read, 2000) << "kept from reading while the restore decoded its backup";
        EXPECT_FALSE(saved) << "saved while the restore decoded its backup";
        EXPECT_TRUE(shown.contains(QStringLiteral("restauração em andamento"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("nada foi gravado"))) << shown.toStdString();
        EXPECT_EQ(patients(), c.restored);
        EXPECT_EQ(patients(outra.get()), c.restored);
        EXPECT_TRUE(db().IntegrityOk());
        EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"}) << "working files left";
        EXPECT_NO_THROW(outra->Execute("INSERT INTO Paciente (nome) VALUES ('DEPOIS')"));
        outra->Execute("DELETE FROM Paciente WHERE nome = 'DEPOIS'");
    }
}

// A sound backup whose decoded copy the disk beside the database cannot hold
// is refused before a byte of it is written, saying how much room it needs:
// the disk every other save on it uses is never filled.
TEST_F(CrashRestoreTest, ABackupLargerThanItsDiskIsRefusedBeforeWriting) {
    addMany(20000, QStringLiteral("GRANDE"));
    backupNow();
    const qint64 decodificado = QFileInfo(Caminho_Base).size();
    // A database on a disk with room for itself and some more, not for the copy.
    SmallDisk disco(decodificado / 2);
    if (!disco.mounted()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "no small disk could be mounted";
        GTEST_SKIP() << "no small disk could be mounted here";
    }
    const QString alvo = disco.file(QStringLiteral("vorlen.mdb"));
    Database::Create(alvo, Senha_Base());
    const QByteArray antes = bytesOf(alvo);
    auto livre = [&] {
        struct statvfs d {};
        return ::statvfs(QFile::encodeName(disco.path()).constData(), &d) == 0 ? qint64(d.f_bavail) * qint64(d.f_frsize) : -1;
    };
    const qint64 livreAntes = livre();
    ASSERT_LT(livreAntes, decodificado);

    HuffmanCodec codec;
    int escrevendo = 0;
    QObject::connect(&codec, &HuffmanCodec::Writing, [&escrevendo] { ++escrevendo; });
    try {
        BackupCore::Restaura(codec, bk(), nullptr, alvo, Senha_Base());
        ADD_FAILURE() << "restored";
    } catch (const BackupCore::Falha& f) {
        EXPECT_TRUE(f.recusa(BackupCore::SemEspaco)) << f.numero() << ' ' << f.texto().toStdString();
        EXPECT_TRUE(f.texto().contains(QStringLiteral("são necessários"))) << f.texto().toStdString();
        EXPECT_TRUE(f.texto().contains(QStringLiteral(" MB"))) << f.texto().toStdString();
    }
    EXPECT_EQ(escrevendo, 0) << "the decoded copy was begun";
    EXPECT_EQ(livre(), livreAntes);
    EXPECT_EQ(bytesOf(alvo), antes);
    EXPECT_EQ(filesIn(disco.path()), QStringList{"vorlen.mdb"});
}

// A backup whose codec layer is sound but one page past the first is
// damaged is refused by the restore's own check, and the database stays
// byte for byte as it was: into the open database, into a sound file with
// none open, and into a lost file.
TEST_F(CrashRestoreTest, ABackupWithADamagedPageIsRefused) {
    addPatient("ANA");
    addMany(300, "P");
    backupNow();
    QByteArray paginas = bytesOf(bk());
    HuffmanCodec().DecodeByte(paginas);
    const int pagina = 4096;
    ASSERT_GT(paginas.size(), 8 * pagina);
    const qsizetype meio = (paginas.size() / pagina / 2) * pagina + 1000;
    for (int i = 0; i < 16; ++i) paginas[meio + i] = char(paginas[meio + i] ^ 0x5A);
    HuffmanCodec().EncodeByte(paginas);
    const QString ruim = file("pendrive/danificado.bk");
    writeFile(ruim, paginas);
    addPatient("BETO");
    const QString base = Caminho_Base;

    const struct {
        const char* name;
        bool aberta;
        bool perdida;
    } cases[] = {
        {"into the open database", true, false},
        {"into a sound file with none open", false, false},
        {"into a lost file with none open", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        if (!c.aberta) Fecha_Base();
        const QByteArray antes = bytesOf(base);
        if (c.perdida) QFile::rename(base, base + ".guardada");
        runRestore(ruim);
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith("3049\n")) << qPrintable(script.shown[0].text);
        EXPECT_FALSE(Frm_Restore::Restaurou());
        if (c.perdida) {
            EXPECT_FALSE(QFile::exists(base));
            QFile::rename(base + ".guardada", base);
        }
        EXPECT_EQ(bytesOf(base), antes);
        EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});
        Forms::unloadAll();
        if (!Banco_Dados) Abre_Base();
        EXPECT_TRUE(patients().contains("BETO"));
    }
}

// What killed runs left is removed by the next run of the same kind: the
// backup's temporary file on the medium and the working files beside the
// database; a file of that kind that a running program holds is kept.
TEST_F(CrashRestoreTest, LeftoversOfKilledRunsGoWithTheNextRunButHeldOnesStay) {
    addPatient("ANA");
    // Another program writing a backup to the same medium right now.
    HeldReplacement outro(bk());
    const QString doOutro = outro.tempName();
    ASSERT_FALSE(doOutro.isEmpty());

    const QStringList noMeio{".Vorlen_Backup.bk.0badf00d.tmp", ".Vorlen_Backup.bk.x1Y2z3"};
    const QStringList aoLado{".fileBack.mdb.0badf00d.tmp", "fileBack.mdb", "fileBack.mdb-journal"};
    for (const QString& s : noMeio) writeFile(destino + u'/' + s, QByteArray(1000, 'b'));
    for (const QString& s : aoLado) writeFile(file(s), QByteArray(1000, 'f'));
    backupNow();
    EXPECT_EQ(filesIn(destino), (QStringList{doOutro, "Vorlen_Backup.bk"}));
    EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});

    // The other program was killed: now its file is a leftover too.
    ASSERT_TRUE(outro.letGo());
    backupNow();
    EXPECT_EQ(filesIn(destino), QStringList{"Vorlen_Backup.bk"});

    const QStringList daRestauracao{".Vorlen_Backup.mdb.0badf00d.tmp", ".Vorlen_Backup.mdb.0badf00d.tmp-journal",
                                    "Vorlen_Backup.mdb", "Vorlen_Backup.mdb-journal", ".vorlen.mdb.0badf00d.tmp"};
    for (const QString& s : daRestauracao) writeFile(file(s), QByteArray(1000, 'r'));
    runRestore(bk());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(filesIn(file("")), QStringList{"vorlen.mdb"});
}

// A backup or a restore killed halfway leaves its working files behind;
// the next run of the same kind removes them and does its work.
TEST_F(CrashRestoreTest, ARunKilledHalfwayLeavesNothingAfterTheNext) {
    addPatient("ANA");
    addMany(300, "P");
    backupNow();
    const QString base = Caminho_Base;
    const QStringList limpo = filesIn(file(""));
    auto killedAt50 = [&](const std::function<void(HuffmanCodec&)>& run) {
        Fecha_Base();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HuffmanCodec::setMessageSink([](const QString&, const QString&, HuffmanCodec::MessageIcon) {});
            HuffmanCodec codec;
            QObject::connect(&codec, &HuffmanCodec::Progress, [](qint16 p) {
                if (p >= 50) ::kill(::getpid(), SIGKILL);
            });
            try {
                run(codec);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        Abre_Base();
    };

    killedAt50([&](HuffmanCodec& codec) {
        std::unique_ptr<Database> d = Database::Open(base, Senha_Base());
        BackupCore::Faz_Backup(*d, codec, bk());
    });
    EXPECT_EQ(filesIn(file("")).filter(".fileBack.mdb.").size(), 1);
    EXPECT_EQ(filesIn(destino).filter(".Vorlen_Backup.bk.").size(), 1);
    addPatient("BETO");
    backupNow();
    EXPECT_EQ(filesIn(file("")), limpo);
    EXPECT_EQ(filesIn(destino), QStringList{"Vorlen_Backup.bk"});

    killedAt50([&](HuffmanCodec& codec) { BackupCore::Restaura(codec, bk(), nullptr, base, Senha_Base()); });
    EXPECT_EQ(filesIn(file("")).filter(".Vorlen_Backup.mdb.").size(), 1);
    db().Execute("DELETE FROM Paciente");
    runRestore(bk());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(filesIn(file("")), limpo);
    EXPECT_TRUE(patients().contains("BETO"));
}

// After the decoding the restore window says what it does while it checks
// the backup and copies it in, and goes on painting.
TEST_F(CrashRestoreTest, TheRestoreWindowSaysWhatItDoesAfterTheDecoding) {
    addPatient("ANA");
    backupNow();
    Frm_Restore* f = pickInRestore(bk());
    ASSERT_TRUE(f);
    showActive(f);
    struct Pinturas : QObject {
        QStringList textos;
        QLabel* rotulo = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (o == rotulo && e->type() == QEvent::Paint && (textos.isEmpty() || textos.last() != rotulo->text()))
                textos << rotulo->text();
            return false;
        }
    } pinturas;
    pinturas.rotulo = f->Label3;
    f->Label3->installEventFilter(&pinturas);
    f->CMD_RESTORE->click();
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_TRUE(pinturas.textos.contains(QStringLiteral("Verificando a cópia de segurança ...")))
        << qPrintable(pinturas.textos.join(" | "));
    EXPECT_TRUE(pinturas.textos.contains(QStringLiteral("Gravando a base de dados restaurada ...")))
        << qPrintable(pinturas.textos.join(" | "));
}

}  // namespace
