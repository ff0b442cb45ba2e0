/*
 * Turns a plain call from code that has written data into a Qt signal on one shared object. The
 * functions fetch that object through instance(), which creates it on first use, and pass their
 * arguments on unchanged; Tudo only calls the others.
 */
#include "platform/DataChanged.h"

const QString DataChanged::Convenio = QStringLiteral("convenio");
const QString DataChanged::Tipo_Atendimento = QStringLiteral("tipo_atendimento");
const QString DataChanged::Profissao = QStringLiteral("profissao");
const QString DataChanged::Estado_Civil = QStringLiteral("estado_civil");

DataChanged& DataChanged::instance() {
    // Lives as long as the program; windows disconnect as they are destroyed.
    static DataChanged* n = new DataChanged;
    return *n;
}

namespace Dados_Alterados {
void Pacientes() { emit DataChanged::instance().pacientesAlterados(); }
void Profissionais() { emit DataChanged::instance().profissionaisAlterados(); }
void Tabela(const QString& tabela) { emit DataChanged::instance().tabelasAlteradas(tabela); }
void Horarios(int medico) { emit DataChanged::instance().horariosAlterados(medico); }
void Agenda(int medico, const QDate& data, const QString& gravado) {
    emit DataChanged::instance().agendaAlterada(medico, data, gravado);
}
void Tudo() {
    Profissionais();
    Pacientes();
    // Written out by hand: a table name added to the class must be added here too, or listeners of
    // that table miss a full reload.
    for (const QString& t : {DataChanged::Convenio, DataChanged::Tipo_Atendimento, DataChanged::Profissao,
                             DataChanged::Estado_Civil})
        Tabela(t);
    Horarios(0);
    Agenda(0, QDate());
}
}  // namespace Dados_Alterados
