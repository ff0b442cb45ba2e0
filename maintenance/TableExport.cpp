#include "maintenance/TableExport.h"

#include "platform/AppPaths.h"
#include "platform/Database.h"
#include "platform/QueryCatalog.h"

#include <QDate>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <limits>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

namespace TableExport {

namespace {
// The statements of each offered table. The table's name reaches SQL only
// through these fixed texts, so a name typed in the window can never change
// what runs.
struct Listed {
    const char* name;
    const char* key;  // the field rows are ordered by; nullptr: the first field
    FixedSql select;  // on the server
    FixedSql keyed;   // on the file: the rows from a key on, the key once more as the last field
    FixedSql count;
};
// Rows go in key order on either engine: the server would otherwise hand
// them in the order they happen to be stored. The two tables this program
// does not make go by their first field, their code by custom, on the
// server; on the file they have no key to read them in parts by, and go by
// the engine's row number, the order they were stored in.
const Listed kListed[] = {
    {"Agenda", "id", "SELECT * FROM Agenda ORDER BY id", "SELECT *, id FROM Agenda WHERE id >= ?1 ORDER BY id",
     "SELECT count(*) FROM Agenda"},
    {"Paciente", "id_paciente", "SELECT * FROM Paciente ORDER BY id_paciente",
     "SELECT *, id_paciente FROM Paciente WHERE id_paciente >= ?1 ORDER BY id_paciente",
     "SELECT count(*) FROM Paciente"},
    {"Empresa", nullptr, "SELECT * FROM Empresa ORDER BY 1", "SELECT *, rowid FROM Empresa WHERE rowid >= ?1 ORDER BY rowid",
     "SELECT count(*) FROM Empresa"},
    {"Profissao", "Cod_profissao", "SELECT * FROM Profissao ORDER BY Cod_profissao",
     "SELECT *, Cod_profissao FROM Profissao WHERE Cod_profissao >= ?1 ORDER BY Cod_profissao",
     "SELECT count(*) FROM Profissao"},
    {"Hist_Backup", "Id", "SELECT * FROM Hist_Backup ORDER BY Id", "SELECT *, Id FROM Hist_Backup WHERE Id >= ?1 ORDER BY Id",
     "SELECT count(*) FROM Hist_Backup"},
    {"TAB_LOCAL_VOTACAO", nullptr, "SELECT * FROM TAB_LOCAL_VOTACAO ORDER BY 1",
     "SELECT *, rowid FROM TAB_LOCAL_VOTACAO WHERE rowid >= ?1 ORDER BY rowid", "SELECT count(*) FROM TAB_LOCAL_VOTACAO"},
};

bool g_onePass = false;
void (*g_chunkHook)(qint64) = nullptr;

const Listed* listed(const QString& table) {
    for (const Listed& l : kListed)
        if (table == QLatin1String(l.name)) return &l;
    return nullptr;
}

// Type numbers as the data-access layer numbers them.
enum : int {
    adBigInt = 20,
    adDouble = 5,
    adDate = 7,
    adBoolean = 11,
    adVariant = 12,
    adNumeric = 131,
    adVarWChar = 202,
    adBSTR = 8,
    adBinary = 128,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// "dd/mm/yyyy" of a real day the spreadsheet can hold (its calendar starts
// in 1900); anything else stays text.
bool parseDay(const unsigned char* s, int n, lxw_datetime* out) {
    if (n != 10 || s[2] != '/' || s[5] != '/') return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    const int d = (s[0] - '0') * 10 + (s[1] - '0');
    const int m = (s[3] - '0') * 10 + (s[4] - '0');
    const int y = (s[6] - '0') * 1000 + (s[7] - '0') * 100 + (s[8] - '0') * 10 + (s[9] - '0');
    if (y < 1900 || !QDate::isValid(y, m, d)) return false;
    *out = lxw_datetime{y, m, d, 0, 0, 0.0};
    return true;
}

struct StmtGuard {
    sqlite3_stmt* st = nullptr;
    ~StmtGuard() { sqlite3_finalize(st); }
};

// One value as the workbook will hold it.
struct Cell {
    enum Kind : std::uint8_t { Empty, Number, Day, Text } kind = Empty;
    double number = 0;
    lxw_datetime day{};
    std::size_t text = 0;   // where its text begins in the chunk's text
    std::size_t bytes = 0;  // its length: a text may hold a NUL of its own
};

// Records read ahead: the cells of the exported fields, row after row.
struct Chunk {
    int rows = 0;
    std::vector<Cell> cells;
    std::string text;  // every text of the chunk, each followed by a NUL
};

// Whole numbers beyond 2^53 would lose digits as spreadsheet numbers.
constexpr qint64 kExactInteger = qint64(1) << 53;

// Reads the records on a thread of its own, handing chunks of converted
// records to the thread that writes them. The producer hands each record to
// row(), which says when to stop, and returns why reading failed ("" when
// every record was read).
class RecordReader {
public:
    using Producer = std::function<QString(RecordReader&)>;
    explicit RecordReader(Producer produce) : m_produce(std::move(produce)) {
        m_thread = std::thread([this] { run(); });
    }
    ~RecordReader() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // The next chunk (valid until the next call), or nullptr after the last.
    const Chunk* next() {
        std::unique_lock lock(m_mutex);
        if (m_taken) {
            m_free.push_back(std::move(*m_taken));
            m_taken.reset();
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
        if (m_ready.empty()) return nullptr;
        m_taken = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return &*m_taken;
    }
    // Why reading stopped early; empty when every record was read.
    QString error() const { return m_error; }

    // A chunk to fill: waits while the writer is as far behind as the reading
    // may run ahead. False once the writer has stopped: the producer then
    // reads no further.
    bool room() {
        if (m_chunk) return true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kAhead; });
        if (m_stop) return false;
        m_chunk.emplace();
        if (!m_free.empty()) {
            m_chunk = std::move(m_free.back());
            m_free.pop_back();
        }
        m_chunk->rows = 0;
        m_chunk->cells.clear();
        m_chunk->text.clear();
        return true;
    }
    // One more record into the chunk room() gave, its exported fields
    // converted by `fill`. False when that filled the chunk, which goes to
    // the writer: the next record needs room() again.
    template <class Fill>
    bool add(Fill&& fill) {
        fill(*m_chunk);
        if (++m_chunk->rows < kRows) return true;
        hand();
        return false;
    }

    static void addText(Chunk& chunk, Cell& cell, const char* s, std::size_t n) {
        cell.kind = Cell::Text;
        cell.text = chunk.text.size();
        cell.bytes = n;
        chunk.text.append(s, n);
        chunk.text.push_back('\0');
    }
    static void addInteger(Chunk& chunk, Cell& cell, qint64 v) {
        if (v > -kExactInteger && v < kExactInteger) {
            cell.kind = Cell::Number;
            cell.number = static_cast<double>(v);
        } else {
            const QByteArray digits = QByteArray::number(v);
            addText(chunk, cell, digits.constData(), static_cast<std::size_t>(digits.size()));
        }
    }
    static void addTextOrDay(Chunk& chunk, Cell& cell, const unsigned char* t, int n) {
        if (n == 0) return;
        if (parseDay(t, n, &cell.day))
            cell.kind = Cell::Day;
        else
            addText(chunk, cell, reinterpret_cast<const char*>(t), static_cast<std::size_t>(n));
    }

    // The file's rows through a keyed statement (rows from the key bound as
    // ?1 on, in key order, the key as field `key`), one chunk per read: the
    // statement is reset between chunks, which lets go of the file's read
    // lock, so a save on another workstation waits for one chunk's read at
    // most, never for the whole table, nor for the writer of the workbook.
    // Each chunk goes on after the last key read: a record saved meanwhile
    // is in the workbook when its key comes after it.
    static Producer fromKeyedStatement(sqlite3_stmt* st, int key, const std::vector<bool>& exported) {
        return [st, key, &exported](RecordReader& reader) {
            const auto fill = [&](Chunk& chunk) { read(st, exported, chunk); };
            sqlite3* h = sqlite3_db_handle(st);
            sqlite3_mutex* connection = sqlite3_db_mutex(h);
            qint64 from = std::numeric_limits<qint64>::min();
            bool reading = false;
            while (reader.room()) {
                if (!reading) sqlite3_bind_int64(st, 1, from);
                // The chunk is read holding the connection: every column call
                // locks it on its own, and held here for the chunk those locks
                // are a count on this thread's hold instead of an atomic
                // operation per field.
                sqlite3_mutex_enter(connection);
                int rc = SQLITE_DONE;
                bool full = false;
                while (!full && (rc = sqlite3_step(st)) == SQLITE_ROW) {
                    from = sqlite3_column_int64(st, key);
                    full = !reader.add(fill);
                }
                sqlite3_mutex_leave(connection);
                if (!full) {
                    const QString error = rc == SQLITE_DONE ? QString() : Database::FileErrorText(h, rc);
                    sqlite3_reset(st);
                    return error;
                }
                reading = g_onePass;
                // The read lock goes before the wait for room.
                if (!reading) sqlite3_reset(st);
                if (from == std::numeric_limits<qint64>::max()) break;
                ++from;
            }
            sqlite3_reset(st);
            return QString();
        };
    }

private:
    static constexpr int kRows = 512;
    static constexpr std::size_t kAhead = 4;

    void hand() {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(*m_chunk));
        m_chunk.reset();
        m_changed.notify_all();
    }

    void run() {
        const QString error = m_produce(*this);
        if (m_chunk) hand();
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_finished = true;
        m_changed.notify_all();
    }

    static void read(sqlite3_stmt* st, const std::vector<bool>& exported, Chunk& chunk) {
        const int cols = static_cast<int>(exported.size());
        for (int c = 0; c < cols; ++c) {
            if (!exported[static_cast<std::size_t>(c)]) continue;
            Cell& cell = chunk.cells.emplace_back();
            // The field's value fetched once; the connection is held, so
            // reading it through the value calls is safe.
            sqlite3_value* value = sqlite3_column_value(st, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                addInteger(chunk, cell, sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT: {
                const double v = sqlite3_value_double(value);
                if (std::isfinite(v)) {
                    cell.kind = Cell::Number;
                    cell.number = v;
                } else {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(value));
                    addText(chunk, cell, t, static_cast<std::size_t>(sqlite3_value_bytes(value)));
                }
                break;
            }
            case SQLITE_TEXT:
                addTextOrDay(chunk, cell, sqlite3_value_text(value), sqlite3_value_bytes(value));
                break;
            default:  // Null, or binary data kept in a field of another type: an empty cell
                break;
            }
        }
    }

    Producer m_produce;
    std::optional<Chunk> m_chunk;  // being filled by the producer
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_ready;
    std::vector<Chunk> m_free;
    std::optional<Chunk> m_taken;
    bool m_stop = false;
    bool m_finished = false;
    QString m_error;
};

// One record read from the database server, as the file's are converted.
void readValues(const std::vector<QVariant>& values, const std::vector<bool>& exported, Chunk& chunk) {
    for (std::size_t c = 0; c < exported.size() && c < values.size(); ++c) {
        if (!exported[c]) continue;
        Cell& cell = chunk.cells.emplace_back();
        const QVariant& v = values[c];
        if (v.isNull()) continue;
        if (v.typeId() == QMetaType::LongLong) {
            RecordReader::addInteger(chunk, cell, v.toLongLong());
        } else if (v.typeId() == QMetaType::Double && std::isfinite(v.toDouble())) {
            cell.kind = Cell::Number;
            cell.number = v.toDouble();
        } else if (v.typeId() != QMetaType::QByteArray) {
            const QByteArray t = v.toString().toUtf8();
            RecordReader::addTextOrDay(chunk, cell, reinterpret_cast<const unsigned char*>(t.constData()),
                                       static_cast<int>(t.size()));
        }
    }
}

// The server keeps unquoted names in small letters; a field's heading keeps
// the spelling its table was made with.
QString declaredName(const char* table, const QString& field) {
    for (const SchemaPart* part : SchemaCatalog::all()) {
        if (QString::fromLatin1(part->table).compare(QLatin1String(table), Qt::CaseInsensitive) != 0) continue;
        for (const char* create : part->create) {
            const QString text = QString::fromUtf8(create);
            static const QRegularExpression word(QStringLiteral("[(,]\\s*\"?([^\\s\",()]+)\"?\\s"));
            for (auto m = word.globalMatch(text); m.hasNext();) {
                const QString name = m.next().captured(1);
                if (name.compare(field, Qt::CaseInsensitive) == 0) return name;
            }
        }
    }
    return field;
}

// Why the workbook could not be written, in the user's words.
QString reason(lxw_error e) {
    switch (e) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
        return QStringLiteral("Falha ao gravar o arquivo: verifique se a pasta permite gravação e se há espaço livre "
                              "no disco.");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Falha no arquivo de trabalho da pasta temporária do sistema: verifique se há espaço "
                              "livre no disco.");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Memória insuficiente.");
    default:
        return QStringLiteral("Falha ao montar a planilha (%1).").arg(QString::fromUtf8(lxw_strerror(e)));
    }
}

bool escapeLike(const char* text, std::size_t bytes, std::size_t at);

// How many bytes of a UTF-8 text fit in a cell: the sheet counts its
// characters as UTF-16 does (one beyond U+FFFF counts two), and a character
// is never cut in two. The writer counts a literal "_xHHHH_" with the six
// characters of its escape, so the text written must fit that count too;
// and such a literal is kept whole or not at all (with any literal sharing
// its underscores), so that what is kept reads back as it was written.
std::size_t cellPrefix(const char* text, std::size_t bytes) {
    std::size_t at = 0, units = 0, written = 0;
    std::size_t literalStart = 0, literalEnd = 0;  // the last literal, and those it overlaps
    while (at < bytes) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::size_t width = len == 4 ? 2 : 1;
        const bool literal = lead == '_' && escapeLike(text, bytes, at);
        const std::size_t escape = literal ? 6 : 0;
        if (units + width > std::size_t(CellTextMax) || written + 1 + escape > std::size_t(CellTextMax) ||
            at + len > bytes)
            break;
        if (literal) {
            if (at >= literalEnd) literalStart = at;
            literalEnd = at + 7;
        }
        units += width;
        written += 1 + escape;
        at += len;
    }
    return at < literalEnd ? literalStart : at;
}
// What exports killed halfway left in a folder: part workbooks (patient
// data) of any table or name, which no running export holds. An export to
// the same name would only clear its own. Returns whether any is left (held
// by an export running now).
bool removePartWorkbooks(const QString& folder) {
    static const QRegularExpression part(QStringLiteral("^\\.(.+\\.xlsx)\\.([0-9a-f]{8}\\.tmp|[a-z0-9]{6})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto parts = [&folder] {
        QStringList prefixes;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (const QRegularExpressionMatch m = part.match(name); m.hasMatch())
                prefixes << SafeFile::tempPrefix(m.captured(1));
        return prefixes;
    };
    const QStringList prefixes = parts();
    if (prefixes.isEmpty()) return false;
    SafeFile::removeLeftovers(folder, prefixes);
    return !parts().isEmpty();
}

// The folders exports made their part workbooks in, kept in the program
// folder until no part workbook is left there: a killed export's is found by
// the next export, whatever folder that one writes to. One folder a line,
// percent-encoded (a folder's name may hold a line break).
QString workFoldersFile() { return AppPaths::programFile(QStringLiteral("exportacoes.lst")); }

QStringList workFolders() {
    QByteArray bytes;
    if (SafeFile::readSmallFile(workFoldersFile(), 1 << 20, &bytes) != SafeFile::ReadStatus::Ok) return {};
    QStringList out;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty()) out << QString::fromUtf8(QByteArray::fromPercentEncoding(line));
    out.removeDuplicates();
    return out;
}

void keepWorkFolders(const QStringList& folders) {
    QByteArray bytes;
    for (const QString& f : folders) bytes += f.toUtf8().toPercentEncoding("/") + '\n';
    // Not kept: the destination's own folder is still swept by each export there.
    AppPaths::writeFileAtomically(workFoldersFile(), bytes);
}

// Sweeps every folder named and every folder kept; those where a part
// workbook is left (an export running now), and `adding`, stay kept.
void sweepWorkFolders(const QStringList& folders, const QString& adding = QString()) {
    const QStringList kept = workFolders();
    QStringList all = kept + folders;
    all.removeDuplicates();
    QStringList still;
    for (const QString& f : all)
        if (removePartWorkbooks(f) || f == adding) still << f;
    if (!adding.isEmpty() && !still.contains(adding)) still << adding;
    if (still != kept) keepWorkFolders(still);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_xHHHH_" at `at`: a spreadsheet program reads it as the character HHHH.
bool escapeLike(const char* text, std::size_t bytes, std::size_t at) {
    return at + 7 <= bytes && text[at] == '_' && text[at + 1] == 'x' && isHex(text[at + 2]) && isHex(text[at + 3]) &&
           isHex(text[at + 4]) && isHex(text[at + 5]) && text[at + 6] == '_';
}

// True when the text is UTF-8 the sheet's XML can hold as it stands: well
// formed, without NUL, U+FFFE or U+FFFF (not characters of XML) and without
// a "_xHHHH_" a reader would take for an escape.
bool cellReady(const char* text, std::size_t bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < bytes) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (c == 0 || (c == '_' && escapeLike(text, bytes, i))) return false;
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > bytes) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and beyond U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

// The text decoded as the server's rows are (every byte that is not UTF-8
// becomes the replacement character), NUL, U+FFFE and U+FFFF replaced as well.
std::string mended(const char* text, std::size_t bytes) {
    QString t = QString::fromUtf8(text, qsizetype(bytes));
    for (QChar& c : t)
        if (c.unicode() == 0 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) c = QChar::ReplacementCharacter;
    const QByteArray u = t.toUtf8();
    return std::string(u.constData(), std::size_t(u.size()));
}

// A literal "_xHHHH_" escaped ("_x005F_xHHHH_") so that it reads back as typed.
std::string escapedLiterals(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 12);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (escapeLike(text.data(), text.size(), i)) out += "_x005F";
        out += text[i];
    }
    return out;
}

// The field the table's rows are ordered by (its key) and where a row's
// value of it is among the row's cells, to name a row by its key.
struct RowKey {
    QString field;
    int cell = -1;  // among the exported fields; -1 when not exported
    RowKey(const Listed& l, const QStringList& names, const std::vector<bool>& exported) {
        int column = 0;
        if (l.key)
            column = int(names.indexOf(QRegularExpression(QStringLiteral("^%1$").arg(QLatin1String(l.key)),
                                                          QRegularExpression::CaseInsensitiveOption)));
        if (column < 0 || column >= int(names.size()) || !exported[std::size_t(column)]) return;
        field = names.at(column);
        cell = int(std::count(exported.begin(), exported.begin() + column, true));
    }
    // The key's value in the row whose cells start at `start`.
    QString of(const Chunk& chunk, std::size_t start) const {
        if (cell < 0) return {};
        const Cell& c = chunk.cells[start + std::size_t(cell)];
        switch (c.kind) {
        case Cell::Number:
            return c.number == std::floor(c.number) ? QString::number(qint64(c.number)) : QString::number(c.number);
        case Cell::Text:
            return QString::fromUtf8(chunk.text.data() + c.text, qsizetype(c.bytes));
        case Cell::Day:
            return QDate(c.day.year, c.day.month, c.day.day).toString(QStringLiteral("dd/MM/yyyy"));
        case Cell::Empty:
            break;
        }
        return {};
    }
};
}  // namespace

QString cellName(qint64 row, int column) {
    char name[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell(name, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
    return QString::fromLatin1(name);
}

const QStringList& ExportableTables() {
    static const QStringList names = [] {
        QStringList out;
        for (const Listed& l : kListed) out << QString::fromLatin1(l.name);
        return out;
    }();
    return names;
}

bool IsFileThere(const QString& file) {
    if (file.isEmpty() || QFileInfo(file).isDir()) return false;
    // Without waiting: a pipe opened for reading would wait for a writer.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool IsFldTypeOKEdit(int type) {
    return type != adBSTR && type != adBinary && type != adVarBinary && type != adLongVarBinary;
}

int fieldType(const QString& declaredType) {
    const QString t = declaredType.trimmed().toUpper();
    if (t.isEmpty()) return adVariant;  // a field declared without a type takes any value
    if (t.contains(QLatin1String("INT"))) return adBigInt;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return adVarWChar;
    if (t.contains(QLatin1String("VARBINARY"))) return adVarBinary;
    if (t.contains(QLatin1String("BINARY"))) return adBinary;
    if (t.contains(QLatin1String("BLOB"))) return adLongVarBinary;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return adDouble;
    if (t.contains(QLatin1String("BOOL")) || t == QLatin1String("BIT")) return adBoolean;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) return adDate;
    return adNumeric;
}

QStringList tableNames(Database& db) {
    Recordset r = db.IsServer() ? db.OpenRecordset("SELECT tablename AS name FROM pg_catalog.pg_tables "
                                                   "WHERE schemaname = current_schema()")
                                : db.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table'");
    QStringList out;
    for (r.MoveFirst(); !r.IsEOF(); r.MoveNext()) {
        QString name = r.Text(u"name");
        // The server keeps unquoted names in small letters: each offered
        // table goes by the spelling it is offered under.
        if (db.IsServer())
            for (const Listed& l : kListed)
                if (name.compare(QLatin1String(l.name), Qt::CaseInsensitive) == 0) name = QString::fromLatin1(l.name);
        out << name;
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

QStringList offeredTables(const QStringList& names) {
    QStringList out;
    for (const QString& name : names) {
        if (name.left(4).toUpper() == QLatin1String("MSYS") || name.left(11).toUpper() == QLatin1String("SWITCHBOARD") ||
            name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (ExportableTables().contains(name, Qt::CaseSensitive)) out << name;
    }
    return out;
}

void SweepLeftovers(const QString& path) { sweepWorkFolders({QFileInfo(path).absolutePath()}); }

QString destination(const QString& folder, const QString& table) {
    QString out = folder;
    if (!out.isEmpty() && !out.endsWith(u'/')) out += u'/';
    return out + table + QStringLiteral(".xlsx");
}

qint64 rowCount(Database& db, const QString& table) {
    const Listed* l = listed(table);
    if (!l) throw DbError(DbErrors::UnknownQuery, QStringLiteral("A tabela %1 não pode ser exportada").arg(table));
    Recordset r = db.OpenRecordset(l->count);
    return r.Row(0).at(0).toLongLong();
}

Outcome exportTable(Database& db, const QString& table, const QString& path, Progress* progress) {
    SweepLeftovers(path);
    Outcome out;
    const Listed* l = listed(table);
    if (!l) {
        out.error = QStringLiteral("A tabela %1 não pode ser exportada.").arg(table);
        return out;
    }
    // The fields, their declared types and the records, from either engine.
    QStringList names, types;
    StmtGuard g;
    RecordReader::Producer produce;
    if (db.IsServer()) {
        try {
            if (rowCount(db, table) == 0) {
                out.status = Outcome::NoRecords;
                return out;
            }
            const Recordset fields = db.OpenRecordset(
                "SELECT column_name, upper(data_type) FROM information_schema.columns "
                "WHERE table_schema = current_schema() AND table_name = lower(?) ORDER BY ordinal_position",
                {QString::fromLatin1(l->name)});
            for (int i = 0; i < fields.Size(); ++i) {
                names << declaredName(l->name, fields.Row(i)[0].toString());
                types << fields.Row(i)[1].toString();
            }
        } catch (const DbError& e) {
            out.error = e.text();
            return out;
        }
    } else {
        sqlite3* h = db.Handle();
        int rc = SQLITE_MISUSE;
        if (!h || (rc = sqlite3_prepare_v2(h, l->keyed.text(), -1, &g.st, nullptr)) != SQLITE_OK) {
            out.error = h ? Database::FileErrorText(h, rc) : QStringLiteral("Base de dados fechada.");
            return out;
        }
        sqlite3_bind_int64(g.st, 1, std::numeric_limits<qint64>::min());
        rc = sqlite3_step(g.st);
        const QString error = rc == SQLITE_ROW || rc == SQLITE_DONE ? QString() : Database::FileErrorText(h, rc);
        // Nothing of the file stays locked until the records are read.
        sqlite3_reset(g.st);
        if (rc == SQLITE_DONE) {
            out.status = Outcome::NoRecords;
            return out;
        }
        if (!error.isEmpty()) {
            out.error = error;
            return out;
        }
        // The last field is the key the records are read by.
        for (int c = 0; c + 1 < sqlite3_column_count(g.st); ++c) {
            const char* decl = sqlite3_column_decltype(g.st, c);
            names << QString::fromUtf8(sqlite3_column_name(g.st, c));
            types << QString::fromUtf8(decl ? decl : "");
        }
    }
    const int cols = static_cast<int>(names.size());
    if (cols == 0) {
        out.status = Outcome::NoFields;
        return out;
    }
    if (cols > LXW_COL_MAX) {
        out.error = QStringLiteral("A tabela tem %1 campos; uma planilha comporta %2.").arg(cols).arg(LXW_COL_MAX);
        return out;
    }
    std::vector<bool> exported(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) exported[static_cast<std::size_t>(c)] = IsFldTypeOKEdit(fieldType(types.at(c)));
    if (db.IsServer())
        produce = [&db, l, &exported](RecordReader& reader) {
            try {
                db.ForEachRow(l->select, [](const QStringList&) {}, [&](const std::vector<QVariant>& values) {
                    if (!reader.room()) return false;
                    reader.add([&](Chunk& chunk) { readValues(values, exported, chunk); });
                    return true;
                });
            } catch (const DbError& e) {
                return e.text();
            }
            return QString();
        };
    else
        produce = RecordReader::fromKeyedStatement(g.st, cols, exported);

    const QFileInfo target(path);
    if (target.isDir()) {
        out.error = QStringLiteral("%1 é uma pasta: informe também o nome do arquivo.").arg(path);
        return out;
    }
    if (!target.absoluteDir().exists()) {
        out.error = QStringLiteral("A pasta %1 não existe.").arg(target.absolutePath());
        return out;
    }

    // Kept before the part workbook is made: a kill at any point after
    // leaves it where the next export looks.
    sweepWorkFolders({}, target.absolutePath());

    QString error;
    bool workbookError = false;
    qint64 written = 0;
    const bool ok = AppPaths::replaceFileAtomically(
        path,
        [&](const QString& tempPath) {
            lxw_workbook_options options{};
            options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
            lxw_workbook* wb = workbook_new_opt(QFile::encodeName(tempPath).constData(), &options);
            workbookError = true;  // until the workbook is closed, a failure is told here
            if (!wb) {
                error = reason(LXW_ERROR_MEMORY_MALLOC_FAILED);
                return false;
            }
            auto fail = [&](const QString& why) {
                error = why;
                lxw_workbook_free(wb);
                return false;
            };
            lxw_worksheet* ws = workbook_add_worksheet(wb, l->name);
            lxw_format* dayFormat = workbook_add_format(wb);
            if (!ws || !dayFormat) return fail(reason(LXW_ERROR_MEMORY_MALLOC_FAILED));
            format_set_num_format(dayFormat, "dd/mm/yyyy");

            for (int c = 0; c < cols; ++c)
                if (exported[static_cast<std::size_t>(c)])
                    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names.at(c).toUtf8().constData(), nullptr);

            const RowKey key(*l, names, exported);
            // The records are read on a thread of their own while this one
            // writes the cells: the engine's decoding and the workbook's
            // writing then take turns on different cores.
            RecordReader reader(produce);
            lxw_row_t row = 1;
            for (const Chunk* chunk; (chunk = reader.next()) != nullptr;) {
                std::size_t k = 0;
                for (int r = 0; r < chunk->rows; ++r, ++row) {
                    const std::size_t rowStart = k;
                    if (row >= MaxSheetRows)
                        return fail(QStringLiteral("A tabela tem mais registros do que uma planilha comporta (%1).")
                                        .arg(MaxSheetRows - 1));
                    for (int c = 0; c < cols; ++c) {
                        if (!exported[static_cast<std::size_t>(c)]) continue;
                        const Cell& cell = chunk->cells[k++];
                        const auto col = static_cast<lxw_col_t>(c);
                        lxw_error e = LXW_NO_ERROR;
                        switch (cell.kind) {
                        case Cell::Number:
                            e = worksheet_write_number(ws, row, col, cell.number, nullptr);
                            break;
                        case Cell::Day:
                            e = worksheet_write_datetime(ws, row, col, const_cast<lxw_datetime*>(&cell.day), dayFormat);
                            break;
                        case Cell::Text: {
                            const char* text = chunk->text.data() + cell.text;
                            std::size_t bytes = cell.bytes;
                            // Most texts go as they are; the few that are not
                            // (imported bytes of an older encoding, a literal
                            // escape) are mended into a copy.
                            std::string copy;
                            const bool ready = cellReady(text, bytes);
                            if (!ready) {
                                copy = mended(text, bytes);
                                text = copy.c_str();
                                bytes = copy.size();
                            }
                            // Only a text of more bytes than a cell's characters can be too long.
                            std::size_t kept = bytes;
                            if (bytes > std::size_t(CellTextMax) || !ready) kept = cellPrefix(text, bytes);
                            if (kept < bytes) {
                                out.cut.push_back({qint64(row), c, names.at(c),
                                                   QString::fromUtf8(text, qsizetype(bytes)).size(),
                                                   key.field, key.of(*chunk, rowStart)});
                                copy = std::string(text, kept);
                            }
                            if (!ready || kept < bytes) {
                                copy = escapedLiterals(copy);
                                text = copy.c_str();
                            }
                            e = worksheet_write_string(ws, row, col, text, nullptr);
                            break;
                        }
                        case Cell::Empty:
                            break;
                        }
                        if (e != LXW_NO_ERROR) return fail(reason(e));
                    }
                }
                if (progress) progress->rows.store(row - 1, std::memory_order_relaxed);
                if (g_chunkHook) g_chunkHook(row - 1);
            }
            if (!reader.error().isEmpty()) return fail(reader.error());
            written = row - 1;
            if (progress) progress->packing.store(true, std::memory_order_relaxed);
            const lxw_error e = workbook_close(wb);
            if (e != LXW_NO_ERROR) {
                error = reason(e);
                return false;
            }
            workbookError = false;
            return true;
        },
        &error);
    sweepWorkFolders({target.absolutePath()});
    if (!ok) {
        // Failures outside the workbook (the temporary file, the rename) come
        // in the system's words: ours go first.
        if (!workbookError)
            error = reason(LXW_ERROR_CREATING_XLSX_FILE) + (error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error));
        out.error = error;
        return out;
    }
    out.status = Outcome::Written;
    out.rows = written;
    return out;
}

void SetReadInOnePass(bool onePass) { g_onePass = onePass; }
void SetChunkHook(void (*hook)(qint64 rows)) { g_chunkHook = hook; }

}  // namespace TableExport
