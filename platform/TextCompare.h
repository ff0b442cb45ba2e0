#pragma once
// Text compared without regard to case, the way the clinic's staff expect it
// ("josé" finds "JOSÉ"), for the database and for the lists in memory.
//
// In the database the comparison is a collation of our own, UNOCASE: the
// engine's built-in NOCASE folds ASCII only, and a file whose indexes were
// built with another order fails the integrity check of every stock tool.
// So columns compare with UNOCASE, while indexes on text keep the engine's
// NOCASE order, which any tool can check and maintain. A prefix search reads
// the index ranges that can hold its matches (ulo/uhi below) and keeps
// ustarts() as the final, exact test.

#include "platform/Database.h"

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;

namespace TextCompare {

// The collation's name in SQL.
inline constexpr const char* Collation = "UNOCASE";

// Compares two UTF-8 texts in alphabetical order as a reader of Portuguese
// expects it: letters first without regard to accents or case (CÉLIA before
// CONCEIÇÃO, JOÃO before JOSÉ), then accents; texts that differ only in case
// are equal. Nothing is allocated.
int compareUtf8(const char* a, int la, const char* b, int lb);
// The same order for texts in memory (the lists the windows sort).
int compare(const QString& a, const QString& b);
// A number that orders texts as compare() does as far as it can tell them
// apart from their first letters: compare(a, b) < 0 gives key(a) <= key(b),
// so a sort compares the numbers first and the texts only where they tie.
quint64 sortKey(const QString& text);
// Where `text` stands against every text that begins with `prefix` in the
// order above, letters weighed without accents or case: 0 when it is among
// them, <0 before them, >0 after. Texts in that order that begin with a
// prefix without regard to case lie where this is 0.
int comparePrefix(const QString& text, const QString& prefix);
// The text begins with the prefix, both folded (accents count). Nothing is
// allocated.
bool startsWith(const QString& text, const QString& prefix);
// The UTF-8 text begins with the UTF-8 prefix, both folded.
bool startsWithUtf8(const char* text, int lt, const char* prefix, int lp);

// Index ranges, in the engine's NOCASE order, that together hold every text
// beginning with `prefix` without regard to case. At most MaxRanges; `hi`
// empty means no upper bound.
struct Range {
    QByteArray lo;
    QByteArray hi;
};
inline constexpr int MaxRanges = 4;
std::vector<Range> prefixRanges(const QString& prefix);

// The values VORLEN_FILE_INDEX_VALUES read (no Null among them) as
// VORLEN_GROUPED_VALUES gives them: one for each group of values equal in
// the order above, the least by code points standing for it, in that order.
std::vector<QString> groupIndexValues(std::vector<QString> values);

// Registers UNOCASE and the functions ustarts, ufold, ulo and uhi.
void registerOn(sqlite3* db);

}  // namespace TextCompare

// `col` begins with the parameter `p` (both SQL text), without regard to
// case: index ranges on the NOCASE index of `col`, then the exact test. On the
// database server, one range of the index on the folded text (ufold), which
// is exact by itself.
#define VORLEN_PREFIX_RANGE1(col, p, k) \
    "(" col " COLLATE NOCASE >= ulo(" p ", " #k ") AND " col " COLLATE NOCASE < uhi(" p ", " #k "))"
#define VORLEN_FILE_STARTS_WITH(col, p)                                                                \
    "((" VORLEN_PREFIX_RANGE1(col, p, 0) " OR " VORLEN_PREFIX_RANGE1(col, p, 1) " OR "                \
        VORLEN_PREFIX_RANGE1(col, p, 2) " OR " VORLEN_PREFIX_RANGE1(col, p, 3) ") AND ustarts(" col ", " p "))"
#define VORLEN_SERVER_FOLDED(col) "ufold(" col ") COLLATE \"C\""
#define VORLEN_STARTS_WITH(col, p)                                                                              \
    VORLEN_SERVER_FORM(VORLEN_FILE_STARTS_WITH(col, p),                                                         \
                       "(" VORLEN_SERVER_FOLDED(col) " >= ufold(" p ") AND " VORLEN_SERVER_FOLDED(col) " < ufold(" p \
                       ") || chr(1114111))")

// `col` equals the parameter `p` without regard to case, found through the
// NOCASE index of `col` (on the server, its folded index).
#define VORLEN_EQUALS(col, p)                                                             \
    VORLEN_SERVER_FORM("(" VORLEN_FILE_STARTS_WITH(col, p) " AND " col " = " p ")", \
                       "(" VORLEN_SERVER_FOLDED(col) " = ufold(" p "))")

// SELECT col FROM table GROUP BY col ORDER BY col, as the collation groups
// and orders, read from the NOCASE index of `col` one distinct value at a
// time (a seek each) instead of row by row: a Null row first when any row
// has none, then one row per value. The server does the same on the index
// of the folded text: a seek for each next folded value, whose first row in
// the index stands for it. The file's first seek starts at '' rather than
// past the Nulls: the engine would otherwise step over every Null entry of
// the index first, and most notes of the booking table are Null.
#define VORLEN_FILE_INDEX_STEPS_(table, col)                                                                   \
    "WITH RECURSIVE d(v) AS ("                                                                                 \
    "SELECT (SELECT " col " FROM " table " WHERE " col " COLLATE NOCASE >= '' ORDER BY " col " COLLATE NOCASE LIMIT 1) " \
    "UNION ALL SELECT (SELECT " col " FROM " table " WHERE " col " COLLATE NOCASE > d.v "                         \
    "ORDER BY " col " COLLATE NOCASE LIMIT 1) FROM d WHERE d.v IS NOT NULL) "                                     \
    "SELECT NULL AS " col " WHERE EXISTS (SELECT 1 FROM " table " WHERE " col " IS NULL) "
#define VORLEN_GROUPED_VALUES(table, col)                                                                      \
    VORLEN_SERVER_FORM(                                                                                        \
        VORLEN_FILE_INDEX_STEPS_(table, col)                                                                   \
        "UNION ALL SELECT * FROM (SELECT min(v) AS " col " FROM d WHERE v IS NOT NULL "                           \
        "GROUP BY v COLLATE UNOCASE ORDER BY v COLLATE UNOCASE)",                                               \
        "WITH RECURSIVE d(v) AS ("                                                                             \
        "SELECT (SELECT " col " FROM " table " WHERE " VORLEN_SERVER_FOLDED(col) " IS NOT NULL "                  \
        "ORDER BY " VORLEN_SERVER_FOLDED(col) " LIMIT 1) "                                                         \
        "UNION ALL SELECT (SELECT " col " FROM " table " WHERE " VORLEN_SERVER_FOLDED(col) " > "                  \
        VORLEN_SERVER_FOLDED("d.v") " ORDER BY " VORLEN_SERVER_FOLDED(col) " LIMIT 1) FROM d WHERE d.v IS NOT NULL) " \
        "SELECT NULL AS " col " WHERE EXISTS (SELECT 1 FROM " table " WHERE " VORLEN_SERVER_FOLDED(col) " IS NULL) " \
        "UNION ALL SELECT * FROM (SELECT v AS " col " FROM d WHERE v IS NOT NULL ORDER BY v COLLATE unocase, " \
        VORLEN_SERVER_FOLDED("v") ") AS g")

// The same seeks on the file, their values left as the index tells them
// apart (letter case of ASCII only) and in its order, for
// TextCompare::groupIndexValues to group: grouping thousands of values
// through the collation costs the engine more than all the seeks.
#define VORLEN_FILE_INDEX_VALUES(table, col) \
    VORLEN_FILE_INDEX_STEPS_(table, col) "UNION ALL SELECT v AS " col " FROM d WHERE v IS NOT NULL"
