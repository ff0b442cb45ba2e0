#pragma once
// The rows of one professional's day: the slots of the weekday's schedule,
// with the day's bookings merged in and the blocked slots marked. The walk is
// a pure function, so the appointment book only paints what it returns and the
// benchmark measures the same work.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace DayGrid {

// Columns of the appointment book's grid.
enum Col { ColMarca = 0, ColHora = 1, ColTipo = 2, ColPaciente = 3, ColId = 4, ColConvenio = 5, ColObs = 6,
           ColIdPaciente = 7, NumCols = 8 };

inline const QString TextoBloqueado = QStringLiteral("Horário Não Disponivél");
// Said when a change would act on a booking or slot that is no longer as the
// workstation showed it.
inline const QString TextoAgendaAlterada = QStringLiteral("A agenda foi alterada em outra estação; confira.");

// Times are whole minutes of the day (0 .. 1439); a slot stepped past
// midnight ends the walk.
struct Schedule {
    int start = 0;
    int end = 0;
    int pauseStart = 0;
    int pauseEnd = 0;
    int length = 0;  // slot length, a duration
};

struct Booking {
    QString hora;  // "HH:MM"
    QString nome;
    QString descr;
    QString convenio;
    QVariant obs;  // Null: the note column stays empty
    QString idPaciente;
    bool atendido = false;
    QString id;
};

struct Row {
    QString marca;  // "", "A" or "B"
    QString hora;
    QString tipo;
    QString paciente;
    QString id;
    QString convenio;
    QString obs;
    QString idPaciente;
    bool booking = false;
    bool attended = false;
    bool blocked = false;
};

// The walk never takes more steps than this, so a zero slot length or a
// schedule running past midnight cannot make it run on.
constexpr int MaxSteps = 100;

// Slots from the start while not after the end, a booking run taking a slot
// step per booking; pause slots are not listed. Bookings must come in
// ascending time.
std::vector<Row> walk(const Schedule& s, const std::vector<Booking>& bookings);
// Marks as blocked, for each block time, the first row showing that time; a
// time no row shows is ignored.
void applyBlocks(std::vector<Row>& rows, const QStringList& blockTimes);

// Minutes of a stored time of day: "HH:MM", "HH:MM:SS", a date-time text, a
// QTime/QDateTime, or a fraction of a day. Null or unreadable: 0.
int minutesOf(const QVariant& v);
QString hhmm(int minutes);
// A stored "H:MM"/"HH:MM" time as "HH:MM"; other texts unchanged.
QString normalHora(const QString& t);

// "dom" "seg" "ter" "qua" "qui" "sex" "sáb".
QString weekdayKey(const QDate& d);
// "dd/mm/yyyy".
QString dayText(const QDate& d);
// "dd/MMMM - dddd" with Portuguese names.
QString dayCaption(const QDate& d);

// One day read from the database and walked.
struct Day {
    bool hasSchedule = false;
    Schedule schedule;
    std::vector<Booking> bookings;
    QStringList blocks;
    std::vector<Row> rows;
};
// Reads the schedule row (first only), the bookings and the blocks of the
// professional on the day, through the stored queries.
Day load(int medico, const QDate& dia);

// Everything of the day the grid shows: the weekday's hours, each booking's
// key, time, patient (code and name), plan, kind, note and attended mark, and
// the blocked times. Two days with the same signature look the same.
QString signature(const Day& day);
// The signature of the professional's day as stored now: the same three
// indexed reads as the grid's, cheap enough for every tick of the refresh.
QString loadSignature(int medico, const QDate& dia);


}  // namespace DayGrid
