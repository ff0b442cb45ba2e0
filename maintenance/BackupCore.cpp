#include "maintenance/BackupCore.h"

#include "maintenance/HuffmanCodec.h"
#include "maintenance/ServerSnapshot.h"
#include "platform/Database.h"
#include "platform/DefaultKey.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/PasswordHash.h"
#include "platform/QueryCatalog.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocale>
#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace BackupCore {

Falha::Falha(Origem origem, qint64 numero, const QString& texto)
    : std::runtime_error(texto.toStdString()), m_origem(origem), m_numero(numero), m_texto(texto) {}

Falha Falha_Da_Base(const DbError& e) {
    if (e.number() == SQLITE_BUSY || e.number() == SQLITE_LOCKED)
        return Falha(Origem::Base, e.number(), QStringLiteral("A base de dados está em uso por outra estação. "
                                                              "Tente novamente em alguns instantes."));
    return Falha(Origem::Base, e.number(), e.text());
}

namespace {

bool g_andamento = false;

// Marks a backup or restore as running for as long as it is in scope.
class Andamento {
public:
    Andamento() {
        if (g_andamento)
            throw Falha(Origem::Recusa, EmAndamento, QStringLiteral("Já existe um backup ou restauração em andamento."));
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

Falha invalido() {
    return Falha(Origem::Recusa, ArquivoInvalido,
                 QStringLiteral("O arquivo não contém uma base de dados deste sistema, "
                                "ou a base está danificada."));
}

bool mesmoArquivo(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath();
}

Falha deArquivo(const SafeFile::Error& e) {
    return Falha(Origem::Sistema, e.code(),
                 QStringLiteral("Não foi possível criar o arquivo de trabalho: %1").arg(e.text()));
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
// not is refused before anything is decoded or written. `dados` is the
// length of the compressed data (-1: the whole file); a password check may
// follow them.
void confere(const QString& arquivo, qint64 dados) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return;  // the codec tells why
    const QByteArray cabeca = f.read(9);
    const qint64 tamanhoDados = dados >= 0 && dados < f.size() ? dados : f.size();
    if (cabeca.size() >= 4 && cabeca.startsWith("HE0\r") && (tamanhoDados - 4) % 512 != 0) throw invalido();
    if (cabeca.size() == 9 && cabeca.startsWith("HE3\r")) {
        const quint32 tamanho = quint8(cabeca[5]) | quint32(quint8(cabeca[6])) << 8 | quint32(quint8(cabeca[7])) << 16 |
                                quint32(quint8(cabeca[8])) << 24;
        if (tamanho != 0 && tamanho % 512 != 0) throw invalido();
    }
}

// The check of the password a backup was made with, after its compressed
// data: a one-way hash of the password (yescrypt, slow on purpose, as the
// key's own derivation is, so it gives a guesser no shortcut), its length in
// two bytes (least significant first) and the mark below. Backups of older
// programs have none.
const QByteArray MarcaSenha("VKEY");

QByteArray verificacaoDa(const QString& chave) {
    const QByteArray hash = PasswordHash::hash(chave).toLatin1();
    return hash + static_cast<char>(hash.size() & 0xff) + static_cast<char>(hash.size() >> 8) + MarcaSenha;
}

struct Verificacao {
    qint64 dados = -1;  // length of the compressed data; -1: the whole file
    QString hash;       // empty: the backup carries no check
};

Verificacao leVerificacao(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return {};  // the decoding says what is wrong with it
    const qint64 n = f.size();
    if (n < 10 || !f.seek(n - 6)) return {};
    const QByteArray fim = f.read(6);
    if (fim.size() != 6 || !fim.endsWith(MarcaSenha)) return {};
    const int tamanho = static_cast<unsigned char>(fim[0]) | static_cast<unsigned char>(fim[1]) << 8;
    if (tamanho < 4 || tamanho > 512 || n - 6 - tamanho < 4 || !f.seek(n - 6 - tamanho)) return {};
    const QByteArray hash = f.read(tamanho);
    if (hash.size() != tamanho || !PasswordHash::isHash(QString::fromLatin1(hash))) return {};
    return {n - 6 - tamanho, QString::fromLatin1(hash)};
}

// Whether the file's first page opens with the key (nothing is written).
bool abreCom(const QString& path, const QString& chave) {
    sqlite3* db = nullptr;
    bool aberta = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    const QByteArray k = chave.toUtf8();
    aberta = aberta && sqlite3_key(db, k.constData(), static_cast<int>(k.size())) == SQLITE_OK &&
             sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return aberta;
}

// The check written after a copy keyed with `chave`, when the key does open
// it; none when it does not (the backup is then as an older program's).
QByteArray verificacaoSe(const QString& copia, const QString& chave) {
    return abreCom(copia, chave) ? verificacaoDa(chave) : QByteArray();
}

const QString Pede_Outra = QStringLiteral(
    "Este backup foi feito com outra senha da base de dados.\n"
    "Digite a senha com que ele foi feito (usada somente nesta restauração):");
const QString Pede_Sem_Verificacao = QStringLiteral(
    "Este backup não abre com a senha atual da base de dados: foi feito com outra senha, ou está danificado.\n"
    "Digite a senha com que ele foi feito (usada somente nesta restauração):");

// The key a backup opens with, as far as it is known before its decoding.
struct ChaveDoBackup {
    QString chave;
    qint64 dados = -1;
    QString hash;             // the backup's password check; empty: none
    bool confirmada = false;  // its check matched
    bool perguntada = false;
};

QString pergunta(const PedeSenha& pedeSenha, const QString& motivo, const QString& semResposta) {
    std::optional<QString> senha = pedeSenha ? pedeSenha(motivo) : std::nullopt;
    if (!senha) throw Falha(Origem::Recusa, OutraSenha, semResposta);
    return *senha;
}

ChaveDoBackup chaveDoBackup(const QString& arquivo, const QString& chave) {
    const Verificacao v = leVerificacao(arquivo);
    ChaveDoBackup r{chave, v.dados, v.hash};
    r.confirmada = !v.hash.isEmpty() && PasswordHash::verify(chave, v.hash);
    return r;
}

// ---- the first page of a decoded backup, read by the engine from memory

// The first bytes of a decoded backup standing for a file of `tamanho`
// bytes, read only; what lies past them reads as zeros.
struct Imagem {
    const QByteArray* bytes = nullptr;
    qint64 tamanho = 0;
};

struct ArquivoImagem {
    sqlite3_file base;
    const Imagem* imagem;
};

const Imagem& imagemDe(sqlite3_file* f) { return *reinterpret_cast<ArquivoImagem*>(f)->imagem; }

const sqlite3_io_methods MetodosImagem = {
    1,
    [](sqlite3_file*) { return SQLITE_OK; },
    [](sqlite3_file* f, void* buf, int n, sqlite3_int64 em) {
        const Imagem& im = imagemDe(f);
        std::memset(buf, 0, std::size_t(n));
        if (em < im.bytes->size())
            std::memcpy(buf, im.bytes->constData() + em, std::size_t(qMin<qint64>(n, im.bytes->size() - em)));
        return em + n > im.tamanho ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
    },
    [](sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; },
    [](sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; },
    [](sqlite3_file*, int) { return SQLITE_OK; },
    [](sqlite3_file* f, sqlite3_int64* tamanho) {
        *tamanho = imagemDe(f).tamanho;
        return SQLITE_OK;
    },
    [](sqlite3_file*, int) { return SQLITE_OK; },
    [](sqlite3_file*, int) { return SQLITE_OK; },
    [](sqlite3_file*, int* reservada) {
        *reservada = 0;
        return SQLITE_OK;
    },
    [](sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; },
    [](sqlite3_file*) { return 512; },
    [](sqlite3_file*) { return SQLITE_IOCAP_IMMUTABLE; },
};

// The image the next open of the memory file system reads; one probe at a
// time holds it.
std::mutex g_imagemTrava;
const Imagem* g_imagem = nullptr;
constexpr const char* NomeImagem = "vorlen-imagem";

sqlite3_vfs* sistemaImagem() {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs v{};
        sqlite3_vfs* padrao = sqlite3_vfs_find(nullptr);
        v.iVersion = 1;
        v.szOsFile = sizeof(ArquivoImagem);
        v.mxPathname = 512;
        v.zName = NomeImagem;
        v.pAppData = padrao;
        v.xOpen = [](sqlite3_vfs*, const char*, sqlite3_file* f, int flags, int* saida) {
            f->pMethods = nullptr;
            if (!(flags & SQLITE_OPEN_MAIN_DB) || !g_imagem) return SQLITE_CANTOPEN;
            reinterpret_cast<ArquivoImagem*>(f)->imagem = g_imagem;
            f->pMethods = &MetodosImagem;
            if (saida) *saida = SQLITE_OPEN_READONLY;
            return SQLITE_OK;
        };
        v.xDelete = [](sqlite3_vfs*, const char*, int) { return SQLITE_OK; };
        v.xAccess = [](sqlite3_vfs*, const char*, int, int* existe) {
            *existe = 0;  // no journal, no write-ahead log
            return SQLITE_OK;
        };
        v.xFullPathname = [](sqlite3_vfs*, const char* nome, int n, char* saida) {
            sqlite3_snprintf(n, saida, "%s", nome);
            return SQLITE_OK;
        };
        v.xRandomness = [](sqlite3_vfs* self, int n, char* saida) {
            auto* p = static_cast<sqlite3_vfs*>(self->pAppData);
            return p->xRandomness(p, n, saida);
        };
        v.xSleep = [](sqlite3_vfs* self, int us) {
            auto* p = static_cast<sqlite3_vfs*>(self->pAppData);
            return p->xSleep(p, us);
        };
        v.xCurrentTime = [](sqlite3_vfs* self, double* agora) {
            auto* p = static_cast<sqlite3_vfs*>(self->pAppData);
            return p->xCurrentTime(p, agora);
        };
        v.xGetLastError = [](sqlite3_vfs*, int, char*) { return 0; };
        return v;
    }();
    static const bool registrado = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    return registrado ? &vfs : nullptr;
}

// What the engine says of the image when it reads its first page with the
// key: SQLITE_OK when it decrypts and the file is long enough for the pages
// it declares; its page size then in *pagina.
int leCabecalho(const Imagem& imagem, const QString& chave, int* pagina = nullptr) {
    sqlite3_vfs* vfs = sistemaImagem();
    if (!vfs) return SQLITE_CANTOPEN;
    std::lock_guard trava(g_imagemTrava);
    g_imagem = &imagem;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2("/primeira-pagina", &db, SQLITE_OPEN_READONLY, NomeImagem);
    const QByteArray k = chave.toUtf8();
    if (rc == SQLITE_OK) rc = sqlite3_key(db, k.constData(), static_cast<int>(k.size()));
    // The header alone: the schema may lie on pages the image does not hold.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && pagina)
        rc = sqlite3_exec(
            db, "PRAGMA page_size",
            [](void* p, int n, char** valores, char**) {
                if (n == 1 && valores[0]) *static_cast<int*>(p) = std::atoi(valores[0]);
                return 0;
            },
            pagina, nullptr);
    sqlite3_close_v2(db);
    g_imagem = nullptr;
    return rc;
}

enum class Pagina { Abre, NaoAbre, OutroTamanho };

// Whether `primeiros`, the first bytes of a decoded backup of `tamanho`
// bytes, begin a database that opens with `chave` and is as long as the
// backup says. Its first page tells how many pages it has: the engine
// refuses a file shorter than that, so a file that long is refused as one
// page shorter.
Pagina primeiraPagina(const QByteArray& primeiros, qint64 tamanho, const QString& chave) {
    int pagina = 0;
    const int rc = leCabecalho({&primeiros, tamanho}, chave, &pagina);
    if (rc == SQLITE_CORRUPT) return Pagina::OutroTamanho;  // more pages than the backup holds
    if (rc != SQLITE_OK) return Pagina::NaoAbre;
    if (pagina < 512 || tamanho % pagina != 0 || leCabecalho({&primeiros, tamanho - pagina}, chave) != SQLITE_CORRUPT)
        return Pagina::OutroTamanho;
    return Pagina::Abre;
}

// Whether a file that starts so can be an encrypted database at all: whole
// pages (a power of two of at least 512 bytes each), and not a plain one.
bool podeSerCifrada(const QByteArray& primeiros, qint64 tamanho) {
    return tamanho > 0 && tamanho % 512 == 0 && !primeiros.startsWith(QByteArrayLiteral("SQLite format 3"));
}

// Settles the key from the decoded backup's first page, before anything is
// written. The database's key is tried first, even when the backup's check
// names another password (one damaged bit in the check must not lock out an
// intact backup); one that does not open is asked once, and taken when it
// opens the page or matches the check. A page that opens with a known
// password but is not the length the backup says is damaged or forged.
void decideChave(const QByteArray& primeiros, qint64 tamanho, ChaveDoBackup& r, const PedeSenha& pedeSenha) {
    Pagina p = primeiraPagina(primeiros, tamanho, r.chave);
    if (p == Pagina::Abre) return;
    if (p == Pagina::OutroTamanho || r.confirmada || !podeSerCifrada(primeiros, tamanho)) throw invalido();
    // A backup made under the built-in key, which is public, restores under
    // the clinic's own key without asking for it: that is how the data of a
    // clinic that set its key late come under it.
    if (r.chave != DefaultKey::value()) {
        p = primeiraPagina(primeiros, tamanho, DefaultKey::value());
        if (p == Pagina::Abre) {
            r.chave = DefaultKey::value();
            return;
        }
        if (p == Pagina::OutroTamanho) throw invalido();
    }
    if (!pedeSenha) throw invalido();
    const bool comVerificacao = !r.hash.isEmpty();
    r.chave = comVerificacao
                  ? pergunta(pedeSenha, Pede_Outra,
                             QStringLiteral("Este backup foi feito com outra senha da base de dados. Nada foi restaurado."))
                  : pergunta(pedeSenha, Pede_Sem_Verificacao,
                             QStringLiteral("Este backup não abre com a senha atual da base de dados. Nada foi restaurado."));
    r.perguntada = true;
    p = primeiraPagina(primeiros, tamanho, r.chave);
    if (p == Pagina::Abre) return;
    if (p == Pagina::NaoAbre && comVerificacao && !PasswordHash::verify(r.chave, r.hash))
        throw Falha(Origem::Recusa, OutraSenha,
                    QStringLiteral("A senha digitada não é a senha com que este backup foi feito. "
                                   "Nada foi restaurado."));
    throw invalido();
}

// The decoded copy is written whole before anything judges it: one the disk
// cannot hold is refused before its first byte, rather than filling the disk
// every other save on it needs. A little is kept free beyond its length for
// what the file system itself takes.
void cabeNoDisco(const QString& trabalho, qint64 tamanho) {
    const QString pasta = QFileInfo(trabalho).absolutePath();
    struct statvfs disco {};
    if (::statvfs(QFile::encodeName(pasta).constData(), &disco) != 0) return;  // the write says what is wrong
    const qint64 livre = qint64(disco.f_bavail) * qint64(disco.f_frsize);
    const qint64 necessario = tamanho + tamanho / 64 + (qint64{1} << 20);
    if (necessario <= livre) return;
    const QLocale local(QLocale::Portuguese, QLocale::Brazil);
    auto medida = [&local](qint64 bytes) { return local.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat); };
    throw Falha(Origem::Recusa, SemEspaco,
                QStringLiteral("Não há espaço em disco para restaurar este backup: são necessários %1 livres em %2, "
                               "e há %3. Libere espaço nesse disco e tente de novo; nada foi restaurado.")
                    .arg(medida(necessario), pasta, medida(livre)));
}

// The key the decoded file opens with: the one its first page opened with.
QString chaveQueAbre(const QString& decodificado, const ChaveDoBackup& r) {
    if (!abreCom(decodificado, r.chave)) throw invalido();
    return r.chave;
}

// The decoded file under the database's key, so that it goes in place as
// any: its pages are encrypted anew.
void trocaChave(const QString& path, const QString& de, const QString& para) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray a = de.toUtf8(), b = para.toUtf8();
    if (rc == SQLITE_OK) rc = sqlite3_key(db, a.constData(), static_cast<int>(a.size()));
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_rekey(db, b.constData(), static_cast<int>(b.size()));
    const QString texto = rc == SQLITE_OK ? QString() : QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) throw Falha(Origem::Base, rc, texto);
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

// Makes everything of the program's schema the file lacks: every index
// (each in one sorted pass) and trigger. Each statement says IF NOT EXISTS,
// so what the file has costs nothing.
void completaEsquema(Database& d) {
    d.executeRaw("PRAGMA threads = 4", {});
    for (const SchemaPart* part : SchemaCatalog::all())
        for (const char* sql : part->create) d.executeRaw(sql, {});
}

// On the server the working files go to a private folder of this run in the
// machine's temporary folder: a server's database has no folder beside it.
// What killed backups and restores left there (a decoded copy of the
// clinic's data) goes first.
SafeFile::WorkFolder pastaLocal() {
    const QString temporaria = QDir::tempPath();
    SafeFile::removeLeftoverFolders(temporaria, {SafeFile::tempPrefix(Pasta_Servidor)});
    try {
        return SafeFile::WorkFolder(temporaria, Pasta_Servidor);
    } catch (const SafeFile::Error& e) {
        throw Falha(Origem::Recusa, ArquivoDaBase,
                    QStringLiteral("Não foi possível criar o arquivo de trabalho: %1").arg(e.text()));
    }
}

// The server's backup: every table as one read transaction sees them, in an
// encrypted file of the program's own (keyed with the password setting,
// which a restore on the server or on a single machine is given), compressed
// as any backup.
bool backupDoServidor(Database& base, HuffmanCodec& codec, const QString& destino) {
    const SafeFile::WorkFolder pasta = pastaLocal();
    const QString trabalho = pasta.filePath(Trabalho_Backup);
    const QString chave = Funcoes_Gerais::Senha_Base();
    try {
        ServerSnapshot::TakeInto(base, trabalho, chave);
    } catch (const DbError& e) {
        throw Falha_Da_Base(e);
    }
    return codec.EncodeFile(trabalho, destino, verificacaoDa(chave));
}

// From a restore's first step, before its backup is decoded and judged,
// until its content is in place, no other workstation writes into the
// database it replaces: what one saved meanwhile would be thrown away after
// being reported saved. Given up with the restore when it fails.
class Fechada {
public:
    explicit Fechada(Database& base) : m_base(base) {
        try {
            m_base.HoldForRestore();
        } catch (const DbError& e) {
            throw Falha_Da_Base(e);
        }
    }
    ~Fechada() {
        // After the content went in, nothing is left to give up.
        m_base.Rollback();
    }
    Fechada(const Fechada&) = delete;
    Fechada& operator=(const Fechada&) = delete;

private:
    Database& m_base;
};

// The server's restore: the decoded file, judged as any, replaces every
// table's rows in one transaction. An empty database on the server (a
// clinic moving its file to a server) gets the program's tables first.
void restauraNoServidor(HuffmanCodec& codec, const QString& arquivo, Database* aberta, const QString& endereco,
                        const QString& chave, const PedeSenha& pedeSenha) {
    std::unique_ptr<Database> propria;
    Database* destino = aberta;
    try {
        if (!destino) {
            if (Database::OpenAsIs(endereco, chave)->SchemaVersion() <= 0) Database::Create(endereco, chave);
            propria = Database::Open(endereco, chave);
            destino = propria.get();
        }
    } catch (const DbError& e) {
        throw Falha_Da_Base(e);
    }
    const Fechada fechada(*destino);
    ChaveDoBackup doBackup = chaveDoBackup(arquivo, chave);
    const SafeFile::WorkFolder pasta = pastaLocal();
    const QString trabalho = pasta.filePath(Trabalho_Restore);
    try {
        codec.DecodeFile(
            arquivo, trabalho, QString(),
            [&](const QString& decodificado) {
                const QString usada = chaveQueAbre(decodificado, doBackup);
                julga(decodificado, usada);
                std::unique_ptr<Database> origem = Database::Open(decodificado, usada);
                ServerSnapshot::PutFrom(*origem, *destino);
                return true;
            },
            doBackup.dados, [&](const QByteArray& primeiros, qint64 tamanho) {
                decideChave(primeiros, tamanho, doBackup, pedeSenha);
                cabeNoDisco(trabalho, tamanho);
            });
    } catch (const HuffmanError& e) {
        throw Falha(Origem::Codec, e.number(), e.description());
    } catch (const DbError& e) {
        throw Falha_Da_Base(e);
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
        throw Falha(Origem::Recusa, ArquivoDaBase,
                    QStringLiteral("O arquivo de trabalho ou o backup seria a própria base de dados."));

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
        throw Falha_Da_Base(e);
    }
    return codec.EncodeFile(trabalho->path(), destino, verificacaoSe(trabalho->path(), Funcoes_Gerais::Senha_Base()));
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
    return Falha(Origem::Sistema, erro, QStringLiteral("%1: %2").arg(alvo, QString::fromLocal8Bit(std::strerror(erro))));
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
            throw Falha_Da_Base(DbError(SQLITE_BUSY, QString()));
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
              const QString& chave, const std::function<void(Etapa)>& aviso, const PedeSenha& pedeSenha) {
    Andamento andamento;
    if (aberta ? aberta->IsServer() : Database::IsServerAddress(caminho)) {
        restauraNoServidor(codec, arquivo, aberta, caminho, chave, pedeSenha);
        return;
    }
    QString alvo = aberta ? aberta->Path() : caminho;
    // Through a link the file it names is replaced.
    if (const QFileInfo info(alvo); !aberta && info.isSymLink() && info.exists()) alvo = info.canonicalFilePath();
    // Also a copy of a database file half put in place by a killed run.
    limpaSobras(alvo, Trabalho_Restore, {SafeFile::tempPrefix(QFileInfo(alvo).fileName())});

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
    // A file that does not open has no writer to keep out.
    std::optional<Fechada> fechada;
    if (destino) fechada.emplace(*destino);
    ChaveDoBackup doBackup = chaveDoBackup(arquivo, chave);
    confere(arquivo, doBackup.dados);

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
            const QString usada = chaveQueAbre(decodificado, doBackup);
            julga(decodificado, usada, aviso);
            if (usada != chave) trocaChave(decodificado, usada, chave);
            try {
                // Opened as the program opens it, so tables a newer program
                // adds are there before the content goes in, and with every
                // index and trigger (a server's backup carries none).
                std::unique_ptr<Database> origem = Database::Open(decodificado, chave);
                completaEsquema(*origem);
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
                throw Falha_Da_Base(e);
            }
            return true;
        }, doBackup.dados, [&](const QByteArray& primeiros, qint64 tamanho) {
            decideChave(primeiros, tamanho, doBackup, pedeSenha);
            cabeNoDisco(trabalho->path(), tamanho);
        });
    } catch (const HuffmanError& e) {
        throw Falha(Origem::Codec, e.number(), e.description());
    } catch (const DbError& e) {
        throw Falha_Da_Base(e);
    }
}

}  // namespace BackupCore
