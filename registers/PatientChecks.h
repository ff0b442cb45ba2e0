#pragma once
// The checks of the patient window's save, with the message each shows and
// the field that takes the focus back. Pure: the window reads its boxes,
// asks these, and shows what they return. A refusal stops the save; a
// warning is shown and the value saved as typed. The window runs them in
// this order, looking the typed name up between the name and the birth date:
//   checkName → checkBirthDate → (the patient loaded) → warnings.

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace PatientChecks {

// The empty masks of the boxes, as they show with nothing typed.
inline const QString EmptyDate = QStringLiteral("__/__/____");
inline const QString EmptyPhone = QStringLiteral("____-____");
inline const QString EmptyCep = QStringLiteral("_____-___");

enum class Field { Name, BirthDate, Cep, Mobile, WorkPhone };

struct Finding {
    QString message;
    Field focus;
    bool operator==(const Finding&) const = default;
};

std::optional<Finding> checkName(const QString& name);

// The birth-date box's text ("dd/mm/yyyy" with "_" where nothing is typed).
// An empty box passes. A whole date must be a day of the calendar no later
// than today; on a save a day or month not typed yet passes, on leaving the
// box it does not.
bool birthDateAccepted(const QString& text, const QDate& today, bool onSave);
std::optional<Finding> checkBirthDate(const QString& text, const QDate& today, bool onSave);

// The boxes that only warn, as their masks show them.
struct Contacts {
    QString cep;
    QString mobile;
    QString workPhone;
};
// In the order shown: a CEP or phone typed in part.
std::vector<Finding> warnings(const Contacts& c);

}  // namespace PatientChecks
