// The appointment book's stored queries on a real database file.
#include "agenda_fixture.h"

namespace {

using DayGrid::dayText;

// Names the suite and adds nothing to AgendaTest, whose SetUp opens a new database for each test,
// so no test sees the rows of another.
class AgendaData : public AgendaTest {};

// The three dates are all Saturdays, in different weeks and years: the schedule hangs on the
// doctor and the weekday key "sáb", not on a date.
TEST_F(AgendaData, ScheduleLookupByWeekdayKey) {
    const int m = addMedico(QStringLiteral("Dra. Helena"));
    setSchedule(m, QStringLiteral("sáb"), QStringLiteral("08:00"), QStringLiteral("12:00"), QStringLiteral("00:20"));
    // A second row for the same day: the first one stored is the one used.
    setSchedule(m, QStringLiteral("sáb"), QStringLiteral("13:00"), QStringLiteral("17:00"), QStringLiteral("00:30"));
    for (const QDate& sabado : {QDate(2024, 3, 9), QDate(2024, 3, 16), QDate(2025, 1, 4)}) {
        const DayGrid::Day day = DayGrid::load(m, sabado);
        ASSERT_TRUE(day.hasSchedule) << sabado.toString().toStdString();
        // Times are held as minutes from midnight: "08:00" gives 480 and "00:20" gives 20. Had the
        // second row been taken, these would be 780 and 30.
        EXPECT_EQ(day.schedule.start, 8 * 60);
        EXPECT_EQ(day.schedule.length, 20);
    }
    EXPECT_FALSE(DayGrid::load(m, QDate(2024, 3, 10)).hasSchedule);  // Sunday: day off
    // m + 1 is an id that no doctor has, on a Saturday for which m does have a schedule, so the
    // lookup has to filter by doctor as well as by weekday.
    EXPECT_FALSE(DayGrid::load(m + 1, QDate(2024, 3, 9)).hasSchedule);
}

// The bookings go in out of time order, so the expected list cannot come from the order of
// insertion. The two at 09:10, one of another doctor and one of the next day, would fall between
// 09:05 and 09:30 if the query let either through.
TEST_F(AgendaData, DayBookingsComeInTimeOrderWithRegisterNames) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    const int outro = addMedico(QStringLiteral("Dr. Outro"));
    const int ana = addPaciente(QStringLiteral("Ana"));
    const int bia = addPaciente(QStringLiteral("Bia"));
    addBooking(m, today(), QStringLiteral("09:30"), ana);
    // An invalid QVariant is passed as the note here, in place of the default empty text; the end
    // of the test expects that field to read back as Null.
    addBooking(m, today(), QStringLiteral("09:00"), bia, QVariant());
    const int meio = addBooking(m, today(), QStringLiteral("09:05"), ana, QStringLiteral("retorno"));
    addBooking(outro, today(), QStringLiteral("09:10"), ana);
    addBooking(m, today().addDays(1), QStringLiteral("09:10"), ana);

    Recordset rs = db().QueryDefs(u"Sp_Periodo_Medico")
                       .SetParameter(u"Pmedico", m)
                       .SetParameter(u"pdata", dayText(today()))
                       .OpenRecordset();
    QStringList horas;
    for (; !rs.IsEOF(); rs.MoveNext()) horas << rs.Text(u"Hora");
    EXPECT_EQ(horas, (QStringList{"09:00", "09:05", "09:30"}));

    // The second row is the 09:05 booking, the one with a note. Its patient, plan and kind come
    // back as names, although the insert was given only their codes.
    rs.MoveFirst();
    rs.MoveNext();
    EXPECT_EQ(rs.Text(u"nome"), QStringLiteral("Ana"));
    EXPECT_EQ(rs.Text(u"convenio"), QStringLiteral("Particular"));
    EXPECT_EQ(rs.Text(u"descr"), QStringLiteral("Consulta"));
    EXPECT_EQ(rs.Text(u"obs"), QStringLiteral("retorno"));
    EXPECT_EQ(rs.Text(u"id_paciente"), QString::number(ana));
    EXPECT_EQ(rs.Text(u"id"), QString::number(meio));
    EXPECT_EQ(rs.Field(u"atendido").toInt(), 0);  // a new booking is not attended
    rs.MoveFirst();
    EXPECT_TRUE(rs.IsNull(u"obs"));
}

// Two bookings share patient, doctor, day and hour, so the id alone tells them apart. The deletion
// has to match the id and also the hour and patient the caller saw; a booking changed in the
// meantime then stays where it is.
TEST_F(AgendaData, SlotDeleteTakesTheBookingShownAndNothingElse) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    const int p = addPaciente(QStringLiteral("Ana"));
    const int q = addPaciente(QStringLiteral("Bia"));
    const int dupla = addBooking(m, today(), QStringLiteral("10:00"), p);
    const int outra = addBooking(m, today(), QStringLiteral("10:00"), p);
    addBooking(m, today(), QStringLiteral("10:30"), p);
    struct Case {
        const char* what;
        QString hora;
        int id;
        int paciente;
        int deleted;
    };
    // The cases run in this order on the same rows. The first two must delete nothing, the third
    // removes the booking, and the fourth repeats the third to show that a booking already gone
    // counts 0. In the second case the patient does have a booking at 10:30, but under another id,
    // so nothing matches.
    const Case cases[] = {
        {"another patient's now", QStringLiteral("10:00"), dupla, q, 0},
        {"moved to another hour", QStringLiteral("10:30"), dupla, p, 0},
        {"the booking shown, its double left", QStringLiteral("10:00"), dupla, p, 1},
        {"already gone", QStringLiteral("10:00"), dupla, p, 0},
    };
    for (const Case& c : cases) {
        // Execute returns the number of rows deleted, which is how a caller learns that the
        // booking shown is no longer there as it was.
        const int deleted = db().QueryDefs(u"sp_aGENDA_eXCLUI")
                                .SetParameter(u"pdata", dayText(today()))
                                .SetParameter(u"PHora", c.hora)
                                .SetParameter(u"Pmedico", m)
                                .SetParameter(u"PID", QString::number(c.id))
                                .SetParameter(u"ppaciente", QString::number(c.paciente))
                                .Execute();
        EXPECT_EQ(deleted, c.deleted) << c.what;
    }
    // The double at 10:00 and the booking at 10:30 must both outlive all four deletions.
    EXPECT_EQ(count("SELECT count(*) AS n FROM Agenda WHERE id = ?", {outra}), 1);
    EXPECT_EQ(bookingsAt(m, today(), QStringLiteral("10:30")), 1);
}

// One booking is followed through change, attendance and the patient's list, so each step needs
// the ones before it. The ids are passed as text throughout.
TEST_F(AgendaData, BookingChangeAndLookupsByKeyText) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Cardiologia"));
    const int ana = addPaciente(QStringLiteral("Ana"));
    const int bia = addPaciente(QStringLiteral("Bia"));
    const int id = addBooking(m, today(), QStringLiteral("10:00"), ana);
    const int other = addBooking(m, today(), QStringLiteral("11:00"), ana);

    // Date and hour are given with stray blanks on purpose: " 05/03/2024 " and "14:30 " have to
    // read back without them. The change also moves the booking from Ana to Bia, which the list of
    // attended appointments relies on further down.
    db().QueryDefs(u"SP_Altera_agenda")
        .SetParameter(u"PID", QString::number(id))
        .SetParameter(u"pdata", QStringLiteral(" 05/03/2024 "))
        .SetParameter(u"PHora", QStringLiteral("14:30 "))
        .SetParameter(u"Pmedico", m)
        .SetParameter(u"ppaciente", QString::number(bia))
        .SetParameter(u"pobs", QStringLiteral("mudou"))
        .SetParameter(u"pTP_convenio", 1)
        .SetParameter(u"pTp_Atend", 1)
        .Execute();

    Recordset rs = db().QueryDefs(u"SP_CONSULTA_PAC_EM_AGENDA_ID").SetParameter(u"PID", QString::number(id)).OpenRecordset();
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text(u"Data"), QStringLiteral("05/03/2024"));
    EXPECT_EQ(rs.Text(u"Hora"), QStringLiteral("14:30"));
    EXPECT_EQ(rs.Text(u"nome"), QStringLiteral("Bia"));
    EXPECT_EQ(rs.Text(u"Paciente"), QString::number(bia));
    EXPECT_EQ(rs.Text(u"obs"), QStringLiteral("mudou"));
    EXPECT_EQ(rs.Text(u"convenio"), QStringLiteral("Particular"));
    // The other booking is untouched.
    rs = db().QueryDefs(u"SP_CONSULTA_PAC_EM_AGENDA_ID").SetParameter(u"PID", QString::number(other)).OpenRecordset();
    // This booking was Ana's as well, so a change that picked its row by patient or doctor instead
    // of by id would show here.
    EXPECT_EQ(rs.Text(u"Hora"), QStringLiteral("11:00"));
    EXPECT_EQ(rs.Text(u"nome"), QStringLiteral("Ana"));

    // Attended toggle by key text.
    db().QueryDefs(u"SP_ALTERA_ATENDIDO").SetParameter(u"PID", QString::number(id)).SetParameter(u"psimounao", short(1)).Execute();
    rs = db().QueryDefs(u"SP_CONSULTA_AGENDA_ID").SetParameter(u"PID", QString::number(id)).OpenRecordset();
    EXPECT_EQ(rs.Field(u"atendido").toInt(), 1);
    // An id that no booking has and an empty id both give an empty result, neither an error nor
    // the whole table.
    EXPECT_EQ(db().QueryDefs(u"SP_CONSULTA_AGENDA_ID").SetParameter(u"PID", QStringLiteral("999")).OpenRecordset().RecordCount(), 0);
    EXPECT_EQ(db().QueryDefs(u"SP_CONSULTA_AGENDA_ID").SetParameter(u"PID", QString()).OpenRecordset().RecordCount(), 0);

    // The attended appointments of the patient, with the professional's names.
    rs = db().QueryDefs(u"SP_LISTA_AGENDA_FEITA").SetParameter(u"PID", QString::number(bia)).OpenRecordset();
    // Bia has one row because the booking moved to her was then marked attended. Ana still has her
    // 11:00 booking, but it is not attended, so her list below is empty.
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text(u"Especialidade"), QStringLiteral("Cardiologia"));
    EXPECT_EQ(rs.Text(u"nome_abre"), QStringLiteral("Dr. Paulo"));
    EXPECT_EQ(rs.Text(u"descr"), QStringLiteral("Consulta"));
    EXPECT_EQ(db().QueryDefs(u"SP_LISTA_AGENDA_FEITA").SetParameter(u"PID", QString::number(ana)).OpenRecordset().RecordCount(), 0);
}

TEST_F(AgendaData, PatientPlanByCode) {
    const int ana = addPaciente(QStringLiteral("Ana"));
    const int bia = addPaciente(QStringLiteral("Bia"));
    // addPaciente stores only a name, so the plan code is set here for Ana and left unset for Bia.
    db().Execute("UPDATE Paciente SET a_CONV = 1 WHERE id_paciente = ?", {ana});
    Recordset rs = db().QueryDefs(u"SP_CONSULTA_PAC_ID").SetParameter(u"PID", QString::number(ana)).OpenRecordset();
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text(u"convenio"), QStringLiteral("Particular"));
    rs = db().QueryDefs(u"SP_CONSULTA_PAC_ID").SetParameter(u"PID", QString::number(bia)).OpenRecordset();
    // A patient without a plan must still be found: the row comes back with a Null plan name
    // instead of dropping out of the result.
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_TRUE(rs.IsNull(u"convenio"));
}

// Two blocks on the day and one on the next, at an hour that is also blocked today, let the test
// see that freeing a slot goes by day and hour together.
TEST_F(AgendaData, BlocksStoredAndFreedBySlot) {
    const int m = addMedico(QStringLiteral("Dr. Paulo"));
    addBlock(m, today(), QStringLiteral("10:00"));
    addBlock(m, today(), QStringLiteral("11:00"));
    addBlock(m, today().addDays(1), QStringLiteral("10:00"));
    EXPECT_EQ(DayGrid::load(m, today()).blocks.size(), 0);  // no schedule: the day is not read further
    // today() is a Monday, so "seg" is the key that makes load find a schedule and go on to read
    // the blocks. The count is then 2, as the third block belongs to the next day.
    setSchedule(m, QStringLiteral("seg"), QStringLiteral("10:00"), QStringLiteral("11:00"), QStringLiteral("00:30"));
    EXPECT_EQ(DayGrid::load(m, today()).blocks.size(), 2);
    db().QueryDefs(u"SP_Bloqueio_Exclui")
        .SetParameter(u"PData_bloq", dayText(today()))
        .SetParameter(u"PHora_bloq", QStringLiteral("10:00"))
        .SetParameter(u"PMedico_bloq", m)
        .Execute();
    // Only the 10:00 block of this day goes; 11:00 of the same day and 10:00 of the next day stay.
    EXPECT_EQ(blocksAt(m, today(), QStringLiteral("10:00")), 0);
    EXPECT_EQ(blocksAt(m, today(), QStringLiteral("11:00")), 1);
    EXPECT_EQ(blocksAt(m, today().addDays(1), QStringLiteral("10:00")), 1);
}

}  // namespace
