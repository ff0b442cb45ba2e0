#pragma once
// The booking window: one appointment for the professional chosen in the
// appointment book, for a free slot or for a booking it loads itself.

#include "platform/Forms.h"

class DbError;

#include "controls/MaskedEdit.h"

#include <QDate>

class FlexGrid;
class LumoText;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The booking date: a masked box "__/__/____" typed like every other date
// box, whose arrow keys step a day and whose button opens a calendar. Its
// date is invalid while the text is no day of the calendar.
class DateField : public MaskedEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
public:
    explicit DateField(QWidget* parent = nullptr);
    QDate date() const;
    void setDate(const QDate& d);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void abreCalendario();
};

class Frm_Agenda_Inclui : public VForm {
    Q_OBJECT
public:
    Frm_Agenda_Inclui();

    LumoText* Txt_Paciente = nullptr;
    DateField* Txt_data = nullptr;
    MaskedEdit* Txt_HORA = nullptr;
    QPushButton* Command2 = nullptr;  // hour plus one slot
    QPushButton* Command1 = nullptr;  // hour minus one slot
    QComboBox* Cbo_TP_ATEND = nullptr;
    QPushButton* SSCommand2 = nullptr;
    QComboBox* Cbo_Convenio = nullptr;
    QPushButton* SSCommand1 = nullptr;
    QLineEdit* txt_OBS = nullptr;
    QPushButton* CMD_Confirmar = nullptr;
    QPushButton* cmd_Sair = nullptr;
    QPushButton* Command3 = nullptr;
    FlexGrid* grid1 = nullptr;
    QLineEdit* Txt_cod = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyPress(int& KeyAscii) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // Loads the booking whose id is in Codigo_Consulta. False when it is no
    // longer there (cancelled, or deleted by another workstation): the window
    // then has nothing of it.
    bool Puxa_agenda();
    // Opens on a free slot of the appointment book: its day, its hour and the
    // professional it is booked for.
    void mostraHorarioLivre(const QString& data, const QString& hora, const QString& profissional);
    // The patient register hands back the name of the patient just saved.
    void recebePaciente(const QString& nome);

public slots:
    void Txt_Paciente_LostFocus();
    void Txt_cod_LostFocus();
    void CMD_Confirmar_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void SSCommand1_Click();
    void SSCommand2_Click();
    void cmd_Sair_Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Carrega_Convenios(bool selecionaPadrao);
    void Carrega_Tipos(bool selecionaPadrao);
    void Lista_Atendimentos();
    void Titulos_Grid();
    void Passo_Hora(int sinal);
    bool Paciente_Do_Nome();
    QString Nome_Do_Codigo();
    bool Toma_Nome_Se_Renomeado(const QString& nome);
    void Toma_Nome_Atual(const QString& novo);
    QString Procura_Paciente(const QString& nome);
    void Encerra(const QString& gravado, int medico, const QList<QDate>& dias);
    void Mostra_Erro_Listas(const DbError& e);

    // The appointment book's row this window was opened from: hour, patient
    // name and the day shown then. A refresh may rebuild the grid underneath
    // while the window is open, so the row is kept, not read again.
    QString m_horaOrigem;
    QString m_nomeOrigem;
    QString m_dataOrigem;
    QString m_pacienteOrigem;  // the row's patient code
    QString m_idCarregado;  // the booking Puxa_agenda loaded, if any
    // That booking as loaded: its patient code, day and hour.
    QString m_pacienteCarregado;
    QString m_dataCarregada;
    QString m_horaCarregada;
    // The name shown when the code in Txt_cod was set (loaded, looked up or
    // renamed): a name box still holding it names that patient.
    QString m_nomeDoCodigo;
    bool m_registroDaLista = false;  // a plan or kind register opened from here is up
    bool m_digitando = false;  // the name box's next change comes from a key
};
