#pragma once
// The patient's record sheet.

#include "reports/ReportEngine.h"

class Dr_Eleitor : public Report::DataReport {
public:
    Dr_Eleitor();
};

// The patient window's print button: with the text of the code box, runs the
// command "paciente" afresh and shows the sheet of the patient as stored.
// An empty code does nothing. A database failure is shown in a message box.
void Imprime_Ficha_Paciente(const QString& codigo);
