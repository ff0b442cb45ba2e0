// The schema a database holds: written whole into a new one, the tables a
// newer program adds made on opening, and an older file brought up to date
// in one checked transaction.

#include "platform/Database.h"

#include "platform/DatabaseEngine.h"
#include "platform/FileEngine.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "platform/TextCompare.h"

#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <sqlite3.h>

bool Database::schemaWorkNeeded() {
    if (SchemaVersion() != SchemaCatalog::Version) return true;
    for (const SchemaPart* part : SchemaCatalog::all())
        if (!tableExists(part->table)) return true;
    return false;
}

namespace {

// A name read from the file, as a quoted identifier: names enter the
// statements only so.
QByteArray quotedName(const QByteArray& name) { return '"' + QByteArray(name).replace('"', "\"\"") + '"'; }

// Whether the entries of an index, read in the order they are stored, stand
// in the order the engine itself keeps for the index's key columns: each
// column compared under its collation (the engine's own NOCASE or BINARY),
// equal keys by their row. An older file's index on text that holds no
// letter whose case the old order folded and the engine's does not (every
// ASCII text, and much else) already stands so and can stay. Anything this
// cannot read as plainly as that (other collations, descending columns,
// expressions, a partial index, a plan that is not the index read in its
// own order) is not plain. `entries` takes the number of entries read.
enum class IndexOrder { NotPlain, OutOfOrder, EngineOrder };
IndexOrder storedOrder(sqlite3* db, const QByteArray& index, qint64* entries = nullptr) {
    const QByteArray quoted = quotedName(index);
    auto rows = [db](const QByteArray& sql, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) each(st);
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    };
    QByteArray table;
    bool partial = true;
    if (!rows("SELECT tbl_name, sql FROM sqlite_master WHERE type='index' AND name=" +
                  QByteArray("'") + QByteArray(index).replace('\'', "''") + "'",
              [&](sqlite3_stmt* st) {
                  table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                  static const QRegularExpression where(QStringLiteral("\\bWHERE\\b"), QRegularExpression::CaseInsensitiveOption);
                  partial = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).contains(where);
              }) ||
        table.isEmpty() || partial)
        return IndexOrder::NotPlain;
    enum Collation { Binary, NoCase };
    std::vector<Collation> collations;
    QByteArray columns, order;
    bool plain = true;
    rows("PRAGMA index_xinfo(" + quoted + ")", [&](sqlite3_stmt* st) {
        if (sqlite3_column_int(st, 5) != 1) return;  // the row's key, not a column of the key
        const QByteArray coll = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
        const auto* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        if (sqlite3_column_int(st, 1) < 0 || !col || sqlite3_column_int(st, 3) != 0) plain = false;
        else if (coll.compare("NOCASE", Qt::CaseInsensitive) == 0) collations.push_back(NoCase);
        else if (coll.compare("BINARY", Qt::CaseInsensitive) == 0) collations.push_back(Binary);
        else plain = false;
        if (col) {
            const QByteArray quotedColumn = quotedName(col);
            columns += quotedColumn + ", ";
            order += (order.isEmpty() ? " ORDER BY " : ", ") + quotedColumn + " COLLATE " + coll;
        }
    });
    if (!plain || collations.empty()) return IndexOrder::NotPlain;
    const QByteArray select = "SELECT " + columns + "rowid FROM " + quotedName(table) +
                              " INDEXED BY " + quoted + order;
    // The index read from its first leaf to its last, nothing sorted after
    // (the order asked for is the index's own, so the engine reads it even
    // where its entries are as long as the rows).
    QList<QByteArray> plan;
    rows("EXPLAIN QUERY PLAN " + select, [&](sqlite3_stmt* st) { plan << reinterpret_cast<const char*>(sqlite3_column_text(st, 3)); });
    if (plan.size() != 1 || !plan[0].startsWith("SCAN ") || !plan[0].endsWith("USING COVERING INDEX " + index))
        return IndexOrder::NotPlain;
    struct Value {
        int type = SQLITE_NULL;
        qint64 i = 0;
        double r = 0;
        std::string bytes;  // keeps its room from row to row
    };
    const std::size_t n = collations.size();
    std::vector<Value> previous(n), current(n);
    qint64 previousRow = 0;
    bool first = true, ordered = true;
    // <0, 0 or >0 as the engine orders a before b; 2 where it cannot be told
    // here for certain (an integer and a real equal as reals).
    auto compare = [](const Value& a, const Value& b, Collation c) -> int {
        auto rank = [](int t) { return t == SQLITE_NULL ? 0 : t == SQLITE_INTEGER || t == SQLITE_FLOAT ? 1 : t == SQLITE_TEXT ? 2 : 3; };
        if (rank(a.type) != rank(b.type)) return rank(a.type) < rank(b.type) ? -1 : 1;
        switch (rank(a.type)) {
        case 0:
            return 0;
        case 1:
            if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i < b.i ? -1 : a.i > b.i;
            {
                const double x = a.type == SQLITE_INTEGER ? static_cast<double>(a.i) : a.r;
                const double y = b.type == SQLITE_INTEGER ? static_cast<double>(b.i) : b.r;
                if (x != y) return x < y ? -1 : 1;
                return a.type == b.type ? 0 : 2;
            }
        default: {
            const std::size_t common = std::min(a.bytes.size(), b.bytes.size());
            int r = c == NoCase && a.type == SQLITE_TEXT
                        ? sqlite3_strnicmp(a.bytes.data(), b.bytes.data(), static_cast<int>(common))
                        : std::memcmp(a.bytes.data(), b.bytes.data(), common);
            if (r == 0 && a.bytes.size() != b.bytes.size()) r = a.bytes.size() < b.bytes.size() ? -1 : 1;
            return r < 0 ? -1 : r > 0;
        }
        }
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, select.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return IndexOrder::NotPlain;
    }
    qint64 count = 0;
    int rc = SQLITE_DONE;
    while (ordered && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (std::size_t c = 0; c < n; ++c) {
            Value& v = current[c];
            const int col = static_cast<int>(c);
            v.type = sqlite3_column_type(st, col);
            if (v.type == SQLITE_INTEGER) v.i = sqlite3_column_int64(st, col);
            else if (v.type == SQLITE_FLOAT) v.r = sqlite3_column_double(st, col);
            else if (v.type == SQLITE_TEXT) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                v.bytes.assign(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            } else if (v.type == SQLITE_BLOB) {
                const auto* b = static_cast<const char*>(sqlite3_column_blob(st, col));
                v.bytes.assign(b ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, col)));
            }
        }
        const qint64 row = sqlite3_column_int64(st, static_cast<int>(n));
        if (!first) {
            int r = 0;
            for (std::size_t c = 0; c < n && r == 0; ++c) r = compare(previous[c], current[c], collations[c]);
            ordered = r < 0 || (r == 0 && previousRow < row);
        }
        first = false;
        ++count;
        std::swap(previous, current);
        previousRow = row;
    }
    sqlite3_finalize(st);
    // A page that cannot be read fails the upgrade as the rebuild would.
    if (ordered && rc != SQLITE_DONE) throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (entries) *entries = count;
    return ordered ? IndexOrder::EngineOrder : IndexOrder::OutOfOrder;
}

}  // namespace

// Files written before text had a comparison of its own name declared their
// text columns with the engine's NOCASE and built those indexes in another
// order: the columns take UNOCASE and their old indexes go, to be built anew
// in the order every tool agrees on, unless their entries already stand in
// it. Everything an older file needs is done in one transaction and checked
// before it is committed, so a failure (or a crash) leaves the file as it
// was. The check costs a quick check: every page of the file as it was, on
// a connection of its own while this one works, and every index written
// here read whole, in order and against its table. The full check would
// also compare every index with its table, which for indexes just built
// from those tables only costs time.
void Database::upgradeFile(const QString& key, const Seams::ProgressReport& report) {
    const bool oldTextOrder =
        SchemaVersion() < 2 &&
        selectRaw("SELECT 1 FROM sqlite_master WHERE type='table' AND sql LIKE '%nocase%'", {}).Size() > 0;
    // Rows of a table, near enough to weigh the steps: the largest key, read
    // at the end of the table instead of counting every row.
    auto rowsOf = [this](const QString& table) -> qint64 {
        if (!tableExists(table.toUtf8().constData())) return 0;
        const QByteArray sql = "SELECT max(rowid) FROM " + quotedName(table.toUtf8());
        return selectRaw(sql.constData(), {}).Row(0)[0].toLongLong();
    };
    // Each index built reads its whole table: with the pages kept in memory
    // the table is read from the file (and decrypted) once, not once an index.
    // The sorts that build the indexes may use the machine's other cores.
    const qint64 cache = selectRaw("PRAGMA cache_size", {}).Row(0)[0].toLongLong();
    executeRaw("PRAGMA cache_size=-262144", {});
    executeRaw("PRAGMA threads=4", {});
    struct RestoreCache {
        Database* db;
        qint64 pages;
        ~RestoreCache() {
            if (!db->m_db) return;
            sqlite3_exec(db->m_db, QByteArray("PRAGMA cache_size=" + QByteArray::number(pages)).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db->m_db, "PRAGMA threads=0", nullptr, nullptr, nullptr);
        }
    } restoreCache{this, cache};
    // The file as it stands is checked on a connection of its own while
    // this one works: a quick check of every page, those the rebuild reads
    // and those it leaves as they are. Its read lock is taken before this
    // connection writes anything, so it sees the file as it was; this
    // connection's changes stay in its own memory until the commit, which
    // waits for the check. What the rebuild writes is checked here after.
    struct Checker {
        std::promise<void> lockedPromise;
        std::future<void> locked = lockedPromise.get_future();
        std::atomic<bool> cancel{false};
        bool started = false;  // its read lock taken
        QString problem;
        std::thread thread;
        ~Checker() {
            // On a failure here the check has nothing left to tell.
            cancel = true;
            if (thread.joinable()) thread.join();
        }
        QString result() {
            if (thread.joinable()) thread.join();
            return problem;
        }
    } checker;
    checker.thread = std::thread([this, &checker, key] {
        sqlite3* h = nullptr;
        bool signalled = false;
        try {
            h = FileEngine::openHandle(m_path, key, SQLITE_OPEN_READONLY);
            char* err = nullptr;
            if (sqlite3_exec(h, "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err) != SQLITE_OK) {
                checker.problem = QString::fromUtf8(err ? err : "");
                sqlite3_free(err);
            } else {
                checker.started = true;
                checker.lockedPromise.set_value();
                signalled = true;
                QStringList lines;
                // The check runs whole once begun: begun only while wanted.
                const int rc = checker.cancel ? SQLITE_OK : sqlite3_exec(h, "PRAGMA quick_check", [](void* out, int, char** v, char**) {
                    *static_cast<QStringList*>(out) << QString::fromUtf8(v[0] ? v[0] : "");
                    return 0;
                }, &lines, &err);
                if (rc != SQLITE_OK) checker.problem = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
                else if (lines != QStringList{QStringLiteral("ok")}) checker.problem = lines.value(0);
                sqlite3_free(err);
            }
        } catch (const DbError& e) {
            checker.problem = e.text();
        } catch (const std::exception& e) {
            checker.problem = QString::fromLocal8Bit(e.what());
        }
        if (h) sqlite3_close_v2(h);
        if (!signalled) checker.lockedPromise.set_value();
    });
    auto refuse = [](const QString& problem) {
        throw DbError(DbErrors::CorruptFile, QStringLiteral("o arquivo não passou na verificação: %1").arg(problem));
    };
    // This connection only reads until the check holds its lock.
    bool checkerLocked = false;
    auto beforeWriting = [&] {
        if (checkerLocked) return;
        checker.locked.wait();
        checkerLocked = true;
        if (!checker.started) refuse(checker.result());
    };
    BeginTrans();
    try {
        QList<QByteArray> kept;  // older indexes that stay as they are
        if (oldTextOrder) {
            // An index this program would build as it stands (its text
            // columns named NOCASE in its own definition, so the new column
            // order does not reach it) whose entries already stand in the
            // engine's order stays: rebuilding it would write the same pages.
            // Any other index on the old order goes, to be built anew.
            // Names read from the file enter the statements only as quoted identifiers.
            static const QRegularExpression ifNotExists(QStringLiteral("^(\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+)IF\\s+NOT\\s+EXISTS\\s+"),
                                                        QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression namedNocase(QStringLiteral("\\bCOLLATE\\s+NOCASE\\b"),
                                                        QRegularExpression::CaseInsensitiveOption);
            QSet<QString> ours;
            for (const SchemaPart* part : SchemaCatalog::all())
                for (const char* sql : part->create) {
                    QString plain = QString::fromUtf8(sql);
                    if (plain.contains(ifNotExists)) ours.insert(plain.replace(ifNotExists, QStringLiteral("\\1")).trimmed());
                }
            Recordset indexes = selectRaw("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", {});
            QList<QByteArray> drop;
            for (int i = 0; i < indexes.Size(); ++i) {
                const QByteArray plainName = indexes.Row(i)[0].toString().toUtf8();
                const QByteArray name = quotedName(plainName);
                Recordset cols = selectRaw(("PRAGMA index_xinfo(" + name + ")").constData(), {});
                int nocase = 0;
                for (int c = 0; c < cols.Size(); ++c)
                    if (cols.Row(c)[5].toInt() == 1 &&
                        cols.Row(c)[4].toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                        ++nocase;
                if (nocase == 0) continue;
                const QString sql = indexes.Row(i)[1].toString();
                if (ours.contains(sql.trimmed()) && sql.count(namedNocase) == nocase &&
                    storedOrder(m_db, plainName) == IndexOrder::EngineOrder) {
                    kept << plainName;
                    continue;
                }
                drop << name;
            }
            beforeWriting();
            for (const QByteArray& name : drop) executeRaw(("DROP INDEX " + name).constData(), {});
            const int cookie = selectRaw("PRAGMA schema_version", {}).Row(0)[0].toInt();
            executeRaw("PRAGMA writable_schema=ON", {});
            Recordset tables = selectRaw("SELECT name, sql FROM sqlite_master WHERE type='table' AND sql IS NOT NULL", {});
            for (int i = 0; i < tables.Size(); ++i) {
                QString sql = tables.Row(i)[1].toString();
                if (!sql.contains(namedNocase)) continue;
                sql.replace(namedNocase, QStringLiteral("COLLATE ") + QLatin1String(TextCompare::Collation));
                executeRaw("UPDATE sqlite_master SET sql=?1 WHERE type='table' AND name=?2", {sql, tables.Row(i)[0]});
            }
            executeRaw(QByteArray("PRAGMA schema_version=" + QByteArray::number(cookie + 1)).constData(), {});
            executeRaw("PRAGMA writable_schema=OFF", {});
        }
        // Each statement weighs what it reads: an index to build the rows of
        // its table, the check every row, the statistics the rows of the
        // tables whose indexes were built.
        static const QRegularExpression createIndex(
            QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+IF\\s+NOT\\s+EXISTS\\s+(\\w+)\\s+ON\\s+(\\w+)"),
            QRegularExpression::CaseInsensitiveOption);
        struct Step {
            const SchemaPart* part;
            const char* sql;
            qint64 weight;
            QString index, table;  // an index this step builds
        };
        std::vector<Step> steps;
        std::map<QString, qint64> rows;
        qint64 total = 0, built = 0;
        for (const SchemaPart* part : SchemaCatalog::all())
            for (const char* sql : part->create) {
                qint64 w = 1;
                QString index, onTable;
                const QRegularExpressionMatch m = createIndex.match(QString::fromUtf8(sql));
                if (m.hasMatch() &&
                    selectRaw("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE", {m.captured(1)})
                            .Size() == 0) {
                    const QString table = m.captured(2).toLower();
                    if (!rows.count(table)) rows[table] = rowsOf(table);
                    w += rows[table];
                    built += rows[table];
                    index = m.captured(1);
                    onTable = m.captured(2);
                }
                steps.push_back({part, sql, w, index, onTable});
                total += w;
            }
        qint64 all = 0;
        for (const SchemaPart* part : SchemaCatalog::all()) {
            const QString table = QString::fromUtf8(part->table).toLower();
            if (!rows.count(table)) rows[table] = rowsOf(table);
        }
        for (const auto& r : rows) all += r.second;
        total += all + built + 1;
        qint64 done = 0;
        auto advance = [&](qint64 w) {
            done += w;
            report(static_cast<int>(1000 * done / total));
        };
        beforeWriting();
        const SchemaPart* current = nullptr;
        bool isNew = false;
        for (const Step& st : steps) {
            if (st.part != current) {
                if (current && isNew) {
                    for (const char* sql : current->seed) executeRaw(sql, {});
                    if (current->afterSeed) current->afterSeed(*this);
                }
                current = st.part;
                isNew = !tableExists(current->table);
            }
            executeRaw(st.sql, {});
            advance(st.weight);
        }
        if (current && isNew) {
            for (const char* sql : current->seed) executeRaw(sql, {});
            if (current->afterSeed) current->afterSeed(*this);
        }
        executeRaw(QStringLiteral("PRAGMA user_version=%1").arg(SchemaCatalog::Version).toUtf8().constData(), {});
        // What was written: each index built read whole through its own
        // order, every entry in the engine's order and one for each row of
        // its table. An index this cannot read plainly has the whole file
        // checked again here, as it now stands.
        bool wholeCheck = false;
        for (const Step& st : steps) {
            if (st.index.isEmpty()) continue;
            qint64 entries = 0;
            const IndexOrder order = storedOrder(m_db, st.index.toUtf8(), &entries);
            if (order == IndexOrder::NotPlain) {
                wholeCheck = true;
                continue;
            }
            const QByteArray count = "SELECT count(rowid) FROM " + quotedName(st.table.toUtf8()) + " NOT INDEXED";
            if (order == IndexOrder::OutOfOrder || entries != selectRaw(count.constData(), {}).Row(0)[0].toLongLong())
                refuse(QStringLiteral("o índice %1 não confere com a tabela %2").arg(st.index, st.table));
        }
        if (wholeCheck) {
            Recordset check = selectRaw("PRAGMA quick_check", {});
            if (check.Size() != 1 || check.Row(0)[0].toString() != QLatin1String("ok"))
                refuse(check.Size() ? check.Row(0)[0].toString() : QString());
        }
        const QString problem = checker.result();
        if (!problem.isEmpty()) refuse(problem);
        advance(all);
        // The planner's statistics, gathered for the indexes just built or
        // taken over from the older file: those this connection has just
        // read, still in its memory; the others would be read from the file
        // for them alone.
        for (const Step& st : steps)
            if (!st.index.isEmpty()) kept << st.index.toUtf8();
        for (const QByteArray& index : kept)
            executeRaw(("ANALYZE " + quotedName(index)).constData(), {});
        advance(built + 1);
        CommitTrans();
    } catch (const DbError& e) {
        Rollback();
        throw DbError(DbErrors::UpgradeFailed,
                      QStringLiteral("A atualização da base de dados %1 para esta versão do programa não foi concluída "
                                     "(%2). O arquivo ficou como estava.")
                          .arg(m_path, e.text()));
    } catch (...) {
        Rollback();
        throw;
    }
}

void Database::applySchema(bool fresh) {
    const bool known = !fresh && SchemaVersion() == SchemaCatalog::Version;
    // Quick path: every table of this program is already there.
    bool missing = !known;
    if (!missing) {
        for (const SchemaPart* part : SchemaCatalog::all()) {
            if (!tableExists(part->table)) {
                missing = true;
                break;
            }
        }
    }
    if (!missing) return;
    Transaction t(*this);
    engine().prepareSchema();
    for (const SchemaPart* part : SchemaCatalog::all()) {
        const bool isNew = !tableExists(part->table);
        for (const char* sql : part->create) executeRaw(sql, {});
        if (isNew) {
            for (const char* sql : part->seed) executeRaw(sql, {});
            if (part->afterSeed) part->afterSeed(*this);
        }
    }
    engine().finishSchema(SchemaCatalog::Version);
    t.Commit();
}
