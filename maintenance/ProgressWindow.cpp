/*
 * Builds a progress bar with a status label and moves both as the codec reports. criaProgresso has
 * to run before preparaProgresso, which hides the widgets it made.
 */
#include "maintenance/ProgressWindow.h"

#include "controls/Rotinas_Formulario.h"
#include "maintenance/HuffmanCodec.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

void ProgressWindow::Form_Unload(int& Cancel) {
    // The window stays until a running backup or restore has finished.
    if (m_ocupado) Cancel = 1;
}

void ProgressWindow::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == vbKey::Escape) {
        // The zero reaches the caller through the reference, even during a run, when Esc closes
        // nothing.
        KeyCode = 0;
        if (!m_ocupado) Unload();
    }
}

void ProgressWindow::criaProgresso(QGridLayout* g, int linha, int colunas) {
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    g->addWidget(ProgressBar1, linha, 0, 1, colunas);
    Label3 = Cria_Rotulo(this, "Label3", QString());
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    // A QLabel does not fill its own background by default.
    Label3->setAutoFillBackground(true);
    setBackColor(Label3, VbColors::White);
    g->addWidget(Label3, linha + 1, 0, 1, colunas);
}

void ProgressWindow::preparaProgresso(void (ProgressWindow::*handler)(qint16)) {
    Huffman = new HuffmanCodec(this);
    connect(Huffman, &HuffmanCodec::Progress, this, handler);
    adjustSize();
    Centraliza_Form(this);
    Label3->setVisible(false);
    ProgressBar1->setVisible(false);
}

void ProgressWindow::mostraProgresso(qint16 procent, const QString& texto, const QString& final) {
    Label3->setText(texto);
    ProgressBar1->setValue(procent);
    // The bar ignores values outside 0 to 100: after 99, a step of 101 leaves it at 99 and `texto`
    // stays.
    if (ProgressBar1->value() == 100) Label3->setText(final);
    // Key and close handlers can run inside this call, so m_ocupado must already be true.
    QApplication::processEvents();
}
