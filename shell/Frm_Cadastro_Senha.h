#pragma once
// User accounts: list, register, change and delete users; the login switch.

#include "platform/Forms.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class Frm_Cadastro_Senha : public VForm {
    Q_OBJECT
public:
    Frm_Cadastro_Senha();
    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void Define_Grid();
    void Carrega_Grid();
    void grid1_Click();
    void Txt_Matricula_LostFocus();
    void Bt_salvar_Click();
    void BT_excluir_Click();
    void BT_cancelar_Click();
    void Check1_Click();

    // What the password box shows for a stored password, which never leaves
    // the database.
    static const QString Senha_Guardada;

    // The levels that may open this window; the main window refuses it to
    // every other one.
    static bool Nivel_Administra(const QString& nivel);
    static const QString Ultimo_Administrador;

    FlexGrid* grid1 = nullptr;
    QLineEdit* Txt_Matricula = nullptr;
    QLineEdit* Txt_user = nullptr;
    QLineEdit* Txt_Nome = nullptr;
    QLineEdit* Txt_senha = nullptr;
    QComboBox* cbo_nivel = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Bt_salvar = nullptr;
    QPushButton* BT_excluir = nullptr;
    QPushButton* BT_cancelar = nullptr;
    QPushButton* cmd_Sair = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void limpa();
    // Shows the login switch as stored.
    void Mostra_Login();
    // Whether taking the rights away from user `cod` (a delete, or a level
    // that does not administer) still leaves someone who can open this window.
    bool restaAdministrador(const QString& cod);
    // The password box holds the placeholder of a loaded user, untouched.
    bool m_senhaGuardada = false;
    // The loaded user's stored hash, to register the user again after a
    // delete without retyping; never shown.
    QVariant m_hashGuardado;
    // The login switch as stored (true: no login at start-up).
    bool m_semLogin = false;
};
