// The whole round trip as a receptionist does it, from the main window: a
// backup to a folder picked in the picker, an appointment booked, the backup
// restored, the appointment gone and the program still working, then the
// exit without a backup reminder.
#include "backup_fixture.h"

#include "agenda/DayGrid.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "shell/Frm_Principal.h"

#include <QAction>

namespace {

class RoundTripTest : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        script.now = QDateTime(QDate(2024, 3, 4), QTime(8, 5));  // a Monday at the desk
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES ('Dr. Paulo', 'Paulo', 'Clínica')");
        medico = db().LastInsertId();
        db().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                     "VALUES (?, 'seg', '08:00', '18:00', '00:30', '12:00', '13:00')",
                     {medico});
        addPatient("ANA SOUZA");
        QDir().mkpath(file("casa/Backups"));
        Fecha_Base();
        main = Forms::get<Frm_Principal>();
        ASSERT_TRUE(main);
        main->Timer3->stop();
    }
    void trigger(const char* action) {
        QAction* a = main->findChild<QAction*>(QString::fromUtf8(action));
        ASSERT_TRUE(a) << action;
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    // The 09:00 row of Dr. Paulo's day in the appointment book.
    QString patientAtNine(Frm_Agenda* f) {
        f->Calendario->setSelectedDate(QDate(2024, 3, 4));
        EXPECT_TRUE(f->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
        f->Monta_Grid();
        for (int r = 1; r < f->Grid_Agenda->Rows(); ++r)
            if (f->Grid_Agenda->TextMatrix(r, 1) == QLatin1String("09:00")) {
                f->Grid_Agenda->userSelect(r, 1);
                return f->Grid_Agenda->TextMatrix(r, 3);
            }
        ADD_FAILURE() << "no 09:00 row";
        return QString();
    }
    int bookings() { return db().OpenRecordset("SELECT count(*) AS n FROM Agenda").Field(u"n").toInt(); }

    Frm_Principal* main = nullptr;
    qint64 medico = 0;
};

TEST_F(RoundTripTest, BackUpBookRestoreThenExitWithoutReminder) {
    const QString backups = QDir::cleanPath(file("casa/Backups"));
    // The appointment book opened on a free 09:00, ANA SOUZA booked there.
    const std::function<int(QWidget*)> bookAtNine = [&](QWidget* w) {
        if (auto* a = qobject_cast<Frm_Agenda*>(w)) {
            EXPECT_TRUE(patientAtNine(a).isEmpty());
            a->CMD_Atualizar_Click();
            EXPECT_EQ(patientAtNine(a), QStringLiteral("ANA SOUZA"));
            a->Unload();
        } else if (auto* i = qobject_cast<Frm_Agenda_Inclui*>(w)) {
            showActive(i);
            i->Txt_Paciente->setText(QStringLiteral("ana souza"));
            i->Txt_Paciente_LostFocus();
            QTest::keyClick(i->txt_OBS, Qt::Key_F4);
        }
        return 0;
    };
    // 1. Backup from the menu, to a folder picked in the picker.
    script.onModal = [&](QWidget* w) {
        if (auto* b = qobject_cast<Frm_Back_UP*>(w)) {
            b->Command1->click();
            EXPECT_EQ(b->Text2->text(), backups);
            b->but_gen_rpt->click();
        } else if (auto* p = qobject_cast<frm_sel_path*>(w)) {
            p->Dir1->userOpen(p->Dir1->RowOf(backups));
            p->PictureButton1->click();
        }
        return 0;
    };
    trigger("mnu_backup");
    EXPECT_EQ(messages(), QStringList{sucessoChavePadrao(file("vorlen.conf"), file("vorlen.mdb"))});
    EXPECT_TRUE(QFile::exists(backups + "/Vorlen_Backup.bk"));
    EXPECT_EQ(history(), QStringList{"04/03/2024|08:05:00||" + backups});

    // 2. An appointment booked in the appointment book.
    script.shown.clear();
    script.onModal = bookAtNine;
    trigger("MNU_MARCAR_CONSULTA");
    EXPECT_EQ(bookings(), 1);
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());

    // 3. The backup restored from the menu.
    script.onModal = [&](QWidget* w) {
        if (auto* r = qobject_cast<Frm_Restore*>(w)) {
            r->Dir1->userOpen(r->Dir1->RowOf(backups));
            r->File1->userClick(0);
            EXPECT_EQ(r->Label1[1]->text(), backups + "/Vorlen_Backup.bk");
            r->CMD_RESTORE->click();
        }
        return 0;
    };
    trigger("mnu_restaurar");
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
    EXPECT_EQ(bookings(), 0);

    // 4. The program still works: the day shows the slot free, and it books again.
    script.onModal = bookAtNine;
    trigger("MNU_MARCAR_CONSULTA");
    EXPECT_EQ(bookings(), 1);

    // 5. Exit: no reminder, only the question (answered No here).
    script.shown.clear();
    script.answers = {Seams::vbNo};
    trigger("mnu_Sair");
    EXPECT_EQ(messages(), QStringList{"Deseja realmente sair do programa ?"});
    EXPECT_TRUE(script.endCodes.empty());
}

}  // namespace
