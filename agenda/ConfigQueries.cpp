// Stored queries of the weekly schedule window: loading a professional's week
// and storing it day by day. Times travel as "HH:MM" text, the form the day
// grid reads back.
#include "platform/QueryCatalog.h"

namespace {

const QueryRegistrar queries({
    // Every schedule row of the professional, in the order stored.
    {"SP_CONFIG_MEDICO_1", QueryKind::Select, {"Pmedico"},
     "SELECT Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN FROM config_medico "
     "WHERE Id_medico = :Pmedico ORDER BY rowid"},

    {"sp_config_medico_consulta", QueryKind::Select, {"PID_Medico", "pDIA"},
     "SELECT Id_medico, dia FROM config_medico WHERE Id_medico = :PID_Medico AND dia = :pDIA"},

    {"sp_inclui_config_medico", QueryKind::Action,
     {"PID_Medico", "pDIA", "Pintervalo", "PHORA_INI", "PHORA_fin", "PINTER_INI", "PINTER_fin"},
     "INSERT INTO config_medico (Id_medico, dia, INTERVALO, HORA_INI, hora_fin, inter_ini, INTER_FIN) "
     "VALUES (:PID_Medico, :pDIA, :Pintervalo, :PHORA_INI, :PHORA_fin, :PINTER_INI, :PINTER_fin)"},

    {"SP_Altera_config_Medico", QueryKind::Action,
     {"PID_Medico", "pDIA", "Pintervalo", "PHORA_INI", "PHORA_fin", "PINTER_INI", "PINTER_fin"},
     "WITH chave AS (SELECT CAST(:PID_Medico AS INTEGER) AS medico, CAST(:pDIA AS TEXT) AS dia) "
     "UPDATE config_medico SET INTERVALO = :Pintervalo, HORA_INI = :PHORA_INI, hora_fin = :PHORA_fin, "
     "inter_ini = :PINTER_INI, INTER_FIN = :PINTER_fin "
     "WHERE Id_medico = (SELECT medico FROM chave) AND dia = (SELECT dia FROM chave)"},

    // A day without a row is no error.
    {"SP_EXCLUI_CONFIG", QueryKind::Action, {"pDIA", "PID_Medico"},
     "DELETE FROM config_medico WHERE dia = :pDIA AND Id_medico = :PID_Medico"},
});

}  // namespace
