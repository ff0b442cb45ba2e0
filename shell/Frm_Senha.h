#pragma once
// The login window: a login name and its password, or the end of the program.

#include "platform/Database.h"
#include "platform/Forms.h"
#include "controls/TypeAhead.h"

class QLabel;
class QLineEdit;
class QPushButton;

// A password box: what is typed shows as "*", one per character, whatever
// the desktop style would draw (the login, change-password and accounts
// windows share it).
void Caixa_Senha(QLineEdit* box);

class Frm_Senha : public VForm {
    Q_OBJECT
public:
    Frm_Senha();
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void BtnOK_Click();
    void btnNSenha_Click();
    void BtnCancelar_Click();

    // The most the login's boxes take: an account that needs more could
    // never log in.
    static constexpr int Tamanho_Usuario = 15;
    static constexpr int Tamanho_Senha = 10;

    // Key of the row whose password the change-password window may replace:
    // the user just verified by the change button (0: none).
    qint64 Codigo_Verificado() const { return m_codigoVerificado; }

    QLabel* Label1 = nullptr;
    QLineEdit* txtUser = nullptr;
    QLineEdit* txtSenha = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* btnNSenha = nullptr;
    QPushButton* BtnCancelar = nullptr;
    TypeAheadList List4;  // login names

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool Confere_Usuario(Recordset& rs, bool limpaSenhaErrada);
    bool m_autenticado = false;
    qint64 m_codigoVerificado = 0;
};
