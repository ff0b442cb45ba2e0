// Stored queries of the shell's windows: login, change of password, user
// accounts, the login switch and the tips switch.
#include "platform/QueryCatalog.h"

namespace {

// Parameters are bound in the order they are listed, which is the order of
// their first appearance in the text; a query whose key comes last in its
// statement names the key first in a leading WITH clause.
const QueryRegistrar reg({
    // Login and change of password: the first row of that login name.
    {"SP_SENHA", QueryKind::Select, {"Pusuario"},
     "SELECT Cod_User, Usuario, Nome_Usuario, Senha, Nivel FROM Passwords "
     "WHERE Usuario = :Pusuario ORDER BY Cod_User"},

    // Accounts window.
    {"SP_SELECT_SENHA", QueryKind::Select, {},
     "SELECT Cod_User, Usuario, Nome_Usuario FROM Passwords ORDER BY Usuario, Cod_User"},
    {"SP_SELECT_SENHA_P", QueryKind::Select, {"pcod"},
     "SELECT Cod_User, Usuario, Nome_Usuario, Senha, Nivel FROM Passwords WHERE Cod_User = :pcod"},
    {"SP_SENHA_INC", QueryKind::Action, {"Pusuario", "pNome_Usuario", "pSenha", "pnivel"},
     "INSERT INTO Passwords (Usuario, Nome_Usuario, Senha, Nivel) "
     "VALUES (:Pusuario, :pNome_Usuario, :pSenha, :pnivel)"},
    // A Null password keeps the stored hash (the window never holds it).
    {"SP_SENHA_ATUALIZA", QueryKind::Action, {"pcod", "Pusuario", "pNome_Usuario", "pSenha", "pnivel"},
     "WITH alvo (cod) AS (SELECT CAST(:pcod AS INTEGER)) "
     "UPDATE Passwords SET Usuario = :Pusuario, Nome_Usuario = :pNome_Usuario, "
     "Senha = COALESCE(:pSenha, Senha), Nivel = :pnivel "
     "WHERE Cod_User = (SELECT cod FROM alvo)"},
    // The system user is never deleted, whoever asks.
    {"SP_EXCLUI_SENHA", QueryKind::Action, {"pcod"},
     "DELETE FROM Passwords WHERE Cod_User = :pcod AND Cod_User <> 1"},
    // A new password (already hashed) for the user that was verified.
    {"SP_TROCA_SENHA", QueryKind::Action, {"pcod", "pSenha"},
     "WITH alvo (cod) AS (SELECT CAST(:pcod AS INTEGER)) "
     "UPDATE Passwords SET Senha = :pSenha WHERE Cod_User = (SELECT cod FROM alvo)"},

    // The two switches of the settings tables.
    {"SP_ATUALIZA_LOGIN", QueryKind::Action, {"pcod"},
     "UPDATE tab_config SET login = CASE WHEN :pcod = 0 THEN 0 ELSE 1 END"},
    {"SP_ATUALIZA_DICA", QueryKind::Action, {"pcod"},
     "UPDATE tab_dicas SET proxima = CASE WHEN :pcod = 0 THEN 0 ELSE 1 END"},
});

}  // namespace
