#pragma once
// The label designer: the hub of address-label printing, opened from the
// marking list. It holds, while it stays loaded, the label's size (its label
// box), the sheet layout (six hidden labels) and the print surface; the size
// dialog, the sheet dialog and the print manager read and write them here.

#include "platform/Forms.h"
#include "reports/LabelLayout.h"

#include <QSizeF>
#include <vector>

class QFrame;
class QLabel;
class QScrollBar;
class QToolButton;
class QPushButton;
class FlexGrid;

// A ruler of the work area: keeps every number and tick drawn on it, in its
// own centimetres, until the window goes.
class RulerBox : public QWidget {
    Q_OBJECT
public:
    explicit RulerBox(QWidget* parent);
    void add(const Labels::RulerDrawing& drawing);
    const std::vector<Labels::RulerDrawing>& drawings() const { return m_drawings; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<Labels::RulerDrawing> m_drawings;
};

class Frm_Etiqueta_CFG : public VForm {
    Q_OBJECT
public:
    Frm_Etiqueta_CFG();

    QFrame* Frame1 = nullptr;
    QToolButton* Command2 = nullptr;  // "Configurar tamanho da etiqueta"
    QToolButton* Command3 = nullptr;  // "Configurar folha de etiquetas"
    QToolButton* Command1 = nullptr;  // "Imprimir etiquetas"
    QPushButton* cmdfim = nullptr;
    QLabel* Image1 = nullptr;

    // The hidden work area.
    QFrame* WorkBar = nullptr;
    QFrame* label = nullptr;
    QFrame* LabelShadow = nullptr;
    RulerBox* BarTop = nullptr;
    RulerBox* BarLeft = nullptr;
    QFrame* BarEmpty = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QFrame* Picture1 = nullptr;
    QLabel* LabelImage = nullptr;

    // The sheet layout, as texts of hidden labels.
    QLabel* columns = nullptr;
    QLabel* rows = nullptr;
    QLabel* columnspacing = nullptr;
    QLabel* rowspacing = nullptr;
    QLabel* pagemargintop = nullptr;
    QLabel* pagemarginleft = nullptr;

    // The label's outer size in centimetres, and its shadow's.
    double LabelWidth() const { return m_label.width(); }
    double LabelHeight() const { return m_label.height(); }
    void setLabelSize(double w, double h);
    QSizeF ShadowSize() const { return m_shadow; }
    void setShadowSize(double w, double h);

    Labels::SheetLayout SheetLayout() const;
    void setSheetLayout(const Labels::SheetLayout& layout);

    // The print surface: its outer size and its coordinate system (cm).
    QSizeF LabelImageSize() const { return m_imageSize; }
    QSizeF LabelImageScale() const { return m_imageScale; }
    // What was last drawn on the print surface (the lines of one label).
    QStringList LabelImageLines() const { return m_imageLines; }
    void DrawLabelImage(const QStringList& lines);

    // The work area as last laid out.
    const Labels::WorkArea& WorkAreaShown() const { return m_workArea; }
    void applyWorkArea(const Labels::WorkArea& area);
    Labels::WorkAreaInput workAreaInput() const;

    void DrawPicture();

    void Form_Load() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

public slots:
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void cmdfim_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QSizeF m_label{Labels::DefaultWidth, Labels::DefaultHeight};
    QSizeF m_shadow{Labels::DefaultWidth, Labels::DefaultHeight};
    QSizeF m_imageSize;
    QSizeF m_imageScale;
    QStringList m_imageLines;
    Labels::WorkArea m_workArea;
};

// The keys of the label dialogs, seen before their controls: Enter presses
// "Aplicar", Esc closes the dialog.
template <class Aplicar>
void Teclas_Aplicar_Esc(VForm* dialogo, int& KeyCode, Aplicar aplicar) {
    if (KeyCode == vbKey::Return) {
        KeyCode = 0;
        aplicar();
    } else if (KeyCode == vbKey::Escape) {
        KeyCode = 0;
        dialogo->Unload();
    }
}

namespace Functions {
// Lays out the designer's work area and draws its rulers, on the loaded
// designer; nothing when the designer is not loaded.
void RedrawWorkArea();
}  // namespace Functions
