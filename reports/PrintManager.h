#pragma once
// The print manager: printer, quality and orientation, then the address
// labels of the patients marked in the marking list, sheet by sheet, each
// sheet a print document of its own, at the places the label designer's
// layout gives.

#include "platform/Forms.h"
#include "reports/LabelLayout.h"

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The marking list's grid as the labels read it: one entry per data row.
struct MarkingRows {
    std::vector<bool> marked;            // row i + 1 carries "X" in column 0
    std::vector<Labels::LabelText> text; // its columns 1 to 4
};
// Reads the grid of the open marking list; empty when it is not open.
MarkingRows ReadMarkingList();

class PrintManager : public VForm {
    Q_OBJECT
public:
    PrintManager();

    QGroupBox* Frame1 = nullptr;
    QComboBox* Combo1 = nullptr;  // printer
    QComboBox* Combo2 = nullptr;  // quality
    QComboBox* Combo3 = nullptr;  // orientation
    QLineEdit* Text3 = nullptr;   // copies
    QScrollBar* HScroll3 = nullptr;
    QPushButton* Command2 = nullptr;  // "Imprimir"
    QPushButton* Command3 = nullptr;  // "Configurar etiqueta"
    QPushButton* BT_Sair = nullptr;

    bool Printing() const { return m_printing; }

    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

public slots:
    void Command2_Click();
    void Command3_Click();
    void BT_Sair_Click();

private:
    bool Imprime(const QString& target, const Labels::SheetNumbers& sheet, int copies);
    void setPrinting(bool on);
    bool m_printing = false;
};
