#include "agenda/Frm_Localiza_Agenda.h"

#include "agenda/Frm_Agenda.h"
#include "agenda/DayGrid.h"
#include "platform/DataEnvironment.h"
#include "platform/TextCompare.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/VbColor.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Localiza_Agenda);

namespace {

// The bookings of the patients whose name begins with the typed text, as
// typed (a trailing blank is part of it). The prefix test ignores letter case
// and takes % and _ as ordinary characters.
// On the file the patients are read from the name index and their bookings
// from the index by patient, in that order, whatever the engine knows of the
// tables: a file without planner statistics would otherwise read every
// booking for one prefix.
const DeCommandRegistrar commands({
    {"Consulta_agenda", {"pnome"},
     "SELECT Paciente.nome AS nome, Medico.NOME_MEDICO AS NOME_MEDICO, Agenda.Data AS Data, Agenda.Hora AS Hora, "
     "Medico.Id_medico AS Id_medico "
     VORLEN_SERVER_FORM("FROM Paciente INDEXED BY ix_paciente_nome "
                        "CROSS JOIN Agenda INDEXED BY ix_agenda_paciente ON Agenda.Paciente = Paciente.id_paciente "
                        "CROSS JOIN medico AS Medico ON Agenda.Medico = Medico.Id_medico ",
                        "FROM (Agenda INNER JOIN Paciente ON Agenda.Paciente = Paciente.id_paciente) "
                        "INNER JOIN medico AS Medico ON Agenda.Medico = Medico.Id_medico ")
     "WHERE " VORLEN_STARTS_WITH("Paciente.nome", ":pnome") " ORDER BY Agenda.id"},
});

QRect twips(int x, int y, int w, int h) { return QRect(twipsToPixels(x), twipsToPixels(y), twipsToPixels(w), twipsToPixels(h)); }

}  // namespace

Frm_Localiza_Agenda::Frm_Localiza_Agenda() {
    setWindowTitle(QStringLiteral(" Pesquisa agenda"));
    setBackColor(this, 0xE0E0E0);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(twipsToPixels(7740), twipsToPixels(4275));
    KeyPreview = true;

    auto* frPesquisa = new QGroupBox(QStringLiteral("Pesquisa"), this);
    frPesquisa->setObjectName(QStringLiteral("Frame_Pesquisa"));
    frPesquisa->setGeometry(twips(15, 0, 7755, 3105));
    auto* frNome = new QGroupBox(QStringLiteral("Nome"), frPesquisa);
    frNome->setObjectName(QStringLiteral("Frame_Nome"));
    frNome->setGeometry(twips(105, 240, 7545, 615));
    txtnome = new QLineEdit(frNome);
    txtnome->setObjectName(QStringLiteral("txtnome"));
    txtnome->setGeometry(twips(165 - 105, 240, 7230, 285));
    msgrid = new FlexGrid(frPesquisa);
    msgrid->setObjectName(QStringLiteral("msgrid"));
    msgrid->setGeometry(twips(90, 960, 7560, 2055));

    boxmensagem = new QLabel(this);
    boxmensagem->setObjectName(QStringLiteral("boxmensagem"));
    boxmensagem->setGeometry(twips(-90, 3105, 8145, 345));
    boxmensagem->setAutoFillBackground(true);
    boxmensagem->setAlignment(Qt::AlignCenter);

    auto* esc = new QLabel(QStringLiteral("ESC"), this);
    esc->setGeometry(twips(6810, 3465, 225, 165));
    esc->setAlignment(Qt::AlignCenter);
    QFont pequena = esc->font();
    pequena.setPointSize(6);
    esc->setFont(pequena);
    cmd_Sair = new QPushButton(QStringLiteral("Sair"), this);
    cmd_Sair->setObjectName(QStringLiteral("cmd_Sair"));
    cmd_Sair->setGeometry(twips(6300, 3780, 1365, 390));
    cmd_Sair->setAutoDefault(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2500);

    setTabOrder(txtnome, msgrid);
    setTabOrder(msgrid, cmd_Sair);

    txtnome->installEventFilter(this);
    msgrid->viewport()->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(msgrid, &FlexGrid::DblClick, this, [this] { msgrid_DblClick(); });
    connect(cmd_Sair, &QPushButton::clicked, this, [this] { cmd_Sair_Click(); });
}

void Frm_Localiza_Agenda::Form_Load() {
    Centraliza_Form(this);
    Define_Grid();
    Timer1->start();
}

bool Frm_Localiza_Agenda::eventFilter(QObject* watched, QEvent* e) {
    if (isUnloading()) return false;
    if (watched == txtnome) {
        switch (e->type()) {
        case QEvent::FocusIn:
            Destaca_Campo(txtnome, true);
            break;
        case QEvent::FocusOut:
            Destaca_Campo(txtnome, false);
            break;
        case QEvent::KeyRelease:
            // Each key arms the timer anew: the search waits for a pause in the typing.
            Timer1->start();
            break;
        default:
            break;
        }
    } else if (watched == msgrid->viewport() && e->type() == QEvent::MouseButtonDblClick) {
        m_linhaClicada = msgrid->rowAt(static_cast<QMouseEvent*>(e)->position().toPoint().y());
    }
    return false;
}

void Frm_Localiza_Agenda::Form_KeyPress(int& KeyAscii) {
    if (focusWidget() == txtnome) Converte_Maiuscula(KeyAscii);
}

void Frm_Localiza_Agenda::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == vbKey::Escape) {
        KeyCode = 0;
        cmd_Sair_Click();
    } else if (KeyCode == vbKey::Return && focusWidget() == txtnome) {
        KeyCode = 0;
        SendTab();
    }
}

void Frm_Localiza_Agenda::Define_Grid() {
    msgrid->setCols(5);
    msgrid->setRows(1);
    msgrid->setRow(0);
    const struct {
        const char* titulo;
        int largura;
    } colunas[4] = {{"Paciente", 3500}, {"Data", 1000}, {"Hora", 500}, {"Profissional", 2500}};
    int largura[4];
    for (int c = 0; c < 4; ++c) largura[c] = colunas[c].largura;
    // The date and time columns were sized for a narrower font: at the grid's
    // 8 points "dd/mm/yyyy" and "HH:MM" would be cut short. They grow to show
    // their whole text and the patient's column gives up the same width, so
    // the columns still fill the grid as before.
    auto larguraDe = [this](const QString& amostra) {
        QStyleOptionViewItem opt;
        opt.initFrom(msgrid);
        opt.font = msgrid->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.features = QStyleOptionViewItem::HasDisplay;
        opt.text = amostra;
        const int celula = msgrid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), msgrid).width();
        return celula + (msgrid->showGrid() ? 1 : 0);
    };
    const struct {
        int coluna;
        const char* amostra;
    } larguras_minimas[] = {{1, "00/00/0000"}, {2, "00:00"}};
    for (const auto& m : larguras_minimas) {
        const int twips = larguraDe(QString::fromLatin1(m.amostra)) * 15;
        if (largura[m.coluna] < twips) {
            largura[0] -= twips - largura[m.coluna];
            largura[m.coluna] = twips;
        }
    }
    for (int c = 0; c < 4; ++c) {
        msgrid->setCol(c);
        msgrid->setColWidth(c, largura[c]);
        msgrid->setTextMatrix(0, c, QString::fromUtf8(colunas[c].titulo));
    }
    msgrid->setColWidth(4, 0);
}

void Frm_Localiza_Agenda::Timer1_Timer() {
    // A tick that falls due while a search runs (the busy label lets events
    // through) would only repeat the same search.
    if (m_pesquisando) return;
    m_pesquisando = true;
    Pesquisa_Agenda();
    m_pesquisando = false;
    if (!isUnloading()) Timer1->stop();
}

void Frm_Localiza_Agenda::Pesquisa_Agenda() {
    Conta_Coluna = 0;
    const QString texto = txtnome->text();
    if (!texto.trimmed().isEmpty()) {
        Mostra_Aguarde(boxmensagem, true);
        try {
            if (DE::IsOpen(u"Consulta_agenda")) DE::Close(u"Consulta_agenda");
            Recordset& rs = DE::Run(u"Consulta_agenda", {texto});
            // The last result's rows go before the grid is cleared: only the
            // title row is left to clear.
            msgrid->setRows(1);
            msgrid->Clear();
            Define_Grid();
            if (rs.RecordCount() > 0) rs.MoveFirst();
            // The grid takes its final size once; the current cell ends where
            // a row-by-row fill leaves it: the last row, first column.
            const int linhas = rs.Size();
            msgrid->setRows(1 + linhas);
            for (int linha = 1; !rs.IsEOF(); ++linha) {
                const QString valores[5] = {rs.Text(u"nome"), rs.Text(u"Data"),
                                            DayGrid::normalHora(rs.Text(u"Hora")), rs.Text(u"NOME_MEDICO"),
                                            rs.Text(u"Id_medico")};
                rs.MoveNext();
                // Rows alternate light yellow and white; the alternation goes
                // on from the last search of either search window.
                const bool tinge = Linha_Colorida.isEmpty();
                for (int c = 0; c < 5; ++c)
                    msgrid->setCellAt(linha, c, valores[c], tinge ? VbColors::Stripe : VbColors::White);
                Linha_Colorida = tinge ? QStringLiteral("D") : QString();
            }
            if (linhas > 0) {
                msgrid->setRow(linhas);
                msgrid->setCol(0);
            }
        } catch (const DbError& e) {
            Mostra_Aguarde(boxmensagem, false);
            Mostra_Erro(e);
            return;
        }
    }
    Mostra_Aguarde(boxmensagem, false);
}

void Frm_Localiza_Agenda::msgrid_DblClick() {
    const int clicada = m_linhaClicada;
    m_linhaClicada = -1;
    // Only a booking row leads anywhere: not the heading, not an empty result.
    if (clicada == 0) return;
    const int linha = msgrid->Row();
    if (linha < 1 || linha >= msgrid->Rows()) return;
    const QString paciente = msgrid->TextMatrix(linha, 0);
    const QString hora = msgrid->TextMatrix(linha, 2);
    msgrid->setCol(1);
    const QDate dia = QDate::fromString(msgrid->Text(), QStringLiteral("dd/MM/yyyy"));
    msgrid->setCol(4);
    const QString chave = msgrid->Text();
    if (!dia.isValid() || chave.isEmpty()) return;

    Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
    try {
        Recordset rs = Banco_Dados->OpenRecordset("select * from medico where Id_medico = ?", {chave.toLongLong()});
        if (agenda) {
            QVariant idMedico;
            QString nomeMedico;
            if (rs.RecordCount() > 0) {
                rs.MoveFirst();
                idMedico = rs.Field(u"Id_medico");
                nomeMedico = rs.Text(u"NOME_MEDICO");
            }
            agenda->mostraDia(dia, idMedico, nomeMedico);
            // The receptionist came for the booking picked here.
            agenda->selecionaConsulta(hora, paciente);
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    Unload();
}

void Frm_Localiza_Agenda::cmd_Sair_Click() {
    Linha_Colorida.clear();
    Unload();
}
