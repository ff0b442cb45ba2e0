#pragma once
// The printed patient list: one band per patient of the list command that the
// caller ran and names as the report's data member.

#include "reports/ReportEngine.h"

class DR_REL_Por_Profissao : public Report::DataReport {
public:
    DR_REL_Por_Profissao();
};

// Shows the list held by the data environment command (already run by the
// caller) under the title. A database failure is shown in a message box.
void Imprime_Lista_Pacientes(const QString& comando, const QString& titulo);
