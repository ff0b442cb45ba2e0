#pragma once
// The server's dialect: the program's SQL texts, written for the file engine,
// as the database server runs them, and the names of the fields it gives
// back as the program spells them. Knows nothing of the connection
// (ServerLink).
//
// A text is made ready for the server once and kept:
// - `:name`, `?` and `?N` become `$n` (string literals, quoted names and
//   comments are left alone);
// - a fragment written VORLEN_SERVER_FORM(fileText, serverText) takes its
//   server form;
// - in CREATE TABLE, an auto-numbered INTEGER key becomes an identity column,
//   and a table without a key gains `rowid` (the file engine's own row
//   number, which some queries order by); in CREATE INDEX, a text column
//   `COLLATE NOCASE` is indexed through its folded form, the one prefix and
//   equality searches read (see TextCompare.h).

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace ServerDialect {

// The text as the server runs it.
struct Ready {
    QByteArray text;
    std::vector<int> from;  // value index for $1, $2, …
    QByteArray source;      // the text as written, for the fields' spelling
};
// `nValues` values for the text; with `names`, each :name takes the value at
// the same place in `names` (without regard to case). A name not declared,
// or a count that does not match, is a DbError.
Ready translate(const char* sql, std::size_t nValues, const std::vector<const char*>* names);

// What the server needs before the first table (comparison, folded form,
// the file engine's functions, the schema version's table).
const char* prelude();

// The server gives unquoted names in small letters; the program reads fields
// without regard to case, but lists of fields (report columns, headings) keep
// the spelling of the statement, or else of the table that holds the field.
// Each statement's answer is worked out once and kept.
class FieldSpelling {
public:
    // The fields `names`, as the server named them in its answer to `source`.
    QStringList spelled(const QStringList& names, const QByteArray& source);

private:
    QHash<QString, QString> m_spelling;  // field name as the server gives it → as the program writes it
};

}  // namespace ServerDialect
