/*
 * Builds what the appointment book paints for one professional's day. load reads the schedule, the
 * bookings and the blocked hours; walk merges the first two into rows, and applyBlocks then marks
 * those rows, so it must come last. Slots are counted in minutes but compared with stored times as
 * zero-padded "HH:MM" text, which hhmm and normalHora produce. signature flattens the same data
 * into one text, so a refresh can notice a change without comparing rows.
 */
#include "agenda/DayGrid.h"

#include "controls/Rotinas_Formulario.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace DayGrid {

namespace {

constexpr int DayMinutes = 24 * 60;

// A slot is not carried round midnight: a step past 23:59 is past every end of
// day, so the walk ends there instead of listing the small hours after the
// evening.
int addLength(int slot, int length) { return slot + length; }

Row bookingRow(const Booking& b) {
    Row r;
    r.booking = true;
    r.hora = normalHora(b.hora);
    r.paciente = b.nome;
    r.convenio = b.convenio;
    r.tipo = b.descr;
    // A booking made without a remark stores an empty text: its column stays
    // empty rather than showing a dangling " - ".
    const QString obs = b.obs.isNull() ? QString() : b.obs.toString();
    r.obs = obs.trimmed().isEmpty() ? QString() : obs + QStringLiteral(" - ");
    r.idPaciente = b.idPaciente;
    r.id = b.id;
    if (b.atendido) {
        r.attended = true;
        r.marca = QStringLiteral("A");
    }
    return r;
}

}  // namespace

// With 30-minute slots from 08:00 and bookings at 08:00 and 08:10, the second booking takes the
// 08:30 step and the next free slot is 09:00. The cursor only moves forward, so a booking out of
// order would hold back the ones behind it.
std::vector<Row> walk(const Schedule& s, const std::vector<Booking>& bookings) {
    std::vector<Row> rows;
    std::size_t cursor = 0;
    const std::size_t n = bookings.size();
    int slot = s.start;
    int steps = 0;
    // Bookings are compared with the slot as "HH:MM" texts, as stored.
    auto bookingDue = [&](int at) { return cursor < n && normalHora(bookings[cursor].hora) <= hhmm(at); };

    for (;;) {
        // Counts passes of the outer loop; the inner run is limited by the number of bookings
        // instead. With a length of 0 the slot would never move past the end.
        if (steps == MaxSteps) break;
        ++steps;

        bool listFree = true;
        // Due means at or before the slot, so a 07:45 booking still heads a day that starts at
        // 08:00.
        if (bookingDue(slot)) {
            // A run of bookings: each takes one slot step, so a booking off
            // the raster or sharing its time takes the next slot's place.
            bool ended = false;
            for (;;) {
                rows.push_back(bookingRow(bookings[cursor]));
                ++cursor;
                // The last booking has used this slot, so no free row may follow for it.
                if (cursor >= n) {
                    listFree = false;  // go on with the next slot
                    break;
                }
                slot = addLength(slot, s.length);
                // Asked before the end of the day is tested: of two bookings at a closing time of
                // 18:00, the second still gets a row, on the step to 18:30.
                if (bookingDue(slot)) continue;
                if (slot > s.end) ended = true;
                break;
            }
            if (ended) break;
        }
        if (listFree) {
            // Only free slots are dropped here; a booking made inside the pause has already been
            // listed above.
            const bool inPause = s.pauseStart <= slot && slot <= s.pauseEnd;
            if (!inPause) {
                Row r;
                r.hora = hhmm(slot);
                rows.push_back(r);
            }
        }
        slot = addLength(slot, s.length);
        if (slot > s.end) break;
    }
    return rows;
}

// A booking's own data stays in its row: an attended one keeps its attended flag although "A"
// becomes "B".
void applyBlocks(std::vector<Row>& rows, const QStringList& blockTimes) {
    for (const QString& t : blockTimes) {
        const QString hora = normalHora(t);
        for (Row& r : rows) {
            if (r.hora == hora) {
                r.blocked = true;
                r.marca = QStringLiteral("B");
                break;
            }
        }
    }
}

int minutesOf(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return 0;
    switch (v.typeId()) {
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.hour() * 60 + t.minute();
    }
    case QMetaType::QDateTime: {
        const QTime t = v.toDateTime().time();
        return t.hour() * 60 + t.minute();
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // A time of day kept as a fraction of a day.
        double f = v.toDouble();
        // Whole days are dropped: 2.375 leaves 0.375, and 0.375 * 1440 is 540, or 09:00. Adding a
        // half rounds to the nearest minute, and the remainder turns a rounded 1440 back into 0.
        f -= static_cast<long long>(f);
        return static_cast<int>(f * DayMinutes + 0.5) % DayMinutes;
    }
    default:
        break;
    }
    // Not anchored, so a time after a date is found too: "dd/mm/yyyy 08:30:00" gives 510, the
    // seconds ignored.
    static const QRegularExpression re(QStringLiteral("(\\d{1,2}):(\\d{2})"));
    const auto m = re.match(v.toString());
    if (!m.hasMatch()) return 0;
    const int h = m.captured(1).toInt();
    const int mi = m.captured(2).toInt();
    if (h > 23 || mi > 59) return 0;
    return h * 60 + mi;
}

QString hhmm(int minutes) {
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString normalHora(const QString& t) {
    // Fast path: already "HH:MM".
    if (t.size() == 5 && t[2] == QLatin1Char(':')) return t;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(:\\d{2})?\\s*$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return t;
    return QStringLiteral("%1:%2").arg(m.captured(1).toInt(), 2, 10, QLatin1Char('0')).arg(m.captured(2));
}

QString weekdayKey(const QDate& d) {
    static const char16_t* keys[] = {u"seg", u"ter", u"qua", u"qui", u"sex", u"sáb", u"dom"};
    const int w = d.dayOfWeek();  // 1 Monday .. 7 Sunday
    // An invalid date has weekday 0, which would index before the table.
    if (w < 1 || w > 7) return QString();
    return QString::fromUtf16(keys[w - 1]);
}

// The queries compare this text with Data and Data_bloq by equality, so the leading zeros matter.
QString dayText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

QString dayCaption(const QDate& d) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(d, QStringLiteral("dd/MMMM - dddd"));
}

// Hours of 08:00 to 18:00, a pause of 12:00 to 13:00 and 30-minute slots open the text with
// "480-1080/720-780/30". Neither professional nor date is included, so a change shows only between
// signatures of the same pair. The rows are left out because they follow from the rest.
QString signature(const Day& day) {
    QString out;
    const Schedule& h = day.schedule;
    out += day.hasSchedule ? QStringLiteral("%1-%2/%3-%4/%5\n").arg(h.start).arg(h.end).arg(h.pauseStart).arg(h.pauseEnd).arg(h.length)
                           : QStringLiteral("-\n");
    for (const Booking& b : day.bookings) {
        for (const QString& t : {b.id, b.hora, b.idPaciente, b.nome, b.convenio, b.descr,
                                 b.obs.isNull() ? QStringLiteral("\x01") : b.obs.toString()}) {
            out += t;
            out += QLatin1Char('\x1f');
        }
        out += b.atendido ? QLatin1String("A\n") : QLatin1String("\n");
    }
    for (const QString& t : day.blocks) {
        out += t;
        out += QLatin1Char('\x1e');
    }
    return out;
}

QString loadSignature(int medico, const QDate& dia) { return signature(load(medico, dia)); }

Day load(int medico, const QDate& dia) {
    Day day;
    {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_CONFIG_MEDICO")
                           .SetParameter(u"Pmedico", medico)
                           .SetParameter(u"pDIA", weekdayKey(dia))
                           .OpenRecordset();
        // Without a schedule row the day stays empty: its bookings and blocks are not even read.
        if (rs.RecordCount() == 0) return day;
        day.hasSchedule = true;
        day.schedule.start = minutesOf(rs.Field(u"HORA_INI"));
        day.schedule.end = minutesOf(rs.Field(u"hora_fin"));
        day.schedule.pauseStart = minutesOf(rs.Field(u"inter_ini"));
        day.schedule.pauseEnd = minutesOf(rs.Field(u"INTER_FIN"));
        day.schedule.length = minutesOf(rs.Field(u"INTERVALO"));
    }
    const QString data = dayText(dia);
    {
        Recordset rs = Banco_Dados->QueryDefs(u"Sp_Periodo_Medico")
                           .SetParameter(u"Pmedico", medico)
                           .SetParameter(u"pdata", data)
                           .OpenRecordset();
        day.bookings.reserve(static_cast<std::size_t>(rs.Size()));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            Booking b;
            b.hora = rs.Text(u"Hora");
            b.nome = rs.Text(u"nome");
            b.convenio = rs.Text(u"convenio");
            b.descr = rs.Text(u"descr");
            b.obs = rs.Field(u"obs");
            b.idPaciente = rs.Text(u"id_paciente");
            b.atendido = rs.Field(u"atendido").toBool();
            b.id = rs.Text(u"id");
            day.bookings.push_back(std::move(b));
        }
    }
    // The query orders by time and then key, which gives walk the ascending times it relies on.
    day.rows = walk(day.schedule, day.bookings);
    {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_Bloqueio")
                           .SetParameter(u"PData_bloq", data)
                           .SetParameter(u"PMedico_bloq", medico)
                           .OpenRecordset();
        for (; !rs.IsEOF(); rs.MoveNext()) day.blocks << rs.Text(u"hora_bloq");
    }
    applyBlocks(day.rows, day.blocks);
    return day;
}

}  // namespace DayGrid
