#pragma once
// Where the database lives: a database file written to rede.ini, or a backup
// file handed to the restore window. The program then ends. A place that
// does not open as one of the program's databases is refused, and the window
// stays for another choice.

#include "platform/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Frm_Base_Dados : public VForm {
    Q_OBJECT
public:
    Frm_Base_Dados();
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void SSCommand3_Click();
    void Bt_salvar_Click();
    void cmd_Sair_Click();

    QLineEdit* txtArquivo = nullptr;
    QLabel* lbl_cam = nullptr;
    QPushButton* SSCommand3 = nullptr;
    QPushButton* Bt_salvar = nullptr;
    QPushButton* cmd_Sair = nullptr;

    // The red warning under the current path: where the database belongs.
    static const QString Aviso;

    // The file chooser's settings.
    QString DialogTitle;
    QString Filter;
};
