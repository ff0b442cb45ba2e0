#pragma once
// The splash: opens the login, then fills the status bar and offers the tips.

#include "platform/Forms.h"

class QLabel;
class QTimer;

class Frm_Inicial : public VForm {
    Q_OBJECT
public:
    Frm_Inicial();
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

    QTimer* Timer1 = nullptr;  // 3 s: the login
    QTimer* Timer2 = nullptr;  // 2 s later: status bar, close, tips
    void Timer1_Timer();
    void Timer2_Timer();

    QLabel* lblStatus = nullptr;

private:
    bool m_concluido = false;  // the login chain has run to its end
};
