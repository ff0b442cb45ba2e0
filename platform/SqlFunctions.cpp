/*
 * Adds scalar functions to one SQLite connection: a date rewriter and a case-folding LIKE, on top
 * of the text comparison set. SQLite calls them with raw values, which they decode to QString,
 * work on as UTF-16 and hand back through the call's context. They share no state between calls.
 */
#include "platform/SqlFunctions.h"

#include "platform/TextCompare.h"

#include <QString>
#include <sqlite3.h>

namespace {
QString argText(sqlite3_value* v) {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

// ymd('dd/mm/yyyy'): 'yyyymmdd', so stored dates order and compare as dates.
void fnYmd(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const QString t = argText(argv[0]).trimmed();
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || t.size() < 10) {
        sqlite3_result_null(ctx);
        return;
    }
    // Characters past the tenth are ignored: '05/03/2024 10:30' gives '20240305'.
    const QByteArray b = (t.mid(6, 4) + t.mid(3, 2) + t.mid(0, 2)).toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

// LIKE without regard to case for every letter, accented ones included.
void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite passes X LIKE Y as like(Y, X), so the pattern comes first.
    const QString pat = argText(argv[0]).toCaseFolded();
    const QString str = argText(argv[1]).toCaseFolded();
    QChar esc;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e[0];
    }
    // Iterative matcher with backtracking on the last '%'.
    qsizetype p = 0, s = 0, starP = -1, starS = 0;
    while (s < str.size()) {
        if (p < pat.size() && !esc.isNull() && pat[p] == esc && p + 1 < pat.size()) {
            if (pat[p + 1] == str[s]) {
                p += 2;
                ++s;
                continue;
            }
        } else if (p < pat.size() && pat[p] == u'%') {
            starP = p++;
            starS = s;
            continue;
        } else if (p < pat.size() && (pat[p] == u'_' || pat[p] == str[s])) {
            ++p;
            ++s;
            continue;
        }
        // Only the last '%' is retried, taking one more character each time: with '%ab' on 'aab',
        // 'b' fails at the second 'a', so matching restarts there and succeeds.
        if (starP >= 0) {
            p = starP + 1;
            s = ++starS;
            continue;
        }
        sqlite3_result_int(ctx, 0);
        return;
    }
    while (p < pat.size() && pat[p] == u'%') ++p;
    sqlite3_result_int(ctx, p == pat.size());
}

}  // namespace

void SqlFunctions::registerOn(sqlite3* db) {
    TextCompare::registerOn(db);
    sqlite3_create_function(db, "ymd", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnYmd, nullptr, nullptr);
    sqlite3_create_function(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnLike, nullptr, nullptr);
    // The LIKE operator calls this form when it has an ESCAPE clause, so both arities must be
    // replaced together.
    sqlite3_create_function(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnLike, nullptr, nullptr);
}
