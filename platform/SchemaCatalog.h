#pragma once
// The schema's parts, registered by each subsystem (see QueryCatalog.h, which
// includes this). Apart from the query catalogue so that the server engine's
// connection, which reads the table definitions, needs nothing of Database.

#include <initializer_list>
#include <vector>

class Database;

// Tables of the schema. Each subsystem adds the statements that create its
// tables and indexes, and the rows a new database holds. A file opened by a
// newer program gets the tables it lacks (with their first rows) when it is
// opened, so parts are only ever added, never changed in place.
struct SchemaPart {
    int order;
    const char* table;                   // the table this part creates
    std::vector<const char*> create;     // CREATE TABLE / INDEX / TRIGGER IF NOT EXISTS ...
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
