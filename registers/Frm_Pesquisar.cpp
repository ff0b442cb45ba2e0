#include "registers/Frm_Pesquisar.h"

#include "platform/DataEnvironment.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "registers/Frm_Paciente.h"
#include "registers/Frm_Profissional.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Pesquisar);

namespace {
// A cell of the result: Null shows empty.
QString celula(const Recordset& rs, QStringView campo) { return rs.Text(campo); }
}  // namespace

Frm_Pesquisar::Frm_Pesquisar() {
    setWindowTitle(QStringLiteral(" Pesquisa"));
    KeyPreview = true;

    auto* root = new QVBoxLayout(this);
    auto* Frame1 = new QGroupBox(QStringLiteral("Pesquisa"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* f1 = new QVBoxLayout(Frame1);
    auto* Frame2 = new QGroupBox(QStringLiteral("Nome"), Frame1);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* f2 = new QVBoxLayout(Frame2);
    txtnome = new QLineEdit(Frame2);
    txtnome->setObjectName(QStringLiteral("txtnome"));
    txtnome->installEventFilter(this);
    f2->addWidget(txtnome);
    f1->addWidget(Frame2);
    msgrid = new FlexGrid(Frame1);
    msgrid->setObjectName(QStringLiteral("msgrid"));
    msgrid->viewport()->installEventFilter(this);
    f1->addWidget(msgrid);
    Timer1 = new QTimer(Frame1);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2500);
    root->addWidget(Frame1);

    boxmensagem = new QLabel(this);
    boxmensagem->setObjectName(QStringLiteral("boxmensagem"));
    boxmensagem->setAutoFillBackground(true);
    root->addWidget(boxmensagem);

    auto* row = new QHBoxLayout;
    cmd_pesquisar = Cria_Botao(this, "cmd_pesquisar", "Localizar", "Localizar");
    cmd_pesquisar->setFocusPolicy(Qt::ClickFocus);
    cmd_Sair = Cria_Botao(this, "cmd_Sair", "Sair", "Sai da tela");
    row->addWidget(cmd_pesquisar);
    row->addWidget(cmd_Sair);
    root->addLayout(row);

    setTabOrder(txtnome, msgrid);
    setTabOrder(msgrid, cmd_Sair);

    connect(Timer1, &QTimer::timeout, this, &Frm_Pesquisar::Timer1_Timer);
    connect(cmd_pesquisar, &QPushButton::clicked, this, &Frm_Pesquisar::cmd_pesquisar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Pesquisar::cmd_Sair_Click);
    connect(msgrid, &FlexGrid::DblClick, this, &Frm_Pesquisar::msgrid_DblClick);
}

void Frm_Pesquisar::Form_Load() {
    // Wide enough for a name of 50 letters and, beside it, the birth date or
    // the short name that tells homonyms apart, without scrolling.
    resize(680, 420);
    Centraliza_Form(this);
    montaGrid();
    Timer1->stop();
}

void Frm_Pesquisar::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    // A closed window searches no more (the key that closed it may have armed it).
    Timer1->stop();
}

void Frm_Pesquisar::Form_Activate() { txtnome->setFocus(Qt::OtherFocusReason); }

bool Frm_Pesquisar::paraPacientes() const { return Origem_Pesquisa == QLatin1String("A"); }

QString Frm_Pesquisar::formataCodigo(qint64 codigo) {
    return QStringLiteral("%1").arg(codigo, 5, 10, QLatin1Char('0'));
}

bool Frm_Pesquisar::eventFilter(QObject* watched, QEvent* e) {
    if (watched == msgrid->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        // A double click on the title row (which the grid turns into a click
        // on the first hit) or below the last hit picks no one.
        const int linha = msgrid->rowAt(static_cast<QMouseEvent*>(e)->position().toPoint().y());
        m_duploForaDasLinhas = linha < 1;
    }
    if (watched == txtnome) {
        switch (e->type()) {
        case QEvent::KeyPress: {
            // Letters typed in the name box become capitals.
            auto* k = static_cast<QKeyEvent*>(e);
            const QString t = k->text();
            if (t.size() == 1) {
                int ascii = t[0].unicode();
                const int before = ascii;
                Converte_Maiuscula(ascii);
                if (ascii != before) {
                    QKeyEvent maiuscula(k->type(), k->key(), k->modifiers(), QString(QChar(ascii)), k->isAutoRepeat(),
                                        static_cast<quint16>(k->count()));
                    QApplication::sendEvent(txtnome, &maiuscula);
                    return true;
                }
            }
            break;
        }
        case QEvent::KeyRelease:
            // A running countdown is not restarted: the search comes 2.5 s
            // after the first key since the last search.
            if (!Timer1->isActive() && !isUnloading()) Timer1->start();
            break;
        case QEvent::FocusIn:
            Destaca_Campo(txtnome, true);
            break;
        case QEvent::FocusOut:
            Destaca_Campo(txtnome, false);
            break;
        default:
            break;
        }
    }
    return VForm::eventFilter(watched, e);
}

void Frm_Pesquisar::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

void Frm_Pesquisar::montaGrid() {
    msgrid->setCols(3);
    msgrid->setRows(1);
    msgrid->setRow(0);
    msgrid->setCol(0);
    msgrid->setTextMatrix(0, 0, QStringLiteral("Nome"));
    msgrid->setColWidth(0, 3400);
    msgrid->setTextMatrix(0, 1, QStringLiteral("Código"));
    msgrid->setColWidth(1, 0);
    msgrid->setColWidth(2, 1500);
    msgrid->setTextMatrix(0, 2, paraPacientes() ? QStringLiteral("Nascimento") : QStringLiteral("Nome abreviado"));
}

// Rows alternate light yellow and white; the alternation carries on from the
// last row painted by any search window.
unsigned Frm_Pesquisar::corDaLinha() {
    const unsigned cor = Linha_Colorida.isEmpty() ? VbColors::Stripe : VbColors::White;
    Linha_Colorida = Linha_Colorida.isEmpty() ? QStringLiteral("D") : QString();
    return cor;
}

// Every row is read before the grid grows, once, to its final size; the
// current cell ends on the last row, as after a row-by-row fill.
void Frm_Pesquisar::preencheGrid(Recordset& rs, const std::function<void(int linha, unsigned cor)>& linha) {
    // The last result's rows go before the grid is cleared: only the title
    // row is left to clear.
    msgrid->setRows(1);
    msgrid->Clear();
    montaGrid();
    Linha_Grid = 1;
    const int n = rs.Size();
    msgrid->setRows(1 + n);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        linha(Linha_Grid, corDaLinha());
        ++Linha_Grid;
    }
    if (n > 0) {
        Conta_Coluna = static_cast<short>(msgrid->Cols());
        msgrid->setRow(n);
        msgrid->setCol(0);
    }
}

void Frm_Pesquisar::pesquisaProfissionais() {
    DE::Close(u"MedicoPesquisa");
    Recordset& rs = DE::Run(u"MedicoPesquisa", {txtnome->text()});
    preencheGrid(rs, [&](int r, unsigned cor) {
        msgrid->setCellAt(r, 0, celula(rs, u"NOME_MEDICO"), cor);
        msgrid->setCellAt(r, 1, celula(rs, u"Id_medico"), cor);
        msgrid->setCellAt(r, 2, celula(rs, u"nome_abre"), cor);
    });
}

void Frm_Pesquisar::pesquisaPacientes(bool todos) {
    DE::Close(u"ClientePesquisa");
    Recordset& rs = DE::Run(u"ClientePesquisa", {todos ? QVariant() : QVariant(txtnome->text())});
    preencheGrid(rs, [&](int r, unsigned cor) {
        msgrid->setCellAt(r, 0, celula(rs, u"nome"), cor);
        const QVariant id = rs.Field(u"id_paciente");
        msgrid->setCellAt(r, 1, id.isNull() ? QString() : formataCodigo(id.toLongLong()), cor);
        msgrid->setCellAt(r, 2, todos ? QString() : celula(rs, u"Nasc"), cor);
    });
}

// Runs one search under the busy label; a failing statement is shown and
// the window stays as it was.
void Frm_Pesquisar::pesquisa(bool peloBotao) {
    Mostra_Aguarde(boxmensagem, true);
    try {
        if (paraPacientes())
            pesquisaPacientes(peloBotao);
        else
            pesquisaProfissionais();
    } catch (const DbError& e) {
        Mostra_Aguarde(boxmensagem, false);
        Mostra_Erro(e);
        return;
    }
    Mostra_Aguarde(boxmensagem, false);
}

void Frm_Pesquisar::cmd_pesquisar_Click() { pesquisa(true); }

void Frm_Pesquisar::Timer1_Timer() {
    // One search per arming, with the text the box holds now.
    Timer1->stop();
    if (isUnloading()) return;
    if (txtnome->text().trimmed().isEmpty()) {
        Mostra_Aguarde(boxmensagem, false);
        return;
    }
    pesquisa(false);
}

void Frm_Pesquisar::msgrid_DblClick() {
    // The title row and an empty result hold no one to hand back.
    const bool fora = m_duploForaDasLinhas;
    m_duploForaDasLinhas = false;
    if (fora) return;
    const int linha = msgrid->Row();
    if (linha < 1 || linha >= msgrid->Rows()) return;
    bool ok = false;
    const qint64 id = msgrid->TextMatrix(linha, 1).trimmed().toLongLong(&ok);
    if (!ok) return;
    const QString codigo = formataCodigo(id);

    if (!paraPacientes()) {
        if (Frm_Profissional* f = Forms::ifLoaded<Frm_Profissional>()) f->carregaCodigo(codigo);
    } else if (Frm_Paciente* f = Forms::ifLoaded<Frm_Paciente>()) {
        // The name the load writes must not be completed to a longer one.
        Sem_Autocompletar = true;
        f->carregaCodigo(codigo);
    }
    Unload();
}

void Frm_Pesquisar::cmd_Sair_Click() {
    Linha_Colorida.clear();
    Unload();
}
