#pragma once
// The patient register: one patient at a time, typed, found, loaded, saved,
// deleted, with its anamnesis, history texts and past appointments.

#include "platform/Forms.h"

#include <QString>
#include <QVariant>

class FlexGrid;
class LumoText;
class MaskedEdit;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TypeAheadList;

class Frm_Paciente : public VForm {
    Q_OBJECT
public:
    Frm_Paciente();

    QTabWidget* SSTab1 = nullptr;
    QLabel* A = nullptr;  // hint panel

    // tab 0
    LumoText* Txt_cod = nullptr;
    LumoText* Txt_Nome = nullptr;
    MaskedEdit* txtdata = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Lbl_Idade = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* PM = nullptr;
    QRadioButton* PF = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* Cbo_Estado = nullptr;
    LumoText* txt_Natural = nullptr;
    LumoText* Txt_CUTIS = nullptr;
    LumoText* Txt_ESCOLA = nullptr;
    QLabel* Label20 = nullptr;
    MaskedEdit* txt_DDD = nullptr;
    QLabel* Label9 = nullptr;
    MaskedEdit* txttelefone = nullptr;
    QLabel* LBLcelular = nullptr;
    MaskedEdit* txt_Celular = nullptr;
    QLabel* Label29 = nullptr;
    MaskedEdit* TxttelCOMERCIAL = nullptr;
    LumoText* Txt_email = nullptr;
    LumoText* Txt_End = nullptr;
    LumoText* txt_bairro = nullptr;
    LumoText* Txt_Cidade = nullptr;
    QLabel* Label14 = nullptr;
    MaskedEdit* Txt_CEP = nullptr;
    LumoText* txt_RG = nullptr;
    LumoText* Cbo_Convenio = nullptr;
    LumoText* Cbo_Profissao = nullptr;
    QLabel* Label13 = nullptr;
    QPlainTextEdit* Txtobs = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Lbl_DATA = nullptr;

    // tab 1
    QLabel* Label17 = nullptr;
    QPlainTextEdit* Txt_TEXTO = nullptr;
    QPlainTextEdit* txt_HF = nullptr;
    QPlainTextEdit* txt_HS = nullptr;
    QCheckBox* CK_FUM = nullptr;
    QCheckBox* CK_ALE = nullptr;
    QCheckBox* CK_DIA = nullptr;
    QCheckBox* CK_HIP = nullptr;

    // tab 2
    QPlainTextEdit* TXT[12] = {};

    // tab 4
    QLabel* Label19 = nullptr;
    FlexGrid* grid1 = nullptr;

    // buttons
    QPushButton* cmd_exclui = nullptr;
    QPushButton* cmd_imprimir = nullptr;
    QPushButton* cmd_pesquisar = nullptr;
    QPushButton* CMD_Confirmar = nullptr;
    QPushButton* CMD_Cancelar = nullptr;
    QPushButton* cmd_Sair = nullptr;

    // The date stamp was added to the anamnesis since the last load.
    bool Data_Inserida = false;

    // A row of a code table as the load showed it.
    struct Codigo {
        QVariant codigo;
        QString nome;
    };

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // Brings up the patient of this code, as typing it in the code box would
    // (the appointment book and the search window open a patient so).
    void carregaCodigo(const QString& codigo);
    // A new patient typed in the booking window: the register starts with
    // that name.
    void recebeNome(const QString& nome);
    // Takes the name of a patient saved while Paciente_Da_Agenda is set;
    // false when no booking window is there to take it. The booking window
    // installs it, since this register knows nothing of bookings.
    static inline bool (*Devolve_Nome_Agenda)(const QString& nome) = nullptr;

public slots:
    // Loads the patient whose code is in Txt_cod.
    void txt_cod_LostFocus();
    void CMD_Confirmar_Click();
    void cmd_exclui_Click();
    void CMD_Cancelar_Click();
    void cmd_pesquisar_Click();
    void cmd_imprimir_Click();
    void cmd_Sair_Click();
    // Fills the past-appointments grid of the patient in the window.
    void Carrega_Atendimentos();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void montaTela();
    void montaCadastro(QWidget* tab);
    void montaProntuario(QWidget* tab);
    void montaHistorico(QWidget* tab);
    void montaAtendimentos(QWidget* tab);
    LumoText* caixa(QWidget* pai, const char* nome, const QString& rotulo, int maxLen, const QString& dica);
    void ligaTypeAhead(LumoText* box, TypeAheadList& (*lista)(), bool nameBox);
    void Limpa_Janela();
    void Define_Grid_Atendimentos();
    void Mostra_Idade();
    void txtdata_LostFocus();
    // The birth-date check of leaving the box: false after its message. The
    // save passes a day or month typed in part.
    bool Confere_Nascimento(bool aoGravar);
    void Txt_Nome_LostFocus();
    void SSTab1_Click(int tab);
    void SSTab1_MouseUp();
    QString codigoDigitado() const;
    // Brings up the patient of the code box when it is not the one shown;
    // false when no patient has that code.
    bool garanteCarregado();
    void mostraNaoEncontrado();
    // The anamnesis opens at its end, where the newest entry is written.
    void Rola_Anamnese_Fim();

    bool m_porCodigo = false;    // texts are being set by the window itself
    QString m_carregado;         // code of the patient shown, empty for none
    Codigo m_profissao, m_convenio;  // the rows the patient shown refers to
    QWidget* m_ultimoFoco = nullptr;
};
