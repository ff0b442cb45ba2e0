#pragma once
// The backup history: one row per backup run, newest first. It only reads.

#include "platform/Forms.h"

class FlexGrid;
class QPushButton;

class Frm_Historico1 : public VForm {
    Q_OBJECT
public:
    Frm_Historico1();
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void Define_Grid_Historico1();
    void Carrega_Historico1();

    FlexGrid* grid1 = nullptr;
    QPushButton* cmdExit = nullptr;
};
