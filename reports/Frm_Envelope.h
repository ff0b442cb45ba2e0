#pragma once
// Envelope printing: one envelope for every row marked in the marking list,
// the name and address in four lines at the margin and height the user sets,
// in the printer's character unit (120 twips across, 240 down).

#include "platform/Forms.h"
#include "reports/ReportEngine.h"

#include <QRectF>
#include <QString>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace Envelope {
constexpr int TwipsPorColuna = 120;
constexpr int TwipsPorLinha = 240;

// One printed line placed on a page whose printable area is `largura` twips
// wide: at (x, y) twips, ending at x when right-aligned, centred across the
// area when centred (centre wins). Returns the vertical position after the
// line, in twips.
double Imprime_Linha(Report::Page& pagina, int largura, const QString& texto, double y, double x,
                     const Report::FontStyle& fonte, bool centro, bool direita);
// The first envelope with a line outside the printable area (cm from the
// paper's corner, where the document's origin is), or -1; an empty area
// checks nothing. `naBorda` tells whether that line starts in the border the
// printer cannot print (rather than running off the paper's far edges).
int Linha_Fora_Do_Papel(const std::vector<Report::Document>& envelopes, const QRectF& areaCm,
                        bool* naBorda = nullptr);
}  // namespace Envelope

class Frm_Envelope : public VForm {
    Q_OBJECT
public:
    Frm_Envelope();

    QRadioButton* Option3 = nullptr;  // "Horizontal"
    QRadioButton* Option4 = nullptr;  // "Vertical"
    QLabel* Image5 = nullptr;
    QLabel* Image4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QScrollBar* HScroll1 = nullptr;
    QLabel* Label1 = nullptr;
    QScrollBar* HScroll2 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* CboImpressora = nullptr;  // the printers, and saving as PDF
    QPushButton* SSCommand1 = nullptr;
    QPushButton* cmdfim = nullptr;

    void Form_Load() override;

    // Prints the envelopes of every marked row of the marking list.
    void Imprime_Carta();
    // Prints one text on the envelope being printed, at Y and X in the
    // current unit. A size of 0 prints at 9 and leaves 9 in `tamanho`; an
    // empty font name is Arial. `yDepois` receives the position after the line.
    void IMPmsg3(const QString& texto, const QVariant& Y, const QString& X, short& tamanho, bool negrito,
                 bool italico, bool centro, const QString& fonte, bool direita, short& yDepois);

public slots:
    void SSCommand1_Click();
    void cmdfim_Click();

private:
    // The envelope being laid out and the unit of the printing positions.
    Report::Document m_envelope;
    int m_unidadeX = 1, m_unidadeY = 1;  // twips per unit
};
