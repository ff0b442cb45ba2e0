// Tables and stored queries of the shell: settings, tips switch and users.
#include "platform/PasswordHash.h"
#include "platform/QueryCatalog.h"

#include <QProcessEnvironment>

namespace {

// The first account of a new database. Its password is a setting with a
// default, to be changed in the accounts window on the first day.
void seedSystemUser(Database& db) {
    QString pw = qEnvironmentVariable("VORLEN_ADMIN_PASSWORD");
    if (pw.isEmpty()) pw = QStringLiteral("admin");
    db.Execute("INSERT INTO Passwords (Cod_User, Usuario, Nome_Usuario, Senha, Nivel) VALUES (1, ?, ?, ?, ?)",
               {QStringLiteral("ADMIN"), QStringLiteral("Administrador do sistema"), PasswordHash::hash(pw),
                QStringLiteral("Supervisor")});
}

const SchemaRegistrar schema({
    {10, "tab_config",
     {"CREATE TABLE IF NOT EXISTS tab_config (login INTEGER NOT NULL DEFAULT 1)"},
     // A new database starts without login: the clinic switches it on in the
     // accounts window once its users exist.
     {"INSERT INTO tab_config (login) VALUES (1)"}},
    {11, "tab_dicas",
     {"CREATE TABLE IF NOT EXISTS tab_dicas (proxima INTEGER NOT NULL DEFAULT 1)"},
     {"INSERT INTO tab_dicas (proxima) VALUES (1)"}},
    {12, "Passwords",
     {"CREATE TABLE IF NOT EXISTS Passwords (Cod_User INTEGER PRIMARY KEY AUTOINCREMENT, "
      "Usuario TEXT COLLATE UNOCASE, Nome_Usuario TEXT COLLATE UNOCASE, Senha TEXT, Nivel TEXT COLLATE UNOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_passwords_usuario ON Passwords (Usuario COLLATE NOCASE)"},
     {},
     seedSystemUser},
});

}  // namespace
