/*
 * Lays out one envelope per marked patient as a Report::Document, then prints the lot or saves it
 * to a single PDF file. Imprime_Carta drives the run: it reads the marks from the open marking
 * list, starts m_envelope afresh for each patient and has IMPmsg3 turn unit positions into twips
 * for Envelope::Imprime_Linha, which adds a text item to the page. The finished envelopes gather
 * in a local list, are checked against the printable area, and go out only after the user has
 * answered the questions. The units and the page setup must be in m_envelope before IMPmsg3 is
 * called.
 */
#include "reports/Frm_Envelope.h"

#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/Ampulheta.h"
#include "platform/Seams.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/LabelLayout.h"
#include "reports/PrintTarget.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>

REGISTER_FORM(Frm_Envelope);

namespace Envelope {

// Measures the text with the font in twips, so every coordinate here shares one unit. With a
// `largura` of 12000 and a text 3000 wide, centring starts it at 4500; right-aligned at x = 5000
// it starts at 2000.
double Imprime_Linha(Report::Page& pagina, int largura, const QString& texto, double y, double x,
                     const Report::FontStyle& fonte, bool centro, bool direita) {
    const QFontMetricsF fm(Report::twipFont(fonte));
    // Alignment goes by the ink width, while the item's box below uses the advance width; the two
    // can differ by a few twips.
    const double w = Report::inkWidth(texto, fm);
    double esquerda = x;
    if (centro) esquerda = (largura - w) / 2.0;
    else if (direita) esquerda = x - w;
    Report::DisplayItem it;
    it.kind = Report::ItemKind::Text;
    it.section = QStringLiteral("Envelope");
    // Items are numbered from the page's current count, so the name stays unique on a page to
    // which items are only added: the first is "Linha1".
    it.control = QStringLiteral("Linha%1").arg(pagina.items.size() + 1);
    const int altura = qCeil(fm.height());
    // Rounded up, plus one twip, so that the box is not narrower than the text it holds.
    const int larguraTexto = qCeil(fm.horizontalAdvance(texto)) + 1;
    it.box = QRect(qRound(esquerda), qRound(y), larguraTexto, altura);
    it.text = texto;
    it.lines = QStringList{texto};
    it.textWidth = larguraTexto;
    it.font = fonte;
    pagina.items.push_back(std::move(it));
    return y + fm.height();
}

// Compares each item's box, in twips, with the area converted from centimetres, and stops at the
// first line outside it. An area starting 0.5 cm from the left begins at about 283 twips, before
// the slack, so a margin of 3 columns (360 twips) clears it.
int Linha_Fora_Do_Papel(const std::vector<Report::Document>& envelopes, const QRectF& areaCm, bool* naBorda) {
    if (areaCm.isEmpty()) return -1;
    // No slack against the printer's border, where letters are clipped.
    const double folga = Labels::RoundingSlackTwips;
    const double esquerda = areaCm.left() * Labels::TwipsPerCm - folga, topo = areaCm.top() * Labels::TwipsPerCm - folga,
                 direita = areaCm.right() * Labels::TwipsPerCm + folga,
                 pe = areaCm.bottom() * Labels::TwipsPerCm + folga;
    for (std::size_t i = 0; i < envelopes.size(); ++i)
        for (const Report::Page& pagina : envelopes[i].pages)
            for (const Report::DisplayItem& it : pagina.items) {
                // A blank text leaves no ink, so a patient without a postal code, for one, does
                // not stop the run wherever that line falls.
                if (it.text.trimmed().isEmpty()) continue;
                const bool borda = it.box.left() < esquerda || it.box.top() < topo;
                if (borda || it.box.left() + it.textWidth > direita || it.box.top() + it.box.height() > pe) {
                    // A negative start lies off the paper altogether and does not count as the
                    // border. `naBorda` is written only when a line is found, so the caller must
                    // give it a starting value.
                    if (naBorda) *naBorda = borda && it.box.left() >= 0 && it.box.top() >= 0;
                    // The result is an index into `envelopes`; the caller uses it to find the
                    // patient, which needs both lists in the same order.
                    return static_cast<int>(i);
                }
            }
    return -1;
}

}  // namespace Envelope

namespace {
// The range starts at 0, so the margin and height taken from these bars cannot be negative, and 0
// means the paper's edge.
QScrollBar* contador(QWidget* pai, const char* nome) {
    auto* s = new QScrollBar(Qt::Horizontal, pai);
    s->setObjectName(QString::fromLatin1(nome));
    s->setRange(0, 32767);
    s->setSingleStep(1);
    s->setPageStep(1);
    // Only the two arrows: a click moves the number by one.
    s->setFixedSize(40, 20);
    return s;
}

QLabel* figura(QWidget* pai, const char* nome, QStyle::StandardPixmap p) {
    auto* l = new QLabel(pai);
    l->setObjectName(QString::fromLatin1(nome));
    l->setPixmap(pai->style()->standardIcon(p).pixmap(48, 48));
    return l;
}
}  // namespace

Frm_Envelope::Frm_Envelope() {
    setObjectName(QStringLiteral("Frm_Envelope"));
    setWindowTitle(QStringLiteral("Configuração da impressão"));

    auto* pergunta = new QGroupBox(QStringLiteral("Como os envelopes estão sendo colocados na impressora?"), this);
    Option3 = new QRadioButton(QStringLiteral("Horizontal"), pergunta);
    Option3->setObjectName(QStringLiteral("Option3"));
    Option4 = new QRadioButton(QStringLiteral("Vertical"), pergunta);
    Option4->setObjectName(QStringLiteral("Option4"));
    // Set before the signals are connected, so the matching picture has to be chosen by hand:
    // Image5 is hidden a few lines below.
    Option4->setChecked(true);
    Image5 = figura(pergunta, "Image5", QStyle::SP_ArrowRight);
    Image4 = figura(pergunta, "Image4", QStyle::SP_ArrowDown);
    Image5->setVisible(false);

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    for (const char* t : {"6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "18", "20"})
        Combo1->addItem(QString::fromLatin1(t));

    HScroll1 = contador(this, "HScroll1");
    // The text must match the bar's starting value of 0: valueChanged fires only on a change, so
    // nothing would correct it until the first click.
    Label1 = Cria_Rotulo(this, "Label1", QStringLiteral("0"));
    HScroll2 = contador(this, "HScroll2");
    Label5 = Cria_Rotulo(this, "Label5", QStringLiteral("0"));
    for (QLabel* l : {Label1, Label5}) l->setMinimumWidth(48);

    CboImpressora = new QComboBox(this);
    CboImpressora->setObjectName(QStringLiteral("CboImpressora"));
    CboImpressora->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    SSCommand1 = Cria_Botao(this, "SSCommand1", QStringLiteral("Imprimir envelopes"));
    SSCommand1->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    cmdfim = Cria_Botao_Figura(this, QStringLiteral("cmdfim"), QStyle::SP_DialogCloseButton, QStringLiteral("Sair"));

    auto* opcoes = new QGridLayout(pergunta);
    opcoes->addWidget(Option3, 0, 0);
    opcoes->addWidget(Option4, 1, 0);
    // Both pictures take the same cell across the two rows. Only one may be visible at a time, or
    // they would lie on top of each other.
    opcoes->addWidget(Image5, 0, 1, 2, 1);
    opcoes->addWidget(Image4, 0, 1, 2, 1);

    auto* g = new QGridLayout;
    g->addWidget(Cria_Rotulo(this, "Label2", QStringLiteral("Tamanho da fonte:")), 0, 0);
    g->addWidget(Combo1, 0, 1, 1, 2);
    g->addWidget(Cria_Rotulo(this, "Label3", QStringLiteral("Margem a esquerda")), 1, 0);
    g->addWidget(HScroll1, 1, 1);
    g->addWidget(Label1, 1, 2);
    g->addWidget(Cria_Rotulo(this, "Label4", QStringLiteral("Altura da impressão")), 2, 0);
    g->addWidget(HScroll2, 2, 1);
    g->addWidget(Label5, 2, 2);
    g->addWidget(Cria_Rotulo(this, "Label6", QStringLiteral("Impressora:")), 3, 0);
    g->addWidget(CboImpressora, 3, 1, 1, 2);

    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(SSCommand1);
    botoes->addWidget(cmdfim);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(pergunta);
    raiz->addLayout(g);
    raiz->addLayout(botoes);

    // These labels are more than a display: Imprime_Carta reads the margin and the height back
    // from their texts, so they must hold a plain whole number.
    connect(HScroll1, &QScrollBar::valueChanged, this, [this](int v) { Label1->setText(QString::number(v)); });
    connect(HScroll2, &QScrollBar::valueChanged, this, [this](int v) { Label5->setText(QString::number(v)); });
    // `clicked` comes from the user's choice and not from setChecked, so code that checks a button
    // must also switch the pictures itself.
    connect(Option3, &QRadioButton::clicked, this, [this] {
        Image5->setVisible(Option3->isChecked());
        Image4->setVisible(!Option3->isChecked());
    });
    connect(Option4, &QRadioButton::clicked, this, [this] {
        Image4->setVisible(Option4->isChecked());
        Image5->setVisible(!Option4->isChecked());
    });
    connect(SSCommand1, &QPushButton::clicked, this, &Frm_Envelope::SSCommand1_Click);
    connect(cmdfim, &QPushButton::clicked, this, &Frm_Envelope::cmdfim_Click);
}

void Frm_Envelope::Form_Load() {
    Centraliza_Form(this);
    Combo1->setCurrentIndex(4);  // "10"
    // The program's current printer, or saving as PDF when none is installed.
    PrintTarget::FillPrinterList(CboImpressora);
}

void Frm_Envelope::SSCommand1_Click() { Imprime_Carta(); }
void Frm_Envelope::cmdfim_Click() { Unload(); }

// Turns a position in units into twips: Y = 3 with 240 twips per line becomes 720, and X = "10"
// with 120 per column becomes 1200. An X that is not a number converts to 0, the left edge.
void Frm_Envelope::IMPmsg3(const QString& texto, const QVariant& Y, const QString& X, short& tamanho, bool negrito,
                           bool italico, bool centro, const QString& fonte, bool direita, short& yDepois) {
    if (tamanho == 0) tamanho = 9;
    Report::FontStyle f;
    f.pointSize = tamanho;
    f.italic = italico;
    f.family = fonte.isEmpty() ? QStringLiteral("Arial") : fonte;
    f.bold = negrito;
    // The first line of an envelope creates its page 1; later lines find it and add to it.
    if (m_envelope.pages.empty()) m_envelope.pages.push_back({1, {}});
    const double depois =
        Envelope::Imprime_Linha(m_envelope.pages.back(), m_envelope.setup.bodyWidth(), texto,
                                Y.toDouble() * m_unidadeY, X.toDouble() * m_unidadeX, f, centro, direita);
    // The position goes back to the caller in the current unit, not in twips, which is why
    // m_unidadeY must never be 0.
    yDepois = static_cast<short>(Arredonda_Par(depois / m_unidadeY));
}

void Frm_Envelope::Imprime_Carta() {
    // Looks the marking list up without opening it. If it is closed there are no marks, and the
    // run ends with the same message as for an empty marking.
    auto* lista = Forms::ifLoaded<Frm_Aniversariantes>();
    const std::vector<Paciente_Marcado> marcados = lista ? lista->Marcados() : std::vector<Paciente_Marcado>{};
    if (marcados.empty()) {
        Seams::MsgBox(QStringLiteral("Nenhum paciente está marcado na lista: não há envelopes a imprimir."),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        return;
    }
    const QString alvo = CboImpressora->currentText();
    // Saving as PDF is an entry of the printer list, recognised by its text. This flag later
    // decides between the file and the printer.
    const bool pdf = alvo == PrintTarget::PdfFile();
    if (const QString falta = PrintTarget::NotInstalled(alvo); !falta.isEmpty()) {
        Seams::MsgBox(falta, Seams::Buttons::Ok, Seams::Icon::Critical);
        // The list shows what is installed now, for the user to choose again.
        PrintTarget::FillPrinterList(CboImpressora);
        return;
    }
    std::vector<Report::Document> envelopes;
    {
        Ampulheta ampulheta;
        // Laid out and checked on the paper the printer has.
        const PrintTarget::Paper papel = PrintTarget::PaperOf(alvo);
        // Every envelope is laid out before the first is printed, so one whose
        // lines would run off the paper stops the run before anything goes out.
        envelopes.reserve(marcados.size());
        for (const Paciente_Marcado& p : marcados) {
            m_unidadeX = Envelope::TwipsPorColuna;
            m_unidadeY = Envelope::TwipsPorLinha;
            // A fresh document for each patient; without it the lines of one envelope would carry
            // over to the next, since IMPmsg3 adds to the page it finds.
            m_envelope = Report::Document();
            m_envelope.name = QStringLiteral("Envelope");
            m_envelope.caption = QStringLiteral("Envelope");
            m_envelope.setup.size = papel.size;
            // The buttons tell how the envelope is fed, not how the page is turned: "Horizontal"
            // lays out in portrait and "Vertical" in landscape.
            m_envelope.setup.orientation =
                Option3->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape;
            // Positions count from the paper's corner.
            m_envelope.setup.margins = QMarginsF(0, 0, 0, 0);
            const QString X = Label1->text();
            // Y counts lines and grows by one for each text. A height of 5 puts the four lines at
            // 1200, 1440, 1680 and 1920 twips, with the same left margin for all.
            int Y = Label5->text().toInt();
            short tamanho = static_cast<short>(Combo1->currentText().toInt());
            short depois = 0;
            IMPmsg3(p.nome, Y, X, tamanho, true, false, false, QString(), false, depois);
            ++Y;
            IMPmsg3(p.endereco + QStringLiteral(" , "), Y, X, tamanho, false, true, false, QString(), false, depois);
            ++Y;
            IMPmsg3(p.bairroCidade, Y, X, tamanho, false, true, false, QString(), false, depois);
            ++Y;
            IMPmsg3(p.cep, Y, X, tamanho, false, true, false, QString(), false, depois);
            envelopes.push_back(std::move(m_envelope));
        }
        // One envelope speaks for all, as the same button is read for each of them; the list has
        // at least one, since an empty marking returned earlier.
        const QPageLayout::Orientation orientacao = envelopes.front().setup.orientation;
        const QRectF area = PrintTarget::PrintableArea(papel, orientacao);
        bool naBorda = false;
        if (const int fora = Envelope::Linha_Fora_Do_Papel(envelopes, area, &naBorda); fora >= 0) {
            // The wait cursor's object is still in scope here, so it is switched off by hand
            // before the message waits for the user.
            ampulheta.liga(false);
            // Envelopes were added in the order of `marcados`, one each, so the index names the
            // patient.
            const QString nome = marcados[static_cast<std::size_t>(fora)].nome;
            Seams::MsgBox(naBorda ? QStringLiteral("O envelope de %1 começa na borda que a impressora não imprime "
                                                   "(%2 cm à esquerda, %3 cm no alto): parte do endereço ficaria de fora.\n"
                                                   "Aumente a margem à esquerda ou a altura da impressão.")
                                        .arg(nome, Labels::WriteNear(area.left(), true), Labels::WriteNear(area.top(), true))
                                  : QStringLiteral("O envelope de %1 não cabe no papel da impressora (%2): "
                                                   "parte do endereço ficaria de fora.\n"
                                                   "Diminua o tamanho da fonte, a margem à esquerda ou a altura da impressão.")
                                        .arg(nome, Labels::PaperText(papel.size, orientacao, area)),
                          Seams::Buttons::Ok, Seams::Icon::Exclamation);
            return;
        }
    }
    // Without a printer the PDF file is all there is: said before anything else is asked.
    if (pdf && PrintTarget::Printers().isEmpty() &&
        Seams::MsgBox(PrintTarget::NoPrinterQuestion(QStringLiteral("os envelopes")), Seams::Buttons::YesNo,
                      Seams::Icon::Question) != Seams::vbYes)
        return;
    {
        // The address check gets the raw texts, without the comma that the printed address line
        // carries.
        std::vector<Labels::LabelText> textos;
        textos.reserve(marcados.size());
        for (const Paciente_Marcado& p : marcados) textos.push_back({p.nome, p.endereco, p.bairroCidade, p.cep});
        const QString aviso = Labels::NoAddressWarning(textos, QStringLiteral("o envelope"));
        if (!aviso.isEmpty() && Seams::MsgBox(aviso + QStringLiteral("\nDeseja imprimir os envelopes assim mesmo?"),
                                              Seams::Buttons::YesNo, Seams::Icon::Exclamation) != Seams::vbYes)
            return;
    }
    if (pdf) {
        const QString arquivo = PrintTarget::ChoosePdfFile(QStringLiteral("Envelopes"));
        // No file name means that no file was chosen; the run ends without a message and nothing
        // is written.
        if (arquivo.isEmpty()) return;
        // Declared outside the block so that the wait cursor ends with it, before either message
        // opens.
        bool gravou = false;
        QString causa;
        {
            Ampulheta ampulheta;
            gravou = PrintTarget::SavePdf(envelopes, arquivo, &causa);
        }
        if (!gravou) {
            Seams::MsgBox(QStringLiteral("Não foi possível gravar o arquivo \"%1\": os envelopes não foram salvos.%2")
                              .arg(arquivo, causa.isEmpty() ? QString() : u'\n' + causa),
                          Seams::Buttons::Ok, Seams::Icon::Critical);
            return;
        }
        Seams::MsgBox(QStringLiteral("Envelopes salvos em \"%1\".").arg(arquivo), Seams::Buttons::Ok,
                      Seams::Icon::Information);
        return;
    }
    // The printer chosen here stays the program's current one, as the print
    // manager's does.
    PrintTarget::SetCurrentPrinter(alvo);
    QString problema;
    std::size_t impressos = 0;
    {
        Ampulheta ampulheta;
        std::vector<int> trabalhos;
        // Each envelope is a print job of its own. The loop ends at the first refusal, leaving its
        // reason in `problema`, and `impressos` counts those taken so far: a refusal of the third
        // of five reports 2 of 5.
        for (const Report::Document& envelope : envelopes) {
            int trabalho = 0;
            if (!PrintTarget::PrintOn(envelope, PrintTarget::Low, &problema, &trabalho)) break;
            trabalhos.push_back(trabalho);
            ++impressos;
        }
        // An envelope the printer took may still fail on it.
        int perdidos = 0;
        // The jobs are watched only when all were taken, so the reason for a refusal is not
        // overwritten. If five were taken and one is lost on the printer, the count drops from 5
        // to 4 and the message below appears.
        if (impressos == envelopes.size() && !PrintTarget::WatchJobs(alvo, trabalhos, &problema, &perdidos))
            impressos -= static_cast<std::size_t>(perdidos);
    }
    if (impressos < envelopes.size()) {
        // The print system's refusal is told, and the rest of the envelopes
        // wait for the next try.
        Seams::MsgBox(QStringLiteral("%1\nEnvelopes impressos: %2 de %3.")
                          .arg(problema)
                          .arg(impressos)
                          .arg(envelopes.size()),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
        return;
    }
    Seams::MsgBox(QStringLiteral("Aguarde sua Impressão ?"), Seams::Buttons::Ok, Seams::Icon::Information);
}
