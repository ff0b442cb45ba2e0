/*
 * Prints the labels of the patients marked in the marking list, on a printer or into a PDF file.
 * Command2_Click makes the checks and asks the questions, and only then does Imprime lay out the
 * sheets and send them. The label size and sheet layout come from the label designer, which
 * Command3_Click lets the user change through the layout dialog. Imprime keeps handling window
 * events while it works, so a flag marks the run and blocks a second run, the layout dialog and
 * closing until it ends.
 */
#include "reports/PrintManager.h"

#include "controls/Ampulheta.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Seams.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Etiqueta_CFG.h"
#include "reports/LabelWizard.h"
#include "reports/PrintTarget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QStyle>
#include <algorithm>

REGISTER_FORM(PrintManager);

// Gives one entry per grid row below the heading, marked or not, because the position of a row is
// what PlaceLabels works from. Rows without a mark keep empty texts. If the marking window is not
// loaded, the result is empty.
MarkingRows ReadMarkingList() {
    MarkingRows rows;
    const Frm_Aniversariantes* lista = Forms::ifLoaded<Frm_Aniversariantes>();
    if (!lista) return rows;
    // One row is the heading: 6 grid rows give 5 entries. The lower bound of 0 matters because -1
    // turned into an unsigned size would be enormous.
    const auto n = static_cast<std::size_t>(qMax(0, lista->grid1->Rows() - 1));
    rows.marked.assign(n, false);
    rows.text.resize(n);
    for (const Paciente_Marcado& p : lista->Marcados()) {
        const auto i = static_cast<std::size_t>(p.linha - 1);
        rows.marked[i] = true;
        rows.text[i] = {p.nome, p.endereco, p.bairroCidade, p.cep};
    }
    return rows;
}

namespace {

QComboBox* lista(QWidget* pai, const char* nome, QRect r) {
    auto* c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    c->setEditable(false);
    c->setGeometry(r);
    return c;
}

}  // namespace

PrintManager::PrintManager() {
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Impressão"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 212);

    Frame1 = new QGroupBox(QStringLiteral("Configuração do dispositivo"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(8, 6, 364, 156);
    Cria_Rotulo(Frame1, "Label1", QStringLiteral("Impressora:"))->setGeometry(12, 24, 112, 24);
    Combo1 = lista(Frame1, "Combo1", QRect(126, 24, 226, 24));
    Cria_Rotulo(Frame1, "Label2", QStringLiteral("Qualidade:"))->setGeometry(12, 56, 112, 24);
    Combo2 = lista(Frame1, "Combo2", QRect(126, 56, 120, 24));
    Cria_Rotulo(Frame1, "Label3", QStringLiteral("Orientação:"))->setGeometry(12, 88, 112, 24);
    Combo3 = lista(Frame1, "Combo3", QRect(126, 88, 120, 24));
    Cria_Rotulo(Frame1, "Label4", QStringLiteral("Numero de copias:"))->setGeometry(12, 120, 112, 24);
    Text3 = new QLineEdit(QStringLiteral("1"), Frame1);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setGeometry(126, 120, 60, 24);
    HScroll3 = new QScrollBar(Qt::Horizontal, Frame1);
    HScroll3->setObjectName(QStringLiteral("HScroll3"));
    // The same limits that Command2_Click checks on the text, which can also be typed by hand.
    HScroll3->setRange(1, 10000);
    HScroll3->setValue(1);
    HScroll3->setGeometry(190, 123, 80, 18);
    // Works one way only: typing in the box does not move the bar, so the number of copies is
    // always read from the box.
    connect(HScroll3, &QScrollBar::valueChanged, this, [this](int v) { Text3->setText(QString::number(v)); });

    Command2 = Cria_Botao(this, "Command2", QStringLiteral("Imprimir"));
    Command2->setGeometry(8, 170, 110, 32);
    Command3 = Cria_Botao(this, "Command3", QStringLiteral("Configurar etiqueta"));
    Command3->setGeometry(124, 170, 150, 32);
    BT_Sair = Cria_Botao_Figura(this, QStringLiteral("BT_Sair"), QStyle::SP_DialogCloseButton,
                                QStringLiteral("Sair (ESC)"));
    BT_Sair->setGeometry(332, 168, 40, 36);
    connect(Command2, &QPushButton::clicked, this, &PrintManager::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &PrintManager::Command3_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &PrintManager::BT_Sair_Click);

    QWidget* ordem[] = {Combo1, Combo2, Combo3, Text3, HScroll3, Command2, Command3, BT_Sair};
    for (std::size_t i = 1; i < std::size(ordem); ++i) setTabOrder(ordem[i - 1], ordem[i]);
}

void PrintManager::Form_Load() {
    Centraliza_Form(this);
    // No printer installed: saving as PDF is what is left.
    PrintTarget::FillPrinterList(Combo1);
    // Printer names are often long and alike but for their ends ("...-Sala-1",
    // "...-Sala-2"): the list opens wide enough to show them whole, and the
    // box tells the whole name of the one chosen.
    Combo1->view()->setMinimumWidth(Combo1->view()->sizeHintForColumn(0) +
                                    Combo1->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
    // Set once by hand, since the list was filled before the signal below was connected.
    Combo1->setToolTip(Combo1->currentText());
    connect(Combo1, &QComboBox::currentTextChanged, Combo1, &QWidget::setToolTip);
    Combo2->addItems(Labels::QualityNames());
    // The list is not editable, so this selects an existing entry and does nothing if the name is
    // not among those just added.
    Combo2->setCurrentText(QStringLiteral("Medium"));
    Combo3->addItems(Labels::OrientationNames());
    Combo3->setCurrentText(QStringLiteral("Portrait"));
}

// The close button of the title bar stays usable during a run, and the events handled between
// labels can deliver a click on it.
void PrintManager::Form_Unload(int& Cancel) {
    // A print run under way finishes before the window may go.
    if (m_printing) Cancel = 1;
}

// During a run Escape is swallowed by clearing the key code; other keys still reach the shared
// handling.
void PrintManager::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (m_printing && KeyCode == vbKey::Escape) {
        KeyCode = 0;
        return;
    }
    Teclas_Enter_Esc(KeyCode);
}

// Flag and buttons change together; the flag also covers the ways in that do not pass through a
// button.
void PrintManager::setPrinting(bool on) {
    m_printing = on;
    Command2->setEnabled(!on);
    Command3->setEnabled(!on);
    BT_Sair->setEnabled(!on);
}

// The dialog is filled before it is shown, since the modal call returns only after it closes.
// "Aplicar" writes the new layout into the designer itself, so there is nothing to collect here.
void PrintManager::Command3_Click() {
    if (m_printing) return;
    setEnabled(false);
    // This window may be destroyed while the dialog is open; the guarded pointer then turns null
    // and the window is not touched again.
    QPointer<PrintManager> self(this);
    LabelWizard* w = Forms::get<LabelWizard>();
    w->Preenche(Forms::get<Frm_Etiqueta_CFG>()->SheetLayout());
    w->Show_Modal();
    if (self) setEnabled(true);
}

// Goes through the refusals first and the questions after them, so the user is not asked about a
// run that cannot take place. Each early return leaves the window open with its choices.
void PrintManager::Command2_Click() {
    if (m_printing) return;
    // A layout that cannot be printed is refused before anything is sent.
    QString problema;
    const std::optional<Labels::SheetNumbers> folha =
        Labels::ReadSheet(Forms::get<Frm_Etiqueta_CFG>()->SheetLayout(), &problema);
    if (!folha) {
        Seams::MsgBox(problema, Seams::Buttons::Ok, Seams::Icon::Exclamation);
        return;
    }
    const std::optional<int> copias = Labels::ReadWhole(Text3->text());
    if (!copias || *copias < 1 || *copias > 10000) {
        Seams::MsgBox(QStringLiteral("O número de cópias deve ser um número inteiro de 1 a 10000."),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        Text3->setFocus(Qt::OtherFocusReason);
        return;
    }
    const MarkingRows linhas = ReadMarkingList();
    // Also catches an empty list, as when the marking window is not loaded.
    if (std::find(linhas.marked.begin(), linhas.marked.end(), true) == linhas.marked.end()) {
        Seams::MsgBox(QStringLiteral("Nenhum paciente está marcado na lista: não há etiquetas a imprimir."),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        return;
    }
    // The chosen printer, else the current one; one no longer installed is
    // refused by name before anything is asked.
    const QString alvo = Combo1->currentText().isEmpty() ? PrintTarget::CurrentPrinter() : Combo1->currentText();
    if (const QString falta = PrintTarget::NotInstalled(alvo); !falta.isEmpty()) {
        Seams::MsgBox(falta, Seams::Buttons::Ok, Seams::Icon::Critical);
        // The list shows what is installed now, for the user to choose again.
        PrintTarget::FillPrinterList(Combo1);
        return;
    }
    // Labels whose text would not come out whole are refused before anything
    // is sent: a cut street or a column off the paper is a letter lost.
    {
        const auto orientacao =
            Labels::OrientationValue(Combo3->currentText()) == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
        const PrintTarget::Paper folhaDaImpressora = PrintTarget::PaperOf(alvo);
        const QRectF papel = PrintTarget::PrintableArea(folhaDaImpressora, orientacao);
        const Frm_Etiqueta_CFG* designer = Forms::get<Frm_Etiqueta_CFG>();
        const double w = designer->LabelWidth(), h = designer->LabelHeight();
        // A printer that cannot tell its paper still gets labels that fit themselves.
        const QRectF limite = papel.isEmpty() ? QRectF(0, 0, 1e6, 1e6) : papel;
        std::optional<Labels::LostLabel> perdida;
        {
            // The inner block ends this object's life before the message box below can open.
            Ampulheta ampulheta;
            // Places the labels from the marks, layout and label size in the same way as Imprime
            // does, so that what is checked is what gets printed.
            perdida = Labels::CheckSheets(Labels::PlaceLabels(linhas.marked, *folha, w, h), linhas.text, w, h, limite,
                                          Labels::PaperText(folhaDaImpressora.size, orientacao, papel));
        }
        if (perdida) {
            Seams::MsgBox(perdida->problem, Seams::Buttons::Ok, Seams::Icon::Exclamation);
            return;
        }
    }
    // Without a printer the PDF file is all there is, and the question says so.
    const bool semImpressora = alvo == PrintTarget::PdfFile() && PrintTarget::Printers().isEmpty();
    if (semImpressora && Seams::MsgBox(PrintTarget::NoPrinterQuestion(QStringLiteral("as etiquetas")),
                                       Seams::Buttons::YesNo, Seams::Icon::Question, QStringLiteral("Print")) != Seams::vbYes)
        return;
    // Patients without any address are named once, and the question is theirs.
    std::vector<Labels::LabelText> marcadas;
    // Only marked rows are gathered; the empty texts of the others would count as patients without
    // an address.
    for (std::size_t i = 0; i < linhas.marked.size(); ++i)
        if (linhas.marked[i]) marcadas.push_back(linhas.text[i]);
    // The address warning takes the place of the plain question instead of adding a second one.
    // When the missing printer has already been asked about, the plain question is dropped too.
    if (const QString aviso = Labels::NoAddressWarning(marcadas, QStringLiteral("a etiqueta")); !aviso.isEmpty()) {
        if (Seams::MsgBox(aviso + QStringLiteral("\nDeseja imprimir as etiquetas assim mesmo?"), Seams::Buttons::YesNo,
                          Seams::Icon::Exclamation, QStringLiteral("Print")) != Seams::vbYes)
            return;
    } else if (!semImpressora &&
               Seams::MsgBox(QStringLiteral("Deseja imprimir as etiquetas?"), Seams::Buttons::YesNo,
                             Seams::Icon::Question, QStringLiteral("Print")) != Seams::vbYes) {
        return;
    }
    // The window closes only after a complete run. By then Imprime has cleared the printing flag;
    // were it still set, Form_Unload would refuse.
    if (Imprime(alvo, *folha, *copias)) Unload();
}

// True only when each sheet was printed or the PDF was saved. A cancelled file choice or a failure
// gives false, and the window stays open.
bool PrintManager::Imprime(const QString& alvo, const Labels::SheetNumbers& folha, int copias) {
    setPrinting(true);
    struct Fim {
        PrintManager* w;
        // Runs on each way out of the function, so no return can leave the buttons disabled.
        ~Fim() { w->setPrinting(false); }
    } fim{this};

    const bool pdf = alvo == PrintTarget::PdfFile();
    QString arquivo;
    if (pdf) {
        arquivo = PrintTarget::ChoosePdfFile(QStringLiteral("Etiquetas"));
        if (arquivo.isEmpty()) return false;
    } else {
        PrintTarget::SetCurrentPrinter(alvo);
    }
    const int qualidade = Labels::QualityValue(Combo2->currentText());
    const auto orientacao =
        Labels::OrientationValue(Combo3->currentText()) == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;

    Frm_Etiqueta_CFG* designer = Forms::get<Frm_Etiqueta_CFG>();
    const double w = designer->LabelWidth(), h = designer->LabelHeight();
    // A copy taken once for the whole run: the marking window may change while events are handled,
    // but the row numbers placed below must keep fitting these texts.
    const MarkingRows linhas = ReadMarkingList();
    const std::vector<Labels::Sheet> folhas = Labels::PlaceLabels(linhas.marked, folha, w, h);
    // Laid out on the paper the printer has, as checked.
    const QPageSize papel = PrintTarget::PaperOf(alvo).size;

    // Each copy is the whole run again, so the copies come out in order.
    const int total = static_cast<int>(folhas.size()) * copias;
    // Counts sheets the printer accepted. With 3 sheets and 2 copies the total is 6; if the fourth
    // is refused, the message says 3 of 6.
    int impressas = 0;
    std::vector<Report::Document> documentos;
    std::vector<int> trabalhos;
    for (int copia = 1; copia <= copias; ++copia) {
        // The sheet loop lies inside the copy loop, giving 1, 2, 3, 1, 2, 3 and not 1, 1, 2, 2, 3,
        // 3.
        for (const Labels::Sheet& s : folhas) {
            std::vector<Labels::LabelText> textos;
            textos.reserve(s.size());
            for (const Labels::Place& p : s) {
                // Rows in a place count from 1, the texts from 0.
                const Labels::LabelText& t = linhas.text[static_cast<std::size_t>(p.row - 1)];
                textos.push_back(t);
                // Shows the label in the designer as the run proceeds; the printed sheet is built
                // separately from the gathered texts. The four parts are name, street, district
                // with city, and postal code, in the order ReadMarkingList stored them.
                designer->DrawLabelImage({t[0], t[1], t[2], t[3]});
                // The window stays live while the labels go out.
                QCoreApplication::processEvents();
            }
            Report::Document doc = Labels::SheetDocument(s, textos, w, h, orientacao, papel);
            // PDF sheets are only collected here, copies included, and written together into one
            // file after the loops.
            if (pdf) {
                documentos.push_back(std::move(doc));
                continue;
            }
            QString problema;
            int trabalho = 0;
            // The first refusal ends the run; sheets already accepted are not called back.
            if (!PrintTarget::PrintOn(doc, qualidade, &problema, &trabalho)) {
                Seams::MsgBox(QStringLiteral("%1\nFolhas impressas: %2 de %3.").arg(problema).arg(impressas).arg(total),
                              Seams::Buttons::Ok, Seams::Icon::Critical);
                return false;
            }
            trabalhos.push_back(trabalho);
            ++impressas;
        }
    }
    // A sheet the printer took may still fail on it: watched before the run is called printed.
    QString problema;
    int perdidas = 0;
    // Jobs that fail later are taken off the count: 6 sheets accepted and 1 lost are reported as 5
    // of 6.
    if (!pdf && !PrintTarget::WatchJobs(alvo, trabalhos, &problema, &perdidas)) {
        Seams::MsgBox(QStringLiteral("%1\nFolhas impressas: %2 de %3.").arg(problema).arg(impressas - perdidas).arg(total),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
        return false;
    }
    QString causa;
    // The success message below is reached only once the file has been written.
    if (pdf && !PrintTarget::SavePdf(documentos, arquivo, &causa)) {
        Seams::MsgBox(QStringLiteral("Não foi possível gravar o arquivo \"%1\": as etiquetas não foram salvas.%2")
                          .arg(arquivo, causa.isEmpty() ? QString() : u'\n' + causa),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
        return false;
    }
    if (pdf)
        Seams::MsgBox(QStringLiteral("Etiquetas salvas em \"%1\".").arg(arquivo), Seams::Buttons::Ok,
                      Seams::Icon::Information);
    return true;
}

void PrintManager::BT_Sair_Click() { Unload(); }
