#pragma once
// The day's appointment list: one professional's bookings of one day.

#include "reports/ReportEngine.h"

#include <QDate>

class Dr_Agenda_1 : public Report::DataReport {
public:
    Dr_Agenda_1();
};

// The appointment book's print button: runs the command "Agenda" afresh for
// the day and the professional (Id_medico as text) and shows the list with
// its two header lines. The name, specialty and the day's first and last
// times are the texts the appointment book shows. With no professional
// chosen (empty or non-numeric id) nothing happens. A database failure is
// shown in a message box.
void Imprime_Agenda_Do_Dia(const QDate& dia, const QString& idMedico, const QString& nomeMedico,
                           const QString& especialidade, const QString& horaIni, const QString& horaFin);

// The two header lines, as the list prints them.
QString Linha_Dia_Agenda(const QDate& dia);
QString Linha_Profissional_Agenda(const QString& nomeMedico, const QString& especialidade, const QString& horaIni,
                                  const QString& horaFin);
// The professional's line within a width in a font: whole when it fits;
// otherwise the name and specialty give way, cut where a word ends and
// closed by "…", and the hours stay whole.
QString Linha_Profissional_Agenda(const QString& nomeMedico, const QString& especialidade, const QString& horaIni,
                                  const QString& horaFin, const Report::FontStyle& fonte, int largura);
