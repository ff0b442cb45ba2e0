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
#include "platform/SchemaCatalog.h"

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
