#pragma once
// The weekly schedule of one professional: which weekdays they work, the
// first and last hour, the slot length and an optional pause of each day.

#include "platform/Forms.h"

#include <QPointer>
#include <QString>
#include <QTime>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class MaskedEdit;

class Frm_Config : public VForm {
    Q_OBJECT
public:
    Frm_Config();
    ~Frm_Config() override;

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // The list's click step: shows the chosen professional's week.
    void Cbo_medico_Click();
    // The confirm command (also F4): stores the week day by day.
    void CMD_Confirmar_Click();
    // "Cadastrar": the professional register.
    void Command1_Click();
    void cmd_Sair_Click();
    // The professional register opened from "Cadastrar" hands back the one
    // it saved: the list is read again and that name chosen.
    void Recebe_Profissional(const QString& nome);

    // One weekday's controls. `dia` is the key stored for the day.
    struct Dia {
        QString dia;
        QCheckBox* ck_hora = nullptr;
        MaskedEdit* hora_ini = nullptr;
        MaskedEdit* hora_fin = nullptr;
        MaskedEdit* intervalo = nullptr;
        QCheckBox* ck_pau = nullptr;
        MaskedEdit* pau_ini = nullptr;
        MaskedEdit* pau_fin = nullptr;
    };

    QComboBox* Cbo_medico = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* CMD_Confirmar = nullptr;
    QPushButton* cmd_Sair = nullptr;
    std::array<Dia, 7> Dias;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Preenche_Lista();
    void Rele_Profissionais();
    void Cbo_medico_GotFocus();
    void Ck_Hora_Click(Dia& d);
    void Ck_Pausa_Click(Dia& d);
    void Hora_Inicial_LostFocus(MaskedEdit* box);
    void Hora_Final_LostFocus(MaskedEdit* box, MaskedEdit* inicio);
    void Intervalo_LostFocus(MaskedEdit* box);
    // Moves the focus only while this window is the one the user works in:
    // a load behind the professional register or before the window is shown
    // must not pull the focus.
    void Foco_Seguro(QWidget* w);
    void Desabilita(QWidget* w);
    void Pede_Foco(QWidget* w);
    bool Salva_Dia(Dia& d, int medico);

    struct FocusSteps {
        std::function<void()> got;
        std::function<void()> lost;
    };
    void watchFocus(QWidget* w, FocusSteps steps);
    QHash<QObject*, FocusSteps> m_focusSteps;
    QPointer<QWidget> m_focused;  // the control whose focus step ran last
    bool m_focusStarted = false;
    bool m_pendenteProfissionais = false;  // changed elsewhere while hidden
    bool m_quietLost = false;     // a box loses the focus because it is being disabled
    bool m_cadastrando = false;   // the professional register is open over this window
    bool m_dying = false;
};
