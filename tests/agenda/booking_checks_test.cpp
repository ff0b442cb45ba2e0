// The checks a booking passes before it is stored: the first one that fails
// gives the message shown and the field that takes the focus back.
#include "agenda/BookingChecks.h"

#include <gtest/gtest.h>

using namespace BookingChecks;

namespace {

// Reads fixed positions, so the hour needs two digits: "13:01" gives 781, but "9:00" would give 0
// because "9:" is not a number.
int t(const char* hhmm) {
    const QString s = QString::fromLatin1(hhmm);
    return s.left(2).toInt() * 60 + s.mid(3, 2).toInt();
}

// One booking as the window gathers it; every field passes unless a case
// changes it. Working day 08:00-18:00 with a pause 12:00-13:00.
struct Booking {
    // In order: the patient's name, whether a patient of that name was found, the kind of
    // appointment and the plan.
    Entries entries{QStringLiteral("ANA"), true, QStringLiteral("Consulta"), QStringLiteral("Particular")};
    QDate day{2026, 3, 16};
    QDate today{2026, 3, 15};
    // Minutes of the pause's start, the pause's end and the day's last hour: 720, 780 and 1080. An
    // empty optional stands for a weekday without schedule.
    std::optional<DaySchedule> schedule = DaySchedule{t("12:00"), t("13:00"), t("18:00")};
    QString hour = QStringLiteral("09:00");
    QStringList blocked;
};

// The steps in the window's order (the time box's own check sits between the
// entries and the day).
std::optional<Refusal> firstRefusal(const Booking& b) {
    // Each check returns an empty optional when it passes, so the first refusal ends the chain and
    // the later checks are not asked. The schedule check gets the hour in minutes, the block check
    // gets it as text.
    if (auto r = checkEntries(b.entries)) return r;
    if (auto r = checkDay(b.day, b.today)) return r;
    if (auto r = checkSchedule(b.schedule, t(b.hour.toLatin1().constData()))) return r;
    return checkBlocks(b.blocked, b.hour);
}

// change is a plain function pointer, so the lambdas in the table can capture nothing; all they
// can alter is the booking they are handed.
struct Case {
    const char* name;
    void (*change)(Booking&);
    const char* message;  // nullptr: the booking passes
    Field focus;
};

// Each entry spoils one thing, or two where the order of the checks is the point. The edges are
// tried from both sides: the pause includes both its ends, so 12:00 and 13:00 are refused and
// 13:01 passes, while the last hour is still bookable, so 18:00 passes and 18:01 does not. Blocked
// hours match by time and not by spelling: " 9:00 " blocks 09:00.
const Case cases[] = {
    {"everything filled in passes", [](Booking&) {}, nullptr, Field::None},
    {"no patient name", [](Booking& b) { b.entries.patientName = QStringLiteral("   "); },
     "Favor preencher nome do paciente", Field::Patient},
    {"a name no patient has", [](Booking& b) { b.entries.patientFound = false; },
     "Favor preencher nome do paciente", Field::Patient},
    {"no kind of appointment", [](Booking& b) { b.entries.kind = QStringLiteral(" "); },
     "Favor preencher o tipo do atendimento", Field::Kind},
    {"no health plan", [](Booking& b) { b.entries.plan.clear(); }, "Favor preencher o convênio", Field::Plan},
    {"the patient is asked before the kind and the plan",
     [](Booking& b) {
         // Name, kind, plan and day are all wrong at once; only the message about the patient may
         // come out.
         b.entries = Entries{};
         b.day = QDate();
     },
     "Favor preencher nome do paciente", Field::Patient},
    {"the plan is asked before the day",
     [](Booking& b) {
         b.entries.plan.clear();
         b.day = QDate();
     },
     "Favor preencher o convênio", Field::Plan},
    {"no day of the calendar", [](Booking& b) { b.day = QDate(2026, 2, 30); }, "Data Invalida, Favor verificar",
     Field::Date},
    {"a day gone by", [](Booking& b) { b.day = QDate(2026, 3, 14); }, "Agenda já realizada", Field::None},
    {"today itself is bookable", [](Booking& b) { b.day = b.today; }, nullptr, Field::None},
    {"a weekday without schedule", [](Booking& b) { b.schedule.reset(); },
     "Data sem agenda, favor escolher outra data !", Field::None},
    {"a past day is told before the schedule",
     [](Booking& b) {
         // Both the day check and the schedule check would refuse this booking, and the day is
         // asked first.
         b.day = QDate(2026, 3, 1);
         b.schedule.reset();
     },
     "Agenda já realizada", Field::None},
    {"the first minute of the pause", [](Booking& b) { b.hour = QStringLiteral("12:00"); },
     "Hora em pausa, favor escolher outra hora !", Field::None},
    {"the last minute of the pause", [](Booking& b) { b.hour = QStringLiteral("13:00"); },
     "Hora em pausa, favor escolher outra hora !", Field::None},
    {"just after the pause", [](Booking& b) { b.hour = QStringLiteral("13:01"); }, nullptr, Field::None},
    {"a schedule stored without a pause takes no booking at midnight",
     [](Booking& b) {
         // With both ends at 0 the pause still covers one minute, because its ends are included:
         // 00:00 is refused although no pause was meant.
         b.schedule = DaySchedule{0, 0, t("18:00")};
         b.hour = QStringLiteral("00:00");
     },
     "Hora em pausa, favor escolher outra hora !", Field::None},
    {"the day's last hour itself", [](Booking& b) { b.hour = QStringLiteral("18:00"); }, nullptr, Field::None},
    {"past the day's last hour", [](Booking& b) { b.hour = QStringLiteral("18:01"); },
     "Hora superior a agenda, favor escolher outra hora !", Field::None},
    {"a blocked hour stored as typed",
     [](Booking& b) { b.blocked = {QStringLiteral("08:30"), QStringLiteral("09:00")}; },
     "Horário Não Disponivél, favor escolher outra hora !", Field::Hour},
    {"a blocked hour stored without its leading zero and with blanks",
     [](Booking& b) { b.blocked = {QStringLiteral(" 9:00 ")}; },
     "Horário Não Disponivél, favor escolher outra hora !", Field::Hour},
    {"another hour blocked", [](Booking& b) { b.blocked = {QStringLiteral("9:30"), QStringLiteral("19:00")}; },
     nullptr, Field::None},
    {"the pause is told before a block of the same hour",
     [](Booking& b) {
         // 12:30 is minute 750, inside the pause of 720 to 780, and is blocked too; the schedule
         // check runs before the block check.
         b.hour = QStringLiteral("12:30");
         b.blocked = {QStringLiteral("12:30")};
     },
     "Hora em pausa, favor escolher outra hora !", Field::None},
};

TEST(BookingChecks, FirstFailingCheckGivesItsMessageAndField) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new booking for every case, so that one change does not carry over into the next.
        Booking b;
        c.change(b);
        const std::optional<Refusal> r = firstRefusal(b);
        if (!c.message) {
            // The text after the macro is evaluated only when the expectation fails, which is when
            // r holds a refusal to read.
            EXPECT_FALSE(r) << r->message.toStdString();
            continue;
        }
        // Stops the test before an empty optional would be read below; the cases after it are then
        // not run.
        ASSERT_TRUE(r);
        // Compares message and field together. The messages hold accented letters, hence fromUtf8
        // and not the Latin-1 reading used for the hours.
        EXPECT_EQ(*r, (Refusal{QString::fromUtf8(c.message), c.focus})) << r->message.toStdString();
    }
}

}  // namespace
