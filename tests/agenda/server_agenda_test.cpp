// The appointment book with the clinic's data on the server, as the
// receptionist sees it while another workstation books: the booking appears
// in this one's grid at its next refresh, and the slot is no longer free.
#include "PgServer.h"
#include "agenda_fixture.h"
#include "agenda/Frm_Agenda.h"
#include "controls/FlexGrid.h"

#include <QComboBox>

namespace {

using namespace DayGrid;

class ServerAgendaTest : public AgendaTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        script.now = QDateTime(today(), QTime(10, 15));
        VORLEN_PG_SERVER(server);
        address = server->address(server->createDatabase());
        password = server->password();
        openNewServerDatabase(address, password);
    }

    // The other workstation's booking, through the booking window's queries.
    static bool bookElsewhere(Database& other, int medico, const QString& hora, int paciente) {
        Transaction livre(other);
        Recordset taken = other.QueryDefs("sp_aGENDA_cONSULTA_hora")
                              .SetParameter("pdata", dayText(today()))
                              .SetParameter("PHora", hora)
                              .SetParameter("Pmedico", medico)
                              .OpenRecordset();
        if (taken.RecordCount() != 0) return false;
        other.QueryDefs("SP_Agenda_Inc")
            .SetParameter("pdata", dayText(today()))
            .SetParameter("PHora", hora)
            .SetParameter("Pmedico", medico)
            .SetParameter("ppaciente", QString::number(paciente))
            .SetParameter("pobs", QStringLiteral("marcado na recepção 2"))
            .SetParameter("pTP_convenio", 1)
            .SetParameter("pTp_Atend", 1)
            .Execute();
        livre.Commit();
        return true;
    }

    QString address, password;
};

TEST_F(ServerAgendaTest, BookingFromAnotherWorkstationAppearsAtTheNextRefresh) {
    const int medico = addMedico(QStringLiteral("Dr. Paulo"), QStringLiteral("Pediatria"));
    setSchedule(medico, QStringLiteral("seg"), QStringLiteral("08:00"), QStringLiteral("09:30"), QStringLiteral("00:30"));
    const int ana = addPaciente(QStringLiteral("Ana"));
    const int bia = addPaciente(QStringLiteral("Bia"));
    addBooking(medico, today(), QStringLiteral("08:00"), ana, QStringLiteral("retorno"));

    Ultimo_Profissional = QStringLiteral("Dr. Paulo");
    auto* f = Forms::get<Frm_Agenda>();
    ASSERT_TRUE(f);
    showActive(f);
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(1, ColPaciente), QStringLiteral("Ana"));
    ASSERT_EQ(f->Grid_Agenda->TextMatrix(2, ColPaciente), QString());

    std::unique_ptr<Database> other = Database::Open(address, password);
    ASSERT_TRUE(bookElsewhere(*other, medico, QStringLiteral("08:30"), bia));
    f->Timer1_Timer();
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(2, ColHora), QStringLiteral("08:30"));
    EXPECT_EQ(f->Grid_Agenda->TextMatrix(2, ColPaciente), QStringLiteral("Bia"));
    EXPECT_TRUE(f->Grid_Agenda->TextMatrix(2, ColObs).startsWith(QStringLiteral("marcado na recepção 2")));
    // Neither workstation can take a slot the other holds.
    EXPECT_FALSE(bookElsewhere(*other, medico, QStringLiteral("08:00"), bia));
    EXPECT_FALSE(bookElsewhere(*Banco_Dados, medico, QStringLiteral("08:30"), ana));
    EXPECT_TRUE(messages().isEmpty()) << messages().join(u'\n').toStdString();
}

}  // namespace
