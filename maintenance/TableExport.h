#pragma once
// Copies one database table into a spreadsheet workbook: row 1 the field
// names, then one row per record. Knows nothing of windows; the export window
// shows its checks, progress and messages around it.

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

class Database;

namespace TableExport {

// The tables the export offers, spelt exactly as a table must be named to be
// offered (letter case included).
const QStringList& ExportableTables();

// True when the file can be opened for reading.
bool IsFileThere(const QString& file);

// Field types by the numbers the export compares (those of the data-access
// layer the workbook's users know: 3 whole number, 5 decimal, 202 text, 205
// long binary ...). Binary types are not exported.
bool IsFldTypeOKEdit(int type);
// The type number of a field from the type it was declared with.
int fieldType(const QString& declaredType);

// The database's tables, as its schema lists them (sorted by name without
// regard to case). Throws DbError.
QStringList tableNames(Database& db);
// The names, in the order given, that the export offers: system tables are
// skipped and only exact matches of ExportableTables() are kept.
QStringList offeredTables(const QStringList& names);

// Removes the part workbooks (patient data) that exports killed halfway left
// in the folder of `path` and in every folder an export wrote to since they
// were last clean; those an export running now holds stay. Each export does
// it first; a caller that may stop before exporting calls it itself.
void SweepLeftovers(const QString& path);

// The workbook path after a folder was chosen: the folder, a "/" when it
// does not end in one, the table and ".xlsx".
QString destination(const QString& folder, const QString& table);

// Rows of an offered table. Throws DbError; an unlisted table is refused.
qint64 rowCount(Database& db, const QString& table);

// A worksheet holds this many rows, the field names included.
constexpr qint64 MaxSheetRows = 1048576;

// What the window watches while a table is written (from another thread).
struct Progress {
    std::atomic<qint64> rows{0};       // records written so far
    std::atomic<bool> packing{false};  // every record written; the file is being packed
};

// The most characters a cell holds.
constexpr int CellTextMax = 32767;

// A text longer than a cell holds: the cell keeps its first CellTextMax
// characters.
struct CutCell {
    qint64 row = 0;  // the sheet's row from 0 (the field names), so the record's number
    int column = 0;  // from 0
    QString field;
    qsizetype length = 0;  // the whole text's characters
    QString keyField;      // the field that names the record (the table's key), and its value
    QString key;           // in the record; empty when the table's key is not exported
};

struct Outcome {
    enum Status { Written, NoRecords, NoFields, Failed };
    Status status = Failed;
    qint64 rows = 0;
    QString error;  // for Failed: why, in words for the user
    std::vector<CutCell> cut;  // for Written: the cells that hold only part of their text
};

// A cell's name as the sheet shows it ("Q4") from its row and column from 0.
QString cellName(qint64 row, int column);

// Writes every record of an offered table into a workbook at `path`. The
// workbook goes to a temporary file in the same folder that is renamed over
// `path` only once complete, so a failure leaves an existing file as it was.
// Numbers stay numbers, "dd/mm/yyyy" texts become dates and every other text
// stays text; a field of a type that is not exported leaves its column empty.
// A text longer than a cell holds is cut to fit and listed in `cut`: the
// rest of the workbook is whole. A text that is not UTF-8, or holds U+FFFE
// or U+FFFF, goes with the replacement character in their place, and a
// literal "_xHHHH_" escaped so that it reads back as written. Rows go in the
// table's key order. A database file is read in parts, each a short read, so
// that the others' saves never wait for the export.
// Safe to run on another thread while nothing else uses the connection.
Outcome exportTable(Database& db, const QString& table, const QString& path, Progress* progress = nullptr);

// For measurements: the file's rows read in one read transaction, as the
// export read them before it read in parts (the others' saves then wait
// for the whole table).
void SetReadInOnePass(bool onePass);
// Called on the writing thread after each chunk of records is written, with
// the number written so far: lets a test act in the middle of an export.
void SetChunkHook(void (*hook)(qint64 rows));

}  // namespace TableExport
