// Tables of the patient register and of the three code tables (professions,
// insurance plans, kinds of appointment), the civil-status list, and the
// stored queries that read and write them.
#include "platform/QueryCatalog.h"
#include "platform/TextCompare.h"

namespace {

// The file's trigger body: a new random value for the lists of `tabela`.
#define MARCA_NO_ARQUIVO(tabela) \
    "UPDATE vorlen_alteracoes SET versao = random() WHERE tabela = '" tabela "'; END"
// No booking holds the note byte for byte (`outras` narrows the bookings
// looked at: not the one just written), looked for through the notes index.
#define SEM_OUTRA_NOTA(nota, outras)                                                                  \
    "NOT EXISTS (SELECT 1 FROM Agenda a WHERE a.obs COLLATE NOCASE = " nota " AND a.obs = " nota \
    " COLLATE BINARY" outras ")"

const SchemaRegistrar schema({
    {20, "estado_civil",
     {"CREATE TABLE IF NOT EXISTS estado_civil (id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "desc_civil TEXT COLLATE UNOCASE)"},
     {"INSERT INTO estado_civil (desc_civil) VALUES ('Solteiro(a)')",
      "INSERT INTO estado_civil (desc_civil) VALUES ('Casado(a)')",
      "INSERT INTO estado_civil (desc_civil) VALUES ('Separado(a)')",
      "INSERT INTO estado_civil (desc_civil) VALUES ('Divorciado(a)')",
      "INSERT INTO estado_civil (desc_civil) VALUES ('Viúvo(a)')",
      "INSERT INTO estado_civil (desc_civil) VALUES ('União estável')"}},
    {21, "Profissao",
     {"CREATE TABLE IF NOT EXISTS Profissao (Cod_profissao INTEGER PRIMARY KEY AUTOINCREMENT, "
      "Desc_profissao TEXT COLLATE UNOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_profissao_desc ON Profissao (Desc_profissao COLLATE NOCASE)"}},
    {22, "convenio",
     {"CREATE TABLE IF NOT EXISTS convenio (Id_Conv INTEGER PRIMARY KEY AUTOINCREMENT, "
      "convenio TEXT COLLATE UNOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_convenio_nome ON convenio (convenio COLLATE NOCASE)"},
     {"INSERT INTO convenio (convenio) VALUES ('Particular')"}},
    {23, "tipo_atendimento",
     {"CREATE TABLE IF NOT EXISTS tipo_atendimento (Id_tipo INTEGER PRIMARY KEY AUTOINCREMENT, "
      "descr TEXT COLLATE UNOCASE)"},
     {"INSERT INTO tipo_atendimento (descr) VALUES ('Consulta')"}},
    // Masked fields are kept as the window sends them: Nasc may hold the empty
    // mask "__/__/____" or a partly typed date; phones, CEP and DDD are empty
    // text when not given. Profession, plan and civil status hold codes.
    {24, "Paciente",
     {"CREATE TABLE IF NOT EXISTS Paciente ("
      "id_paciente INTEGER PRIMARY KEY AUTOINCREMENT, "
      "nome TEXT COLLATE UNOCASE, "
      "Nasc TEXT, "
      "Data TEXT, "
      "rg TEXT COLLATE UNOCASE DEFAULT '', "
      "a_natu TEXT COLLATE UNOCASE DEFAULT '', "
      "cor TEXT COLLATE UNOCASE DEFAULT '', "
      "Escolaridade TEXT COLLATE UNOCASE DEFAULT '', "
      "EMAIL TEXT COLLATE UNOCASE DEFAULT '', "
      "DDD TEXT DEFAULT '', "
      "telefone TEXT DEFAULT '', "
      "Tel_CEL TEXT DEFAULT '', "
      "Tel_COM TEXT DEFAULT '', "
      "\"End\" TEXT COLLATE UNOCASE DEFAULT '', "
      "Bairro TEXT COLLATE UNOCASE DEFAULT '', "
      "Cidade TEXT COLLATE UNOCASE DEFAULT '', "
      "cep TEXT DEFAULT '', "
      "SEXO TEXT COLLATE UNOCASE DEFAULT 'M', "
      "a_esci INTEGER, "
      "\"profissão\" INTEGER, "
      "a_CONV INTEGER, "
      "inativo INTEGER NOT NULL DEFAULT 0, "
      "CK_HIP INTEGER NOT NULL DEFAULT 0, "
      "CK_DIA INTEGER NOT NULL DEFAULT 0, "
      "CK_ALE INTEGER NOT NULL DEFAULT 0, "
      "CK_FUM INTEGER NOT NULL DEFAULT 0, "
      "obs TEXT DEFAULT '', "
      "A_HPP TEXT DEFAULT '', "
      "A_hf TEXT DEFAULT '', "
      "A_hs TEXT DEFAULT '', "
      "diversos TEXT DEFAULT '', "
      "personalidadeinfantil TEXT DEFAULT '', "
      "tracosdeneurose TEXT DEFAULT '', "
      "saude TEXT DEFAULT '', "
      "consideracoesgerais TEXT DEFAULT '', "
      "medicamentos TEXT DEFAULT '', "
      "menstruacao TEXT DEFAULT '', "
      "gestacaoabortos TEXT DEFAULT '', "
      "vidasexual TEXT DEFAULT '', "
      "instrucao TEXT DEFAULT '', "
      "trabalho TEXT DEFAULT '', "
      "tracosdepersonalidade TEXT DEFAULT '')",
      "CREATE INDEX IF NOT EXISTS ix_paciente_nome ON Paciente (nome COLLATE NOCASE)",
      // The districts, cities and birthplaces offered while typing.
      "CREATE INDEX IF NOT EXISTS ix_paciente_bairro ON Paciente (Bairro COLLATE NOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_paciente_cidade ON Paciente (Cidade COLLATE NOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_paciente_natu ON Paciente (a_natu COLLATE NOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_paciente_profissao ON Paciente (\"profissão\")",
      "CREATE INDEX IF NOT EXISTS ix_paciente_conv ON Paciente (a_CONV)"}},
    // Values that change with what the type-ahead lists hold, whichever
    // program or workstation writes it: 'Paciente' with every patient added
    // or deleted and every name, city, district or birthplace changed;
    // 'Agenda' whenever a booking's note appears that no other booking has,
    // or the last booking of a note goes. The lists are read again only when
    // their value moved. Random values rather than counts, so that a
    // restored older file, or another file, never shows the value the lists
    // were read at. After the booking tables, whose triggers these are.
    {45, "vorlen_alteracoes",
     {"CREATE TABLE IF NOT EXISTS vorlen_alteracoes (tabela TEXT PRIMARY KEY, versao BIGINT NOT NULL)",
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_paciente_inclui AFTER INSERT ON Paciente BEGIN "
          MARCA_NO_ARQUIVO("Paciente"),
          "CREATE OR REPLACE TRIGGER vorlen_paciente_inclui AFTER INSERT ON Paciente "
          "FOR EACH STATEMENT EXECUTE FUNCTION vorlen_marca_alteracao('Paciente')"),
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_paciente_exclui AFTER DELETE ON Paciente BEGIN "
          MARCA_NO_ARQUIVO("Paciente"),
          "CREATE OR REPLACE TRIGGER vorlen_paciente_exclui AFTER DELETE ON Paciente "
          "FOR EACH STATEMENT EXECUTE FUNCTION vorlen_marca_alteracao('Paciente')"),
      // A capital letter mended is a change too: compared byte for byte.
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_paciente_altera AFTER UPDATE OF nome, Cidade, Bairro, a_natu ON Paciente "
          "WHEN OLD.nome IS NOT NEW.nome COLLATE BINARY OR OLD.Cidade IS NOT NEW.Cidade COLLATE BINARY "
          "OR OLD.Bairro IS NOT NEW.Bairro COLLATE BINARY OR OLD.a_natu IS NOT NEW.a_natu COLLATE BINARY BEGIN "
          MARCA_NO_ARQUIVO("Paciente"),
          "CREATE OR REPLACE TRIGGER vorlen_paciente_altera AFTER UPDATE OF nome, Cidade, Bairro, a_natu ON Paciente "
          "FOR EACH ROW WHEN (OLD.nome COLLATE \"C\" IS DISTINCT FROM NEW.nome COLLATE \"C\" "
          "OR OLD.Cidade COLLATE \"C\" IS DISTINCT FROM NEW.Cidade COLLATE \"C\" "
          "OR OLD.Bairro COLLATE \"C\" IS DISTINCT FROM NEW.Bairro COLLATE \"C\" "
          "OR OLD.a_natu COLLATE \"C\" IS DISTINCT FROM NEW.a_natu COLLATE \"C\") "
          "EXECUTE FUNCTION vorlen_marca_alteracao('Paciente')"),
      // A note is looked for byte for byte through its index: one probe per
      // booking written, none of the whole table.
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_agenda_inclui AFTER INSERT ON Agenda "
          "WHEN NEW.obs IS NOT NULL AND " SEM_OUTRA_NOTA("NEW.obs", " AND a.id <> NEW.id") " BEGIN "
          MARCA_NO_ARQUIVO("Agenda"),
          "CREATE OR REPLACE TRIGGER vorlen_agenda_inclui AFTER INSERT ON Agenda "
          "FOR EACH ROW WHEN (NEW.obs IS NOT NULL) EXECUTE FUNCTION vorlen_marca_nota()"),
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_agenda_exclui AFTER DELETE ON Agenda "
          "WHEN OLD.obs IS NOT NULL AND " SEM_OUTRA_NOTA("OLD.obs", "") " BEGIN "
          MARCA_NO_ARQUIVO("Agenda"),
          "CREATE OR REPLACE TRIGGER vorlen_agenda_exclui AFTER DELETE ON Agenda "
          "FOR EACH ROW WHEN (OLD.obs IS NOT NULL) EXECUTE FUNCTION vorlen_marca_nota()"),
      VORLEN_SERVER_FORM(
          "CREATE TRIGGER IF NOT EXISTS vorlen_agenda_altera AFTER UPDATE OF obs ON Agenda "
          "WHEN OLD.obs IS NOT NEW.obs COLLATE BINARY AND ("
          "(NEW.obs IS NOT NULL AND " SEM_OUTRA_NOTA("NEW.obs", " AND a.id <> NEW.id") ") OR "
          "(OLD.obs IS NOT NULL AND " SEM_OUTRA_NOTA("OLD.obs", "") ")) BEGIN "
          MARCA_NO_ARQUIVO("Agenda"),
          "CREATE OR REPLACE TRIGGER vorlen_agenda_altera AFTER UPDATE OF obs ON Agenda "
          "FOR EACH ROW WHEN (OLD.obs COLLATE \"C\" IS DISTINCT FROM NEW.obs COLLATE \"C\") "
          "EXECUTE FUNCTION vorlen_marca_nota()")},
     {VORLEN_SERVER_FORM("INSERT INTO vorlen_alteracoes (tabela, versao) VALUES ('Paciente', random())",
                         "INSERT INTO vorlen_alteracoes (tabela, versao) VALUES ('Paciente', vorlen_versao_nova())"),
      VORLEN_SERVER_FORM("INSERT INTO vorlen_alteracoes (tabela, versao) VALUES ('Agenda', random())",
                         "INSERT INTO vorlen_alteracoes (tabela, versao) VALUES ('Agenda', vorlen_versao_nova())")}},
});

// The patient's fields as the load reads them.
#define PACIENTE_CAMPOS                                                                                          \
    "id_paciente, nome, Nasc, Data, rg, a_natu, cor, Escolaridade, EMAIL, DDD, telefone, Tel_CEL, Tel_COM, "      \
    "\"End\", Bairro, Cidade, cep, SEXO, a_esci, \"profissão\", a_CONV, inativo, CK_HIP, CK_DIA, CK_ALE, CK_FUM, " \
    "obs, A_HPP, A_hf, A_hs, diversos, personalidadeinfantil, tracosdeneurose, saude, consideracoesgerais, "      \
    "medicamentos, menstruacao, gestacaoabortos, vidasexual, instrucao, trabalho, tracosdepersonalidade"

const QueryRegistrar patientQueries({
    // A code is the digits of the box, leading zeros allowed; an empty text or
    // one holding anything but digits finds nobody.
    {"SP_CONSULTA_pACIENTE", QueryKind::Select, {"PID"},
     "SELECT " PACIENTE_CAMPOS " FROM Paciente "
     "WHERE id_paciente = CASE WHEN trim(:PID) <> '' AND ltrim(trim(:PID), '0123456789') = '' "
     "THEN CAST(trim(:PID) AS BIGINT) END"},
    {"SP_PACIENTE_INC_TOTAL", QueryKind::Action,
     {"pdata", "Pnome", "pNasc", "pA_CONV", "pEnd", "pbairro", "pcidade", "pa_natu", "Pemail", "pcep", "Ptelefone",
      "ptel_cel", "ptel_com", "PDDD", "pobs", "pa_hf", "prg", "pa_hs", "pprofissão", "pa_esci", "psexo", "pCK_FUM",
      "pinativo", "pCK_ALE", "pCK_HIP", "pCK_DIA"},
     "INSERT INTO Paciente (Data, nome, Nasc, a_CONV, \"End\", Bairro, Cidade, a_natu, EMAIL, cep, telefone, "
     "Tel_CEL, Tel_COM, DDD, obs, A_hf, rg, A_hs, \"profissão\", a_esci, SEXO, CK_FUM, inativo, CK_ALE, CK_HIP, "
     "CK_DIA) VALUES (:pdata, :Pnome, :pNasc, :pA_CONV, :pEnd, :pbairro, :pcidade, :pa_natu, :Pemail, :pcep, "
     ":Ptelefone, :ptel_cel, :ptel_com, :PDDD, :pobs, :pa_hf, :prg, :pa_hs, :pprofissão, :pa_esci, :psexo, "
     "COALESCE(:pCK_FUM, 0), COALESCE(:pinativo, 0), COALESCE(:pCK_ALE, 0), COALESCE(:pCK_HIP, 0), COALESCE(:pCK_DIA, 0))"},
    {"SP_ALTERA_PACIENTE", QueryKind::Action,
     {"PID", "Pnome", "pNasc", "pA_CONV", "pEnd", "pbairro", "pcidade", "pa_natu", "Pemail", "pcep", "Ptelefone",
      "ptel_cel", "ptel_com", "PDDD", "pobs", "pa_hf", "prg", "pa_hs", "pprofissão", "pa_esci", "psexo", "pCK_FUM",
      "pinativo", "pCK_ALE", "pCK_HIP", "pCK_DIA"},
     "WITH k(id) AS (SELECT CAST(trim(:PID) AS INTEGER)) "
     "UPDATE Paciente SET nome = :Pnome, Nasc = :pNasc, a_CONV = :pA_CONV, \"End\" = :pEnd, Bairro = :pbairro, "
     "Cidade = :pcidade, a_natu = :pa_natu, EMAIL = :Pemail, cep = :pcep, telefone = :Ptelefone, "
     "Tel_CEL = :ptel_cel, Tel_COM = :ptel_com, DDD = :PDDD, obs = :pobs, A_hf = :pa_hf, rg = :prg, A_hs = :pa_hs, "
     "\"profissão\" = :pprofissão, a_esci = :pa_esci, SEXO = :psexo, CK_FUM = COALESCE(:pCK_FUM, 0), inativo = COALESCE(:pinativo, 0), "
     "CK_ALE = COALESCE(:pCK_ALE, 0), CK_HIP = COALESCE(:pCK_HIP, 0), CK_DIA = COALESCE(:pCK_DIA, 0) WHERE id_paciente = (SELECT id FROM k)"},
    // The key of the patient this connection inserted last; no row when the
    // last insert of this connection was not a patient.
    {"SP_LEMBRA_CODIGO_CADASTRADO", QueryKind::Select, {},
     "SELECT id_paciente AS COD FROM Paciente WHERE id_paciente = last_insert_rowid()"},
    {"SP_Consulta_nome", QueryKind::Select, {"Pnome"},
     "SELECT id_paciente FROM Paciente WHERE " VORLEN_STARTS_WITH("nome", ":Pnome") " AND nome = :Pnome "
     "ORDER BY id_paciente"},
    // Every booking of the patient, past ones included, oldest first; the
    // professional's name is Null when that row no longer exists.
    {"SP_CONSULTA_PAC_EM_AGENDA", QueryKind::Select, {"ppaciente"},
     "SELECT a.Data AS Data, a.Hora AS Hora, m.NOME_MEDICO AS NOME_MEDICO FROM agenda a "
     "LEFT JOIN medico m ON m.Id_medico = a.Medico "
     "WHERE a.Paciente = CAST(trim(:ppaciente) AS INTEGER) ORDER BY ymd(a.Data), a.Hora, a.id"},
    {"SPexcluirPaciente", QueryKind::Action, {"ppaciente"},
     "DELETE FROM Paciente WHERE id_paciente = CAST(trim(:ppaciente) AS INTEGER)"},
    {"SP_SELECT_ESTADO_CIVIL_P", QueryKind::Select, {"PID"},
     "SELECT desc_civil, id FROM estado_civil WHERE id = CAST(:PID AS INTEGER)"},
});

const QueryRegistrar codeTableQueries({
    // professions
    {"SP_Select_profissao", QueryKind::Select, {},
     "SELECT Cod_profissao, Desc_profissao FROM Profissao ORDER BY Desc_profissao, Cod_profissao"},
    {"SP_SELECT_PROFISSAO_P", QueryKind::Select, {"pcod"},
     "SELECT Desc_profissao, Cod_profissao FROM Profissao WHERE Cod_profissao = CAST(trim(:pcod) AS INTEGER)"},
    {"SP_Insert_Profissao", QueryKind::Action, {"pDesc_profissao"},
     "INSERT INTO Profissao (Desc_profissao) VALUES (:pDesc_profissao)"},
    {"SP_update_Profissao", QueryKind::Action, {"pcod", "pDesc_profissao"},
     "WITH k(id) AS (SELECT CAST(trim(:pcod) AS INTEGER)) "
     "UPDATE Profissao SET Desc_profissao = :pDesc_profissao WHERE Cod_profissao = (SELECT id FROM k)"},
    {"SP_CONSULTA_profissao", QueryKind::Select, {"pprofissao"},
     "SELECT 1 AS id_paciente WHERE EXISTS (SELECT 1 FROM Paciente "
     "WHERE \"profissão\" = CAST(trim(:pprofissao) AS INTEGER))"},
    {"SP_EXCLUI_profissao", QueryKind::Action, {"pprofissao"},
     "DELETE FROM Profissao WHERE Cod_profissao = CAST(trim(:pprofissao) AS INTEGER)"},

    // insurance plans: in use by a patient or by any booking, past ones too
    {"SP_Select_convenio", QueryKind::Select, {},
     "SELECT Id_Conv, convenio FROM convenio ORDER BY convenio, Id_Conv"},
    {"SP_SELECT_convenio_P", QueryKind::Select, {"pcod"},
     "SELECT convenio, Id_Conv FROM convenio WHERE Id_Conv = CAST(trim(:pcod) AS INTEGER)"},
    {"SP_Insert_Convenio", QueryKind::Action, {"pconvenio"},
     "INSERT INTO convenio (convenio) VALUES (:pconvenio)"},
    {"SP_update_Convenio", QueryKind::Action, {"pcod", "pconvenio"},
     "WITH k(id) AS (SELECT CAST(trim(:pcod) AS INTEGER)) "
     "UPDATE convenio SET convenio = :pconvenio WHERE Id_Conv = (SELECT id FROM k)"},
    {"SP_CONSULTA_Convenio", QueryKind::Select, {"pprofissao"},
     "WITH k(id) AS (SELECT CAST(trim(:pprofissao) AS INTEGER)) "
     "SELECT 1 AS ref WHERE EXISTS (SELECT 1 FROM Paciente WHERE a_CONV = (SELECT id FROM k)) "
     "OR EXISTS (SELECT 1 FROM agenda WHERE TP_convenio = (SELECT id FROM k))"},
    {"SP_EXCLUI_Convenio", QueryKind::Action, {"pprofissao"},
     "DELETE FROM convenio WHERE Id_Conv = CAST(trim(:pprofissao) AS INTEGER)"},

    // kinds of appointment: in use by any booking, past ones too
    {"SP_LISTA_TP_ATEND", QueryKind::Select, {},
     "SELECT Id_tipo, descr FROM tipo_atendimento ORDER BY descr, Id_tipo"},
    {"SP_SELECT_TP_ATEND_P", QueryKind::Select, {"pcod"},
     "SELECT descr, Id_tipo FROM tipo_atendimento WHERE Id_tipo = CAST(trim(:pcod) AS INTEGER)"},
    {"SP_INSERT_TP_ATEND", QueryKind::Action, {"pdescr"},
     "INSERT INTO tipo_atendimento (descr) VALUES (:pdescr)"},
    {"SP_Update_TP_ATEND", QueryKind::Action, {"pcod", "pdescr"},
     "WITH k(id) AS (SELECT CAST(trim(:pcod) AS INTEGER)) "
     "UPDATE tipo_atendimento SET descr = :pdescr WHERE Id_tipo = (SELECT id FROM k)"},
    {"SP_VERIFICA_TP_ATEND", QueryKind::Select, {"pcod"},
     "SELECT 1 AS id WHERE EXISTS (SELECT 1 FROM agenda WHERE Tp_Atend = CAST(trim(:pcod) AS INTEGER))"},
    {"SP_EXCLUI_TP_ATEND", QueryKind::Action, {"pcod"},
     "DELETE FROM tipo_atendimento WHERE Id_tipo = CAST(trim(:pcod) AS INTEGER)"},
});

}  // namespace
