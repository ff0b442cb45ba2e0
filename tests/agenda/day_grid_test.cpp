// The slot walk: schedule, bookings and blocks in, the day's rows out.
#include "agenda/DayGrid.h"

#include <gtest/gtest.h>

using namespace DayGrid;

namespace {

// Uses the program's own minutesOf, so the tables below rest on it; its results are checked by
// themselves in WeekdayKeysAndTimes.
int t(const char* hhmm) { return minutesOf(QString::fromLatin1(hhmm)); }

// The arguments are not in the order of Schedule, which takes both ends of the pause before the
// slot length. Here the length comes first so that the pause can be left out.
Schedule sched(const char* start, const char* end, const char* len, const char* pIni = "00:00",
               const char* pFin = "00:00") {
    return Schedule{t(start), t(end), t(pIni), t(pFin), t(len)};
}

// A booking written "HH:MM" or "HH:MM!" for an attended one.
std::vector<Booking> bookings(std::initializer_list<const char*> list) {
    std::vector<Booking> out;
    int id = 1;
    for (const char* s : list) {
        QString h = QString::fromLatin1(s);
        Booking b;
        // "09:00!" becomes an attended booking at "09:00". The mark is cut off before the hour is
        // stored, and the hour stays text as written, so "8:30" reaches the walk without its zero.
        b.atendido = h.endsWith(QLatin1Char('!'));
        if (b.atendido) h.chop(1);
        b.hora = h;
        b.nome = QStringLiteral("P%1").arg(id);
        // The number goes up only here, after the name has used it, so the first booking is "P1"
        // with id "1".
        b.id = QString::number(id++);
        out.push_back(b);
    }
    return out;
}

// A row as "HH:MM" for a free slot, "HH:MM*" for a booking, with "A:"/"B:"
// in front for the markers.
QStringList describe(const std::vector<Row>& rows) {
    QStringList out;
    for (const Row& r : rows) {
        // The star shows that a row holds a booking and the prefix shows its marker, so an
        // attended 09:00 reads "A:09:00*".
        QString s = r.hora + (r.booking ? QStringLiteral("*") : QString());
        if (!r.marca.isEmpty()) s = r.marca + QLatin1Char(':') + s;
        out << s;
    }
    return out;
}

// Skipping empty parts turns "" into an empty list, which is what a day without rows gives.
QStringList split(const char* s) { return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

struct WalkCase {
    const char* name;
    Schedule schedule;
    std::vector<Booking> bookings;
    QStringList blocks;
    const char* expected;  // rows separated by blanks
};

// A booking is listed in place of the first slot that is not earlier than it, and uses up that
// step: with half-hour slots, 08:45 stands where 09:00 would be and the walk goes on at 09:30. Two
// bookings at 09:00 use two steps, so 09:30 is not offered and 10:00 comes next.
TEST(DayGridWalk, SlotTable) {
    // A run of bookings may pass the day's end. With an end of 18:00, a booking at 18:30 is listed
    // after one at 18:00 because it is no later than the next step; one at 19:00 is not reached.
    // The pause drops slots at both its ends: from 10:00 to 10:30 it leaves 09:30 followed by
    // 11:00.
    const std::vector<WalkCase> cases = {
        {"plain day", sched("08:00", "12:00", "00:30"), {}, {},
         "08:00 08:30 09:00 09:30 10:00 10:30 11:00 11:30 12:00"},
        {"pause skips both of its ends", sched("08:00", "12:00", "00:30", "10:00", "10:30"), {}, {},
         "08:00 08:30 09:00 09:30 11:00 11:30 12:00"},
        {"booking off the raster takes the next slot's place", sched("08:00", "10:00", "00:30"), bookings({"08:45"}),
         {}, "08:00 08:30 08:45* 09:30 10:00"},
        {"two bookings in one slot", sched("08:00", "10:00", "00:30"), bookings({"09:00", "09:00"}), {},
         "08:00 08:30 09:00* 09:00* 10:00"},
        {"booking before the start", sched("08:00", "09:30", "00:30"), bookings({"07:00"}), {},
         "07:00* 08:30 09:00 09:30"},
        {"run into the pause", sched("11:00", "14:30", "00:30", "12:00", "13:00"), bookings({"11:30", "14:00"}), {},
         "11:00 11:30* 13:30 14:00* 14:30"},
        {"booking after the end not reached", sched("17:00", "18:00", "00:30"), bookings({"18:00", "19:00"}), {},
         "17:00 17:30 18:00*"},
        {"run carries past the end", sched("17:00", "18:00", "00:30"), bookings({"18:00", "18:30"}), {},
         "17:00 17:30 18:00* 18:30*"},
        {"start after end lists the start only", sched("14:00", "12:00", "00:30"), {}, {}, "14:00"},
        {"every slot in the pause", sched("12:00", "12:30", "00:30", "12:00", "13:00"), {}, {}, ""},
        {"pause start 00:00 still skips up to the pause end", sched("08:00", "10:00", "00:30", "00:00", "09:00"), {},
         {}, "09:30 10:00"},
        {"day from 00:00 without pause skips its first slot", sched("00:00", "02:00", "01:00"), {}, {},
         "01:00 02:00"},
        {"block paints the first row of its time only", sched("09:00", "11:00", "01:00"),
         bookings({"10:00", "10:00"}), {QStringLiteral("10:00")}, "09:00 B:10:00* 10:00*"},
        {"block over an attended booking shows B", sched("09:00", "10:00", "01:00"), bookings({"09:00!"}),
         {QStringLiteral("09:00")}, "B:09:00* 10:00"},
        {"attended booking", sched("09:00", "10:00", "01:00"), bookings({"09:00!"}), {}, "A:09:00* 10:00"},
        {"block of a time no row shows is ignored", sched("09:00", "10:00", "01:00"), {},
         {QStringLiteral("09:30")}, "09:00 10:00"},
        {"block on a free slot", sched("09:00", "10:00", "00:30"), {}, {QStringLiteral("9:30")},
         "09:00 B:09:30 10:00"},
        {"stored hour without its leading zero", sched("08:00", "09:00", "00:30"), bookings({"8:30"}), {},
         "08:00 08:30* 09:00"},
    };
    for (const auto& c : cases) {
        std::vector<Row> rows = walk(c.schedule, c.bookings);
        // Blocks are painted on the finished rows, so they add and remove none. A time is marked
        // on its first row only, "B" replaces the "A" of an attended booking, and "9:30" finds the
        // row "09:30".
        applyBlocks(rows, c.blocks);
        EXPECT_EQ(describe(rows), split(c.expected)) << c.name;
    }
}

// The walk must end whatever the stored schedule says, even with a slot length of zero or one that
// leads past midnight.
TEST(DayGridWalk, StepBound) {
    struct Bound {
        const char* name;
        Schedule schedule;
        int rows;
        const char* first;
        const char* last;
    };
    // With 5-minute slots the hundredth row is 99 steps after 08:00, that is 495 minutes later, at
    // 16:15. A length of zero repeats 08:00 until the same bound. From 08:00 a step of 23 hours
    // leads to 31:00; wrapped round the clock it would be 07:00, before the day's end, and the
    // walk would go on.
    const std::vector<Bound> cases = {
        {"5-minute slots stop after 100 steps", sched("08:00", "18:00", "00:05"), 100, "08:00", "16:15"},
        {"zero slot length", sched("08:00", "18:00", "00:00"), 100, "08:00", "08:00"},
        // The next slot would be after midnight: the day ends there.
        {"a day ending near midnight stops at midnight", sched("22:00", "23:30", "01:00"), 2, "22:00", "23:00"},
        {"a day ending at 23:59", sched("20:00", "23:59", "00:30"), 8, "20:00", "23:30"},
        {"a slot length longer than the day", sched("08:00", "18:00", "23:00"), 1, "08:00", "08:00"},
    };
    for (const auto& c : cases) {
        const std::vector<Row> rows = walk(c.schedule, {});
        // Every case expects at least one row, so stopping here on a wrong count also keeps
        // front() and back() from being called on an empty list.
        ASSERT_EQ(static_cast<int>(rows.size()), c.rows) << c.name;
        EXPECT_EQ(rows.front().hora, QString::fromLatin1(c.first)) << c.name;
        EXPECT_EQ(rows.back().hora, QString::fromLatin1(c.last)) << c.name;
    }
    // A run of bookings at the end of such a day is still listed whole.
    EXPECT_EQ(describe(walk(sched("22:00", "23:30", "01:00"), bookings({"23:00", "23:30", "23:45"}))),
              split("22:00 23:00* 23:30* 23:45*"));
}

TEST(DayGridWalk, BookingRowCells) {
    Booking b;
    b.hora = QStringLiteral("09:00");
    b.nome = QStringLiteral("Ana");
    b.descr = QStringLiteral("Consulta");
    b.convenio = QStringLiteral("Particular");
    b.obs = QStringLiteral("retorno");
    b.idPaciente = QStringLiteral("7");
    b.id = QStringLiteral("12");
    // The same booking with a Null note, to compare the two forms of the note cell.
    Booking semObs = b;
    semObs.obs = QVariant();
    // Start and end are equal, so the day has a single slot and the booking takes it.
    const auto rows = walk(sched("09:00", "09:00", "00:30"), {b});
    ASSERT_EQ(rows.size(), 1u);
    // A note is shown with " - " after it. Without a note the cell stays empty, with no lone dash,
    // as the last line of the test expects.
    EXPECT_EQ(rows[0].obs, QStringLiteral("retorno - "));
    EXPECT_EQ(rows[0].paciente, QStringLiteral("Ana"));
    EXPECT_EQ(rows[0].tipo, QStringLiteral("Consulta"));
    EXPECT_EQ(rows[0].convenio, QStringLiteral("Particular"));
    EXPECT_EQ(rows[0].id, QStringLiteral("12"));
    EXPECT_EQ(rows[0].idPaciente, QStringLiteral("7"));
    EXPECT_EQ(walk(sched("09:00", "09:00", "00:30"), {semObs})[0].obs, QString());
}

TEST(DayGridValues, WeekdayKeysAndTimes) {
    // 2024-03-03 is a Sunday.
    const QStringList keys = {QStringLiteral("dom"), QStringLiteral("seg"), QStringLiteral("ter"),
                              QStringLiteral("qua"), QStringLiteral("qui"), QStringLiteral("sex"),
                              QStringLiteral("sáb")};
    // The keys run from Sunday to Saturday; "sáb" carries its accent, the same spelling the
    // schedules are stored with.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(weekdayKey(QDate(2024, 3, 3).addDays(i)), keys[i]);

    struct TimeCase {
        QVariant value;
        int minutes;
    };
    // Text may carry seconds, which are dropped, or a date in front, of which only the time
    // counts: "1899-12-30 00:30:00" gives 30. A number is a fraction of a day, so 0.5 gives 720.
    // Null, empty text and the blank mask of a time box all give 0, the same as midnight.
    const std::vector<TimeCase> times = {
        {QVariant(), 0},
        {QStringLiteral("08:30"), 510},
        {QStringLiteral("8:05"), 485},
        {QStringLiteral("14:05:00"), 845},
        {QStringLiteral("1899-12-30 00:30:00"), 30},
        {QVariant(0.5), 720},
        {QStringLiteral(""), 0},
        {QStringLiteral("__:__"), 0},
    };
    for (const auto& c : times) EXPECT_EQ(minutesOf(c.value), c.minutes) << c.value.toString().toStdString();
    // The way back from minutes pads both parts: 485 is 8 hours and 5 minutes, written "08:05".
    EXPECT_EQ(hhmm(485), QStringLiteral("08:05"));
    EXPECT_EQ(dayText(QDate(2008, 3, 7)), QStringLiteral("07/03/2008"));
    // The caption spells month and weekday in Portuguese, though this test sets no locale.
    EXPECT_EQ(dayCaption(QDate(2008, 3, 7)), QStringLiteral("07/março - sexta-feira"));
}

}  // namespace
