#pragma once
// The report selection: one criterion for a patient list, then either the
// printed list ("Relatório") or the marking list for envelopes and labels
// ("Envelopes"). Reads the database, writes nothing.

#include "platform/Forms.h"
#include "reports/PatientLists.h"

#include <optional>

class LumoText;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class Frm_Relatorios : public VForm {
    Q_OBJECT
public:
    Frm_Relatorios();

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QGroupBox* Frame5 = nullptr;
    QCheckBox* Check3 = nullptr;
    QComboBox* Cbo_Profissao = nullptr;
    QCheckBox* Check4 = nullptr;
    QComboBox* Cbo_Convenio = nullptr;
    QCheckBox* Check1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QCheckBox* Check2 = nullptr;
    LumoText* Txt_de = nullptr;
    QLabel* Label2 = nullptr;
    LumoText* Txt_ate = nullptr;
    QCheckBox* Check9 = nullptr;
    QComboBox* Cbo_Cidade = nullptr;
    QComboBox* Cbo_bairro = nullptr;
    QCheckBox* Check10 = nullptr;
    QComboBox* CboMes = nullptr;
    QCheckBox* Check11 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* cmd_Envelope = nullptr;
    QPushButton* BT_Sair = nullptr;
    QLabel* Image1 = nullptr;

    bool Profissoes_Carregadas = false;
    bool Convenios_Carregados = false;
    bool Cidades_Carregadas = false;

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // Unticks every criterion box but the one just ticked and clears its inputs.
    void Limpa_CHECKBOX(QCheckBox* box);
    // The list of the first ticked criterion; none when no box is ticked or
    // its input is missing.
    std::optional<PatientLists::Lista> Lista_Escolhida() const;

public slots:
    void Command6_Click();
    void cmd_Envelope_Click();
    void Cbo_Cidade_Click();
    void BT_Sair_Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void marcado(QCheckBox* box, bool ticked);
    bool enche(QComboBox* cbo, const char* consulta, const char* texto, const char* numero);
    bool encheCidades();
    QList<QCheckBox*> criterios() const;
};
