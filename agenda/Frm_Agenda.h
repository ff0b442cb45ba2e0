#pragma once
// The appointment book: one professional's day as a grid of time slots, with
// booking, cancelling, blocking and the attended mark.
//
// Other windows work on this one: the booking window reads Cbo_medico, the
// calendar and the selected row of Grid_Agenda; the finder shows a booking's
// day through mostraDia; the professional register hands back the one it
// saved. Those members are public. Changes made elsewhere to professionals,
// patients, weekly hours and bookings arrive through DataChanged.

#include "controls/FlexGrid.h"
#include "platform/Forms.h"

class DbError;

// The controls are public, so their classes come with this header.
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class Frm_Agenda : public VForm {
    Q_OBJECT
public:
    Frm_Agenda();

    // Controls other windows reach.
    QComboBox* Cbo_medico = nullptr;       // item data: Id_medico
    QCalendarWidget* Calendario = nullptr;
    FlexGrid* Grid_Agenda = nullptr;
    QLabel* Lbl_Esp = nullptr;
    QLabel* lBL_dia_seMANA = nullptr;
    QLabel* lBl_hORARIO_INI = nullptr;
    QLabel* lBl_hORARIO_FIN = nullptr;
    QLabel* lBl_inter_INI = nullptr;
    QLabel* lBl_inter_fin = nullptr;
    QLabel* Lbl_INTER = nullptr;
    QLabel* Lbl_HORA = nullptr;
    QLabel* LBL_AS = nullptr;
    QLabel* LBL_INTERVALO = nullptr;
    QLabel* lBL = nullptr;
    QGroupBox* Frame_Atencao = nullptr;
    QPushButton* SSPanel5 = nullptr;
    QLineEdit* Text1 = nullptr;
    QTimer* Timer1 = nullptr;
    QPushButton* CMD_Atualizar = nullptr;
    QPushButton* cmd_exclui = nullptr;
    QPushButton* BT_Bloquear = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Cmd_localizar = nullptr;
    QPushButton* cmd_imprimir = nullptr;
    QPushButton* cmd_Sair = nullptr;

    // Rebuilds the day grid for the chosen professional and day. A database
    // failure is shown and leaves the window usable; it never throws. False
    // when the day could not be read.
    bool Monta_Grid();
    // The same after another window stored a change: a failure to read the
    // day back says that the change (`gravado`, "O agendamento foi gravado")
    // was kept all the same.
    bool Monta_Grid_Apos_Gravar(const QString& gravado);

    // The chosen day and professional (0 when none is chosen).
    QDate Dia() const;
    int Id_Medico() const;
    bool Tem_Profissional() const;
    // Selects the professional of that name and runs the professional choice,
    // also when that entry is already selected. False when no entry has it.
    bool Seleciona_Profissional(const QString& nome);
    // The professional register opened from here hands back the one it saved.
    void Recebe_Profissional(const QString& nome);
    // Shows this day and, when the list has them, this professional (found by
    // key, else by name: two professionals may share a name).
    void mostraDia(const QDate& dia, const QVariant& idMedico, const QString& nomeMedico);
    // Selects the booking of that hour and patient in the day shown; the day
    // is built with its first slot selected.
    void selecionaConsulta(const QString& hora, const QString& paciente);

    // Steps of the window, public so that other windows and tests run them as
    // the events do.
    void Cbo_medico_Click();
    void Grid_Agenda_SelChange();
    void Text1_KeyDown(int KeyCode, int Shift);
    void SSPanel5_Click();
    void Timer1_Timer();
    void CMD_Atualizar_Click();  // book or open the slot (also Enter, F4, double click)
    void cmd_exclui_Click();     // cancel (also F11)
    void BT_Bloquear_Click();    // block or free (also F12)
    void Command4_Click();       // attended mark
    void Command3_Click();       // patient register
    void Command1_Click();       // professional register, list refilled on save
    void Command2_Click();       // professional register
    void Cmd_localizar_Click();
    void cmd_imprimir_Click();
    void cmd_Sair_Click();

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Define_Grid();
    void Limpa_Grid();
    void Atualiza_Botoes();
    void Marca_Horario_Bloqueado();
    void Pinta_Linha(int row, unsigned bgr);
    void Esconde_Rotulos();
    bool Dia_Passado();
    bool Pergunta_Excluir();
    int Exclui_Mostrada(int row);
    QStringList Consultas_Mostradas(const QString& hora) const;
    void Agenda_Alterada();
    int Mostra_Modal(VForm* f);
    void Carrega_Profissionais();
    QString Assinatura_Profissionais();
    void Recarrega_Mostrado();
    void Mostra_Erro_Agenda(const DbError& e);
    void Aplica_Alteracoes();
    void Avisa_Agenda();

    bool m_filling = false;
    bool m_escolhaFeita = false;
    bool m_inTick = false;
    // The periodic refresh has shown its failure (the server out of reach):
    // it stays quiet until a refresh works again.
    bool m_erroNoRefresh = false;
    QString m_gravado;  // see Monta_Grid_Apos_Gravar
    class EsperaModal;
    int m_modalDepth = 0;  // see EsperaModal
    QString m_assinatura;  // the day as last built (DayGrid::signature)
    QString m_assinaturaProfissionais;  // the professional list as last read
    bool m_diaEscolhido = false;  // the calendar's selection changed in this click
    // Changes announced by other windows, not yet read (see Aplica_Alteracoes).
    bool m_pendenteProfissionais = false;
    bool m_pendenteSemana = false;
    bool m_pendenteDia = false;
    bool m_gravando = false;  // this window is announcing its own change
};
