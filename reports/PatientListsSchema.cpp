// The patient lists: one query per criterion, run by name on the envelope path
// and by the data environment's command of the same criterion on the report
// path. Both paths run the same SQL text, so they list the same patients.
//
// Values at the database boundary:
// - profession and plan codes: whole numbers, or their decimal text; 0 is the
//   blank entry of the window's lists and lists the patients who have none;
// - sex: "M" or "F";
// - ages arrive as two years of birth (numbers or decimal text), in either
//   order, both included;
// - birth month: "1" to "12";
// - city and district: the texts stored in Paciente.Cidade and .Bairro.
// Nasc is text "dd/mm/yyyy" as the patient window typed it: only a whole, real
// date counts for the lists by age and by month; empty masks, partly typed
// dates and impossible days (31/04) leave the patient out of those two.
#include "platform/DataEnvironment.h"
#include "platform/QueryCatalog.h"
#include "platform/TextCompare.h"

namespace {

const SchemaRegistrar schema({
    // The city list groups, and the city and district lists filter, on these
    // two columns; the profession, plan and name indexes already exist. Text
    // indexes keep the engine's own order (see platform/TextCompare.h).
    {60, "Paciente",
     {"CREATE INDEX IF NOT EXISTS ix_paciente_cidade_bairro ON Paciente (Cidade COLLATE NOCASE, Bairro COLLATE NOCASE)"}},
});

#define LISTA_CAMPOS                                                                                        \
    "SELECT id_paciente AS Id_Paciente, nome AS Nome, \"End\" AS \"End\", Bairro, Cidade, cep AS Cep, "    \
    "telefone AS Telefone, Tel_CEL AS Tel_Cel, Tel_COM AS Tel_Com FROM Paciente "
// Sorted, not walked through the name index: reading 100,000 rows in index
// order costs a random table lookup per row, twice a sort's time (the text
// indexes hold another order than the column's comparison).
#define LISTA_ORDEM " ORDER BY nome COLLATE UNOCASE, id_paciente"

// Nasc rebuilt as yyyy-mm-dd; a real date survives the round trip through the
// day number unchanged, 30/02 comes back as 01/03.
#define NASC_ISO "(substr(Nasc, 7, 4) || '-' || substr(Nasc, 4, 2) || '-' || substr(Nasc, 1, 2))"
#define NASC_VALIDA                                                                                       \
    VORLEN_SERVER_FORM("(length(Nasc) = 10 AND Nasc GLOB '[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]' AND " \
                       "date(julianday(" NASC_ISO ")) = " NASC_ISO ")",                                     \
                       "data_valida(Nasc)")
// Year and month of a valid Nasc. The server may read them before it has
// checked the date, so there they are read only from a valid one.
#define NASC_ANO                                                  \
    VORLEN_SERVER_FORM("CAST(substr(Nasc, 7, 4) AS INTEGER)",     \
                       "CASE WHEN data_valida(Nasc) THEN CAST(substr(Nasc, 7, 4) AS INTEGER) END")
#define NASC_MES                                                  \
    VORLEN_SERVER_FORM("CAST(substr(Nasc, 4, 2) AS INTEGER)",     \
                       "CASE WHEN data_valida(Nasc) THEN CAST(substr(Nasc, 4, 2) AS INTEGER) END")

constexpr const char* PorProfissao =
    LISTA_CAMPOS "WHERE \"profissão\" = CAST(:pcod AS INTEGER) "
                 "OR (CAST(:pcod AS INTEGER) = 0 AND \"profissão\" IS NULL)" LISTA_ORDEM;
constexpr const char* PorConvenio =
    LISTA_CAMPOS "WHERE a_CONV = CAST(:pcod AS INTEGER) "
                 "OR (CAST(:pcod AS INTEGER) = 0 AND a_CONV IS NULL)" LISTA_ORDEM;
constexpr const char* PorSexo = LISTA_CAMPOS "WHERE SEXO = :pcod" LISTA_ORDEM;
constexpr const char* PorIdade =
    LISTA_CAMPOS "WHERE " NASC_VALIDA " AND (" NASC_ANO " BETWEEN CAST(:PDE AS INTEGER) AND CAST(:PATE AS INTEGER) "
                 "OR " NASC_ANO " BETWEEN CAST(:PATE AS INTEGER) AND CAST(:PDE AS INTEGER))" LISTA_ORDEM;
constexpr const char* PorCidadeBairro = LISTA_CAMPOS "WHERE " VORLEN_EQUALS("Cidade", ":pcod") " AND Bairro = :Pcod2" LISTA_ORDEM;
constexpr const char* PorCidade = LISTA_CAMPOS "WHERE " VORLEN_EQUALS("Cidade", ":pcod") LISTA_ORDEM;
constexpr const char* PorMes =
    LISTA_CAMPOS "WHERE " NASC_VALIDA " AND " NASC_MES " = CAST(:pcod AS INTEGER)" LISTA_ORDEM;
constexpr const char* Todos = LISTA_CAMPOS LISTA_ORDEM;

const QueryRegistrar queries({
    {"REL_POR_PROFISSAO", QueryKind::Select, {"pcod"}, PorProfissao},
    {"REL_POR_CONVENIO", QueryKind::Select, {"pcod"}, PorConvenio},
    {"Rel_Pro_Sexo", QueryKind::Select, {"pcod"}, PorSexo},
    {"REL_por_data", QueryKind::Select, {"PDE", "PATE"}, PorIdade},
    {"Rel_Por_Cid_Bai", QueryKind::Select, {"pcod", "Pcod2"}, PorCidadeBairro},
    {"Rel_Por_Cid", QueryKind::Select, {"pcod"}, PorCidade},
    {"REL_por_MES", QueryKind::Select, {"pcod"}, PorMes},
    // Two names for the every-patient list, one per path; the same rows.
    {"Rel_por_totos", QueryKind::Select, {}, Todos},
    {"Rel_POR_TODOS", QueryKind::Select, {}, Todos},

    // The window's choice lists.
    {"SP_LISTA_PROF", QueryKind::Select, {},
     "SELECT Cod_profissao, Desc_profissao FROM Profissao ORDER BY Desc_profissao, Cod_profissao"},
    {"SP_LISTA_CONV", QueryKind::Select, {},
     "SELECT Id_Conv, convenio FROM convenio ORDER BY convenio, Id_Conv"},
    {"REL_Bairros_Da_Cidade", QueryKind::Select, {"pcidade"},
     "SELECT Cidade, " VORLEN_SERVER_FORM("min(Bairro COLLATE BINARY)", "min(Bairro COLLATE \"C\")") " AS Bairro "
     "FROM Paciente WHERE " VORLEN_EQUALS("Cidade", ":pcidade") " "
     "GROUP BY Cidade, Bairro ORDER BY Bairro"},
});

// In the order the data environment lists them.
const DeCommandRegistrar commands({
    {"Rel_Por_profissao", {"pcod"}, PorProfissao},
    {"Rel_Pro_Sexo", {"pcod"}, PorSexo},
    {"REL_por_data", {"pde", "pate"}, PorIdade},
    {"REL_por_MES", {"pcod"}, PorMes},
    {"Rel_Por_Cid", {"pcod"}, PorCidade},
    {"Rel_Por_Cid_Bai", {"pcod", "pcod2"}, PorCidadeBairro},
    {"REL_POR_CONVENIO", {"pcod"}, PorConvenio},
    {"Rel_POR_TODOS", {}, Todos},
});

}  // namespace
