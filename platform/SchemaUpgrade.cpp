// The schema a database holds: written whole into a new one, the tables a
// newer program adds made on opening, and an older file brought up to date
// in one checked transaction.

#include "platform/Database.h"

#include "platform/DatabaseEngine.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "platform/TextCompare.h"

#include <QRegularExpression>
#include <map>
#include <sqlite3.h>

bool Database::schemaWorkNeeded() {
    if (SchemaVersion() != SchemaCatalog::Version) return true;
    for (const SchemaPart* part : SchemaCatalog::all())
        if (!tableExists(part->table)) return true;
    return false;
}

// Files written before text had a comparison of its own name declared their
// text columns with the engine's NOCASE and built those indexes in another
// order: the columns take UNOCASE and their old indexes go, to be built anew
// in the order every tool agrees on. Everything an older file needs is done
// in one transaction and checked before it is committed, so a failure (or a
// crash) leaves the file as it was. The quick check reads every page of what
// was written; the full check would also compare every index with its table,
// which for indexes just built from those tables only costs time.
void Database::upgradeFile(const Seams::ProgressReport& report) {
    const bool oldTextOrder =
        SchemaVersion() < 2 &&
        selectRaw("SELECT 1 FROM sqlite_master WHERE type='table' AND sql LIKE '%nocase%'", {}).Size() > 0;
    // Rows of a table, near enough to weigh the steps: the largest key, read
    // at the end of the table instead of counting every row.
    auto rowsOf = [this](const QString& table) -> qint64 {
        if (!tableExists(table.toUtf8().constData())) return 0;
        const QByteArray sql = "SELECT max(rowid) FROM \"" + table.toUtf8().replace('"', "\"\"") + "\"";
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
    BeginTrans();
    try {
        if (oldTextOrder) {
            // Names read from the file enter the statements only as quoted identifiers.
            Recordset indexes = selectRaw("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", {});
            for (int i = 0; i < indexes.Size(); ++i) {
                const QByteArray name = indexes.Row(i)[0].toString().toUtf8().replace('"', "\"\"");
                Recordset cols = selectRaw(("PRAGMA index_xinfo(\"" + name + "\")").constData(), {});
                bool nocase = false;
                for (int c = 0; c < cols.Size(); ++c)
                    nocase = nocase || (cols.Row(c)[5].toInt() == 1 &&
                                        cols.Row(c)[4].toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0);
                if (nocase) executeRaw(("DROP INDEX \"" + name + "\"").constData(), {});
            }
            const int cookie = selectRaw("PRAGMA schema_version", {}).Row(0)[0].toInt();
            executeRaw("PRAGMA writable_schema=ON", {});
            static const QRegularExpression oldName(QStringLiteral("\\bCOLLATE\\s+NOCASE\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            Recordset tables = selectRaw("SELECT name, sql FROM sqlite_master WHERE type='table' AND sql IS NOT NULL", {});
            for (int i = 0; i < tables.Size(); ++i) {
                QString sql = tables.Row(i)[1].toString();
                if (!sql.contains(oldName)) continue;
                sql.replace(oldName, QStringLiteral("COLLATE ") + QLatin1String(TextCompare::Collation));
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
        };
        std::vector<Step> steps;
        std::map<QString, qint64> rows;
        qint64 total = 0, built = 0;
        for (const SchemaPart* part : SchemaCatalog::all())
            for (const char* sql : part->create) {
                qint64 w = 1;
                const QRegularExpressionMatch m = createIndex.match(QString::fromUtf8(sql));
                if (m.hasMatch() &&
                    selectRaw("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE", {m.captured(1)})
                            .Size() == 0) {
                    const QString table = m.captured(2).toLower();
                    if (!rows.count(table)) rows[table] = rowsOf(table);
                    w += rows[table];
                    built += rows[table];
                }
                steps.push_back({part, sql, w});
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
        Recordset check = selectRaw("PRAGMA quick_check", {});
        if (check.Size() != 1 || check.Row(0)[0].toString() != QLatin1String("ok"))
            throw DbError(DbErrors::CorruptFile,
                          QStringLiteral("o arquivo não passou na verificação: %1").arg(check.Size() ? check.Row(0)[0].toString() : QString()));
        advance(all);
        // The planner's statistics, gathered where indexes were just built
        // over the rows a clinic already has.
        if (built > 0) executeRaw("ANALYZE", {});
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
