/*
 * Each check returns nothing when the booking may go on, or a refusal with the message and the
 * field to focus. The first failing test inside a check decides the message. Nothing is read or
 * stored here: the answer depends only on the arguments, so the caller must fetch the schedule and
 * the blocked hours first.
 */
#include "agenda/BookingChecks.h"

#include "agenda/DayGrid.h"

namespace BookingChecks {

std::optional<Refusal> checkEntries(const Entries& e) {
    if (e.patientName.trimmed().isEmpty() || !e.patientFound)
        return Refusal{QStringLiteral("Favor preencher nome do paciente"), Field::Patient};
    if (e.kind.trimmed().isEmpty()) return Refusal{QStringLiteral("Favor preencher o tipo do atendimento"), Field::Kind};
    if (e.plan.trimmed().isEmpty()) return Refusal{QStringLiteral("Favor preencher o convênio"), Field::Plan};
    return std::nullopt;
}

std::optional<Refusal> checkDay(const QDate& day, const QDate& today) {
    if (!day.isValid()) return Refusal{QStringLiteral("Data Invalida, Favor verificar"), Field::Date};
    if (today > day) return Refusal{QStringLiteral("Agenda já realizada"), Field::None};
    return std::nullopt;
}

std::optional<Refusal> checkSchedule(const std::optional<DaySchedule>& schedule, int hour) {
    if (!schedule) return Refusal{QStringLiteral("Data sem agenda, favor escolher outra data !"), Field::None};
    // A pause of 12:00 to 13:00 is 720 to 780: both ends are refused, 781 passes.
    if (schedule->pauseStart <= hour && hour <= schedule->pauseEnd)
        return Refusal{QStringLiteral("Hora em pausa, favor escolher outra hora !"), Field::None};
    if (hour > schedule->end) return Refusal{QStringLiteral("Hora superior a agenda, favor escolher outra hora !"), Field::None};
    return std::nullopt;
}

// Stored hours are trimmed first because normalHora returns " 9:00", already five characters with
// the colon third, unpadded.
std::optional<Refusal> checkBlocks(const QStringList& blockedHours, const QString& hour) {
    // A blocked slot takes no booking: the day grid would paint the booking
    // over as unavailable and hide its patient.
    for (const QString& b : blockedHours)
        if (DayGrid::normalHora(b.trimmed()) == hour)
            return Refusal{QStringLiteral("Horário Não Disponivél, favor escolher outra hora !"), Field::Hour};
    return std::nullopt;
}

}  // namespace BookingChecks
