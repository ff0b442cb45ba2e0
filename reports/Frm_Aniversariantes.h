#pragma once
// The marking list: the patients of one list, one row each with name and
// address, marked by a click for envelopes and address labels. The printing
// windows read the marks and texts from grid1 while this window stays open.

#include "platform/Forms.h"

#include <QString>
#include <vector>

class FlexGrid;
class QLabel;
class QPushButton;

// One marked row as the printing windows take it: the texts of columns 1 to 4
// and the patient's code.
struct Paciente_Marcado {
    int linha = 0;         // grid row
    qint64 codigo = 0;     // id_paciente (0 when the list carried none)
    QString nome;          // column 1
    QString endereco;      // column 2
    QString bairroCidade;  // column 3
    QString cep;           // column 4
};

class Frm_Aniversariantes : public VForm {
    Q_OBJECT
public:
    Frm_Aniversariantes();

    FlexGrid* grid1 = nullptr;
    QPushButton* cmdMarcaTodos = nullptr;
    QPushButton* cmdDesmarcaTodos = nullptr;
    QLabel* lbl_qtd = nullptr;
    QPushButton* cmd_imprimir = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* cmd_Sair = nullptr;

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    void Define_Grid();
    // Fills the grid and the count from Rs_Geral.
    void Exibigrid();

    // The patient code of a data row (rows from 1); 0 when unknown.
    qint64 Codigo(int linha) const;
    // The rows whose mark is "X", from the first to the last.
    std::vector<Paciente_Marcado> Marcados() const;

public slots:
    void grid1_Click(int linha);
    void cmdMarcaTodos_Click();
    void cmdDesmarcaTodos_Click();
    void cmd_imprimir_Click();
    void Command1_Click();
    void cmd_Sair_Click();

private:
    void marcaTodos(const QString& marca);
    std::vector<qint64> m_codigos;  // per data row
};
