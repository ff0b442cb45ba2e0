// Backup and restore of a clinic-sized database (about 200 MB: 100,000
// patients with their anamnesis texts, 1,000,000 bookings), each against a
// plain copy of the same file with fsync, measured in the same run.
//
// Timed as the windows run them, minus the windows: the backup is the
// compaction (only when a tenth of the pages lie unused), the copy into the
// working file under the engine's read lock, the codec's
// compression into the backup file (written, flushed, renamed) and the
// working file's removal; the restore is the decoding into the working file,
// the judgement (key, quick check, tables), the journaled copy into the open
// database and the removal, once after a day's small changes and once with
// every page changed since the backup. Each step's share is printed too.
#include "maintenance/BackupCore.h"
#include "maintenance/HuffmanCodec.h"
#include "platform/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Key = QStringLiteral("bench-key");
constexpr qint64 TargetBytes = 200ll << 20;

void generate(Database& db) {
    QElapsedTimer t;
    t.start();
    Transaction tr(db);
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 200) "
               "INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) "
               "SELECT printf('Profissional %03d', n), printf('Prof %03d', n), 'Clínica geral' FROM seq");
    // Varied texts: names, addresses and a running anamnesis of a few lines.
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 100000) "
               "INSERT INTO Paciente (nome, \"End\", Bairro, Cidade, cep, telefone, EMAIL, obs, A_HPP, A_hf, diversos) "
               "SELECT printf('Paciente %06d %s', n, substr('SilvaSantosOliveiraSouzaLimaCosta', 1 + n % 20, 8)), "
               "printf('Rua %d de Setembro, %d', n % 97, n % 1500), printf('Bairro %d', n % 300), "
               "printf('Cidade %d', n % 40), printf('%05d-%03d', n % 99999, n % 999), printf('(81) 9%04d-%04d', n % 9999, n % 7777), "
               "printf('paciente%d@exemplo.com.br', n), "
               "printf('Consulta de rotina em %02d/%02d; retorno previsto. Pressão %d/%d. %s', 1 + n % 28, 1 + n % 12, 100 + n % 60, 60 + n % 30, hex(randomblob(40))), "
               "printf('Hipertensão desde %d; uso contínuo de medicação; alergias: %s', 1990 + n % 30, hex(randomblob(60))), "
               "printf('Pai diabético, mãe hipertensa. %s', hex(randomblob(80))), "
               "printf('Observações gerais do atendimento %d: %s', n, hex(randomblob(150))) FROM seq");
    db.Execute("WITH RECURSIVE seq(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM seq WHERE n < 999999) "
               "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
               "SELECT strftime('%d/%m/%Y', '2024-01-01', '+' || (n / 4000) || ' days'), "
               "printf('%02d:%02d', 8 + ((n / 200) % 20) / 2, (((n / 200) % 20) % 2) * 30), "
               "n % 200 + 1, n % 100000 + 1, CASE WHEN n % 7 = 0 THEN 'retorno' END, 1, 1, n % 3 = 0 FROM seq");
    tr.Commit();
    std::fprintf(stderr, "generated in %.1f s\n", t.elapsed() / 1000.0);
}

qint64 fileSize(const QString& p) { return QFileInfo(p).size(); }

// A plain copy with fsync: read the whole file, write it to a new one, flush.
double plainCopy(const QString& from, const QString& to) {
    QElapsedTimer t;
    t.start();
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char> buf(1 << 20);
    ssize_t r;
    while ((r = ::read(in, buf.data(), buf.size())) > 0) {
        ssize_t done = 0;
        while (done < r) done += ::write(out, buf.data() + done, size_t(r - done));
    }
    ::fsync(out);
    ::close(out);
    ::close(in);
    const double s = t.nsecsElapsed() / 1e9;
    QFile::remove(to);
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HuffmanCodec::setMessageSink([](const QString&, const QString&, HuffmanCodec::MessageIcon) {});
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("backup-bench-XXXXXX")));
    const QString path = dir.filePath(QStringLiteral("vorlen.mdb"));
    const QString backupFile = dir.filePath(QStringLiteral("Vorlen_Backup.bk"));
    // An argument names a database made by an earlier run (keyed the same),
    // copied in place of a new one: generating takes minutes.
    std::unique_ptr<Database> db;
    if (argc > 1) {
        QFile::copy(QString::fromLocal8Bit(argv[1]), path);
        db = Database::Open(path, Key);
    } else {
        Database::Create(path, Key);
        db = Database::Open(path, Key);
        generate(*db);
        // Grow with more anamnesis text until the file is the size measured.
        for (int round = 0; fileSize(path) < TargetBytes && round < 20; ++round)
            db->Execute("UPDATE Paciente SET diversos = diversos || hex(randomblob(200)) WHERE id_paciente % 2 = ?",
                        {round % 2});
        // Deleted rows leave free pages, as a clinic's file has them.
        db->Execute("DELETE FROM Agenda WHERE id % 50 = 0");
        if (qEnvironmentVariableIsSet("BACKUP_BENCH_KEEP"))
            QFile::copy(path, qEnvironmentVariable("BACKUP_BENCH_KEEP"));
    }
    std::fprintf(stderr, "database: %.1f MB\n", fileSize(path) / 1048576.0);

    HuffmanCodec codec;
    std::vector<double> copies, backups, restores, fullRestores, checks, compacts, onlineCopies;
    constexpr int Rounds = 3;
    for (int i = 0; i < Rounds; ++i) {
        copies.push_back(plainCopy(path, dir.filePath(QStringLiteral("copia.mdb"))));

        QElapsedTimer t;
        t.start();
        if (!BackupCore::Faz_Backup(*db, codec, backupFile)) {
            std::fprintf(stderr, "backup failed\n");
            return 1;
        }
        backups.push_back(t.nsecsElapsed() / 1e9);

        // The steps apart, for the printout.
        t.restart();
        BackupCore::Compacta(*db);
        compacts.push_back(t.nsecsElapsed() / 1e9);
        t.restart();
        db->SnapshotTo(dir.filePath(QStringLiteral("w.mdb")));
        onlineCopies.push_back(t.nsecsElapsed() / 1e9);
        QFile::remove(dir.filePath(QStringLiteral("w.mdb")));

        // A day's work after the backup: a booking and a patient changed.
        db->Execute("UPDATE Paciente SET obs = obs || ' retorno' WHERE id_paciente = ?", {4321 + i});
        db->Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) VALUES ('02/01/2024', '09:00', 1, ?, 0)",
                    {i + 1});
        copies.push_back(plainCopy(path, dir.filePath(QStringLiteral("copia.mdb"))));
        t.restart();
        BackupCore::Restaura(codec, backupFile, db.get(), path, Key);
        restores.push_back(t.nsecsElapsed() / 1e9);

        // Every page changed since the backup (the file rebuilt in between):
        // the whole file goes through the journal and is written again.
        db->Execute("VACUUM");
        // The judgement's integrity check alone, on a file of the same pages:
        // every page read and decrypted once, the floor of any restore.
        t.restart();
        db->selectRaw("PRAGMA quick_check", {});
        checks.push_back(t.nsecsElapsed() / 1e9);
        copies.push_back(plainCopy(path, dir.filePath(QStringLiteral("copia.mdb"))));
        t.restart();
        BackupCore::Restaura(codec, backupFile, db.get(), path, Key);
        fullRestores.push_back(t.nsecsElapsed() / 1e9);
    }
    const double copy = median(copies);
    QFile bk(backupFile);
    const QByteArray form = bk.open(QIODevice::ReadOnly) ? bk.read(3) : QByteArray("?");
    std::printf("database file            %8.1f MB (backup file %.1f MB, %s form)\n", fileSize(path) / 1048576.0,
                fileSize(backupFile) / 1048576.0, form.constData());
    std::printf("plain copy + fsync       %8.3f s\n", copy);
    std::printf("backup                   %8.3f s   ratio %.2f  (of it: compaction check %.3f s, copy under the read lock %.3f s)\n",
                median(backups), median(backups) / copy, median(compacts), median(onlineCopies));
    std::printf("restore after a change   %8.3f s   ratio %.2f\n", median(restores), median(restores) / copy);
    std::printf("restore, every page new  %8.3f s   ratio %.2f\n", median(fullRestores), median(fullRestores) / copy);
    std::printf("  integrity check alone  %8.3f s   ratio %.2f\n", median(checks), median(checks) / copy);
    return 0;
}
