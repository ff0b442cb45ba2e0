// Tables and stored queries of the appointment book: bookings, weekly
// schedules and blocked slots.
//
// Value formats at the database boundary:
//   day      "dd/mm/yyyy" text
//   time     "HH:MM" text (fixed width, so ordering the text orders the times)
//   weekday  "dom" "seg" "ter" "qua" "qui" "sex" "sáb"
//   yes/no   1 / 0
// Schedule times (first slot, end of day, slot length, pause) are also kept as
// "HH:MM" text; the slot length is a duration written as a time of day.
//
// Nothing here forbids two bookings of one professional in one slot: two
// workstations may book the same free slot at once, and the day grid shows
// both.
#include "platform/QueryCatalog.h"

namespace {

const SchemaRegistrar schema({
    {40, "Agenda",
     {"CREATE TABLE IF NOT EXISTS Agenda ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT, "
      "Data TEXT, "
      "Hora TEXT, "
      "Medico INTEGER, "
      "Paciente INTEGER, "
      "obs TEXT COLLATE UNOCASE, "
      "TP_convenio INTEGER, "
      "Tp_Atend INTEGER, "
      "atendido INTEGER NOT NULL DEFAULT 0)",
      // The day grid reads one professional's day, in time order.
      "CREATE INDEX IF NOT EXISTS ix_agenda_medico_data ON Agenda (Medico, Data, Hora)",
      // A patient's appointments (booking window, patient window, finder).
      "CREATE INDEX IF NOT EXISTS ix_agenda_paciente ON Agenda (Paciente)",
      // The notes offered while typing one, and the in-use checks of plans and kinds.
      "CREATE INDEX IF NOT EXISTS ix_agenda_obs ON Agenda (obs COLLATE NOCASE)",
      "CREATE INDEX IF NOT EXISTS ix_agenda_convenio ON Agenda (TP_convenio)",
      "CREATE INDEX IF NOT EXISTS ix_agenda_tipo ON Agenda (Tp_Atend)"}},
    {41, "config_medico",
     {"CREATE TABLE IF NOT EXISTS config_medico ("
      "Id_medico INTEGER, "
      "dia TEXT COLLATE UNOCASE, "
      "HORA_INI TEXT, "
      "hora_fin TEXT, "
      "INTERVALO TEXT, "
      "inter_ini TEXT, "
      "INTER_FIN TEXT)",
      "CREATE INDEX IF NOT EXISTS ix_config_medico_dia ON config_medico (Id_medico, dia COLLATE NOCASE)"}},
    {42, "bloqueio",
     {"CREATE TABLE IF NOT EXISTS bloqueio ("
      "Data_bloq TEXT, "
      "hora_bloq TEXT, "
      "Medico_bloq INTEGER)",
      "CREATE INDEX IF NOT EXISTS ix_bloqueio_medico_data ON bloqueio (Medico_bloq, Data_bloq, hora_bloq)"}},
});

const QueryRegistrar queries({
    // The schedule of one professional on one weekday. Should two rows exist,
    // the callers use the first one, so the first stored comes first.
    {"SP_CONFIG_MEDICO", QueryKind::Select, {"Pmedico", "pDIA"},
     "SELECT HORA_INI, hora_fin, inter_ini, INTER_FIN, INTERVALO FROM config_medico "
     "WHERE Id_medico = :Pmedico AND dia = :pDIA ORDER BY rowid"},

    // One professional's bookings of a day in ascending time. The names come
    // from the registers and may be missing (the cell then stays empty).
    {"Sp_Periodo_Medico", QueryKind::Select, {"Pmedico", "pdata"},
     "SELECT a.Hora AS Hora, p.nome AS nome, c.convenio AS convenio, t.descr AS descr, a.obs AS obs, "
     "a.Paciente AS id_paciente, a.atendido AS atendido, a.id AS id "
     "FROM Agenda a "
     "LEFT JOIN paciente p ON p.id_paciente = a.Paciente "
     "LEFT JOIN convenio c ON c.Id_Conv = a.TP_convenio "
     "LEFT JOIN tipo_atendimento t ON t.Id_tipo = a.Tp_Atend "
     "WHERE a.Medico = :Pmedico AND a.Data = :pdata "
     "ORDER BY a.Hora, a.id"},

    {"SP_Bloqueio", QueryKind::Select, {"PData_bloq", "PMedico_bloq"},
     "SELECT hora_bloq FROM bloqueio WHERE Data_bloq = :PData_bloq AND Medico_bloq = :PMedico_bloq"},

    {"SP_Agenda_Inc_BLOQUEO", QueryKind::Action, {"PData_bloq", "PHora_bloq", "PMedico_bloq"},
     "INSERT INTO bloqueio (Data_bloq, hora_bloq, Medico_bloq) VALUES (:PData_bloq, :PHora_bloq, :PMedico_bloq)"},

    {"SP_Bloqueio_Exclui", QueryKind::Action, {"PData_bloq", "PHora_bloq", "PMedico_bloq"},
     "DELETE FROM bloqueio WHERE Data_bloq = :PData_bloq AND hora_bloq = :PHora_bloq "
     "AND Medico_bloq = :PMedico_bloq"},

    {"sp_aGENDA_cONSULTA_hora", QueryKind::Select, {"pdata", "PHora", "Pmedico"},
     "SELECT a.id AS id, a.Hora AS Hora, p.nome AS nome, a.obs AS obs, a.Paciente AS id_paciente "
     "FROM Agenda a LEFT JOIN paciente p ON p.id_paciente = a.Paciente "
     "WHERE a.Data = :pdata AND a.Hora = :PHora AND a.Medico = :Pmedico ORDER BY a.id"},

    // The one booking a workstation showed: its key, still at that slot and
    // for that patient. A booking changed or replaced elsewhere since is left
    // alone (nothing deleted), and so is another booking of the same slot.
    {"sp_aGENDA_eXCLUI", QueryKind::Action, {"pdata", "PHora", "Pmedico", "PID", "ppaciente"},
     "DELETE FROM Agenda WHERE id = CAST(:PID AS INTEGER) AND Data = :pdata AND Hora = :PHora "
     "AND Medico = :Pmedico AND coalesce(CAST(Paciente AS TEXT), '') = coalesce(:ppaciente, '')"},

    {"SP_Agenda_Inc", QueryKind::Action,
     {"pdata", "PHora", "Pmedico", "ppaciente", "pobs", "pTP_convenio", "pTp_Atend"},
     "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
     "VALUES (trim(:pdata), trim(:PHora), :Pmedico, :ppaciente, :pobs, :pTP_convenio, :pTp_Atend, 0)"},

    {"SP_Altera_agenda", QueryKind::Action,
     {"PID", "pdata", "PHora", "Pmedico", "ppaciente", "pobs", "pTP_convenio", "pTp_Atend"},
     // The key is read once, up front, in a WITH clause. The attended mark
     // belongs to the patient who came: a booking handed to another patient
     // loses it, a change of the same patient's booking keeps it.
     "WITH chave AS (SELECT CAST(:PID AS INTEGER) AS id) "
     "UPDATE Agenda SET Data = trim(:pdata), Hora = trim(:PHora), Medico = :Pmedico, Paciente = :ppaciente, "
     "obs = :pobs, TP_convenio = :pTP_convenio, Tp_Atend = :pTp_Atend, "
     "atendido = CASE WHEN Paciente = :ppaciente THEN atendido ELSE 0 END "
     "WHERE id = (SELECT id FROM chave)"},

    {"SP_CONSULTA_PAC_EM_AGENDA_ID", QueryKind::Select, {"PID"},
     "SELECT a.Paciente AS Paciente, p.nome AS nome, a.Data AS Data, a.Hora AS Hora, a.obs AS obs, "
     "c.convenio AS convenio, a.TP_convenio AS TP_convenio, a.Tp_Atend AS Tp_Atend "
     "FROM Agenda a "
     "LEFT JOIN paciente p ON p.id_paciente = a.Paciente "
     "LEFT JOIN convenio c ON c.Id_Conv = a.TP_convenio "
     "WHERE a.id = :PID"},

    // The patient's own plan, by name; null when the patient has none.
    {"SP_CONSULTA_PAC_ID", QueryKind::Select, {"PID"},
     "SELECT c.convenio AS convenio FROM paciente p LEFT JOIN convenio c ON c.Id_Conv = p.a_CONV "
     "WHERE p.id_paciente = :PID"},

    // The appointments the patient attended, newest first.
    {"SP_LISTA_AGENDA_FEITA", QueryKind::Select, {"PID"},
     "SELECT c.convenio AS convenio, t.descr AS descr, a.Data AS Data, a.Hora AS Hora, "
     "m.nome_abre AS nome_abre, m.Especialidade AS Especialidade "
     "FROM Agenda a "
     "LEFT JOIN medico m ON m.Id_medico = a.Medico "
     "LEFT JOIN convenio c ON c.Id_Conv = a.TP_convenio "
     "LEFT JOIN tipo_atendimento t ON t.Id_tipo = a.Tp_Atend "
     "WHERE a.Paciente = :PID AND a.atendido = 1 "
     "ORDER BY ymd(a.Data) DESC, a.Hora DESC, a.id DESC"},

    // With where the booking is and whose it is, so a change can check it
    // is still the booking shown.
    {"SP_CONSULTA_AGENDA_ID", QueryKind::Select, {"PID"},
     "SELECT atendido, Data, Hora, Medico, Paciente FROM Agenda WHERE id = :PID"},

    {"SP_ALTERA_ATENDIDO", QueryKind::Action, {"PID", "psimounao"},
     "UPDATE Agenda SET atendido = :psimounao WHERE id = :PID"},

    // Used by the professional register before and while deleting a
    // professional: any booking stops the delete; the schedule rows go with it.
    {"SP_CONSULTA_SE_EXISTE_AGENDA", QueryKind::Select, {"Pmedico"},
     "SELECT id, Data FROM Agenda WHERE Medico = :Pmedico LIMIT 1"},
    {"SP_EXCLUI_CONFIG_MED", QueryKind::Action, {"Pmedico"},
     "DELETE FROM config_medico WHERE Id_medico = :Pmedico"},
});

}  // namespace
