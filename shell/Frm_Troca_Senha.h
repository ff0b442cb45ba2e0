#pragma once
// Change of password, reached from the login window after the current
// password was verified.

#include "platform/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Frm_Troca_Senha : public VForm {
    Q_OBJECT
public:
    Frm_Troca_Senha();
    void Form_Load() override;

    void BtnOK_Click();
    void BT_Sair_Click();

    QLabel* lblUser = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BT_Sair = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    qint64 m_codigo = 0;  // the verified user's row
};
