#pragma once
// The three code-table registers (professions, insurance plans, kinds of
// appointment): one window design, configured for each table with its texts,
// stored queries and geometry.

#include "platform/Forms.h"

#include <QString>

class FlexGrid;
class LumoText;
class QLabel;
class QLineEdit;
class QPushButton;

// What one register differs in.
struct Membro_Codigos {
    const char* formName;
    QString caption;          // window caption
    QString nameCaption;      // caption of the name box
    QString deleteTip;        // tooltip of BT_excluir
    QString saveTip;          // tooltip of Bt_salvar
    QString titleCol0, titleCol1;
    QString msgEmpty;         // empty name
    QString msgInUse1, msgInUse2;
    // stored queries
    const char* qList;
    const char* qByCode;
    const char* qInsert;
    const char* qUpdate;
    const char* qInUse;
    const char* qDelete;
    const char* nameParam;    // name parameter of insert and update
    const char* useParam;     // parameter of the in-use and delete queries
    const char* keyField;     // key field of the list query
    const char* nameField;    // name field of the list and lookup queries
    // geometry in twips
    int innerW, innerH;
    int nomeL, nomeT, nomeW, nomeH;
    int gridL, gridT, gridW, gridH;
    int btExcluirL, btSalvarL, cmdSairL, buttonsT;
    int imageT;
    bool conventionTabOrder;  // Txt_Nome, Bt_salvar, cmd_Sair, grid1 (else Txt_Nome, grid1, cmd_Sair, Bt_salvar)
};

class Frm_Codigos : public VForm {
    Q_OBJECT
public:
    explicit Frm_Codigos(const Membro_Codigos& membro);

    LumoText* Txt_Nome = nullptr;
    FlexGrid* grid1 = nullptr;
    QLineEdit* Txt_Matricula = nullptr;  // hidden: code of the row being edited
    QPushButton* BT_excluir = nullptr;
    QPushButton* Bt_salvar = nullptr;
    QPushButton* cmd_Sair = nullptr;
    QLabel* Image1 = nullptr;

    const Membro_Codigos& membro() const { return m; }

    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

public slots:
    void Txt_Matricula_LostFocus();
    void Define_Grid();
    void Carrega_Grid();
    void grid1_DblClick();
    void Bt_salvar_Click();
    void BT_excluir_Click();
    void cmd_Sair_Click();

private:
    // Tells the windows that list this table that its rows changed.
    void Avisa_Alteracao();
    const Membro_Codigos& m;
};

class Frm_Profissao : public Frm_Codigos {
    Q_OBJECT
public:
    Frm_Profissao();
};

class Frm_Convenio : public Frm_Codigos {
    Q_OBJECT
public:
    Frm_Convenio();
};

class Frm_Tipo_Atendimento : public Frm_Codigos {
    Q_OBJECT
public:
    Frm_Tipo_Atendimento();
};
