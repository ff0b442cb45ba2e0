#pragma once
// The stored queries, compiled into the program: the database file holds no
// SQL, so a file restored from elsewhere cannot change what runs.
//
// Each subsystem lists its own queries in its own source file:
//
//   static const QueryRegistrar reg({
//       {"SP_Agenda_Inc", QueryKind::Action, {"pdata", "PHora"},
//        "INSERT INTO agenda (Data, Hora) VALUES (:pdata, :PHora)",
//        {"sp_agenda_inc2"}},                        // other spellings
//   });
//
// Parameters appear in the SQL as :name; the list gives their order.

#include "platform/Database.h"

#include <initializer_list>
#include <vector>

struct QueryEntry {
    const char* name;
    QueryKind kind;
    std::vector<const char*> params;
    const char* sql;
    std::vector<const char*> aliases = {};
};

namespace QueryCatalog {
// Looked up without regard to case, by name or any alias; nullptr if unknown.
const QueryEntry* find(QStringView name);
std::vector<const QueryEntry*> all();
void add(const QueryEntry& entry);
}  // namespace QueryCatalog

struct QueryRegistrar {
    QueryRegistrar(std::initializer_list<QueryEntry> entries);
};

// Tables of the schema. Each subsystem adds the statements that create its
// tables and indexes, and the rows a new database holds. A file opened by a
// newer program gets the tables it lacks (with their first rows) when it is
// opened, so parts are only ever added, never changed in place.
struct SchemaPart {
    int order;
    const char* table;                   // the table this part creates
    std::vector<const char*> create;     // CREATE TABLE / CREATE INDEX IF NOT EXISTS ...
    std::vector<const char*> seed = {};  // rows a new table starts with
    void (*afterSeed)(Database&) = nullptr;  // first rows that need code (hashes)
};

namespace SchemaCatalog {
// Written into the file's user_version; raised only for a change that adding
// missing tables cannot make.
constexpr int Version = 2;
std::vector<const SchemaPart*> all();
void add(const SchemaPart& part);
}  // namespace SchemaCatalog

struct SchemaRegistrar {
    SchemaRegistrar(std::initializer_list<SchemaPart> parts);
};
