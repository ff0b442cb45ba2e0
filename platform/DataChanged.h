#pragma once
// One notifier for changed data. The window or routine that writes says so
// once, after the write is stored; every window that shows that data connects
// once, in its constructor, and reads it again. No window refreshes another
// by hand.
//
// Emitted in the writer's thread, synchronously: a listener has read the data
// again by the time emit returns. A writer that also listens ignores its own
// emission (the window already shows what it wrote).

#include <QDate>
#include <QObject>
#include <QString>

class DataChanged : public QObject {
    Q_OBJECT
public:
    static DataChanged& instance();

    // Names of the code tables as tabelasAlteradas gives them.
    static const QString Convenio;
    static const QString Tipo_Atendimento;
    static const QString Profissao;
    static const QString Estado_Civil;

signals:
    // A patient was stored, changed or deleted.
    void pacientesAlterados();
    // A professional was stored, changed or deleted (the weekly hours of a
    // deleted one go with them).
    void profissionaisAlterados();
    // Rows of a code table (one of the names above) were stored or deleted.
    void tabelasAlteradas(const QString& tabela);
    // A professional's weekly hours were stored (0: anybody's).
    void horariosAlterados(int medico);
    // Bookings or blocks of a professional's day changed (medico 0 or an
    // invalid date: any). `gravado` says what was stored in the words a
    // listener uses when it cannot show the change ("O agendamento foi
    // gravado"); empty when there is nothing to say.
    void agendaAlterada(int medico, const QDate& data, const QString& gravado);

private:
    DataChanged() = default;
};

// Shorthands for the writers.
namespace Dados_Alterados {
void Pacientes();
void Profissionais();
void Tabela(const QString& tabela);
void Horarios(int medico);
void Agenda(int medico, const QDate& data, const QString& gravado = QString());
// Everything at once: the whole database was replaced (a restore).
void Tudo();
}  // namespace Dados_Alterados
