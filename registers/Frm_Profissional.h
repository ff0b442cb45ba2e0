#pragma once
// The professional register: register, look up, change and delete the
// clinic's professionals.

#include "platform/Forms.h"

class LumoText;
class MaskedEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;
class TypeAheadList;

class Frm_Profissional : public VForm {
    Q_OBJECT
public:
    Frm_Profissional();

    // Labelled boxes
    LumoText* Txt_Nome = nullptr;
    LumoText* Txt_Nome_ABRE = nullptr;
    LumoText* txt_RG = nullptr;
    LumoText* Txt_Especialidade = nullptr;
    LumoText* txt_Crm = nullptr;
    LumoText* Txt_End = nullptr;
    LumoText* txt_bairro = nullptr;
    LumoText* Txt_Cidade = nullptr;
    // The loaded professional's code; its change loads the professional.
    QLineEdit* Txt_cod = nullptr;
    MaskedEdit* txttelefone = nullptr;
    MaskedEdit* txt_Celular = nullptr;
    MaskedEdit* TxttelCOMERCIAL = nullptr;
    MaskedEdit* txt_fax = nullptr;
    MaskedEdit* txt_teloutro = nullptr;
    MaskedEdit* Txt_CEP = nullptr;
    QPlainTextEdit* Txtobs = nullptr;
    QLabel* A = nullptr;  // hint panel
    QPushButton* cmd_exclui = nullptr;
    QPushButton* cmd_pesquisar = nullptr;
    QPushButton* cmdAtualiza = nullptr;
    QPushButton* CMD_Cancelar = nullptr;
    QPushButton* cmd_Sair = nullptr;

    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Activate() override;

    // Brings up the professional of this code (the search window hands one back).
    void carregaCodigo(const QString& codigo);
    // Take the name of a professional saved while Profissional_Da_Agenda or
    // Profissional_Da_Config is set; false when that window is not there to
    // take it. The appointment book and the schedule window install them,
    // since this register knows nothing of either.
    static inline bool (*Devolve_Agenda)(const QString& nome) = nullptr;
    static inline bool (*Devolve_Config)(const QString& nome) = nullptr;

public slots:
    void txt_cod_Change();
    void cmdAtualiza_Click();
    void cmd_exclui_Click();
    void cmd_pesquisar_Click();
    void CMD_Cancelar_Click();
    void cmd_Sair_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    LumoText* caixa(const char* name, const char* caption, int maxLength, const char* hint);
    MaskedEdit* mascara(const char* name, const char* mask, QLabel* label, const char* hint);
    void ligaTypeAhead(LumoText* box, TypeAheadList& (*list)());
    bool confere();

    QHash<QWidget*, QString> m_hints;
    QHash<QWidget*, QLabel*> m_labels;
    bool m_porCodigo = false;  // text set by the window, not typed
};
