#pragma once
// A database server's whole content to and from the program's own encrypted
// file, the one form a backup takes on either engine: a backup made on the
// server restores on a single machine, and back.

#include <QString>

class Database;

namespace ServerSnapshot {

// Writes every table of the server's database, all as one read transaction
// sees them (writers go on meanwhile), into a new encrypted file at `path`
// keyed with `key` and made with the program's current schema, without its
// indexes (they are built where the file is restored). A failure is a
// DbError, and the file is then gone.
void TakeInto(Database& server, const QString& path, const QString& key);

// Replaces the rows of every table of the server's database with the file's
// in one transaction: the new tables are filled and indexed beside the old
// ones while the other workstations go on reading and saving, then take
// their place the moment no save is in progress; the others see the old
// content or the new, never a part, and never wait for more than the swap.
// Automatic numbers go on after the largest one copied. A second restore
// meanwhile, from any workstation, is refused. Goes on inside the hold of
// Database::HoldForRestore when the server connection has one. A failure is a DbError, and
// the server's content is as it was, with nothing of the copy left.
void PutFrom(Database& file, Database& server);

}  // namespace ServerSnapshot
