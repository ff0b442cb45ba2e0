#include "maintenance/TableExport.h"

#include "platform/AppPaths.h"
#include "platform/Database.h"

#include <QDate>
#include <ctime>
#include <cstdio>
static double tcpu(){timespec t; clock_gettime(CLOCK_THREAD_CPUTIME_ID,&t); return t.tv_sec*1e3+t.tv_nsec/1e6;}
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace TableExport {

namespace {
// The statements of each offered table. The table's name reaches SQL only
// through these fixed texts, so a name typed in the window can never change
// what runs.
struct Listed {
    const char* name;
    const char* select;
    FixedSql count;
};
const Listed kListed[] = {
    {"Agenda", "SELECT * FROM \"Agenda\"", "SELECT count(*) FROM \"Agenda\""},
    {"Paciente", "SELECT * FROM \"Paciente\"", "SELECT count(*) FROM \"Paciente\""},
    {"Empresa", "SELECT * FROM \"Empresa\"", "SELECT count(*) FROM \"Empresa\""},
    {"Profissao", "SELECT * FROM \"Profissao\"", "SELECT count(*) FROM \"Profissao\""},
    {"Hist_Backup", "SELECT * FROM \"Hist_Backup\"", "SELECT count(*) FROM \"Hist_Backup\""},
    {"TAB_LOCAL_VOTACAO", "SELECT * FROM \"TAB_LOCAL_VOTACAO\"", "SELECT count(*) FROM \"TAB_LOCAL_VOTACAO\""},
};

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
    std::size_t text = 0;  // where its text begins in the chunk's text
};

// Records read ahead: the cells of the exported fields, row after row.
struct Chunk {
    int rows = 0;
    std::vector<Cell> cells;
    std::string text;  // every text of the chunk, each ended by a NUL
};

// Whole numbers beyond 2^53 would lose digits as spreadsheet numbers.
constexpr qint64 kExactInteger = qint64(1) << 53;

// Steps a statement whose first row is already current on a thread of its
// own, handing chunks of converted records to the thread that writes them.
class RecordReader {
public:
    RecordReader(sqlite3_stmt* st, const std::vector<bool>& exported) : m_st(st), m_exported(exported) {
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

private:
    static constexpr int kRows = 512;
    static constexpr std::size_t kAhead = 4;

    void run() {
        const double c0 = tcpu();
        struct P { double c0; ~P(){ fprintf(stderr, "reader cpu %.0f ms\n", tcpu()-c0);} } pr{c0};
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            Chunk chunk;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kAhead; });
                if (m_stop) break;
                if (!m_free.empty()) {
                    chunk = std::move(m_free.back());
                    m_free.pop_back();
                }
            }
            chunk.rows = 0;
            chunk.cells.clear();
            chunk.text.clear();
            {
                // Every column call locks the connection on its own; held
                // here for the chunk, those locks are a count on this
                // thread's hold instead of an atomic operation per field.
                sqlite3_mutex* lock = sqlite3_db_mutex(sqlite3_db_handle(m_st));
                sqlite3_mutex_enter(lock);
                for (; rc == SQLITE_ROW && chunk.rows < kRows; rc = sqlite3_step(m_st)) {
                    read(chunk);
                    ++chunk.rows;
                }
                sqlite3_mutex_leave(lock);
            }
            std::lock_guard lock(m_mutex);
            m_ready.push_back(std::move(chunk));
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_st)));
        m_finished = true;
        m_changed.notify_all();
    }

    void addText(Chunk& chunk, Cell& cell, const char* s, std::size_t n) {
        cell.kind = Cell::Text;
        cell.text = chunk.text.size();
        chunk.text.append(s, n);
        chunk.text.push_back('\0');
    }

    void read(Chunk& chunk) {
        const int cols = static_cast<int>(m_exported.size());
        for (int c = 0; c < cols; ++c) {
            if (!m_exported[static_cast<std::size_t>(c)]) continue;
            Cell& cell = chunk.cells.emplace_back();
            // The field's value fetched once; the connection is held, so
            // reading it through the value calls is safe.
            sqlite3_value* value = sqlite3_column_value(m_st, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_value_int64(value);
                if (v > -kExactInteger && v < kExactInteger) {
                    cell.kind = Cell::Number;
                    cell.number = static_cast<double>(v);
                } else {
                    const QByteArray digits = QByteArray::number(v);
                    addText(chunk, cell, digits.constData(), static_cast<std::size_t>(digits.size()));
                }
                break;
            }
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
            case SQLITE_TEXT: {
                const auto* t = sqlite3_value_text(value);
                const int n = sqlite3_value_bytes(value);
                if (n == 0) break;
                if (parseDay(t, n, &cell.day))
                    cell.kind = Cell::Day;
                else
                    addText(chunk, cell, reinterpret_cast<const char*>(t), static_cast<std::size_t>(n));
                break;
            }
            default:  // Null, or binary data kept in a field of another type: an empty cell
                break;
            }
        }
    }

    sqlite3_stmt* m_st;
    const std::vector<bool>& m_exported;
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

// The longest text a cell holds.
constexpr int kCellTextMax = 32767;
}  // namespace

const QStringList& ExportableTables() {
    static const QStringList names = [] {
        QStringList out;
        for (const Listed& l : kListed) out << QString::fromLatin1(l.name);
        return out;
    }();
    return names;
}

bool IsFileThere(const QString& file) {
    QFile f(file);
    if (file.isEmpty() || QFileInfo(file).isDir() || !f.open(QIODevice::ReadOnly)) return false;
    f.close();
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
    Recordset r = db.OpenRecordset("SELECT name FROM sqlite_master WHERE type = 'table'");
    QStringList out;
    for (r.MoveFirst(); !r.IsEOF(); r.MoveNext()) out << r.Text(u"name");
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
    Outcome out;
    const Listed* l = listed(table);
    if (!l) {
        out.error = QStringLiteral("A tabela %1 não pode ser exportada.").arg(table);
        return out;
    }
    sqlite3* h = db.Handle();
    StmtGuard g;
    if (!h || sqlite3_prepare_v2(h, l->select, -1, &g.st, nullptr) != SQLITE_OK) {
        out.error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("Base de dados fechada.");
        return out;
    }
    int rc = sqlite3_step(g.st);
    if (rc == SQLITE_DONE) {
        out.status = Outcome::NoRecords;
        return out;
    }
    if (rc != SQLITE_ROW) {
        out.error = QString::fromUtf8(sqlite3_errmsg(h));
        return out;
    }
    const int cols = sqlite3_column_count(g.st);
    if (cols == 0) {
        out.status = Outcome::NoFields;
        return out;
    }
    if (cols > LXW_COL_MAX) {
        out.error = QStringLiteral("A tabela tem %1 campos; uma planilha comporta %2.").arg(cols).arg(LXW_COL_MAX);
        return out;
    }
    std::vector<bool> exported(static_cast<std::size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        const char* decl = sqlite3_column_decltype(g.st, c);
        exported[static_cast<std::size_t>(c)] = IsFldTypeOKEdit(fieldType(QString::fromUtf8(decl ? decl : "")));
    }

    const QFileInfo target(path);
    if (target.isDir()) {
        out.error = QStringLiteral("%1 é uma pasta: informe também o nome do arquivo.").arg(path);
        return out;
    }
    if (!target.absoluteDir().exists()) {
        out.error = QStringLiteral("A pasta %1 não existe.").arg(target.absolutePath());
        return out;
    }

    QStringList names;
    for (int c = 0; c < cols; ++c) names << QString::fromUtf8(sqlite3_column_name(g.st, c));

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
                    worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), sqlite3_column_name(g.st, c), nullptr);

            // The records are read on a thread of their own while this one
            // writes the cells: the engine's decoding and the workbook's
            // writing then take turns on different cores.
            const double m0 = tcpu();
            RecordReader reader(g.st, exported);
            lxw_row_t row = 1;
            for (const Chunk* chunk; (chunk = reader.next()) != nullptr;) {
                std::size_t k = 0;
                for (int r = 0; r < chunk->rows; ++r, ++row) {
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
                        case Cell::Text:
                            e = worksheet_write_string(ws, row, col, chunk->text.data() + cell.text, nullptr);
                            break;
                        case Cell::Empty:
                            break;
                        }
                        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
                            return fail(QStringLiteral("O campo %1 do registro %2 tem mais de %3 caracteres, o máximo "
                                                       "de uma célula da planilha.")
                                            .arg(names.at(c))
                                            .arg(row)
                                            .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(kCellTextMax)));
                        if (e != LXW_NO_ERROR) return fail(reason(e));
                    }
                }
                if (progress) progress->rows.store(row - 1, std::memory_order_relaxed);
            }
            if (!reader.error().isEmpty()) return fail(reader.error());
            written = row - 1; const double m1 = tcpu(); fprintf(stderr, "main write cpu %.0f ms\n", m1-m0);
            if (progress) progress->packing.store(true, std::memory_order_relaxed);
            const lxw_error e = workbook_close(wb);
            if (e != LXW_NO_ERROR) {
                error = reason(e);
                return false;
            }
            workbookError = false; fprintf(stderr, "main close cpu %.0f ms\n", tcpu()-m1);
            return true;
        },
        &error);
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

}  // namespace TableExport
