// The catalogues compiled into the program: stored queries by name and the
// schema's parts, filled by each subsystem's own sources as they load.

#include "platform/QueryCatalog.h"

#include "platform/Database.h"

#include <algorithm>
#include <map>

namespace {
// Aliases lead to a key, not to an entry, so replacing an entry under its name keeps its aliases
// working.
struct Catalog {
    std::map<QString, QueryEntry> byKey;  // folded name → entry (owning)
    std::vector<QString> order;
    std::map<QString, QString> alias;  // folded alias → folded name
};
// Built on the first call, so a registrar that runs while the program loads finds it ready,
// whatever order the source files are initialised in.
Catalog& catalog() {
    static Catalog c;
    return c;
}
std::vector<SchemaPart>& schemaParts() {
    static std::vector<SchemaPart> parts;
    return parts;
}
}  // namespace

namespace QueryCatalog {
void add(const QueryEntry& entry) {
    auto& c = catalog();
    const QString key = foldText(QString::fromUtf8(entry.name));
    // A name added again replaces its entry but keeps its first place in the order, so all() lists
    // it once.
    if (c.byKey.count(key) == 0) c.order.push_back(key);
    c.byKey[key] = entry;
    for (const char* a : entry.aliases) c.alias[foldText(QString::fromUtf8(a))] = key;
}
const QueryEntry* find(QStringView name) {
    auto& c = catalog();
    QString key = foldText(name.toString().trimmed());
    // Aliases are tried before names, so an alias equal to another entry's name hides that entry.
    auto a = c.alias.find(key);
    if (a != c.alias.end()) key = a->second;
    auto it = c.byKey.find(key);
    return it == c.byKey.end() ? nullptr : &it->second;
}
std::vector<const QueryEntry*> all() {
    std::vector<const QueryEntry*> out;
    for (const auto& k : catalog().order) out.push_back(&catalog().byKey.at(k));
    return out;
}
}  // namespace QueryCatalog

QueryRegistrar::QueryRegistrar(std::initializer_list<QueryEntry> entries) {
    for (const auto& e : entries) QueryCatalog::add(e);
}

namespace SchemaCatalog {
void add(const SchemaPart& part) { schemaParts().push_back(part); }
// The pointers hold only until the next add, which may move the vector's storage. Parts with an
// equal order value stay in the order they were added.
std::vector<const SchemaPart*> all() {
    std::vector<const SchemaPart*> out;
    for (const auto& p : schemaParts()) out.push_back(&p);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->order < b->order; });
    return out;
}
}  // namespace SchemaCatalog

SchemaRegistrar::SchemaRegistrar(std::initializer_list<SchemaPart> parts) {
    for (const auto& p : parts) SchemaCatalog::add(p);
}
