// The professionals' table, its stored queries and the search commands of the
// search window.
#include "platform/DataEnvironment.h"
#include "platform/QueryCatalog.h"
#include "platform/TextCompare.h"

namespace {

// Phones and postal code are kept exactly as the masked boxes show them,
// prompts included ("____-____", "_____-___" when empty).
const SchemaRegistrar schema({
    {25, "medico",
     {"CREATE TABLE IF NOT EXISTS medico ("
      "Id_medico INTEGER PRIMARY KEY AUTOINCREMENT, "
      "NOME_MEDICO TEXT COLLATE UNOCASE, "
      "nome_abre TEXT COLLATE UNOCASE, "
      "Especialidade TEXT COLLATE UNOCASE, "
      "crm TEXT COLLATE UNOCASE, "
      "rg TEXT COLLATE UNOCASE, "
      "telefone TEXT, "
      "tel_celular TEXT, "
      "Tel_COM TEXT, "
      "tel_fax TEXT, "
      "tel_outro TEXT, "
      "\"End\" TEXT COLLATE UNOCASE, "
      "Bairro TEXT COLLATE UNOCASE, "
      "Cidade TEXT COLLATE UNOCASE, "
      "cep TEXT, "
      "obs TEXT)",
      "CREATE INDEX IF NOT EXISTS ix_medico_nome ON medico (NOME_MEDICO COLLATE NOCASE)"}},
});

const QueryRegistrar queries({
    {"sp_consulta_prof", QueryKind::Select, {"PID_Medico"},
     "SELECT Id_medico, NOME_MEDICO, telefone, tel_celular, Tel_COM, \"End\", Bairro, Cidade, Especialidade, "
     "cep, obs, tel_fax, tel_outro, rg, crm, nome_abre FROM medico WHERE Id_medico = CAST(:PID_Medico AS INTEGER)"},
    {"SP_INSERI_PROFISSIONAL", QueryKind::Action,
     {"PNome_medico", "Ptelefone", "pTel_Celular", "ptel_com", "ptel_fax", "ptel_outro", "Pespecialidade", "pEnd",
      "pbairro", "pcidade", "pcep", "pobs", "pNome_abre", "prg", "pcrm"},
     "INSERT INTO medico (NOME_MEDICO, telefone, tel_celular, Tel_COM, tel_fax, tel_outro, Especialidade, \"End\", "
     "Bairro, Cidade, cep, obs, nome_abre, rg, crm) VALUES (:PNome_medico, :Ptelefone, :pTel_Celular, :ptel_com, "
     ":ptel_fax, :ptel_outro, :Pespecialidade, :pEnd, :pbairro, :pcidade, :pcep, :pobs, :pNome_abre, :prg, :pcrm)"},
    {"SP_ALTERA_PROFISSIONAL", QueryKind::Action,
     {"PID_Medico", "PNome_medico", "Ptelefone", "pTel_Celular", "ptel_com", "ptel_fax", "ptel_outro",
      "Pespecialidade", "pEnd", "pbairro", "pcidade", "pcep", "pobs", "pNome_abre", "prg", "pcrm"},
     // The key is read once, up front, in a WITH clause.
     "WITH chave AS (SELECT CAST(:PID_Medico AS INTEGER) AS id) "
     "UPDATE medico SET NOME_MEDICO = :PNome_medico, telefone = :Ptelefone, tel_celular = :pTel_Celular, "
     "Tel_COM = :ptel_com, tel_fax = :ptel_fax, tel_outro = :ptel_outro, Especialidade = :Pespecialidade, "
     "\"End\" = :pEnd, Bairro = :pbairro, Cidade = :pcidade, cep = :pcep, obs = :pobs, nome_abre = :pNome_abre, "
     "rg = :prg, crm = :pcrm WHERE Id_medico = (SELECT id FROM chave)"},
    {"SP_EXCLUI_PROF", QueryKind::Action, {"Pmedico"},
     "DELETE FROM medico WHERE Id_medico = CAST(:Pmedico AS INTEGER)"},
});

// The search window's result sets, in the order the rows were registered.
// The typed text is a parameter and the prefix test treats % and _ as
// ordinary characters. A null prefix lists every row (the all-patients
// search of the search button). On the file a typed prefix reads the name
// index whatever the engine knows of the table (a file without planner
// statistics would otherwise read every row).
const DeCommandRegistrar commands({
    {"MedicoPesquisa", {"pnome"},
     "SELECT NOME_MEDICO, Id_medico, nome_abre FROM medico WHERE :pnome IS NULL "
     "UNION ALL SELECT NOME_MEDICO, Id_medico, nome_abre FROM medico "
     VORLEN_SERVER_FORM("INDEXED BY ix_medico_nome ", "") "WHERE " VORLEN_STARTS_WITH("NOME_MEDICO", ":pnome")
     " ORDER BY Id_medico"},
    {"ClientePesquisa", {"pnome"},
     "SELECT nome, id_paciente, Nasc FROM paciente WHERE :pnome IS NULL "
     "UNION ALL SELECT nome, id_paciente, Nasc FROM paciente "
     VORLEN_SERVER_FORM("INDEXED BY ix_paciente_nome ", "") "WHERE " VORLEN_STARTS_WITH("nome", ":pnome")
     " ORDER BY id_paciente"},
});

}  // namespace
