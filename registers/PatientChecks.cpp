#include "registers/PatientChecks.h"

namespace PatientChecks {

std::optional<Finding> checkName(const QString& name) {
    if (name.trimmed().isEmpty()) return Finding{QStringLiteral("Favor preencher nome do paciente"), Field::Name};
    return std::nullopt;
}

bool birthDateAccepted(const QString& t, const QDate& today, bool onSave) {
    if (t == EmptyDate) return true;
    bool okDia = false, okMes = false, okAno = false;
    const int dia = t.mid(0, 2).toInt(&okDia);
    const int mes = t.mid(3, 2).toInt(&okMes);
    const int ano = t.mid(6, 4).toInt(&okAno);
    // A whole date must also be a day of the calendar (no 31/02, no 29/02 of
    // a common year) and no later than today: the lists by age and by birth
    // month would leave such a patient out, and the age would read negative.
    const bool anoInteiro = okAno && !t.mid(6, 4).contains(u' ');
    const QDate data(ano, mes, dia);
    const bool noCalendario = !anoInteiro || (data.isValid() && data <= today);
    // The save keeps a date typed in part as it stands; only what is typed
    // wrong stops it.
    if (onSave) {
        okDia = okDia || t.mid(0, 2).contains(u'_');
        okMes = okMes || t.mid(3, 2).contains(u'_');
    }
    return okDia && dia <= 31 && okMes && mes <= 12 && noCalendario;
}

std::optional<Finding> checkBirthDate(const QString& text, const QDate& today, bool onSave) {
    if (birthDateAccepted(text, today, onSave)) return std::nullopt;
    return Finding{QStringLiteral("Data Invalida, Favor verificar"), Field::BirthDate};
}

std::vector<Finding> warnings(const Contacts& c) {
    auto emParte = [](const QString& s) { return s.contains(u'_') || s.contains(u' '); };
    std::vector<Finding> out;
    if (c.cep != EmptyCep && emParte(c.cep)) out.push_back({QStringLiteral("CEP inválido"), Field::Cep});
    if (c.mobile != EmptyPhone && emParte(c.mobile)) out.push_back({QStringLiteral("Telefone inválido"), Field::Mobile});
    if (c.workPhone != EmptyPhone && emParte(c.workPhone))
        out.push_back({QStringLiteral("Telefone inválido"), Field::WorkPhone});
    return out;
}

}  // namespace PatientChecks
