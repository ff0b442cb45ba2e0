#pragma once
// The patient's record sheet.

#include "reports/ReportEngine.h"

class Dr_Eleitor : public Report::DataReport {
public:
    Dr_Eleitor();
    // The sheet over the rows: remarks, anamnesis and histories longer than
    // their boxes go on over further pages, and a sheet of several pages
    // numbers them.
    Report::Document Ficha(const Recordset& rows, const QDate& today) const;
};

// The patient window's print button: with the text of the code box, runs the
// command "paciente" afresh and shows the sheet of the patient as stored.
// An empty code does nothing. A database failure is shown in a message box.
void Imprime_Ficha_Paciente(const QString& codigo);
