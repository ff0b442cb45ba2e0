/*
 * Gives the appointment-book tests a new database, a fixed clock and short calls to fill and count
 * rows. AgendaRows holds the calls and works on whatever db() its base class supplies; AgendaTest
 * joins it to VorlenTest and opens the database in SetUp, so rows can be written only after that.
 * Doctors and patients come first, because the ids they return are the keys that schedules,
 * bookings and blocks are stored under. Days pass through DayGrid::dayText both when written and
 * when counted, so the two sides compare the same text.
 */
#pragma once
// A new database with the rows an appointment-book test stands on: written
// through the program's own stored queries where the program has them.

#include "test_env.h"
#include "agenda/DayGrid.h"
#include "controls/Rotinas_Formulario.h"

#include <QDate>

// The rows, written on whatever database the fixture `Base` opened.
template <class Base>
class AgendaRows : public Base {
protected:
    using Base::db;
    // A Monday, so a schedule for this day needs the weekday key "seg".
    static QDate today() { return QDate(2024, 3, 4); }

    // The short name is the first ten characters: "Dra. Helena" is stored as "Dra. Helen", while
    // "Dr. Paulo" fits whole. The id has to be read before another insert on the same connection
    // replaces it.
    int addMedico(const QString& nome, const QString& especialidade = QStringLiteral("Clínica geral")) {
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES (?, ?, ?)",
                     {nome, nome.left(10), especialidade});
        return static_cast<int>(db().LastInsertId());
    }
    int addPaciente(const QString& nome) {
        db().Execute("INSERT INTO Paciente (nome) VALUES (?)", {nome});
        return static_cast<int>(db().LastInsertId());
    }
    // dia is a weekday key such as "seg" or "sáb". Each call adds a row and replaces none, so a
    // second call for the same day leaves two. The default pause runs from 00:00 to 00:00.
    void setSchedule(int medico, const QString& dia, const QString& ini, const QString& fin, const QString& intervalo,
                     const QString& pausaIni = QStringLiteral("00:00"),
                     const QString& pausaFin = QStringLiteral("00:00")) {
        db().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {medico, dia, ini, fin, intervalo, pausaIni, pausaFin});
    }
    // Books through the booking window's insert on that connection (another
    // workstation's, say); returns the booking's id.
    static int bookOn(Database& on, int medico, const QDate& dia, const QString& hora, int paciente,
                      const QVariant& obs) {
        // Plan and kind are both code 1, which the queries show as "Particular" and "Consulta".
        on.QueryDefs(u"SP_Agenda_Inc")
            .SetParameter(u"pdata", DayGrid::dayText(dia))
            .SetParameter(u"PHora", hora)
            .SetParameter(u"Pmedico", medico)
            .SetParameter(u"ppaciente", QString::number(paciente))
            .SetParameter(u"pobs", obs)
            .SetParameter(u"pTP_convenio", 1)
            .SetParameter(u"pTp_Atend", 1)
            .Execute();
        // The id is read from the connection that made the insert; db() may be a different one and
        // would not know of it.
        return static_cast<int>(on.LastInsertId());
    }
    // Books through the booking window's insert; returns the booking's id.
    int addBooking(int medico, const QDate& dia, const QString& hora, int paciente, const QVariant& obs = QString(),
                   bool atendido = false) {
        const int id = bookOn(db(), medico, dia, hora, paciente, obs);
        // The insert leaves a booking not attended, so an attended one takes a second statement.
        if (atendido)
            db().QueryDefs(u"SP_ALTERA_ATENDIDO")
                .SetParameter(u"PID", QString::number(id))
                .SetParameter(u"psimounao", static_cast<short>(1))
                .Execute();
        return id;
    }
    void addBlock(int medico, const QDate& dia, const QString& hora) {
        db().QueryDefs(u"SP_Agenda_Inc_BLOQUEO")
            .SetParameter(u"PData_bloq", DayGrid::dayText(dia))
            .SetParameter(u"PHora_bloq", hora)
            .SetParameter(u"PMedico_bloq", medico)
            .Execute();
    }
    // The statement must name its result column n. It is expected to be a count(*), which gives a
    // row even when nothing matches, so the end of the recordset is not tested.
    int count(FixedSql sql, const QVariantList& params) {
        Recordset rs = db().OpenRecordset(sql, params);
        return rs.Field(u"n").toInt();
    }
    // The hour is compared as text, so it has to be written as stored: "9:30" does not count a
    // booking at "09:30".
    int bookingsAt(int medico, const QDate& dia, const QString& hora) {
        return count("SELECT count(*) AS n FROM Agenda WHERE Medico = ? AND Data = ? AND Hora = ?",
                     {medico, DayGrid::dayText(dia), hora});
    }
    int blocksAt(int medico, const QDate& dia, const QString& hora) {
        return count("SELECT count(*) AS n FROM bloqueio WHERE Medico_bloq = ? AND Data_bloq = ? AND hora_bloq = ?",
                     {medico, DayGrid::dayText(dia), hora});
    }
    // Returns an invalid QVariant when the booking does not exist, which a test can tell from the
    // 0 of one not yet attended.
    QVariant atendido(int id) {
        Recordset rs = db().OpenRecordset("SELECT atendido FROM Agenda WHERE id = ?", {id});
        return rs.RecordCount() ? rs.Field(u"atendido") : QVariant();
    }
};

class AgendaTest : public AgendaRows<VorlenTest> {
protected:
    void SetUp() override {
        // The base class is set up first, since this override replaces its SetUp; the clock is
        // fixed before the database is opened.
        VorlenTest::SetUp();
        // Monday 4 March 2024, mid-morning.
        script.now = QDateTime(today(), QTime(10, 15));
        openNewDatabase();
    }
};
