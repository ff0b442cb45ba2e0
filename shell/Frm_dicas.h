#pragma once
// Three hints on moving between fields, and whether they show after the next login.

#include "platform/Forms.h"

class QCheckBox;
class QPushButton;

class Frm_dicas : public VForm {
    Q_OBJECT
public:
    Frm_dicas();
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    QCheckBox* chkLoadTipsAtStartup = nullptr;
    QPushButton* cmdOK = nullptr;
};
