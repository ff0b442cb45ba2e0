#pragma once
// The search window: finds a patient or a professional by the beginning of the
// name and hands the chosen one's code back to the window that opened it.

#include "platform/Forms.h"

#include <functional>

class Recordset;

class FlexGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class Frm_Pesquisar : public VForm {
    Q_OBJECT
public:
    Frm_Pesquisar();

    QLineEdit* txtnome = nullptr;
    FlexGrid* msgrid = nullptr;
    QTimer* Timer1 = nullptr;
    QLabel* boxmensagem = nullptr;
    QPushButton* cmd_pesquisar = nullptr;
    QPushButton* cmd_Sair = nullptr;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

    // "#####00000": at least five digits, zeros in front.
    static QString formataCodigo(qint64 codigo);

public slots:
    // The timer's tick (tests call it directly).
    void Timer1_Timer();
    void cmd_pesquisar_Click();
    void cmd_Sair_Click();
    void msgrid_DblClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool paraPacientes() const;
    void montaGrid();
    void pesquisaProfissionais();
    void pesquisa(bool peloBotao);
    // All patients (the search button) or those whose name begins with the text.
    void pesquisaPacientes(bool todos);
    static unsigned corDaLinha();
    void preencheGrid(Recordset& rs, const std::function<void(int linha, unsigned cor)>& linha);
    bool m_duploForaDasLinhas = false;
};
