#pragma once
// What the backup and restore windows share: a progress bar with a status
// line, moved by the codec's progress, and a run that neither Esc, the
// buttons nor the close box can interrupt (the progress lets events in).

#include "platform/Forms.h"

class HuffmanCodec;
class QGridLayout;
class QLabel;
class QProgressBar;

class ProgressWindow : public VForm {
    Q_OBJECT
public:
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    bool Ocupado() const { return m_ocupado; }

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label3 = nullptr;
    HuffmanCodec* Huffman = nullptr;

protected:
    // The bar and the status line on two rows of the layout, across `colunas`.
    void criaProgresso(QGridLayout* g, int linha, int colunas);
    // The window's codec; its progress runs `handler`. The bar and status are
    // hidden after the window has been sized, so it keeps room for them.
    void preparaProgresso(void (ProgressWindow::*)(qint16));
    template <class W>
    void preparaProgresso(void (W::*handler)(qint16)) {
        preparaProgresso(static_cast<void (ProgressWindow::*)(qint16)>(handler));
    }
    // One progress step: `texto`, the bar at `procent`, `final` once at 100;
    // then the event loop runs, so the window repaints.
    void mostraProgresso(qint16 procent, const QString& texto, const QString& final);

    bool m_ocupado = false;
};
