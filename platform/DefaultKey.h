#pragma once
// The built-in database key, used when the clinic has set none of its own.
// It is the same in every installation, so a database or a backup made under
// it protects nothing: where one is made, the program says so.

#include <QString>

namespace DefaultKey {
// The key itself; never shown or logged.
QString value();
// Whether the database key setting (Senha_Base) is the built-in one.
bool inUse();
// The warning, in the clinic's words: the one line of vorlen.conf that
// gives the clinic its own key, that this line alone serves only before the
// database is created, and how the data the database `base` already holds
// come under the new key (a backup, the key, a new database, the backup
// restored into it). `feito` says what was made under the built-in key
// ("A base foi criada", "Este backup foi feito").
QString warning(const QString& feito, const QString& base);
}  // namespace DefaultKey
