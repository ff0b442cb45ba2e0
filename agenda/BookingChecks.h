#pragma once
// The checks a booking passes before it is stored, with the message each
// refusal shows and the field that takes the focus back. Pure: the booking
// window gathers what each step needs (whether the typed name is a patient's,
// the professional's schedule for the weekday, the day's blocked hours) and
// only shows what these return. The window runs them in this order, with the
// time box's own check between the entries and the day:
//   checkEntries → (time typed) → checkDay → checkSchedule → checkBlocks.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace BookingChecks {

// The field a refusal hands the focus back to; None leaves it where it is.
enum class Field { None, Patient, Kind, Plan, Date, Hour };

struct Refusal {
    QString message;
    Field focus = Field::None;
    bool operator==(const Refusal&) const = default;
};

// What is chosen and typed besides the day and the time.
struct Entries {
    QString patientName;        // as typed
    bool patientFound = false;  // a patient has that name (only looked up for a name)
    QString kind;               // the kind of appointment, as its list shows it
    QString plan;               // the health plan, as its list shows it
};
std::optional<Refusal> checkEntries(const Entries& e);

// A day that is no day of the calendar, or one gone by.
std::optional<Refusal> checkDay(const QDate& day, const QDate& today);

// The professional's schedule for the booking's weekday, in minutes of the
// day (a time stored empty reads 00:00).
struct DaySchedule {
    int pauseStart = 0;
    int pauseEnd = 0;
    int end = 0;
};
// `hour` in minutes of the day; no schedule means the professional does not
// work on that weekday. The pause takes no booking at either end.
std::optional<Refusal> checkSchedule(const std::optional<DaySchedule>& schedule, int hour);

// The day's blocked hours as stored ("9:00" or "09:00"), against the typed
// "HH:MM".
std::optional<Refusal> checkBlocks(const QStringList& blockedHours, const QString& hour);

}  // namespace BookingChecks
