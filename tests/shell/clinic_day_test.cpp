// A clinic's day walked through the real windows from the main window: the
// receptionist logs in, books, moves, marks and prints, renames a patient,
// backs up with the appointment book open and leaves with the reminder.
#include "shell_fixture.h"

#include "agenda/DayGrid.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "agenda/Frm_Config.h"
#include "agenda/Frm_Localiza_Agenda.h"
#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "controls/TypeAhead.h"
#include "maintenance/Frm_Back_UP.h"
#include "registers/Frm_Paciente.h"
#include "registers/Frm_Pesquisar.h"
#include "registers/Frm_Profissional.h"
#include "shell/Frm_Inicial.h"
#include "shell/Frm_Principal.h"
#include "shell/Frm_Senha.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>

namespace {

class ClinicDayTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // Monday 4 March 2024, mid-morning.
        script.now = QDateTime(QDate(2024, 3, 4), QTime(10, 15));
        openNewDatabase();
        setLoginInUse(true);
        setTips(false);
        addUser("RITA", "Rita Recepção", "Balcao#1", "Usuario");
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES "
                     "('Dr. Paulo', 'Dr. Paulo', 'Clínica geral', '1111-2222')");
        medico = static_cast<int>(db().LastInsertId());
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES "
                     "('Dra. Beatriz', 'Dra. Beat', 'Pediatria', '3333-4444')");
        db().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                     "VALUES (?, 'seg', '08:00', '18:00', '00:30', '12:00', '13:00')",
                     {medico});
        db().Execute("INSERT INTO Paciente (nome) VALUES ('ANA SOUZA')");
        destino = file("pendrive");
        QDir().mkpath(destino);
        Fecha_Base();
    }

    // Starts the program and logs the receptionist in through the splash.
    Frm_Principal* startAndLogIn() {
        Frm_Principal* p = Forms::get<Frm_Principal>();
        if (!p) return nullptr;
        p->Timer3->stop();
        script.onModal = [](QWidget* w) {
            if (auto* s = qobject_cast<Frm_Inicial*>(w)) {
                s->Timer1_Timer();
                s->Timer2_Timer();
            } else if (auto* login = qobject_cast<Frm_Senha*>(w)) {
                login->txtUser->setText("RITA");
                login->txtSenha->setText("Balcao#1");
                login->BtnOK->click();
            }
            return 0;
        };
        p->Timer3_Timer();
        dispatchModals();
        return p;
    }
    static QAction* action(Frm_Principal* p, const char* name) { return p->findChild<QAction*>(name); }

    // What each window does while it is shown modally, by window name. The
    // handler is copied before it runs, so it may replace itself.
    std::map<QString, std::function<void(QWidget*)>> onShow;
    void dispatchModals() {
        script.onModal = [this](QWidget* w) {
            const auto it = onShow.find(w->objectName());
            if (it == onShow.end() || !it->second) return 0;
            const auto handler = it->second;
            showActive(w);
            handler(w);
            return 0;
        };
    }
    // Runs `inside` while the window of type W is shown modally by `open`.
    template <class W>
    bool whileOpen(const std::function<void()>& open, const std::function<void(W*)>& inside) {
        bool seen = false;
        const QString name = QString::fromLatin1(W::staticMetaObject.className());
        const auto before = onShow[name];
        onShow[name] = [&](QWidget* w) {
            seen = true;
            inside(qobject_cast<W*>(w));
        };
        open();
        onShow[name] = before;
        return seen;
    }

    static int rowOf(Frm_Agenda* f, const QString& hora) {
        for (int r = 1; r < f->Grid_Agenda->Rows(); ++r)
            if (f->Grid_Agenda->TextMatrix(r, 1) == hora) return r;
        return -1;
    }
    static QString nameAt(Frm_Agenda* f, const QString& hora) {
        const int r = rowOf(f, hora);
        return r < 0 ? QStringLiteral("<no row>") : f->Grid_Agenda->TextMatrix(r, 3);
    }
    static void showDay(Frm_Agenda* f, const QDate& day) {
        f->Calendario->setSelectedDate(day);
        ASSERT_TRUE(f->Seleciona_Profissional(QStringLiteral("Dr. Paulo")));
        f->Monta_Grid();
    }
    // Books `nome` at `hora` through the booking window; a name no patient
    // has is registered in the patient window opened for it.
    void book(Frm_Agenda* f, const QString& hora, const QString& nome) {
        const int row = rowOf(f, hora);
        ASSERT_GT(row, 0);
        f->Grid_Agenda->userSelect(row, 1);
        onShow["Frm_Paciente"] = [&](QWidget* w) {
            auto* pac = qobject_cast<Frm_Paciente*>(w);
            EXPECT_EQ(pac->Txt_Nome->Text(), nome);
            pac->CMD_Confirmar_Click();
        };
        whileOpen<Frm_Agenda_Inclui>([&] { f->CMD_Atualizar_Click(); }, [&](Frm_Agenda_Inclui* inclui) {
            inclui->Txt_Paciente->setText(nome);
            inclui->Txt_Paciente_LostFocus();
            inclui->CMD_Confirmar_Click();
        });
        onShow.erase("Frm_Paciente");
    }
    QStringList errors() const {
        QStringList out;
        for (const auto& m : script.shown)
            if (m.icon == Seams::Icon::Critical) out << m.text;
        return out;
    }
    // The book after the register renamed Dr. Paulo to "Dr. Paulo Lima",
    // cardiologist: the same professional and day shown under the new name.
    void expectRenamedInTheBook(Frm_Agenda* f) {
        EXPECT_EQ(f->Cbo_medico->currentText(), "Dr. Paulo Lima");
        EXPECT_EQ(f->Id_Medico(), medico);
        EXPECT_EQ(f->Lbl_Esp->text(), "Cardiologia");
        EXPECT_EQ(f->Calendario->selectedDate(), nextMonday);
        EXPECT_EQ(nameAt(f, "09:00"), "ANA SOUZA");
    }
    // The book after the register deleted the professional it showed.
    void expectGoneFromTheBook(Frm_Agenda* f) {
        EXPECT_EQ(f->Cbo_medico->findText("Dr. Paulo Lima"), -1);
        EXPECT_EQ(f->Cbo_medico->currentIndex(), -1);
        EXPECT_EQ(f->Grid_Agenda->Rows(), 1);
        EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join('|'));
    }
    Database& base() { return *Banco_Dados; }
    QString bookedAt(const QDate& dia, const QString& hora) {
        Recordset rs = base().OpenRecordset(
            "SELECT p.nome AS nome FROM Agenda a JOIN paciente p ON p.id_paciente = CAST(a.Paciente AS INTEGER) "
            "WHERE a.Medico = ? AND a.Data = ? AND a.Hora = ?",
            {medico, DayGrid::dayText(dia), hora});
        return rs.RecordCount() ? rs.Text("nome") : QString();
    }

    int medico = 0;
    QString destino;
    const QDate monday = QDate(2024, 3, 4);
    const QDate nextMonday = QDate(2024, 3, 11);
};

TEST_F(ClinicDayTest, ReceptionistsDayFromLoginToTheExitReminder) {
    Frm_Principal* p = startAndLogIn();
    ASSERT_TRUE(p);
    EXPECT_EQ(Usuario_Login, "RITA");
    EXPECT_EQ(Usuario_Nivel, "Usuario");
    EXPECT_EQ(p->PanelText(3), "Nível : Usuario");

    // The accounts window is refused to her level, from the menu and the button.
    script.shown.clear();
    script.modalShown.clear();
    action(p, "mnu_senhas")->trigger();
    p->findChild<QToolButton*>("Command2")->click();
    EXPECT_TRUE(script.modalShown.empty());
    ASSERT_EQ(script.shown.size(), 2u);
    for (const auto& m : script.shown) EXPECT_EQ(m.text, "Usuario sem permissoes");
    script.shown.clear();

    // The toolbar's book opens and closes; the menu's stays open all morning.
    EXPECT_TRUE(whileOpen<Frm_Agenda>([&] { action(p, "cadastro")->trigger(); },
                                      [](Frm_Agenda* f) { f->cmd_Sair_Click(); }));
    EXPECT_FALSE(Forms::isLoaded<Frm_Agenda>());

    const bool agendaShown = whileOpen<Frm_Agenda>([&] { action(p, "MNU_MARCAR_CONSULTA")->trigger(); }, [&](Frm_Agenda* f) {
        showDay(f, nextMonday);
        book(f, "09:00", "CARLOS NOVO");
        EXPECT_EQ(bookedAt(nextMonday, "09:00"), "CARLOS NOVO");
        EXPECT_EQ(nameAt(f, "09:00"), "CARLOS NOVO");
        EXPECT_TRUE(HiddenLists::List1().Items().contains("CARLOS NOVO"));
        EXPECT_FALSE(Paciente_Da_Agenda) << "the register handed the name back and closed";

        // Moved to 10:30, the old slot freed.
        script.answers = {Seams::vbYes};
        f->Grid_Agenda->userSelect(rowOf(f, "09:00"), 1);
        whileOpen<Frm_Agenda_Inclui>([&] { f->CMD_Atualizar_Click(); }, [](Frm_Agenda_Inclui* inclui) {
            inclui->Txt_HORA->setText("10:30");
            inclui->CMD_Confirmar_Click();
        });
        EXPECT_EQ(bookedAt(nextMonday, "09:00"), "");
        EXPECT_EQ(nameAt(f, "10:30"), "CARLOS NOVO");

        // Attended, then the day list printed.
        f->Grid_Agenda->userSelect(rowOf(f, "10:30"), 1);
        f->Command4_Click();
        EXPECT_EQ(f->Grid_Agenda->TextMatrix(rowOf(f, "10:30"), 0), "A");
        script.modalShown.clear();
        f->cmd_imprimir_Click();
        EXPECT_EQ(script.modalShown, std::vector<QString>{"Dr_Agenda_1"});

        // The patient opened from the book is renamed; the book shows the
        // new name at once, and the type-ahead offers it.
        f->Grid_Agenda->userSelect(rowOf(f, "10:30"), 1);
        EXPECT_TRUE(whileOpen<Frm_Paciente>([&] { f->Command3_Click(); }, [&](Frm_Paciente* pac) {
            EXPECT_EQ(pac->Txt_Nome->Text(), "CARLOS NOVO");
            script.modalShown.clear();
            pac->cmd_imprimir_Click();
            EXPECT_EQ(script.modalShown, std::vector<QString>{"Dr_Eleitor"}) << "the record sheet";
            pac->Txt_Nome->setText("CARLOS NOVAES");
            pac->CMD_Confirmar_Click();
            pac->cmd_Sair_Click();
        }));
        EXPECT_EQ(bookedAt(nextMonday, "10:30"), "CARLOS NOVAES");
        EXPECT_EQ(nameAt(f, "10:30"), "CARLOS NOVAES") << "the book shows the name the register saved";
        EXPECT_TRUE(HiddenLists::List1().Items().contains("CARLOS NOVAES"));

        // A backup from the main window's menu while the book is open.
        script.shown.clear();
        EXPECT_TRUE(whileOpen<Frm_Back_UP>([&] { action(p, "mnu_backup")->trigger(); }, [&](Frm_Back_UP* b) {
            b->Text2->setText(destino);
            b->but_gen_rpt->click();
        }));
        EXPECT_TRUE(QFile::exists(destino + "/Vorlen_Backup.bk"));
        EXPECT_TRUE(errors().isEmpty()) << qPrintable(errors().join('\n'));
        ASSERT_TRUE(Banco_Dados);

        // The book still works on the reopened database: refresh, book,
        // unmark, print.
        script.shown.clear();
        f->Timer1_Timer();
        book(f, "11:00", "ANA SOUZA");
        EXPECT_EQ(nameAt(f, "11:00"), "ANA SOUZA");
        f->Grid_Agenda->userSelect(rowOf(f, "10:30"), 1);
        f->Command4_Click();
        EXPECT_EQ(f->Grid_Agenda->TextMatrix(rowOf(f, "10:30"), 0), "");
        f->cmd_imprimir_Click();

        // Back on today, her appointments are found by name and the book
        // jumps to their day.
        showDay(f, monday);
        EXPECT_TRUE(whileOpen<Frm_Localiza_Agenda>([&] { f->Cmd_localizar_Click(); }, [&](Frm_Localiza_Agenda* l) {
            l->txtnome->setText("CARLOS");
            l->Timer1_Timer();
            ASSERT_EQ(l->msgrid->Rows(), 2);
            const QPoint at = l->msgrid->visualRect(l->msgrid->model()->index(1, 0)).center();
            QTest::mouseDClick(l->msgrid->viewport(), Qt::LeftButton, {}, at);
        }));
        EXPECT_EQ(f->Calendario->selectedDate(), nextMonday);
        EXPECT_EQ(nameAt(f, "10:30"), "CARLOS NOVAES");
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        f->cmd_Sair_Click();
    });
    EXPECT_TRUE(agendaShown);
    EXPECT_FALSE(Forms::isLoaded<Frm_Agenda>());

    // Sixteen days later the exit offers the backup first; she takes it,
    // then stays. The next exit asks only whether to leave.
    script.now = script.now.addDays(16);
    script.shown.clear();
    script.answers = {Seams::vbYes, Seams::vbNo};
    EXPECT_TRUE(whileOpen<Frm_Back_UP>([&] { action(p, "sair")->trigger(); }, [&](Frm_Back_UP* b) {
        b->Text2->setText(destino);
        b->but_gen_rpt->click();
    }));
    QStringList shown;
    for (const auto& m : script.shown) shown << m.text;
    ASSERT_EQ(shown.size(), 3) << qPrintable(shown.join('|'));
    EXPECT_EQ(shown[0], "O ultimo backup foi em 04/03/2024 já se passarão 16 dias sem backup ! Deseja efetuar backup ?");
    EXPECT_EQ(shown[2], "Deseja realmente sair do programa ?");
    EXPECT_TRUE(script.endCodes.empty());

    script.shown.clear();
    script.answers = {Seams::vbYes};
    action(p, "mnu_Sair")->trigger();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Deseja realmente sair do programa ?");
    EXPECT_EQ(script.endCodes, std::vector<int>{0});
}

// The booking window's patient button marks the next professional save as
// the book's own; however the booking window then closes, the book's
// "Cadastro" afterwards is a plain register again: a change is confirmed
// there and the book stays on its professional.
TEST_F(ClinicDayTest, BookingWindowLeavesNoProfessionalHandOverBehind) {
    const struct {
        const char* name;
        std::function<void(Frm_Agenda_Inclui*)> close;
    } cases[] = {
        {"Esc", [](Frm_Agenda_Inclui* w) { QTest::keyClick(w->txt_OBS, Qt::Key_Escape); }},
        {"confirmed booking",
         [](Frm_Agenda_Inclui* w) {
             w->Txt_Paciente->setText("ANA SOUZA");
             w->Txt_Paciente_LostFocus();
             w->CMD_Confirmar_Click();
         }},
        {"Sair", [](Frm_Agenda_Inclui* w) { w->cmd_Sair_Click(); }},
    };
    Frm_Principal* p = startAndLogIn();
    ASSERT_TRUE(p);
    Recordset beatriz = base().OpenRecordset("SELECT Id_medico FROM medico WHERE NOME_MEDICO = 'Dra. Beatriz'");
    const QString codigo = Frm_Pesquisar::formataCodigo(beatriz.Field("Id_medico").toLongLong());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whileOpen<Frm_Agenda>([&] { action(p, "MNU_MARCAR_CONSULTA")->trigger(); }, [&](Frm_Agenda* f) {
            showDay(f, nextMonday);
            f->Grid_Agenda->userSelect(rowOf(f, "14:00"), 1);
            whileOpen<Frm_Agenda_Inclui>([&] { f->CMD_Atualizar_Click(); }, [&](Frm_Agenda_Inclui* w) {
                EXPECT_TRUE(whileOpen<Frm_Paciente>([&] { w->Command3_Click(); },
                                                    [](Frm_Paciente* pac) { pac->cmd_Sair_Click(); }));
                c.close(w);
            });
            EXPECT_FALSE(Forms::isLoaded<Frm_Agenda_Inclui>());

            script.shown.clear();
            bool keptOpen = false;
            EXPECT_TRUE(whileOpen<Frm_Profissional>([&] { f->Command2_Click(); }, [&](Frm_Profissional* prof) {
                prof->Txt_cod->setText(codigo);
                ASSERT_EQ(prof->Txt_Nome->Text(), "Dra. Beatriz");
                prof->cmdAtualiza_Click();
                keptOpen = Forms::isLoaded<Frm_Profissional>();
                if (keptOpen) prof->cmd_Sair_Click();
            }));
            EXPECT_TRUE(keptOpen);
            EXPECT_EQ(lastMessage(), "Alterado com Sucesso !!!");
            EXPECT_EQ(f->Cbo_medico->currentText(), "Dr. Paulo");
            f->cmd_Sair_Click();
        });
        base().Execute("DELETE FROM Agenda");
    }
}

// A professional renamed or given another specialty in the book's plain
// register ("Cadastro") shows so in the book at once, on the same day: the
// day list printed afterwards carries the name as saved.
TEST_F(ClinicDayTest, ProfessionalChangedFromTheBookShowsInTheBook) {
    Frm_Principal* p = startAndLogIn();
    ASSERT_TRUE(p);
    base().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) "
                   "SELECT ?, '09:00', ?, id_paciente, 0 FROM paciente WHERE nome = 'ANA SOUZA'",
                   {DayGrid::dayText(nextMonday), medico});
    const QString codigo = Frm_Pesquisar::formataCodigo(medico);
    whileOpen<Frm_Agenda>([&] { action(p, "MNU_MARCAR_CONSULTA")->trigger(); }, [&](Frm_Agenda* f) {
        showDay(f, nextMonday);
        ASSERT_EQ(nameAt(f, "09:00"), "ANA SOUZA");
        EXPECT_TRUE(whileOpen<Frm_Profissional>([&] { f->Command2_Click(); }, [&](Frm_Profissional* prof) {
            prof->Txt_cod->setText(codigo);
            ASSERT_EQ(prof->Txt_Nome->Text(), "Dr. Paulo");
            prof->Txt_Nome->setText("Dr. Paulo Lima");
            prof->Txt_Especialidade->setText("Cardiologia");
            prof->cmdAtualiza_Click();
            EXPECT_EQ(lastMessage(), "Alterado com Sucesso !!!");
            prof->cmd_Sair_Click();
        }));
        expectRenamedInTheBook(f);

        // Deleted there once nothing is booked for them: the book no longer
        // offers them nor shows their day.
        base().Execute("DELETE FROM Agenda");
        script.answers = {Seams::vbYes};
        EXPECT_TRUE(whileOpen<Frm_Profissional>([&] { f->Command2_Click(); }, [&](Frm_Profissional* prof) {
            prof->Txt_cod->setText(codigo);
            prof->cmd_exclui_Click();
            prof->cmd_Sair_Click();
        }));
        expectGoneFromTheBook(f);
        f->cmd_Sair_Click();
    });
    EXPECT_EQ(Ultimo_Profissional, "Dr. Paulo Lima");
}

// The same register reached through the book's "Cadastrar" (which hands a
// saved professional back to the book) or through its "Dias e horários"
// window and that window's "Cadastrar": a rename or a delete made there shows
// in the book as soon as the register (or the schedule window) closes.
TEST_F(ClinicDayTest, ProfessionalChangedFromTheBooksOtherRegisterButtonsShowsInTheBook) {
    Frm_Principal* p = startAndLogIn();
    ASSERT_TRUE(p);
    const QString codigo = Frm_Pesquisar::formataCodigo(medico);
    using Passo = std::function<void(Frm_Profissional*)>;
    struct Caminho {
        const char* nome;
        std::function<bool(Frm_Agenda*, const Passo&)> abre;  // opens the register and runs the step in it
    };
    const Caminho caminhos[] = {
        {"Cadastrar",
         [&](Frm_Agenda* f, const Passo& passo) { return whileOpen<Frm_Profissional>([&] { f->Command1_Click(); }, passo); }},
        {"Dias e horários, Cadastrar",
         [&](Frm_Agenda* f, const Passo& passo) {
             bool aberto = false;
             const bool config = whileOpen<Frm_Config>([&] { f->SSPanel5_Click(); }, [&](Frm_Config* c) {
                 EXPECT_EQ(c->Cbo_medico->currentData().toInt(), medico);
                 aberto = whileOpen<Frm_Profissional>([&] { c->Command1_Click(); }, passo);
                 c->cmd_Sair_Click();
             });
             return config && aberto;
         }},
    };
    for (const Caminho& c : caminhos) {
        SCOPED_TRACE(c.nome);
        base().Execute("DELETE FROM medico WHERE Id_medico = ?", {medico});
        base().Execute("INSERT INTO medico (Id_medico, NOME_MEDICO, nome_abre, Especialidade, telefone) VALUES "
                       "(?, 'Dr. Paulo', 'Dr. Paulo', 'Clínica geral', '1111-2222')",
                       {medico});
        if (base().OpenRecordset("SELECT COUNT(*) AS n FROM config_medico WHERE Id_medico = ?", {medico})
                .Field(u"n")
                .toInt() == 0)  // went with the professional
            base().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, "
                           "INTER_FIN) VALUES (?, 'seg', '08:00', '18:00', '00:30', '12:00', '13:00')",
                           {medico});
        base().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, atendido) "
                       "SELECT ?, '09:00', ?, id_paciente, 0 FROM paciente WHERE nome = 'ANA SOUZA'",
                       {DayGrid::dayText(nextMonday), medico});
        script.shown.clear();
        whileOpen<Frm_Agenda>([&] { action(p, "MNU_MARCAR_CONSULTA")->trigger(); }, [&](Frm_Agenda* f) {
            showDay(f, nextMonday);
            ASSERT_EQ(nameAt(f, "09:00"), "ANA SOUZA");
            EXPECT_TRUE(c.abre(f, [&](Frm_Profissional* prof) {
                prof->Txt_cod->setText(codigo);
                ASSERT_EQ(prof->Txt_Nome->Text(), "Dr. Paulo");
                prof->Txt_Nome->setText("Dr. Paulo Lima");
                prof->Txt_Especialidade->setText("Cardiologia");
                prof->cmdAtualiza_Click();  // hands the name back to its opener and closes
            }));
            expectRenamedInTheBook(f);

            base().Execute("DELETE FROM Agenda");
            script.answers = {Seams::vbYes};
            EXPECT_TRUE(c.abre(f, [&](Frm_Profissional* prof) {
                prof->Txt_cod->setText(codigo);
                prof->cmd_exclui_Click();
                prof->cmd_Sair_Click();
            }));
            expectGoneFromTheBook(f);
            f->cmd_Sair_Click();
        });
    }
}

}  // namespace
