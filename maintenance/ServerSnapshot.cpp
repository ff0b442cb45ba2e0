#include "maintenance/ServerSnapshot.h"

#include "platform/Database.h"
#include "platform/ServerLink.h"
#include "platform/SqlValues.h"

#include <QFile>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>

// Table and column names below come from the two databases' own catalogues,
// never from a user, and are quoted as names; every value is a parameter.

namespace ServerSnapshot {

namespace {

// Rows are moved with COPY in its text form, which the server reads and
// writes fastest; rows go to the server in pieces of about this size.
constexpr int CopyPiece = 1 << 20;
// The restore builds the new content beside the old, in a schema of its own
// that only its transaction sees, and puts it in place at the end.
constexpr const char* Staging = "vorlen_restauracao";
// How long the swap keeps trying, in milliseconds, while others save or read.
constexpr qint64 SwapWait = 15000;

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

// How a server column's values are read and written: as the program's own
// statements read and write them (SqlValues).
using Kind = SqlValues::ServerKind;

struct Table {
    QString file;              // the name as the file's schema spells it
    QString server;            // the same table on the server
    QStringList fileColumns;
    QStringList serverColumns;  // same order
    std::vector<Kind> kinds;    // of the server's columns, same order
    // The server gives a table without a key a numbered column of its own,
    // standing for the file engine's row number (some lists order by it).
    bool rowNumber = false;
};

// Every table of the file and its match on the server, names compared
// without regard to case (the server keeps unquoted names in lower case).
std::vector<Table> tablesOf(Database& file, Database& server) {
    QHash<QString, QString> serverTable;
    QHash<QString, QStringList> serverColumns;
    QHash<QString, QStringList> serverTypes;
    const Recordset cols = server.selectRaw(
        "SELECT table_name, column_name, udt_name FROM information_schema.columns "
        "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position",
        {});
    for (int i = 0; i < cols.Size(); ++i) {
        const QString t = cols.Row(i)[0].toString();
        serverTable.insert(t.toLower(), t);
        serverColumns[t.toLower()] << cols.Row(i)[1].toString();
        serverTypes[t.toLower()] << cols.Row(i)[2].toString();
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
        const QStringList all = serverColumns.value(key);
        const QStringList types = serverTypes.value(key);
        QStringList onServer = all;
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
            t.kinds.push_back(SqlValues::kindOfTypeName(types.value(all.indexOf(*match))));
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

[[noreturn]] void badRow(const QString& table) {
    throw DbError(DbErrors::CannotOpen, QStringLiteral("O servidor enviou uma linha ilegível da tabela %1").arg(table));
}

// A field of COPY's text form as its bytes: "\\" escapes undone.
void unescape(const char* p, const char* end, QByteArray& out) {
    out.clear();
    while (p < end) {
        const char c = *p++;
        if (c != '\\' || p == end) {
            out += c;
            continue;
        }
        const char e = *p++;
        switch (e) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int v = 0, k = 0;
            for (; k < 2 && p < end && std::isxdigit(static_cast<unsigned char>(*p)); ++k, ++p)
                v = v * 16 + (std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (std::tolower(*p) - 'a' + 10));
            if (k == 0) out += 'x';
            else out += static_cast<char>(v);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int v = e - '0';
                for (int k = 1; k < 3 && p < end && *p >= '0' && *p <= '7'; ++k, ++p) v = v * 8 + (*p - '0');
                out += static_cast<char>(v);
            } else {
                out += e;
            }
        }
    }
}

// One value of a row the server sent, into the file's insert, read as the
// program reads the server's values.
void bindField(sqlite3* db, sqlite3_stmt* st, int i, Kind kind, const char* p, const char* end, QByteArray& scratch,
               const QString& table) {
    int rc;
    if (end - p == 2 && p[0] == '\\' && p[1] == 'N') {
        rc = sqlite3_bind_null(st, i);
    } else {
        const bool escaped = std::memchr(p, '\\', std::size_t(end - p)) != nullptr;
        if (escaped) {
            unescape(p, end, scratch);
            p = scratch.constData();
            end = p + scratch.size();
        } else if (kind != Kind::Text) {
            scratch = QByteArray(p, end - p);  // the number readers want a terminated text
            p = scratch.constData();
            end = p + scratch.size();
        }
        switch (kind) {
        case Kind::Integer:
            rc = sqlite3_bind_int64(st, i, SqlValues::integerOf(p));
            break;
        case Kind::Bool:
            rc = sqlite3_bind_int64(st, i, SqlValues::boolOf(p));
            break;
        case Kind::Numeric:
            if (SqlValues::numericIsWhole(p)) {
                rc = sqlite3_bind_int64(st, i, SqlValues::integerOf(p));
                break;
            }
            [[fallthrough]];
        case Kind::Real:
            rc = sqlite3_bind_double(st, i, SqlValues::realOf(p));
            break;
        case Kind::Bytes: {
            QByteArray raw;
            if (!SqlValues::bytesOfHex(p, end, raw)) badRow(table);
            rc = sqlite3_bind_blob64(st, i, raw.constData(), sqlite3_uint64(raw.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            rc = sqlite3_bind_text64(st, i, p, sqlite3_uint64(end - p), escaped ? SQLITE_TRANSIENT : SQLITE_STATIC,
                                     SQLITE_UTF8);
        }
    }
    if (rc != SQLITE_OK) fileFailure(db);
}

// Whether the bytes are well-formed UTF-8, which the server insists on.
bool wellFormed(const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more;
        unsigned int cp;
        if ((*p & 0xE0) == 0xC0) more = 1, cp = *p & 0x1F;
        else if ((*p & 0xF0) == 0xE0) more = 2, cp = *p & 0x0F;
        else if ((*p & 0xF8) == 0xF0) more = 3, cp = *p & 0x07;
        else return false;
        if (end - p <= more) return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[k] & 0x3F);
        }
        if ((more == 1 && cp < 0x80) || (more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += more + 1;
    }
    return true;
}

// A text for COPY's text form: the characters it gives a meaning escaped.
// Bytes that are not UTF-8 are read as the program reads any text, each
// broken sequence a replacement character.
void appendText(QByteArray& out, const char* p, int n) {
    if (!wellFormed(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(p) + n)) {
        const QByteArray mended = QString::fromUtf8(p, n).toUtf8();
        appendText(out, mended.constData(), static_cast<int>(mended.size()));
        return;
    }
    const char* end = p + n;
    while (p < end) {
        const char* special = p;
        while (special < end && *special != '\\' && *special != '\t' && *special != '\n' && *special != '\r') ++special;
        out.append(p, special - p);
        if (special == end) break;
        out += '\\';
        out += *special == '\t' ? 't' : *special == '\n' ? 'n' : *special == '\r' ? 'r' : '\\';
        p = special + 1;
    }
}

void appendReal(QByteArray& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    out += text;
}

// One value of the file's row into COPY's text form, converted as the
// program's own statements convert a value for the server's column: a text
// where a number is expected that holds none goes as Null, as it matches
// nothing on the file engine either.
void appendValue(QByteArray& out, sqlite3_stmt* st, int c, Kind kind) {
    const int type = sqlite3_column_type(st, c);
    if (type == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    if (kind == Kind::Bytes || (type == SQLITE_BLOB && kind == Kind::Text)) {
        const auto* b = static_cast<const unsigned char*>(type == SQLITE_BLOB ? sqlite3_column_blob(st, c)
                                                                              : sqlite3_column_text(st, c));
        const int n = sqlite3_column_bytes(st, c);
        if (kind != Kind::Bytes) {
            appendText(out, reinterpret_cast<const char*>(b), n);
            return;
        }
        static const char digits[] = "0123456789abcdef";
        out += "\\\\x";
        for (int k = 0; k < n; ++k) {
            out += digits[b[k] >> 4];
            out += digits[b[k] & 15];
        }
        return;
    }
    if (kind == Kind::Bool) {
        bool yes;
        if (type == SQLITE_TEXT) {
            const QString t = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                sqlite3_column_bytes(st, c));
            yes = QVariant(t).toBool();
        } else {
            yes = sqlite3_column_double(st, c) != 0;
        }
        out += yes ? 't' : 'f';
        return;
    }
    if (kind == Kind::Text) {
        if (type == SQLITE_INTEGER) out += QByteArray::number(sqlite3_column_int64(st, c));
        else if (type == SQLITE_FLOAT) appendReal(out, sqlite3_column_double(st, c));
        else appendText(out, reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
        return;
    }
    // A number column.
    if (type == SQLITE_INTEGER) {
        out += QByteArray::number(sqlite3_column_int64(st, c));
    } else if (type == SQLITE_FLOAT) {
        appendReal(out, sqlite3_column_double(st, c));
    } else {
        const SqlValues::TextNumber n = SqlValues::numberOfText(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)),
            kind == Kind::Integer);
        if (n.form == SqlValues::TextNumber::None) out += "\\N";
        else if (n.form == SqlValues::TextNumber::Whole) out += QByteArray::number(n.whole);
        else appendReal(out, n.real);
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

ServerLink& linkOf(Database& server) {
    ServerLink* link = server.Server();
    if (!link) throw DbError(DbErrors::NotASelect, QStringLiteral("Cópia do servidor: a base não está no servidor"));
    return *link;
}

}  // namespace

void TakeInto(Database& server, const QString& path, const QString& key) {
    ServerLink& link = linkOf(server);
    Database::Create(path, key);
    try {
        std::unique_ptr<Database> file = Database::Open(path, key);
        const std::vector<Table> tables = tablesOf(*file, server);
        sqlite3* h = file->Handle();
        // A new working file, thrown away on any failure: it is written
        // without waiting for the disk.
        file->executeRaw("PRAGMA synchronous = OFF", {});
        file->BeginTrans();
        orRollBack(*file, "ROLLBACK", [&] {
            // The new file's own first rows give way to the server's.
            for (const Table& t : tables) file->executeRaw(("DELETE FROM " + quoted(t.file)).constData(), {});
            if (file->selectRaw("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'", {}).Size() > 0)
                file->executeRaw("DELETE FROM sqlite_sequence", {});
            // The copy carries the rows alone: its indexes, derived from
            // them, would take longer to build than the rows to copy, and
            // its triggers would act on every row copied (the server's own
            // values are copied with their table). A restore onto a file
            // makes them again (BackupCore), one onto the server reads only
            // the rows.
            const Recordset derived = file->selectRaw(
                "SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL", {});
            for (int i = 0; i < derived.Size(); ++i)
                file->executeRaw(((derived.Row(i)[0].toString() == QLatin1String("index") ? "DROP INDEX " : "DROP TRIGGER ") +
                                  quoted(derived.Row(i)[1].toString()))
                                     .constData(),
                                 {});

            server.executeRaw("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
            orRollBack(server, "ROLLBACK", [&] {
                const QString mark = sessionMark(server);
                std::vector<QByteArray> scratch;
                for (const Table& t : tables) {
                    QByteArray marks;
                    for (int c = 0; c < t.fileColumns.size(); ++c) marks += c ? ", ?" : "?";
                    const QByteArray insert =
                        "INSERT INTO " + quoted(t.file) + " (" + nameList(t.fileColumns) + ") VALUES (" + marks + ")";
                    Statement ins;
                    if (sqlite3_prepare_v2(h, insert.constData(), -1, &ins.st, nullptr) != SQLITE_OK) fileFailure(h);
                    const int width = static_cast<int>(t.kinds.size());
                    scratch.resize(std::size_t(width));
                    const QByteArray copy = "COPY (SELECT " + nameList(t.serverColumns) + " FROM " + quoted(t.server) +
                                            (t.rowNumber ? " ORDER BY rowid" : "") + ") TO STDOUT";
                    link.copyOut(copy.constData(), [&](const char* data, int n) {
                        const char* end = data + n;
                        if (end > data && end[-1] == '\n') --end;
                        const char* p = data;
                        for (int c = 0; c < width; ++c) {
                            const char* tab = static_cast<const char*>(std::memchr(p, '\t', std::size_t(end - p)));
                            const char* fieldEnd = tab ? tab : end;
                            if ((c + 1 < width) != (tab != nullptr)) badRow(t.file);
                            bindField(h, ins.st, c + 1, t.kinds[std::size_t(c)], p, fieldEnd, scratch[std::size_t(c)], t.file);
                            p = fieldEnd + 1;
                        }
                        if (sqlite3_step(ins.st) != SQLITE_DONE) fileFailure(h);
                        sqlite3_reset(ins.st);
                    });
                }
                checkSameTransaction(server, mark);
                server.executeRaw("COMMIT", {});
            });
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
    ServerLink& link = linkOf(server);
    const std::vector<Table> tables = tablesOf(file, server);
    sqlite3* h = file.Handle();
    const QByteArray staging(Staging);

    // One transaction: the new tables are filled and indexed beside the old
    // ones, which the other workstations go on reading and writing, and only
    // at its end does it wait for the write in progress and put them in
    // their place, for the moment the swap takes. A failure, or this program
    // killed half-way, leaves the server as it was, with nothing of the copy.
    // The transaction holds alone the key every write shares (ServerLink),
    // so none goes in meanwhile, to be thrown away by the swap after it was
    // reported saved: a restore takes it at its first step, before the
    // backup is decoded; taken here otherwise.
    if (!link.holdsRestore()) link.holdForRestore();
    orRollBack(server, "ROLLBACK", [&] {
        const QString mark = sessionMark(server);
        link.script(("DROP SCHEMA IF EXISTS " + staging + " CASCADE").constData());
        link.script(("CREATE SCHEMA " + staging).constData());

        // The old tables' triggers (those that keep the type-ahead lists'
        // version among them), made again on the new tables once they are
        // in place.
        QByteArray triggers;
        for (const Table& table : tables) {
            const QByteArray old = quoted(table.server);
            const QByteArray fresh = staging + '.' + old;
            const Recordset defs = server.selectRaw(
                "SELECT pg_get_triggerdef(t.oid) FROM pg_trigger t WHERE t.tgrelid = CAST(? AS regclass) "
                "AND NOT t.tgisinternal ORDER BY t.tgname",
                {QString::fromUtf8(old)});
            for (int k = 0; k < defs.Size(); ++k) triggers += defs.Row(k)[0].toString().toUtf8() + ";\n";
            // Columns, defaults, automatic numbers and checks as the table has them.
            link.script(("CREATE TABLE " + fresh + " (LIKE " + old +
                               " INCLUDING DEFAULTS INCLUDING IDENTITY INCLUDING CONSTRAINTS INCLUDING GENERATED)")
                                  .constData());

            QStringList target = table.serverColumns;
            QByteArray source = nameList(table.fileColumns);
            std::vector<Kind> kinds = table.kinds;
            if (table.rowNumber) {
                target << QStringLiteral("rowid");
                source += ", rowid";
                kinds.push_back(Kind::Integer);
            }
            const int width = static_cast<int>(target.size());
            Statement read;
            const QByteArray select = "SELECT " + source + " FROM " + quoted(table.file) + " ORDER BY rowid";
            if (sqlite3_prepare_v2(h, select.constData(), -1, &read.st, nullptr) != SQLITE_OK) fileFailure(h);
            const QByteArray copy = "COPY " + fresh + " (" + nameList(target) + ") FROM STDIN";
            link.copyIn(copy.constData(), [&](QByteArray& out) {
                out.reserve(CopyPiece + 4096);
                int rc = SQLITE_ROW;
                while (out.size() < CopyPiece && (rc = sqlite3_step(read.st)) == SQLITE_ROW) {
                    for (int c = 0; c < width; ++c) {
                        if (c) out += '\t';
                        appendValue(out, read.st, c, kinds[std::size_t(c)]);
                    }
                    out += '\n';
                }
                if (rc != SQLITE_ROW && rc != SQLITE_DONE) fileFailure(h);
                return rc == SQLITE_ROW;
            });

            // The old table's indexes and keys, built once over the new rows.
            const Recordset keys = server.selectRaw(
                "SELECT c.conname, pg_get_constraintdef(c.oid), c.conindid FROM pg_constraint c "
                "WHERE c.conrelid = CAST(? AS regclass) AND c.contype IN ('p', 'u', 'x') ORDER BY c.conname",
                {QString::fromUtf8(old)});
            for (int k = 0; k < keys.Size(); ++k)
                link.script(("ALTER TABLE " + fresh + " ADD CONSTRAINT " + quoted(keys.Row(k)[0].toString()) + ' ' +
                                   keys.Row(k)[1].toString().toUtf8())
                                      .constData());
            const Recordset indexes = server.selectRaw(
                "SELECT pg_get_indexdef(i.indexrelid), format('%I.%I', n.nspname, t.relname) FROM pg_index i "
                "JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                "WHERE i.indrelid = CAST(? AS regclass) "
                "AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conindid = i.indexrelid) ORDER BY 1",
                {QString::fromUtf8(old)});
            for (int k = 0; k < indexes.Size(); ++k) {
                QByteArray definition = indexes.Row(k)[0].toString().toUtf8();
                const QByteArray on = " ON " + indexes.Row(k)[1].toString().toUtf8() + " USING ";
                const qsizetype at = definition.indexOf(on);
                if (at < 0)
                    throw DbError(DbErrors::CannotOpen, QStringLiteral("Índice da tabela %1 ilegível").arg(table.server));
                definition.replace(at, on.size(), " ON " + fresh + " USING ");
                link.script(definition.constData());
            }
            // Numbers the program hands out next continue after the copied ones.
            const Recordset identities = server.selectRaw(
                "SELECT a.attname FROM pg_attribute a WHERE a.attrelid = CAST(? AS regclass) AND a.attidentity <> '' "
                "AND a.attnum > 0 AND NOT a.attisdropped",
                {QString::fromUtf8(fresh)});
            for (int k = 0; k < identities.Size(); ++k) {
                const QString column = identities.Row(k)[0].toString();
                const QByteArray sql = "SELECT setval(pg_get_serial_sequence(?, ?), COALESCE((SELECT max(" +
                                       quoted(column) + ") FROM " + fresh + "), 0) + 1, false)";
                server.selectRaw(sql.constData(), {QString::fromUtf8(fresh), column});
            }
            // The planner knows the new rows from the first query on.
            link.script(("ANALYZE " + fresh).constData());
        }

        // The swap, once no write is in progress and no read holds these
        // tables: tried without waiting, so that nobody ever queues behind
        // it (and no reader that holds one table while it waits for another
        // can deadlock with it), and tried again until it gets through.
        QByteArrayList olds;
        for (const Table& table : tables) olds << quoted(table.server);
        const QByteArray lock = "LOCK TABLE " + olds.join(", ") + " IN ACCESS EXCLUSIVE MODE NOWAIT";
        // Another workstation that waits for the swap past its limit is told
        // a restore is running.
        link.markRestore();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            link.script("SAVEPOINT vorlen_troca");
            bool locked = false;
            try {
                locked = link.tryWriteLock();
                if (locked) link.script(lock.constData());
            } catch (const DbError& e) {
                if (e.number() == DbErrors::ConnectionLost) throw;
                locked = false;
            }
            if (locked) break;
            link.script("ROLLBACK TO SAVEPOINT vorlen_troca");
            if (waited.elapsed() > SwapWait)
                throw DbError(DbErrors::NetworkFolder,
                              QStringLiteral("A base de dados está em uso por outras estações. "
                                             "Tente a restauração novamente em alguns instantes."));
            QThread::msleep(5);
        }
        // The old tables go and the new take their place in one text sent
        // at once: should the connection have been made anew meanwhile, the
        // new tables are not there, and the whole text fails with nothing
        // dropped.
        const QByteArray home = quoted(server.selectRaw("SELECT current_schema()", {}).Row(0)[0].toString());
        QByteArray swap = "DO $$ BEGIN IF pg_backend_pid() <> " + mark.section(u' ', 0, 0).toUtf8() +
                          " THEN RAISE EXCEPTION 'outra sessão'; END IF; END $$;\n";
        for (const Table& table : tables)
            swap += "DROP TABLE " + quoted(table.server) + ";\nALTER TABLE " + staging + '.' + quoted(table.server) +
                    " SET SCHEMA " + home + ";\n";
        swap += triggers + "DROP SCHEMA " + staging + ";";
        link.script(swap.constData());
        checkSameTransaction(server, mark);
        // Refused unless this very transaction ends with it.
        link.commit();
    });
}

}  // namespace ServerSnapshot
