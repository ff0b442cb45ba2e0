#pragma once
// The label-size dialog: a preset format or two scroll bars in hundredths of a
// centimetre; "Aplicar" gives the designer's label that size.

#include "platform/Forms.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollBar;

class Frm_Etiqueta : public VForm {
    Q_OBJECT
public:
    Frm_Etiqueta();

    QFrame* label = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QScrollBar* HScroll1 = nullptr;  // width, 1/100 cm
    QLabel* Label2 = nullptr;
    QScrollBar* HScroll2 = nullptr;  // height, 1/100 cm
    QLabel* Label4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label3 = nullptr;        // the size text
    QPushButton* Command2 = nullptr; // "Aplicar"
    QPushButton* cmdfim = nullptr;
    QLabel* Image1 = nullptr;

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

public slots:
    void Combo1_Click();
    void Command2_Click();
    void cmdfim_Click();

private:
    void Mostra_Tamanho();
};
