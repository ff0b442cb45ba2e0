#pragma once
// The functions the stored queries call on the file engine, registered on
// every connection: the text comparison and prefix functions (TextCompare),
// ymd() that makes stored dates order as dates, and a LIKE without regard to
// case for accented letters too. The server has the same functions from its
// prelude (ServerDialect).

struct sqlite3;

namespace SqlFunctions {
void registerOn(sqlite3* db);
}  // namespace SqlFunctions
