#pragma once
// Passwords of the user accounts are kept only as one-way hashes.

#include <QString>

namespace PasswordHash {
// A new salted hash of the password (yescrypt), of any length.
QString hash(const QString& password);
// True when the password matches the stored hash. A stored value that is not
// a hash never matches.
bool verify(const QString& password, const QString& stored);
bool isHash(const QString& stored);
}  // namespace PasswordHash
