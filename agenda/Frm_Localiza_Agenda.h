#pragma once
// Finds a patient's bookings by the beginning of the name and takes the
// appointment book to the day and professional of the one picked.

#include "platform/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class FlexGrid;

class Frm_Localiza_Agenda : public VForm {
    Q_OBJECT
public:
    Frm_Localiza_Agenda();

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_KeyPress(int& KeyAscii) override;

    // The delayed search: one search per arming of the timer.
    void Timer1_Timer();
    // A double click on the grid's current row.
    void msgrid_DblClick();
    void cmd_Sair_Click();

    QLineEdit* txtnome = nullptr;
    FlexGrid* msgrid = nullptr;
    QPushButton* cmd_Sair = nullptr;
    QLabel* boxmensagem = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Define_Grid();
    void Pesquisa_Agenda();
    bool m_pesquisando = false;
    int m_linhaClicada = -1;  // grid row under the last double click
};
