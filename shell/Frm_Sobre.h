#pragma once
// About the program: version, the maker's contact and the system information tool.

#include "platform/Forms.h"

class QLabel;
class QPushButton;

class Frm_Sobre : public VForm {
    Q_OBJECT
public:
    Frm_Sobre();
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // Starts the configured system information tool, or says it is unavailable.
    void StartSysInfo();

    QLabel* lblVersion = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;
};
