#pragma once
// The sheet-layout dialog: columns, rows, gaps and margins of a sheet of
// labels, a preview of the sheet at 1:4, and the settings file to keep a
// layout between runs. "Aplicar" hands the six texts to the label designer.

#include "platform/Forms.h"
#include "reports/LabelLayout.h"

#include <QSizeF>
#include <QString>

#include <array>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The preview sheet: one light-yellow box per label, cut at the sheet's edge.
class SheetPreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit SheetPreviewBox(QWidget* parent);
    void setPreview(const Labels::Preview& preview);
    const Labels::Preview& shown() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Labels::Preview m_preview;
};

class LabelWizard : public VForm {
    Q_OBJECT
public:
    LabelWizard();

    QGroupBox* Frame1 = nullptr;
    QFrame* Picture1 = nullptr;
    QLineEdit* Text1 = nullptr;  // columns
    QLineEdit* Text2 = nullptr;  // rows
    QLineEdit* Text3 = nullptr;  // row spacing
    QLineEdit* Text4 = nullptr;  // column spacing
    QLineEdit* Text5 = nullptr;  // top margin
    QLineEdit* Text6 = nullptr;  // left margin
    QScrollBar* HScroll1 = nullptr;
    QScrollBar* HScroll2 = nullptr;
    QScrollBar* HScroll3 = nullptr;
    QScrollBar* HScroll4 = nullptr;
    QScrollBar* HScroll5 = nullptr;
    QScrollBar* HScroll6 = nullptr;
    QLabel* Label7 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QFrame* Picture2 = nullptr;
    SheetPreviewBox* Picture3 = nullptr;
    QPushButton* Command3 = nullptr;  // "Abrir"
    QPushButton* Command4 = nullptr;  // "Salvar"
    QPushButton* Command2 = nullptr;  // "Aplicar"
    QPushButton* BT_Sair = nullptr;
    QLabel* Image1 = nullptr;

    // Box and scroll bar of a field.
    QLineEdit* Box(Labels::SheetField f) const { return m_boxes[static_cast<std::size_t>(f)]; }
    QScrollBar* Scroll(Labels::SheetField f) const { return m_scrolls[static_cast<std::size_t>(f)]; }
    // The six box texts, as "Aplicar" hands them on.
    Labels::SheetLayout Texts() const;

    // Fills the boxes with the layout's texts, then the scroll bars with their
    // whole numbers, as both openers do. A text that is no whole number within
    // its scroll range stays in its box as it is; its scroll bar only moves as
    // near as its range allows.
    void Preenche(const Labels::SheetLayout& layout);

    void ShowPreview();

    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

public slots:
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void BT_Sair_Click();

private:
    void Rolagem_Mudou(Labels::SheetField f);
    std::array<QLineEdit*, 6> m_boxes{};
    std::array<QScrollBar*, 6> m_scrolls{};
    QString m_paperPrinter;  // the printer whose paper the preview shows
    QSizeF m_paperMm;        // its paper, portrait, millimetres
};
