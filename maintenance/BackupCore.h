#pragma once
// The steps of a backup and of a restore, apart from the windows, which only
// show progress and messages.
//
// The database file may be open on other workstations, so it is never
// unlinked or renamed over while it can be open: its copy is taken, and a
// restore put into it, through the engine's online backup under the engine's
// own locking. Only a database file nobody can open is replaced by a rename.

#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

class Database;
class DbError;
class HuffmanCodec;

namespace BackupCore {

inline const QString Nome_Backup = QStringLiteral("Vorlen_Backup.bk");
// Working files beside the database are named after these, one per run
// (".fileBack.mdb.<random>.tmp"); what a killed run left is removed by the
// next run of the same kind.
inline const QString Trabalho_Backup = QStringLiteral("fileBack.mdb");
inline const QString Trabalho_Restore = QStringLiteral("Vorlen_Backup.mdb");
// A backup or a restore on the server works in a folder of its own in the
// system's temporary folder (".vorlen-servidor.<random>.tmp"); the next
// backup or restore on the server removes what a killed one left there.
inline const QString Pasta_Servidor = QStringLiteral("vorlen-servidor");

// The numbers of this core's own refusals. They share their range with the
// database layer's numbers (3049 is also DbErrors::UpgradeFailed, 3050 also
// DbErrors::NetworkFolder), which a failure of the database passes on as they
// come: a Falha says by its origin which one it is.
//
// Number of the refusal of a decoded file that is not a sound database of
// this program (foreign content, another key, damage).
constexpr int ArquivoInvalido = 3049;
// A backup or restore asked for while one runs.
constexpr int EmAndamento = 3050;
// A working file or backup file that would be the database file itself.
constexpr int ArquivoDaBase = 3051;
// A backup made with another password, whose password was not given.
constexpr int OutraSenha = 3052;
// A backup whose decoded copy the disk it is written to cannot hold.
constexpr int SemEspaco = 3053;

// Whose number a failure carries.
enum class Origem {
    Recusa,   // one of this core's own refusals above
    Base,     // the database: its engine's code or a DbErrors number
    Sistema,  // the operating system's error number
    Codec,    // the codec's error number
};

// A step that failed: the number and text the window shows, and where the
// number comes from (the same number means different things by origin).
class Falha : public std::runtime_error {
public:
    Falha(Origem origem, qint64 numero, const QString& texto);
    Origem origem() const { return m_origem; }
    qint64 numero() const { return m_numero; }
    const QString& texto() const { return m_texto; }
    // True for the core's own refusal of that number, never for a database
    // or system failure that happens to carry the same number.
    bool recusa(int numeroProprio) const { return m_origem == Origem::Recusa && m_numero == numeroProprio; }

private:
    Origem m_origem;
    qint64 m_numero;
    QString m_texto;
};

// A failure of the database as a step's failure: its number and text as the
// layer gives them (a file held by another workstation said in words).
Falha Falha_Da_Base(const DbError& e);

// The backup file for the folder as typed ("/" and the file's name).
QString Arquivo_Backup(const QString& pasta);
// A working file beside the database file.
QString Arquivo_Trabalho(const QString& caminhoBase, const QString& nome);

// True while a backup or a restore runs (their progress lets the event loop
// in): nothing may start a second one.
bool Em_Andamento();

// Compacts the open database in place when enough of its pages lie unused;
// skipped (false) when another workstation holds the file.
bool Compacta(Database& base);

// Asks the person for the password a backup was made with (the text says
// why); nothing when they cancel. Asked at most once a restore.
using PedeSenha = std::function<std::optional<QString>(const QString& motivo)>;

// The backup: compacts the open database in place (skipped when another
// workstation holds the file), copies it consistently into the working file
// beside it, compresses that into `destino` with the codec (whose messages
// say how it went), and deletes the working file. The connection stays open
// throughout. True only when the backup file was written; a failure before
// the compression is thrown as a Falha, and the previous backup file stays.
// The file carries after its compressed data a one-way check of the
// password setting, when that password opens the copy: a restore then tells
// a backup made with another password from a damaged one.
bool Faz_Backup(Database& base, HuffmanCodec& codec, const QString& destino);

// The restore: checks `arquivo` and decodes it into a working file of its
// own beside the database,
// accepts it only when it opens with the key, passes the integrity check and
// holds this program's tables, then puts its content in place: into `aberta`
// when a database is open, else into the file `caminho` (through its own
// connection when the file opens, else by a temporary file and a rename).
// Any failure is thrown as a Falha; the database is then byte for byte as it
// was and the working file is gone.
// `aviso` hears, now and then, what the restore does once the decoding is
// done: during Verificando other events may run; during Copiando the open
// database is mid-copy, so only painting may.
// The decoded data's first page is tried with `chave` before anything is
// written, whatever the backup's password check says (a damaged check must
// not refuse an intact backup). One it does not open was made with another
// password: it takes the password `pedeSenha` gives, for this restore only,
// and its content is put in place under `chave`. Without an answer, or with
// a password that is not the backup's, it is refused (OutraSenha); a
// damaged backup, or one whose first page gives it another length than the
// backup declares, is ArquivoInvalido.
enum class Etapa { Verificando, Copiando };
void Restaura(HuffmanCodec& codec, const QString& arquivo, Database* aberta, const QString& caminho,
              const QString& chave, const std::function<void(Etapa)>& aviso = {}, const PedeSenha& pedeSenha = {});

}  // namespace BackupCore
