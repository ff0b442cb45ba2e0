// Where a Database comes from: a file opened or created with its key, or a
// server's database reached by its address; an older file is brought up to
// date when it is opened (SchemaUpgrade.cpp).

#include "platform/Database.h"

#include "platform/FileEngine.h"
#include "platform/NetworkFolder.h"
#include "platform/Seams.h"
#include "platform/ServerEngine.h"
#include "platform/ServerLink.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool Database::IsServerAddress(const QString& path) {
    return path.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString Database::ShownPath(const QString& path) {
    return IsServerAddress(path) ? ServerLink::displayAddress(path) : path;
}

namespace {
bool networkFolderAllowed = false;

void refuseNetworkFolder(const QString& path) {
    if (networkFolderAllowed) return;
    const QString type = NetworkFolder::networkTypeOf(path);
    if (!type.isEmpty()) throw DbError(DbErrors::NetworkFolder, NetworkFolder::refusalMessage(path, type));
}
DbError cannotOpen(const QString& path, const char* cause) {
    return DbError(DbErrors::CannotOpen,
                   QStringLiteral("Não foi possível abrir a base de dados %1: %2").arg(path, QString::fromUtf8(cause)));
}
}  // namespace

void Database::SetNetworkFolderAllowed(bool allowed) { networkFolderAllowed = allowed; }

void Database::RefuseUnusableFile(const QString& path) {
    // An empty file (a truncated shared file) would otherwise become a new
    // database with the default user: opening never creates.
    const QFileInfo info(path);
    if (path.isEmpty()) throw cannotOpen(path, "nenhum arquivo foi indicado");
    if (!info.exists()) throw cannotOpen(path, "o arquivo não existe");
    if (!info.isFile()) throw cannotOpen(path, "não é um arquivo");
    if (info.size() == 0) throw cannotOpen(path, "o arquivo está vazio");
    refuseNetworkFolder(path);
}

std::unique_ptr<Database> Database::Open(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        std::unique_ptr<Database> d(new Database);
        d->setEngine(std::make_unique<ServerEngine>(path, key));
        d->m_path = path;
        // A database this program never filled is not ours to fill.
        if (d->SchemaVersion() <= 0)
            throw DbError(DbErrors::CannotOpen, QStringLiteral("A base de dados %1 não foi criada pelo programa")
                                                    .arg(ServerLink::displayAddress(path)));
        d->applySchema(false);
        return d;
    }
    RefuseUnusableFile(path);
    std::unique_ptr<Database> d(new Database);
    d->setEngine(FileEngine::open(path, key));
    d->m_path = path;
    // Every file this program creates carries its schema version; a file
    // without one is not ours to fill.
    if (d->SchemaVersion() <= 0) throw cannotOpen(path, "o arquivo não é uma base de dados deste programa");
    if (d->schemaWorkNeeded()) {
        Seams::RunWithProgress(QString(),
                               QStringLiteral("Atualizando a base de dados %1 para esta versão do programa: os índices "
                                              "são refeitos e o arquivo é verificado. Aguarde...")
                                   .arg(path),
                               [&](const Seams::ProgressReport& report) { d->upgradeFile(key, report); });
        // A connection keeps the table definitions it read before they were
        // rewritten: a new one reads them as they now stand.
        d->Close();
        d->setEngine(FileEngine::open(path, key));
    }
    return d;
}

void Database::Create(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        // The server's database is made empty by its administrator; the
        // program fills it once.
        std::unique_ptr<Database> d(new Database);
        d->setEngine(std::make_unique<ServerEngine>(path, key));
        d->m_path = path;
        if (d->tableExists("vorlen_esquema"))
            throw DbError(DbErrors::CannotOpen,
                          QStringLiteral("A base de dados %1 já existe").arg(ServerLink::displayAddress(path)));
        d->applySchema(true);
        return;
    }
    refuseNetworkFolder(path);
    // Made here first, so that it is this call's own file (never one that
    // appeared meanwhile) and so that others get no access to patient data;
    // the journal takes the same mode.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0)
        throw DbError(DbErrors::CannotOpen, errno == EEXIST ? QStringLiteral("O arquivo %1 já existe").arg(path)
                                                             : QStringLiteral("Não foi possível criar o arquivo %1: %2")
                                                                   .arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);
    try {
        std::unique_ptr<Database> d(new Database);
        d->setEngine(FileEngine::open(path, key));
        d->m_path = path;
        d->applySchema(true);
    } catch (...) {
        // A half-made file (a full disk) would later be taken for a database.
        ::unlink(name.constData());
        ::unlink((name + "-journal").constData());
        throw;
    }
}

std::unique_ptr<Database> Database::OpenAsIs(const QString& path, const QString& key) {
    if (IsServerAddress(path)) {
        std::unique_ptr<Database> d(new Database);
        d->setEngine(std::make_unique<ServerEngine>(path, key));
        d->m_path = path;
        return d;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw DbError(DbErrors::CannotOpen, QStringLiteral("Não foi possível abrir a base de dados %1").arg(path));
    refuseNetworkFolder(path);
    std::unique_ptr<Database> d(new Database);
    d->setEngine(FileEngine::open(path, key));
    d->m_path = path;
    return d;
}
