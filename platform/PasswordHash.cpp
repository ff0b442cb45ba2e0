#include "platform/PasswordHash.h"

#include <QCryptographicHash>

#include <crypt.h>
#include <cstring>
#include <stdexcept>

namespace PasswordHash {

namespace {
// The hashing library takes passphrases shorter than 512 bytes. A longer
// one (a database key of the clinic's own may be any length) is hashed
// through its SHA-512 digest; a shorter one as it is, so every hash stored
// before still matches.
QByteArray passphrase(const QString& password) {
    const QByteArray pw = password.toUtf8();
    if (pw.size() < CRYPT_MAX_PASSPHRASE_SIZE) return pw;
    return QCryptographicHash::hash(pw, QCryptographicHash::Sha512).toBase64();
}
}  // namespace

QString hash(const QString& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) throw std::runtime_error("crypt_gensalt failed");
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const QByteArray pw = passphrase(password);
    const char* out = crypt_rn(pw.constData(), salt, &data, sizeof data);
    if (!out || out[0] == '*') throw std::runtime_error("crypt failed");
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(QLatin1String("$y$")); }

bool verify(const QString& password, const QString& stored) {
    if (!isHash(stored)) return false;
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const QByteArray pw = passphrase(password);
    const QByteArray setting = stored.toLatin1();
    const char* out = crypt_rn(pw.constData(), setting.constData(), &data, sizeof data);
    if (!out || out[0] == '*') return false;
    const std::size_t n = std::strlen(out);
    if (n != static_cast<std::size_t>(setting.size())) return false;
    unsigned char diff = 0;  // constant-time compare
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(out[i] ^ setting[static_cast<int>(i)]);
    return diff == 0;
}

}  // namespace PasswordHash
