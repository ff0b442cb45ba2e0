#include "maintenance/BackupCore.h"

#include "maintenance/HuffmanCodec.h"
#include "maintenance/ServerSnapshot.h"
#include "platform/Database.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/QueryCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace BackupCore {

Falha::Falha(qint64 numero, const QString& texto)
    : std::runtime_error(texto.toStdString()), m_numero(numero), m_texto(texto) {}

namespace {

bool g_andamento = false;

// Marks a backup or restore as running for as long as it is in scope.
class Andamento {
public:
    Andamento() {
        if (g_andamento) throw Falha(EmAndamento, QStringLiteral("Já existe um backup ou restauração em andamento."));
        g_andamento = true;
    }
    ~Andamento() { g_andamento = false; }
};

// A compaction that waits longer than this for another workstation is
// skipped: the copy does not need it.
constexpr int EsperaCompactacao = 1000;
// Rebuilding the file rewrites all of it twice (through its journal); it is
// worth that only when this share of its pages, in percent, lies unused.
constexpr int PaginasLivres = 10;

Falha deBase(const DbError& e) {
    if (e.number() == SQLITE_BUSY || e.number() == SQLITE_LOCKED)
        return Falha(e.number(), QStringLiteral("A base de dados está em uso por outra estação. "
                                                "Tente novamente em alguns instantes."));
    return Falha(e.number(), e.text());
}

Falha invalido() {
    return Falha(ArquivoInvalido, QStringLiteral("O arquivo não contém uma base de dados deste sistema, "
                                                 "ou a base está danificada."));
}

bool mesmoArquivo(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

void removeTrabalho(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

// A decoded file is taken only when it is a sound database of this program:
// opened with the key, checked page by page, with the tables every version
// of the program has and a schema version it knows.
void julga(const QString& path, const QString& chave) {
    try {
        std::unique_ptr<Database> d = Database::OpenAsIs(path, chave);
        const Recordset check = d->selectRaw("PRAGMA quick_check", {});
        if (check.Size() != 1 || check.Row(0)[0].toString() != QLatin1String("ok")) throw invalido();
        const int versao = d->SchemaVersion();
        if (versao < 1 || versao > SchemaCatalog::Version) throw invalido();
        const Recordset tabelas = d->selectRaw(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) IN ('tab_config', 'passwords')", {});
        if (tabelas.Row(0)[0].toInt() != 2) throw invalido();
    } catch (const DbError&) {
        throw invalido();
    }
}

// On the server the working file goes to a private temporary folder of this
// machine: a server's database has no folder beside it.
QString trabalhoLocal(const QTemporaryDir& pasta, const QString& nome) {
    if (!pasta.isValid())
        throw Falha(ArquivoDaBase, QStringLiteral("Não foi possível criar o arquivo de trabalho: %1").arg(pasta.errorString()));
    return pasta.filePath(nome);
}

// The server's backup: every table as one read transaction sees them, in an
// encrypted file of the program's own (keyed with the password setting,
// which a restore on the server or on a single machine is given), compressed
// as any backup.
bool backupDoServidor(Database& base, HuffmanCodec& codec, const QString& destino) {
    QTemporaryDir pasta;
    const QString trabalho = trabalhoLocal(pasta, Trabalho_Backup);
    try {
        ServerSnapshot::TakeInto(base, trabalho, Funcoes_Gerais::Senha_Base());
    } catch (const DbError& e) {
        throw deBase(e);
    }
    return codec.EncodeFile(trabalho, destino);
}

// The server's restore: the decoded file, judged as any, replaces every
// table's rows in one transaction. An empty database on the server (a
// clinic moving its file to a server) gets the program's tables first.
void restauraNoServidor(HuffmanCodec& codec, const QString& arquivo, Database* aberta, const QString& endereco,
                        const QString& chave) {
    std::unique_ptr<Database> propria;
    Database* destino = aberta;
    try {
        if (!destino) {
            if (Database::OpenAsIs(endereco, chave)->SchemaVersion() <= 0) Database::Create(endereco, chave);
            propria = Database::Open(endereco, chave);
            destino = propria.get();
        }
    } catch (const DbError& e) {
        throw deBase(e);
    }
    QTemporaryDir pasta;
    const QString trabalho = trabalhoLocal(pasta, Trabalho_Restore);
    try {
        codec.DecodeFile(arquivo, trabalho, QString(), [&](const QString& decodificado) {
            julga(decodificado, chave);
            std::unique_ptr<Database> origem = Database::Open(decodificado, chave);
            ServerSnapshot::PutFrom(*origem, *destino);
            return true;
        });
    } catch (const HuffmanError& e) {
        throw Falha(e.number(), e.description());
    } catch (const DbError& e) {
        throw deBase(e);
    }
}

}  // namespace

QString Arquivo_Backup(const QString& pasta) { return pasta + u'/' + Nome_Backup; }

QString Arquivo_Trabalho(const QString& caminhoBase, const QString& nome) {
    return QFileInfo(caminhoBase).absoluteDir().filePath(nome);
}

bool Em_Andamento() { return g_andamento; }

bool Compacta(Database& base) {
    try {
        const qint64 livres = base.selectRaw("PRAGMA freelist_count", {}).Row(0)[0].toLongLong();
        const qint64 paginas = base.selectRaw("PRAGMA page_count", {}).Row(0)[0].toLongLong();
        if (livres * 100 < paginas * PaginasLivres) return false;
        return base.Compact(EsperaCompactacao);
    } catch (const DbError&) {
        return false;  // the copy does not need it
    }
}

bool Faz_Backup(Database& base, HuffmanCodec& codec, const QString& destino) {
    Andamento andamento;
    if (base.IsServer()) return backupDoServidor(base, codec, destino);
    const QString trabalho = Arquivo_Trabalho(base.Path(), Trabalho_Backup);
    if (mesmoArquivo(trabalho, base.Path()) || mesmoArquivo(destino, base.Path()))
        throw Falha(ArquivoDaBase, QStringLiteral("O arquivo de trabalho ou o backup seria a própria base de dados."));

    Compacta(base);

    // A working file left by an earlier run is never used: the copy is taken now.
    removeTrabalho(trabalho);
    try {
        base.SnapshotTo(trabalho);
    } catch (const DbError& e) {
        removeTrabalho(trabalho);
        throw deBase(e);
    }
    const bool gravado = codec.EncodeFile(trabalho, destino);
    removeTrabalho(trabalho);
    return gravado;
}

void Restaura(HuffmanCodec& codec, const QString& arquivo, Database* aberta, const QString& caminho,
              const QString& chave) {
    Andamento andamento;
    if (aberta ? aberta->IsServer() : Database::IsServerAddress(caminho)) {
        restauraNoServidor(codec, arquivo, aberta, caminho, chave);
        return;
    }
    const QString alvo = aberta ? aberta->Path() : caminho;
    const QString trabalho = Arquivo_Trabalho(alvo, Trabalho_Restore);
    if (mesmoArquivo(trabalho, alvo))
        throw Falha(ArquivoDaBase, QStringLiteral("O arquivo de trabalho seria a própria base de dados."));

    // A database file that opens may be open elsewhere too: it takes the
    // content through a connection of its own. One that does not open
    // (missing, damaged, another key) is replaced by a rename.
    std::unique_ptr<Database> propria;
    if (!aberta) {
        try {
            propria = Database::OpenAsIs(caminho, chave);
        } catch (const DbError&) {
        }
    }
    Database* destino = aberta ? aberta : propria.get();

    try {
        codec.DecodeFile(arquivo, trabalho, destino ? QString() : caminho, [&](const QString& decodificado) {
            julga(decodificado, chave);
            // Opened as the program opens it, so tables a newer program adds
            // are there before the content goes in.
            try {
                std::unique_ptr<Database> origem = Database::Open(decodificado, chave);
                if (destino) destino->CopyFrom(*origem);
            } catch (const DbError& e) {
                throw deBase(e);
            }
            return true;
        });
    } catch (const HuffmanError& e) {
        removeTrabalho(trabalho);
        throw Falha(e.number(), e.description());
    } catch (const DbError& e) {
        removeTrabalho(trabalho);
        throw deBase(e);
    } catch (...) {
        removeTrabalho(trabalho);
        throw;
    }
    removeTrabalho(trabalho);
}

}  // namespace BackupCore
