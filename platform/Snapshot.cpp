// A copy of the file as it stands, its keyed pages read through the
// engine's own handle under a read transaction.

#include "platform/FileEngine.h"

#include <QFile>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void FileEngine::snapshotTo(const QString& path) {
    if (!m_db) throw DbError(DbErrors::CannotOpen, "Base de dados fechada");
    if (!sqlite3_get_autocommit(m_db)) throw DbError(DbErrors::NotASelect, "Cópia da base dentro de uma transação");
    // A file of this call's own: new, or the empty working file its caller
    // made and holds; others get no access, as to the database itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    if (fd < 0)
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + QString::fromLocal8Bit(strerror(errno)));
    struct stat novo {};
    if (::fstat(fd, &novo) != 0 || !S_ISREG(novo.st_mode) || novo.st_size != 0) {
        ::close(fd);
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: o arquivo %1 já existe").arg(path));
    }
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cópia da base: ") + out.errorString());
    }
    auto falha = [&](int rc, const QString& texto) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        out.close();
        QFile::remove(path);
        throw DbError(rc, QStringLiteral("Cópia da base: ") + texto);
    };
    // The read transaction's lock is taken by its first read and held until
    // the end: a writer may prepare changes but commits none meanwhile.
    Recordset tamanho;
    try {
        execute("BEGIN", {}, nullptr);
        select("SELECT count(*) FROM sqlite_master", {}, nullptr);
        const Recordset paginas = select("PRAGMA page_count", {}, nullptr);
        const Recordset pagina = select("PRAGMA page_size", {}, nullptr);
        tamanho = Recordset({"n", "t"}, {{paginas.Row(0)[0], pagina.Row(0)[0]}});
    } catch (const DbError& e) {
        falha(e.number(), e.text());
    }
    sqlite3_file* arquivo = nullptr;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_FILE_POINTER, &arquivo) != SQLITE_OK || !arquivo ||
        !arquivo->pMethods)
        falha(SQLITE_MISUSE, QStringLiteral("arquivo da base inacessível"));
    const qint64 total = tamanho.Row(0)[0].toLongLong() * tamanho.Row(0)[1].toLongLong();
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    for (qint64 pos = 0; pos < total; pos += bloco.size()) {
        const int n = static_cast<int>(qMin<qint64>(bloco.size(), total - pos));
        const int rc = arquivo->pMethods->xRead(arquivo, bloco.data(), n, pos);
        if (rc != SQLITE_OK) falha(rc, QString::fromUtf8(sqlite3_errstr(rc)));
        if (out.write(bloco.constData(), n) != n) falha(SQLITE_FULL, out.errorString());
    }
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (!out.flush()) falha(SQLITE_FULL, out.errorString());
    out.close();
}
