#include "maintenance/BackupCore.h"

#include "maintenance/HuffmanCodec.h"
#include "maintenance/ServerSnapshot.h"
#include "platform/Database.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/QueryCatalog.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

Falha deArquivo(const SafeFile::Error& e) {
    return Falha(e.code(), QStringLiteral("Não foi possível criar o arquivo de trabalho: %1").arg(e.text()));
}

// What runs killed earlier left beside the database: working files of this
// kind that no running program holds (those of earlier versions had one
// fixed name, unless that name is the database's own).
void limpaSobras(const QString& base, const QString& nome, QStringList prefixos = {}) {
    const QString antigo = Arquivo_Trabalho(base, nome);
    QStringList nomes;
    if (!mesmoArquivo(antigo, base)) nomes << nome;
    prefixos << SafeFile::tempPrefix(nome);
    SafeFile::removeLeftovers(QFileInfo(base).absolutePath(), prefixos, nomes);
}

// Calls `aviso` at most ten times a second.
class Pulso {
public:
    Pulso(const std::function<void(Etapa)>& aviso, Etapa etapa) : m_aviso(aviso), m_etapa(etapa) { m_relogio.start(); }
    void operator()() {
        if (!m_aviso || m_relogio.elapsed() < 100) return;
        m_relogio.restart();
        m_aviso(m_etapa);
    }

private:
    const std::function<void(Etapa)>& m_aviso;
    Etapa m_etapa;
    QElapsedTimer m_relogio;
};

// What can be told from the backup's first bytes: a database file is whole
// pages of at least 512 bytes, so a stated length (or a stored form) that is
// not is refused before anything is decoded or written.
void confere(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return;  // the codec tells why
    const QByteArray cabeca = f.read(9);
    if (cabeca.size() >= 4 && cabeca.startsWith("HE0\r") && (f.size() - 4) % 512 != 0) throw invalido();
    if (cabeca.size() == 9 && cabeca.startsWith("HE3\r")) {
        const quint32 tamanho = quint8(cabeca[5]) | quint32(quint8(cabeca[6])) << 8 | quint32(quint8(cabeca[7])) << 16 |
                                quint32(quint8(cabeca[8])) << 24;
        if (tamanho != 0 && tamanho % 512 != 0) throw invalido();
    }
}

// A decoded file is taken only when it is a sound database of this program:
// opened with the key, checked page by page, with the tables every version
// of the program has and a schema version it knows.
void julga(const QString& path, const QString& chave, const std::function<void(Etapa)>& aviso = {}) {
    try {
        std::unique_ptr<Database> d = Database::OpenAsIs(path, chave);
        Pulso pulso(aviso, Etapa::Verificando);
        if (d->Handle())
            sqlite3_progress_handler(
                d->Handle(), 20000,
                [](void* p) {
                    (*static_cast<Pulso*>(p))();
                    return 0;
                },
                &pulso);
        const Recordset check = d->selectRaw("PRAGMA quick_check", {});
        if (d->Handle()) sqlite3_progress_handler(d->Handle(), 0, nullptr, nullptr);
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
    if (mesmoArquivo(destino, base.Path()))
        throw Falha(ArquivoDaBase, QStringLiteral("O arquivo de trabalho ou o backup seria a própria base de dados."));

    limpaSobras(base.Path(), Trabalho_Backup);
    Compacta(base);

    // A working file of this run's own: another backup running beside it
    // (another window, another workstation on the same folder) has its own.
    std::optional<SafeFile::WorkFile> trabalho;
    try {
        trabalho.emplace(QFileInfo(base.Path()).absolutePath(), Trabalho_Backup);
    } catch (const SafeFile::Error& e) {
        throw deArquivo(e);
    }
    try {
        base.SnapshotTo(trabalho->path());
    } catch (const DbError& e) {
        throw deBase(e);
    }
    return codec.EncodeFile(trabalho->path(), destino);
}

namespace {

void sincronizaPasta(const QString& pasta) {
    const int dir = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

Falha falhaDeSistema(int erro, const QString& alvo) {
    return Falha(erro, QStringLiteral("%1: %2").arg(alvo, QString::fromLocal8Bit(std::strerror(erro))));
}

// Puts the judged working file in place of a database file nobody can open
// (missing, damaged, another key). A program that holds the file all the
// same (its engine's locks say so) makes the restore wait for another time.
// The journal a crash left beside the old file goes before the rename:
// played back over the new file, it would corrupt it.
void poeNoLugar(SafeFile::WorkFile& trabalho, const QString& alvo) {
    const QByteArray nome = QFile::encodeName(alvo);
    const int velho = ::open(nome.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct Fecha {
        int fd;
        ~Fecha() {
            if (fd >= 0) ::close(fd);
        }
    } fecha{velho};
    struct stat st {};
    mode_t modo = 0;
    if (velho >= 0) {
        struct flock trava {};
        trava.l_type = F_WRLCK;
        trava.l_whence = SEEK_SET;
        trava.l_start = 0x40000000;  // where the engine takes its locks
        trava.l_len = 512;
        if (::fcntl(velho, F_OFD_SETLK, &trava) != 0)
            throw deBase(DbError(SQLITE_BUSY, QString()));
        if (::fstat(velho, &st) == 0) modo = st.st_mode & 07777;
    }
    if (::fsync(trabalho.handle()) != 0) throw falhaDeSistema(errno, alvo);
    if (modo) ::fchmod(trabalho.handle(), modo);
    const QByteArray diario = nome + "-journal";
    if (::unlink(diario.constData()) != 0 && errno != ENOENT) throw falhaDeSistema(errno, QFile::decodeName(diario));
    const QString pasta = QFileInfo(alvo).absolutePath();
    sincronizaPasta(pasta);
    if (::rename(QFile::encodeName(trabalho.path()).constData(), nome.constData()) != 0)
        throw falhaDeSistema(errno, alvo);
    trabalho.release();
    sincronizaPasta(pasta);
}

}  // namespace

void Restaura(HuffmanCodec& codec, const QString& arquivo, Database* aberta, const QString& caminho,
              const QString& chave, const std::function<void(Etapa)>& aviso) {
    Andamento andamento;
    if (aberta ? aberta->IsServer() : Database::IsServerAddress(caminho)) {
        restauraNoServidor(codec, arquivo, aberta, caminho, chave);
        return;
    }
    QString alvo = aberta ? aberta->Path() : caminho;
    // Through a link the file it names is replaced.
    if (const QFileInfo info(alvo); !aberta && info.isSymLink() && info.exists()) alvo = info.canonicalFilePath();
    // Also a copy of a database file half put in place by a killed run.
    limpaSobras(alvo, Trabalho_Restore, {SafeFile::tempPrefix(QFileInfo(alvo).fileName())});
    confere(arquivo);

    // A database file that opens may be open elsewhere too: it takes the
    // content through a connection of its own (opening it plays back a
    // journal a crash left). One that does not open (missing, damaged,
    // another key) is replaced by a rename.
    std::unique_ptr<Database> propria;
    if (!aberta) {
        try {
            propria = Database::OpenAsIs(alvo, chave);
        } catch (const DbError&) {
        }
    }
    Database* destino = aberta ? aberta : propria.get();

    // A working file of this run's own: another restore running beside it
    // has its own, and waits for this one's copy or is refused.
    std::optional<SafeFile::WorkFile> trabalho;
    try {
        trabalho.emplace(QFileInfo(alvo).absolutePath(), Trabalho_Restore);
    } catch (const SafeFile::Error& e) {
        throw deArquivo(e);
    }
    try {
        codec.DecodeFile(arquivo, trabalho->path(), QString(), [&](const QString& decodificado) {
            if (aviso) aviso(Etapa::Verificando);
            julga(decodificado, chave, aviso);
            try {
                // Opened as the program opens it, so tables a newer program
                // adds are there before the content goes in.
                std::unique_ptr<Database> origem = Database::Open(decodificado, chave);
                if (aviso) aviso(Etapa::Copiando);
                if (destino) {
                    Pulso pulso(aviso, Etapa::Copiando);
                    Database::SetCopyPump([&pulso] { pulso(); });
                    struct Solta {
                        ~Solta() { Database::SetCopyPump({}); }
                    } solta;
                    destino->CopyFrom(*origem);
                } else {
                    origem.reset();
                    poeNoLugar(*trabalho, alvo);
                }
            } catch (const DbError& e) {
                throw deBase(e);
            }
            return true;
        });
    } catch (const HuffmanError& e) {
        throw Falha(e.number(), e.description());
    } catch (const DbError& e) {
        throw deBase(e);
    }
}

}  // namespace BackupCore
