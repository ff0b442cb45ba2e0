#include "maintenance/ServerSnapshot.h"

#include "platform/Database.h"

#include <QFile>
#include <QHash>
#include <sqlite3.h>

// Table and column names below come from the two databases' own catalogues,
// never from a user, and are quoted as names; every value is a parameter.

namespace ServerSnapshot {

namespace {

// Rows read from the server per fetch (the number in the text), and values
// sent per insert: the client library reads the description of a prepared
// statement only up to about 7,500 parameters.
constexpr int FetchRows = 2000;
constexpr const char* Fetch = "FETCH FORWARD 2000 FROM vorlen_copia";
constexpr int ValuesPerInsert = 7000;

QByteArray quoted(const QString& name) {
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return (u'"' + q + u'"').toUtf8();
}

QByteArray nameList(const QStringList& names) {
    QByteArrayList out;
    for (const QString& n : names) out << quoted(n);
    return out.join(", ");
}

struct Table {
    QString file;              // the name as the file's schema spells it
    QString server;            // the same table on the server
    QStringList fileColumns;
    QStringList serverColumns;  // same order
    // The server gives a table without a key a numbered column of its own,
    // standing for the file engine's row number (some lists order by it).
    bool rowNumber = false;
};

// Every table of the file and its match on the server, names compared
// without regard to case (the server keeps unquoted names in lower case).
std::vector<Table> tablesOf(Database& file, Database& server) {
    QHash<QString, QString> serverTable;
    QHash<QString, QStringList> serverColumns;
    const Recordset cols = server.selectRaw(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position",
        {});
    for (int i = 0; i < cols.Size(); ++i) {
        const QString t = cols.Row(i)[0].toString();
        serverTable.insert(t.toLower(), t);
        serverColumns[t.toLower()] << cols.Row(i)[1].toString();
    }

    std::vector<Table> tables;
    const Recordset names = file.selectRaw(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name", {});
    for (int i = 0; i < names.Size(); ++i) {
        Table t;
        t.file = names.Row(i)[0].toString();
        const QString key = t.file.toLower();
        if (!serverTable.contains(key))
            throw DbError(DbErrors::CannotOpen, QStringLiteral("A tabela %1 não existe no servidor").arg(t.file));
        t.server = serverTable.value(key);
        QStringList onServer = serverColumns.value(key);
        const Recordset info = file.selectRaw(("PRAGMA table_info(" + quoted(t.file) + ")").constData(), {});
        for (int c = 0; c < info.Size(); ++c) {
            const QString name = info.Row(c)[1].toString();
            const auto match = std::find_if(onServer.begin(), onServer.end(),
                                            [&](const QString& s) { return s.compare(name, Qt::CaseInsensitive) == 0; });
            if (match == onServer.end())
                throw DbError(DbErrors::CannotOpen,
                              QStringLiteral("A coluna %1.%2 não existe no servidor").arg(t.file, name));
            t.fileColumns << name;
            t.serverColumns << *match;
            onServer.erase(match);
        }
        t.rowNumber = onServer.contains(QStringLiteral("rowid"));
        tables.push_back(t);
    }
    return tables;
}

// The server's session and the start of its transaction: both the same at
// the end means every statement ran in that one transaction (a connection
// that dropped and came back would have run the rest outside it).
QString sessionMark(Database& server) {
    const Recordset r = server.selectRaw("SELECT CAST(pg_backend_pid() AS text) || ' ' || CAST(now() AS text)", {});
    return r.Row(0)[0].toString();
}

void checkSameTransaction(Database& server, const QString& mark) {
    if (sessionMark(server) != mark)
        throw DbError(DbErrors::ConnectionLost,
                      QStringLiteral("A conexão com o servidor caiu durante a cópia; nada foi alterado"));
}

struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

[[noreturn]] void fileFailure(sqlite3* db) {
    throw DbError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

void bind(sqlite3* db, sqlite3_stmt* st, int i, const QVariant& v) {
    int rc;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, i);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Long: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double: case QMetaType::Float:
            rc = sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(st, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        }
    }
    if (rc != SQLITE_OK) fileFailure(db);
}

QVariant column(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant();
    }
}

// Rolls back whatever of `run` it did not finish, on the engine that began it.
template <typename Run>
void orRollBack(Database& db, const char* rollback, Run run) {
    try {
        run();
    } catch (...) {
        try {
            db.executeRaw(rollback, {});
        } catch (const DbError&) {
        }
        throw;
    }
}

}  // namespace

void TakeInto(Database& server, const QString& path, const QString& key) {
    Database::Create(path, key);
    try {
        std::unique_ptr<Database> file = Database::Open(path, key);
        const std::vector<Table> tables = tablesOf(*file, server);
        sqlite3* h = file->Handle();
        // A new working file, thrown away on any failure: it is written with
        // room for its indexes in memory and without waiting for the disk.
        file->executeRaw("PRAGMA cache_size = -262144", {});
        file->executeRaw("PRAGMA synchronous = OFF", {});
        file->BeginTrans();
        orRollBack(*file, "ROLLBACK", [&] {
            // The new file's own first rows give way to the server's.
            for (const Table& t : tables) file->executeRaw(("DELETE FROM " + quoted(t.file)).constData(), {});
            if (file->selectRaw("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'", {}).Size() > 0)
                file->executeRaw("DELETE FROM sqlite_sequence", {});
            // Indexes are built once the rows are in, each in one sorted pass,
            // instead of row by row.
            const Recordset indexes =
                file->selectRaw("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL", {});
            for (int i = 0; i < indexes.Size(); ++i)
                file->executeRaw(("DROP INDEX " + quoted(indexes.Row(i)[0].toString())).constData(), {});

            server.executeRaw("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
            orRollBack(server, "ROLLBACK", [&] {
                const QString mark = sessionMark(server);
                for (const Table& t : tables) {
                    server.executeRaw(("DECLARE vorlen_copia NO SCROLL CURSOR FOR SELECT " + nameList(t.serverColumns) +
                                       " FROM " + quoted(t.server) + (t.rowNumber ? " ORDER BY rowid" : ""))
                                          .constData(),
                                      {});
                    QByteArray marks;
                    for (int c = 0; c < t.fileColumns.size(); ++c) marks += c ? ", ?" : "?";
                    const QByteArray insert =
                        "INSERT INTO " + quoted(t.file) + " (" + nameList(t.fileColumns) + ") VALUES (" + marks + ")";
                    Statement ins;
                    if (sqlite3_prepare_v2(h, insert.constData(), -1, &ins.st, nullptr) != SQLITE_OK) fileFailure(h);
                    for (;;) {
                        const Recordset rows = server.selectRaw(Fetch, {});
                        for (int r = 0; r < rows.Size(); ++r) {
                            const std::vector<QVariant>& row = rows.Row(r);
                            for (int c = 0; c < static_cast<int>(row.size()); ++c) bind(h, ins.st, c + 1, row[std::size_t(c)]);
                            if (sqlite3_step(ins.st) != SQLITE_DONE) fileFailure(h);
                            sqlite3_reset(ins.st);
                        }
                        if (rows.Size() < FetchRows) break;
                    }
                    server.executeRaw("CLOSE vorlen_copia", {});
                }
                checkSameTransaction(server, mark);
                server.executeRaw("COMMIT", {});
            });
            for (int i = 0; i < indexes.Size(); ++i) file->executeRaw(indexes.Row(i)[1].toString().toUtf8().constData(), {});
            file->CommitTrans();
        });
        file->Close();
    } catch (...) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
        throw;
    }
}

void PutFrom(Database& file, Database& server) {
    const std::vector<Table> tables = tablesOf(file, server);
    sqlite3* h = file.Handle();
    Transaction t(server);
    server.MarkRestore();
    const QString mark = sessionMark(server);
    for (const Table& table : tables) server.executeRaw(("DELETE FROM " + quoted(table.server)).constData(), {});

    for (const Table& table : tables) {
        QStringList target = table.serverColumns;
        QByteArray source = nameList(table.fileColumns);
        if (table.rowNumber) {
            target << QStringLiteral("rowid");
            source += ", rowid";
        }
        const int width = static_cast<int>(target.size());
        const int perInsert = std::max(1, ValuesPerInsert / width);
        QByteArray oneRow = "(";
        for (int c = 0; c < width; ++c) oneRow += c ? ", ?" : "?";
        oneRow += ")";
        // Explicit numbers go into automatic-number columns as they are.
        const QByteArray head =
            "INSERT INTO " + quoted(table.server) + " (" + nameList(target) + ") OVERRIDING SYSTEM VALUE VALUES ";
        std::vector<QVariant> values;
        int rows = 0;
        QByteArray fullText;
        auto flush = [&] {
            if (rows == 0) return;
            if (rows == perInsert && !fullText.isEmpty()) {
                server.executeRaw(fullText.constData(), values);
            } else {
                QByteArrayList all;
                for (int r = 0; r < rows; ++r) all << oneRow;
                const QByteArray text = head + all.join(", ");
                if (rows == perInsert) fullText = text;
                server.executeRaw(text.constData(), values);
            }
            values.clear();
            rows = 0;
        };

        Statement read;
        const QByteArray select = "SELECT " + source + " FROM " + quoted(table.file) + " ORDER BY rowid";
        if (sqlite3_prepare_v2(h, select.constData(), -1, &read.st, nullptr) != SQLITE_OK) fileFailure(h);
        int rc;
        while ((rc = sqlite3_step(read.st)) == SQLITE_ROW) {
            for (int c = 0; c < width; ++c) values.push_back(column(read.st, c));
            if (++rows == perInsert) flush();
        }
        if (rc != SQLITE_DONE) fileFailure(h);
        flush();
    }

    // Numbers the program hands out next continue after the copied ones.
    const Recordset identities = server.selectRaw(
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND is_identity = 'YES'",
        {});
    for (int i = 0; i < identities.Size(); ++i) {
        const QString tableName = identities.Row(i)[0].toString(), columnName = identities.Row(i)[1].toString();
        const QByteArray sql = "SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT max(" + quoted(columnName) +
                               ") FROM " + quoted(tableName) + "), 0) + 1, false)";
        server.selectRaw(sql.constData(), {QString::fromUtf8(quoted(tableName)), columnName});
    }
    checkSameTransaction(server, mark);
    t.Commit();
    // The planner's statistics describe the rows just put in place, not the
    // ones they replaced (autovacuum would only get to them later).
    server.executeRaw("ANALYZE", {});
}

}  // namespace ServerSnapshot
