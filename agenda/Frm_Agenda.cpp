#include "agenda/Frm_Agenda.h"

#include "controls/Ampulheta.h"
#include "agenda/DayGrid.h"
#include "agenda/Dr_Agenda_1.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "agenda/Frm_Config.h"
#include "agenda/Frm_Localiza_Agenda.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/TypeAhead.h"
#include "platform/DataChanged.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"
#include "registers/Frm_Paciente.h"
#include "registers/Frm_Profissional.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Agenda);

// The professional register knows nothing of this window: this tells it
// where a professional saved for this window's list goes.
static const bool Frm_Agenda_recebe_profissional =
    (Frm_Profissional::Devolve_Agenda = &Forms::handTo<Frm_Agenda, &Frm_Agenda::Recebe_Profissional>, true);

namespace {

using namespace DayGrid;

// The two lines are joined by a carriage return; the message box shows it as a line break.
const QString PerguntaExcluir = QStringLiteral("Existe consulta Marcada neste período\rDeseja excluir");

bool marcaEspecial(const QString& m) { return m == QLatin1String("A") || m == QLatin1String("B"); }

}  // namespace

Frm_Agenda::Frm_Agenda() {
    setWindowTitle(QStringLiteral(" Agendamento de Consultas"));
    KeyPreview = true;

    Cbo_medico = new QComboBox(this);
    Cbo_medico->setObjectName(QStringLiteral("Cbo_medico"));
    Cbo_medico->setEditable(false);
    Cbo_medico->setMinimumWidth(280);
    setBackColor(Cbo_medico, VbColors::White);
    Cbo_medico->installEventFilter(this);

    Lbl_Esp = Cria_Rotulo(this, "Lbl_Esp", QStringLiteral("Especialidade"));

    Calendario = new QCalendarWidget(this);
    Calendario->setObjectName(QStringLiteral("Calendario"));
    Calendario->setToolTip(QStringLiteral("data da consulta"));
    Calendario->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    Calendario->setGridVisible(true);

    Grid_Agenda = new FlexGrid(this);
    Grid_Agenda->setObjectName(QStringLiteral("Grid_Agenda"));
    // Low enough that the notice, shown above it, fits in the height the
    // calendar and buttons already take: the window keeps its size.
    Grid_Agenda->setMinimumSize(700, 240);

    lBL_dia_seMANA = Cria_Rotulo(this, "lBL_dia_seMANA", QStringLiteral("data"));
    QFont big = lBL_dia_seMANA->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 3);
    lBL_dia_seMANA->setFont(big);
    Lbl_HORA = Cria_Rotulo(this, "Lbl_HORA", QStringLiteral("Horário -"));
    lBl_hORARIO_INI = Cria_Rotulo(this, "lBl_hORARIO_INI", QString());
    lBL = Cria_Rotulo(this, "lBL", QStringLiteral("às"));
    lBl_hORARIO_FIN = Cria_Rotulo(this, "lBl_hORARIO_FIN", QString());
    Lbl_INTER = Cria_Rotulo(this, "Lbl_INTER", QString());
    LBL_INTERVALO = Cria_Rotulo(this, "LBL_INTERVALO", QStringLiteral("Intervalo -"));
    lBl_inter_INI = Cria_Rotulo(this, "lBl_inter_INI", QString());
    LBL_AS = Cria_Rotulo(this, "LBL_AS", QStringLiteral("às"));
    lBl_inter_fin = Cria_Rotulo(this, "lBl_inter_fin", QString());

    Frame_Atencao = new QGroupBox(QStringLiteral("Atenção"), this);
    Frame_Atencao->setObjectName(QStringLiteral("Frame_Atencao"));
    auto* aviso = new QLabel(QStringLiteral("Se desejar este dia da semana para este Profissional, clique no botão abaixo "
                                            "para configurar dias e horários."),
                             Frame_Atencao);
    aviso->setObjectName(QStringLiteral("Label_Atencao"));
    aviso->setWordWrap(true);
    SSPanel5 = Cria_Botao(Frame_Atencao, "SSPanel5", QStringLiteral("Dias e horários"),
                     QStringLiteral("Configura dias e horários"));
    auto* fa = new QVBoxLayout(Frame_Atencao);
    fa->addWidget(aviso);
    fa->addWidget(SSPanel5, 0, Qt::AlignHCenter);
    Frame_Atencao->hide();

    // Holds the focus after a row is selected so the next arrow key comes here.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    // Out of sight: it only holds the focus.
    Text1->setFixedSize(1, 1);
    Text1->setFrame(false);
    Text1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(65500);

    CMD_Atualizar = Cria_Botao(this, "CMD_Atualizar", QStringLiteral("Agendar"), QStringLiteral("Novo agendamento"));
    cmd_exclui = Cria_Botao(this, "cmd_exclui", QStringLiteral("Desmarcar"), QStringLiteral("Desmarcar consulta"));
    cmd_exclui->setEnabled(false);
    BT_Bloquear = Cria_Botao(this, "BT_Bloquear", QStringLiteral("Bloquear"), QStringLiteral("Bloquea horário"));
    Command4 = Cria_Botao(this, "Command4", QStringLiteral("Atendido"), QStringLiteral("Marque como atendido"));
    Command4->setEnabled(false);
    Command3 = Cria_Botao(this, "Command3", QStringLiteral("Cadastro"), QStringLiteral("Pula para o cadastro de pacientes"));
    Command3->setEnabled(false);
    Command1 = Cria_Botao(this, "Command1", QStringLiteral("Cadastrar"), QStringLiteral("Cadastra profissional"));
    Cmd_localizar = Cria_Botao(this, "Cmd_localizar", QStringLiteral("Localizar"), QStringLiteral("Localiza paciente na agenda"));
    cmd_imprimir = Cria_Botao(this, "cmd_imprimir", QStringLiteral("Imprimir"), QStringLiteral("Imprimir agenda"));
    cmd_Sair = Cria_Botao(this, "cmd_Sair", QStringLiteral("Sair"), QStringLiteral("Sai da tela"));

    // Placed outside the visible part of its panel, as it always was.
    auto* painelProf = new QWidget(this);
    painelProf->setObjectName(QStringLiteral("Painel_Profissional"));
    painelProf->setFixedHeight(Command1->sizeHint().height());
    Command2 = Cria_Botao(painelProf, "Command2", QStringLiteral("Cadastro"), QString());
    Command2->move(-twipsToPixels(5040), 0);

    // Layout: professional on top; calendar and commands on the left; the day on the right.
    auto* topo = new QHBoxLayout;
    topo->addWidget(Cria_Rotulo(this, "Label_Profissional", QStringLiteral("Profissional")));
    topo->addWidget(Cbo_medico);
    topo->addWidget(Command1);
    topo->addWidget(painelProf);
    topo->addWidget(Lbl_Esp, 1);

    auto* esquerda = new QVBoxLayout;
    esquerda->addWidget(Calendario);
    for (QPushButton* b : {CMD_Atualizar, cmd_exclui, BT_Bloquear, Command4, Command3, Cmd_localizar, cmd_imprimir,
                           cmd_Sair})
        esquerda->addWidget(b);
    esquerda->addWidget(Text1);
    esquerda->addStretch(1);

    auto* horario = new QHBoxLayout;
    for (QLabel* l : {Lbl_HORA, lBl_hORARIO_INI, lBL, lBl_hORARIO_FIN, Lbl_INTER, LBL_INTERVALO, lBl_inter_INI, LBL_AS,
                      lBl_inter_fin})
        horario->addWidget(l);
    horario->addStretch(1);

    auto* direita = new QVBoxLayout;
    direita->addWidget(lBL_dia_seMANA);
    direita->addLayout(horario);
    direita->addWidget(Frame_Atencao);
    direita->addWidget(Grid_Agenda, 1);

    auto* corpo = new QHBoxLayout;
    corpo->addLayout(esquerda);
    corpo->addLayout(direita, 1);
    auto* tudo = new QVBoxLayout(this);
    tudo->addLayout(topo);
    tudo->addLayout(corpo, 1);

    Define_Grid();
    Limpa_Grid();

    connect(Cbo_medico, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_filling || i < 0) return;
        // A pick that changes the entry runs the step here; the activation
        // the list sends right after it must not run it twice.
        m_escolhaFeita = true;
        QTimer::singleShot(0, this, [this] { m_escolhaFeita = false; });
        Cbo_medico_Click();
    });
    // Picking the entry already shown runs the step too: it is how the day
    // is re-read by hand.
    connect(Cbo_medico, &QComboBox::activated, this, [this](int i) {
        const bool feita = m_escolhaFeita;
        m_escolhaFeita = false;
        if (m_filling || i < 0 || feita) return;
        Cbo_medico_Click();
    });
    connect(Calendario, &QCalendarWidget::selectionChanged, this, [this] {
        m_diaEscolhido = true;
        QTimer::singleShot(0, this, [this] { m_diaEscolhido = false; });
        Monta_Grid();
    });
    // A click on the day already shown reads it again, as picking the shown
    // professional does; a click that changed the day has read it already.
    connect(Calendario, &QCalendarWidget::clicked, this, [this] {
        const bool escolhido = m_diaEscolhido;
        m_diaEscolhido = false;
        if (!escolhido) Monta_Grid();
    });
    connect(Grid_Agenda, &FlexGrid::SelChange, this, [this] { Grid_Agenda_SelChange(); });
    connect(Grid_Agenda, &FlexGrid::DblClick, this, [this] { CMD_Atualizar_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(SSPanel5, &QPushButton::clicked, this, [this] { SSPanel5_Click(); });
    connect(CMD_Atualizar, &QPushButton::clicked, this, [this] { CMD_Atualizar_Click(); });
    connect(cmd_exclui, &QPushButton::clicked, this, [this] { cmd_exclui_Click(); });
    connect(BT_Bloquear, &QPushButton::clicked, this, [this] { BT_Bloquear_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Cmd_localizar, &QPushButton::clicked, this, [this] { Cmd_localizar_Click(); });
    connect(cmd_imprimir, &QPushButton::clicked, this, [this] { cmd_imprimir_Click(); });
    connect(cmd_Sair, &QPushButton::clicked, this, [this] { cmd_Sair_Click(); });

    // Data changed by another window: the list and the day are read again.
    // Changes made from here are already on screen.
    const DataChanged& dados = DataChanged::instance();
    connect(&dados, &DataChanged::profissionaisAlterados, this, [this] {
        m_pendenteProfissionais = true;
        Aplica_Alteracoes();
    });
    connect(&dados, &DataChanged::pacientesAlterados, this, [this] {
        m_pendenteDia = true;
        Aplica_Alteracoes();
    });
    connect(&dados, &DataChanged::horariosAlterados, this, [this](int medico) {
        if (medico != 0 && medico != Id_Medico()) return;
        m_pendenteSemana = true;
        Aplica_Alteracoes();
    });
    connect(&dados, &DataChanged::agendaAlterada, this,
            [this](int medico, const QDate& data, const QString& gravado) {
                if (m_gravando || !Tem_Profissional()) return;
                if ((medico != 0 && medico != Id_Medico()) || (data.isValid() && data != Dia())) return;
                // The booking window's confirmation: it has closed its work
                // on the selected row, and the day is shown as stored at once
                // (a patient saved meanwhile included).
                m_pendenteSemana = m_pendenteDia = false;
                Monta_Grid_Apos_Gravar(gravado);
            });
}

// ------------------------------------------------------------------ load

// Changes announced while the window is hidden or has another window open
// over it wait: that window may work on the selected row (the patient
// register opened on it), and a hidden window is read when it is shown.
void Frm_Agenda::Aplica_Alteracoes() {
    if (!isVisible() || m_modalDepth > 0 || isUnloading()) return;
    if (m_pendenteProfissionais) {
        m_pendenteProfissionais = m_pendenteSemana = m_pendenteDia = false;
        Recarrega_Mostrado();
    } else if (m_pendenteSemana) {
        // Other hours: other rows, read from the first.
        m_pendenteSemana = m_pendenteDia = false;
        Monta_Grid();
    } else if (m_pendenteDia) {
        m_pendenteDia = false;
        // A renamed patient shows with the same row still selected.
        const int row = Grid_Agenda->Row();
        Monta_Grid();
        if (row > 0 && row < Grid_Agenda->Rows()) {
            Grid_Agenda->setRow(row);
            Grid_Agenda_SelChange();
        }
    }
}

void Frm_Agenda::showEvent(QShowEvent* e) {
    VForm::showEvent(e);
    Aplica_Alteracoes();
}

// The shown day's bookings or blocks were changed here: the grid already
// shows it; other windows hear of it.
void Frm_Agenda::Avisa_Agenda() {
    const bool antes = m_gravando;
    m_gravando = true;
    Dados_Alterados::Agenda(Id_Medico(), Dia());
    m_gravando = antes;
}

void Frm_Agenda::Carrega_Profissionais() {
    m_filling = true;
    Cbo_medico->clear();
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * fROM medico order by nome_medico");
        for (; !rs.IsEOF(); rs.MoveNext())
            Cbo_medico->addItem(rs.Text(u"NOME_MEDICO"), rs.Field(u"Id_medico").toInt());
        m_assinaturaProfissionais = Assinatura_Profissionais();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Cbo_medico->setCurrentIndex(-1);
    m_filling = false;
}

// The list as stored now, in a few bytes per professional: another
// workstation's new, renamed or deleted professional changes it.
QString Frm_Agenda::Assinatura_Profissionais() {
    Recordset rs = Banco_Dados->OpenRecordset("SELECT Id_medico, NOME_MEDICO, Especialidade FROM medico ORDER BY Id_medico");
    QString out;
    for (; !rs.IsEOF(); rs.MoveNext())
        out += rs.Text(u"Id_medico") + u'\x1f' + rs.Text(u"NOME_MEDICO") + u'\x1f' + rs.Text(u"Especialidade") + u'\n';
    return out;
}

void Frm_Agenda::Form_Load() {
    // Opens at a size that shows a morning of slots with their remarks on a
    // 1366x768 desk, never smaller than its layout needs.
    if (const QScreen* tela = screen()) {
        const QRect livre = tela->availableGeometry();
        resize(QSize(std::min(1280, livre.width() - 40), std::min(680, livre.height() - 60))
                   .expandedTo(minimumSizeHint()));
    }
    Centraliza_Form(this);
    Lbl_Esp->setText(QString());
    Timer1->stop();

    {
        const QSignalBlocker quiet(Calendario);
        Calendario->setSelectedDate(Seams::Today());
    }

    Carrega_Profissionais();
    if (Cbo_medico->count() == 1) {
        Cbo_medico->setCurrentIndex(0);
        Destaca_Campo(Cbo_medico, false);
    }
    if (!Ultimo_Profissional.isEmpty()) {
        // A remembered name no longer in the list (renamed or deleted meanwhile)
        // selects nothing.
        if (Seleciona_Profissional(Ultimo_Profissional)) Destaca_Campo(Cbo_medico, false);
    }

    Esconde_Rotulos();
    lBL_dia_seMANA->setText(dayCaption(Dia()));
    Monta_Grid();
}

void Frm_Agenda::Esconde_Rotulos() {
    for (QLabel* l : {lBL_dia_seMANA, lBl_hORARIO_INI, lBl_hORARIO_FIN, lBl_inter_INI, lBl_inter_fin, Lbl_INTER})
        l->setText(QString());
    for (QLabel* l : {lBl_hORARIO_INI, lBl_hORARIO_FIN, lBl_inter_INI, lBl_inter_fin, Lbl_INTER, Lbl_HORA, LBL_AS,
                      LBL_INTERVALO, lBL})
        l->hide();
}

void Frm_Agenda::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    Timer1->stop();
}

void Frm_Agenda::Form_Activate() {
    if (!Cbo_medico->currentText().isEmpty()) Define_Foco(Grid_Agenda);
}

bool Frm_Agenda::eventFilter(QObject* o, QEvent* e) {
    if (o == Cbo_medico) {
        if (e->type() == QEvent::FocusIn) Destaca_Campo(Cbo_medico, true);
        else if (e->type() == QEvent::FocusOut) Destaca_Campo(Cbo_medico, false);
    } else if (o == Text1 && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const int code = keyCodeOf(ke->key());
        int shift = (ke->modifiers() & Qt::ShiftModifier ? vbShift::Shift : 0) |
                    (ke->modifiers() & Qt::ControlModifier ? vbShift::Ctrl : 0) |
                    (ke->modifiers() & Qt::AltModifier ? vbShift::Alt : 0);
        Text1_KeyDown(code, shift);
        return true;  // what is typed there is never used
    }
    return VForm::eventFilter(o, e);
}

// ------------------------------------------------------------ state read

void Frm_Agenda::mostraDia(const QDate& dia, const QVariant& idMedico, const QString& nomeMedico) {
    Calendario->setSelectedDate(dia);
    const int i = Indice_Da_Lista(Cbo_medico, idMedico, nomeMedico);
    if (i >= 0) Cbo_medico->setCurrentIndex(i);
}

void Frm_Agenda::selecionaConsulta(const QString& hora, const QString& paciente) {
    for (int r = 1; r < Grid_Agenda->Rows(); ++r) {
        if (Grid_Agenda->TextMatrix(r, ColHora) == hora && Grid_Agenda->TextMatrix(r, ColPaciente) == paciente &&
            !Grid_Agenda->TextMatrix(r, ColId).isEmpty()) {
            Grid_Agenda->setRow(r);
            Grid_Agenda_SelChange();
            break;
        }
    }
}

QDate Frm_Agenda::Dia() const { return Calendario->selectedDate(); }

bool Frm_Agenda::Tem_Profissional() const { return Cbo_medico->currentIndex() >= 0; }

int Frm_Agenda::Id_Medico() const { return Tem_Profissional() ? Cbo_medico->currentData().toInt() : 0; }

bool Frm_Agenda::Seleciona_Profissional(const QString& nome) {
    const int i = Cbo_medico->findText(nome, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i < 0) return false;
    if (Cbo_medico->currentIndex() == i) {
        Cbo_medico_Click();
    } else {
        Cbo_medico->setCurrentIndex(i);  // runs the click step through the change signal
        if (m_filling) Cbo_medico_Click();
    }
    return true;
}

void Frm_Agenda::Cbo_medico_Click() {
    if (!Tem_Profissional()) return;
    try {
        // The key goes to the database as a value, never inside the text.
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM medico WHERE Id_medico = ?", {Id_Medico()});
        // A professional deleted meanwhile has no specialty to show.
        Lbl_Esp->setText(rs.RecordCount() > 0 ? rs.Text(u"Especialidade") : QString());
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    Ultimo_Profissional = Cbo_medico->currentText();
    Monta_Grid();
}

// ------------------------------------------------------------ the grid

void Frm_Agenda::Define_Grid() {
    Grid_Agenda->setCols(NumCols);
    Grid_Agenda->setRows(2);
    static const int widths[NumCols] = {250, 550, 1300, 3900, 0, 1500, 1900, 0};
    for (int c = 0; c < NumCols; ++c) Grid_Agenda->setColWidth(c, widths[c]);
    Grid_Agenda->setRows(1);
    static const char* headers[NumCols] = {"", "Hora", "Tipo", "Paciente", "ID", "Convênio", "Obs", "ID PACIENTE"};
    for (int c = 0; c < NumCols; ++c) Grid_Agenda->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
}

void Frm_Agenda::Limpa_Grid() {
    Grid_Agenda->setRows(1);
    Atualiza_Botoes();
}

// The buttons that act on a booking are live only while the selected row
// holds one. A cancelled or blocked row keeps the ids it had, but no patient.
void Frm_Agenda::Atualiza_Botoes() {
    const int row = Grid_Agenda->Row();
    const bool booked = Grid_Agenda->Rows() > 1 && row >= 1 && row < Grid_Agenda->Rows() &&
                        !Grid_Agenda->TextMatrix(row, ColId).trimmed().isEmpty() &&
                        !Grid_Agenda->TextMatrix(row, ColPaciente).trimmed().isEmpty() &&
                        Grid_Agenda->TextMatrix(row, ColMarca) != QLatin1String("B");
    Command4->setEnabled(booked);
    cmd_exclui->setEnabled(booked);
    Command3->setEnabled(booked);
}

void Frm_Agenda::Pinta_Linha(int row, unsigned bgr) {
    const int keepCol = Grid_Agenda->Col();
    Grid_Agenda->setRow(row);
    for (int c = 0; c < Grid_Agenda->Cols(); ++c) {
        Grid_Agenda->setCol(c);
        Grid_Agenda->setCellBackColor(bgr);
    }
    Grid_Agenda->setCol(keepCol);
}

void Frm_Agenda::Marca_Horario_Bloqueado() {
    const int row = Grid_Agenda->Row();
    Grid_Agenda->setCol(ColMarca);
    Grid_Agenda->setText(QStringLiteral("B"));
    Grid_Agenda->setCellFontBold(true);
    Pinta_Linha(row, VbColors::Red);
    Grid_Agenda->setCol(ColPaciente);
    Grid_Agenda->setCellForeColor(VbColors::White);
    Grid_Agenda->setText(TextoBloqueado);
    Grid_Agenda->setCol(ColMarca);
}

void Frm_Agenda::Mostra_Erro_Agenda(const DbError& e) {
    if (m_inTick) {
        // Every refresh of an outage would fail alike: one message says it.
        if (m_erroNoRefresh) return;
        m_erroNoRefresh = true;
    }
    if (!m_gravado.isEmpty()) {
        Mostra_Erro(e, m_gravado + QStringLiteral(", mas a agenda não pôde ser atualizada:\r"), Seams::Icon::Exclamation);
        return;
    }
    Mostra_Erro(e);
}

bool Frm_Agenda::Monta_Grid_Apos_Gravar(const QString& gravado) {
    m_gravado = gravado;
    const bool ok = Monta_Grid();
    m_gravado.clear();
    return ok;
}

bool Frm_Agenda::Monta_Grid() {
    Ampulheta ampulheta;
    Define_Grid();
    Limpa_Grid();

    const QString legenda = dayCaption(Dia());
    lBL_dia_seMANA->setText(legenda);
    setWindowTitle(QStringLiteral("Agendamento de Consultas ") + legenda);

    if (!Tem_Profissional()) return true;

    Linha_Grid = 1;
    Total_Registros = 0;

    Day day;
    try {
        day = DayGrid::load(Id_Medico(), Dia());
    } catch (const DbError& e) {
        Mostra_Erro_Agenda(e);
        return false;
    }

    // The refresh compares the day's signature with this one, so it follows
    // every build, a day without hours or bookings included.
    m_assinatura = DayGrid::signature(day);

    if (!day.hasSchedule) {
        for (QLabel* l : {lBl_hORARIO_INI, Lbl_INTER, lBl_hORARIO_FIN, lBl_inter_INI, lBl_inter_fin}) l->setText(QString());
        for (QLabel* l : {Lbl_HORA, LBL_AS, LBL_INTERVALO, lBL}) l->hide();
        Limpa_Grid();
        Frame_Atencao->show();
        return true;
    }
    Frame_Atencao->hide();

    const Schedule& s = day.schedule;
    Intervalo_Agenda = s.length;
    if (s.start != 0) {
        for (QLabel* l : {Lbl_HORA, lBL, Lbl_INTER, lBl_hORARIO_INI, lBl_hORARIO_FIN}) l->show();
        lBl_hORARIO_INI->setText(hhmm(s.start));
        lBl_hORARIO_FIN->setText(hhmm(s.end));
        Lbl_INTER->setText(QStringLiteral("Intervalo de ") + hhmm(s.length));
    } else {
        for (QLabel* l : {Lbl_HORA, lBL, Lbl_INTER, lBl_hORARIO_INI, lBl_hORARIO_FIN}) l->hide();
    }
    if (s.pauseStart == 0) {
        for (QLabel* l : {LBL_INTERVALO, LBL_AS, lBl_inter_INI, lBl_inter_fin}) l->hide();
    } else {
        for (QLabel* l : {LBL_INTERVALO, LBL_AS, lBl_inter_INI, lBl_inter_fin}) l->show();
        lBl_inter_INI->setText(hhmm(s.pauseStart));
        lBl_inter_fin->setText(hhmm(s.pauseEnd));
    }

    Total_Consultas = static_cast<int>(day.bookings.size());

    // The grid takes the day's row count once.
    Grid_Agenda->setRows(1 + static_cast<int>(day.rows.size()));
    int n = 0;
    for (const Row& r : day.rows) {
        ++n;
        Linha_Grid = static_cast<short>(n);
        Grid_Agenda->setTextMatrix(n, ColHora, r.hora);
        if (r.booking) {
            Grid_Agenda->setTextMatrix(n, ColPaciente, r.paciente);
            Grid_Agenda->setTextMatrix(n, ColConvenio, r.convenio);
            Grid_Agenda->setTextMatrix(n, ColTipo, r.tipo);
            Grid_Agenda->setTextMatrix(n, ColObs, r.obs);
            Grid_Agenda->setRow(n);
            Grid_Agenda->setCol(ColObs);
            Grid_Agenda->setCellAlignment(1);
            Grid_Agenda->setTextMatrix(n, ColIdPaciente, r.idPaciente);
            if (r.attended) {
                Grid_Agenda->setCol(ColMarca);
                Grid_Agenda->setText(QStringLiteral("A"));
                Grid_Agenda->setCellFontBold(false);
                Pinta_Linha(n, VbColors::Attended);
            }
            Grid_Agenda->setTextMatrix(n, ColId, r.id);
        }
    }

    Total_Registros = static_cast<int>(day.blocks.size());
    for (int n = 1; n < Grid_Agenda->Rows(); ++n) {
        const Row& r = day.rows[static_cast<std::size_t>(n - 1)];
        if (!r.blocked) continue;
        Grid_Agenda->setRow(n);
        Marca_Horario_Bloqueado();
    }

    Timer1->start();
    if (Grid_Agenda->Rows() > 1) Grid_Agenda->setRow(1);
    Grid_Agenda->setCol(ColMarca);
    Grid_Agenda_SelChange();
    return true;
}

// ------------------------------------------------------------ selection

void Frm_Agenda::Grid_Agenda_SelChange() {
    Define_Foco(Grid_Agenda);
    Atualiza_Botoes();
    if (Grid_Agenda->Rows() <= 1) return;

    Linha_Grid = static_cast<short>(Grid_Agenda->Row());

    for (int r = 0; r < Grid_Agenda->Rows(); ++r) {
        if (Grid_Agenda->TextMatrix(r, ColMarca) == QLatin1String("X")) {
            Grid_Agenda->setTextMatrix(r, ColMarca, QString());
            Pinta_Linha(r, VbColors::White);
            break;
        }
    }

    Grid_Agenda->setRow(Linha_Grid);
    Grid_Agenda->setCol(ColMarca);
    if (marcaEspecial(Grid_Agenda->Text())) return;

    Grid_Agenda->setCellAlignment(4);
    Grid_Agenda->setText(QStringLiteral("X"));
    Grid_Agenda->setCellFontBold(true);
    Pinta_Linha(Linha_Grid, VbColors::Yellow);
    Define_Foco(Text1);
}

void Frm_Agenda::Text1_KeyDown(int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    QPointer<Frm_Agenda> self(this);
    Grid_Agenda->setCol(ColMarca);
    if (KeyCode == vbKey::Down) {
        Define_Foco(Grid_Agenda);
        QCoreApplication::processEvents();
        if (!self) return;
        const int last = Grid_Agenda->Rows() - 1;
        if (Grid_Agenda->Row() < last) {
            Grid_Agenda->setRow(Grid_Agenda->Row() + 1);
            if (marcaEspecial(Grid_Agenda->TextMatrix(Grid_Agenda->Row(), ColMarca)) && Grid_Agenda->Row() < last)
                Grid_Agenda->setRow(Grid_Agenda->Row() + 1);
            Grid_Agenda_SelChange();
        }
    } else if (KeyCode == vbKey::Up) {
        QCoreApplication::processEvents();
        if (!self) return;
        if (Grid_Agenda->Row() > 1) {
            Grid_Agenda->setRow(Grid_Agenda->Row() - 1);
            if (marcaEspecial(Grid_Agenda->TextMatrix(Grid_Agenda->Row(), ColMarca)) && Grid_Agenda->Row() > 1)
                Grid_Agenda->setRow(Grid_Agenda->Row() - 1);
            Grid_Agenda_SelChange();
        }
    }
    Define_Foco(Grid_Agenda);
}

void Frm_Agenda::SSPanel5_Click() {
    // The week saved there, and a professional changed through its
    // "Cadastrar", reach this window through the data-change notices.
    Config_Da_Agenda = true;
    try {
        Mostra_Modal(Forms::get<Frm_Config>());
    } catch (const DbError&) {
    }
}

void Frm_Agenda::Timer1_Timer() {
    // While a window opened from here is open the day is left as it is: the
    // booking window works on the selected row, and a rebuild underneath it
    // would select another one. The window's own confirmation rebuilds.
    if (m_inTick || m_modalDepth > 0) return;
    m_inTick = true;
    try {
        // Not the count alone: a booking moved to another slot elsewhere, or
        // one cancelled and another made between two ticks, keeps the count.
        bool lido = true;
        if (Tem_Profissional()) {
            if (Assinatura_Profissionais() != m_assinaturaProfissionais) {
                Recarrega_Mostrado();  // reads the day too
            } else if (DayGrid::loadSignature(Id_Medico(), Dia()) != m_assinatura || Atendido_Alterado) {
                lido = Monta_Grid();
                if (lido) Atendido_Alterado = false;
            }
        }
        if (lido) {
            m_erroNoRefresh = false;
            // A patient registered or renamed at another workstation, or a
            // note typed there, is offered while typing here too, and the
            // booking window finds its notes read. After the day: a server
            // out of reach has already said so there, and is not waited for
            // again.
            Atualiza_Obs_Agenda();
            Atualiza_Listas_Pacientes();
        }
    } catch (const DbError& e) {
        Mostra_Erro_Agenda(e);
    }
    m_inTick = false;
}

// ------------------------------------------------------------ commands

bool Frm_Agenda::Dia_Passado() {
    if (Seams::Today() > Dia()) {
        Seams::MsgBox(QStringLiteral("Agenda já realizada"), Seams::Buttons::Ok, Seams::Icon::Information);
        return true;
    }
    return false;
}

// Holds the refresh while something modal is up over the book, and lets it
// go however that ends: a failure thrown out of the modal window must not
// leave the book without its refresh for the rest of the day.
class Frm_Agenda::EsperaModal {
public:
    explicit EsperaModal(Frm_Agenda* f) : m_f(f) { ++f->m_modalDepth; }
    ~EsperaModal() {
        if (m_f) --m_f->m_modalDepth;
    }
    EsperaModal(const EsperaModal&) = delete;
    EsperaModal& operator=(const EsperaModal&) = delete;

private:
    QPointer<Frm_Agenda> m_f;
};

// The refresh waits while the question is up: a rebuild underneath it would
// renumber the rows, and the answer would act on another slot.
bool Frm_Agenda::Pergunta_Excluir() {
    QPointer<Frm_Agenda> self(this);
    int r;
    {
        const EsperaModal espera(this);
        r = Seams::MsgBox(PerguntaExcluir, Seams::Buttons::YesNo, Seams::Icon::Question, QStringLiteral("Atenção"));
    }
    return self && r == Seams::vbYes;
}

int Frm_Agenda::Mostra_Modal(VForm* f) {
    if (!f) return 0;
    QPointer<Frm_Agenda> self(this);
    int r;
    {
        const EsperaModal espera(this);
        r = f->Show_Modal();
    }
    if (self) Aplica_Alteracoes();
    return r;
}

void Frm_Agenda::CMD_Atualizar_Click() {
    Carregando_Consulta = false;
    if (Grid_Agenda->Rows() <= 1) return;
    const int row = Grid_Agenda->Row();
    if (Grid_Agenda->TextMatrix(row, ColMarca) == QLatin1String("B")) return;
    QPointer<Frm_Agenda> self(this);
    try {
        QPointer<Frm_Agenda_Inclui> inclui = Forms::get<Frm_Agenda_Inclui>();
        if (!inclui) return;
        const QString id = Grid_Agenda->TextMatrix(row, ColId);
        bool carregada = false;
        if (!id.trimmed().isEmpty()) {
            Codigo_Consulta = id;
            Carregando_Consulta = true;
            carregada = inclui->Puxa_agenda();
            // A row whose booking was just cancelled (it keeps its id until
            // the next build) or deleted elsewhere is a free slot again: the
            // window opens on its day and hour, not on an empty hour and the
            // date of the machine.
            if (!carregada) Carregando_Consulta = false;
        }
        if (!inclui) return;
        if (!carregada)
            inclui->mostraHorarioLivre(dayText(Dia()), Grid_Agenda->TextMatrix(row, ColHora), Cbo_medico->currentText());
        {
            const EsperaModal espera(this);
            inclui->Show_Modal();
        }
        if (self) Aplica_Alteracoes();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Carregando_Consulta = false;
    if (self) Define_Foco(Grid_Agenda);
}

// The booking a row shows, deleted only while it is still that booking: its
// key, at the day, hour and professional shown, for the patient shown.
// Returns how many went (0 or 1).
int Frm_Agenda::Exclui_Mostrada(int row) {
    return Banco_Dados->QueryDefs(u"sp_aGENDA_eXCLUI")
        .SetParameter(u"pdata", dayText(Dia()))
        .SetParameter(u"PHora", Grid_Agenda->TextMatrix(row, ColHora))
        .SetParameter(u"Pmedico", Id_Medico())
        .SetParameter(u"PID", Grid_Agenda->TextMatrix(row, ColId).trimmed())
        .SetParameter(u"ppaciente", Grid_Agenda->TextMatrix(row, ColIdPaciente).trimmed())
        .Execute();
}

// Another workstation changed what the row showed: nothing was done here,
// and the day is read again so the receptionist sees what is there now.
void Frm_Agenda::Agenda_Alterada() {
    Seams::MsgBox(TextoAgendaAlterada, Seams::Buttons::Ok, Seams::Icon::Exclamation);
    Monta_Grid();
}

void Frm_Agenda::cmd_exclui_Click() {
    if (Grid_Agenda->Rows() <= 1) return;
    if (Dia_Passado()) return;
    Linha_Grid = static_cast<short>(Grid_Agenda->Row());
    if (Grid_Agenda->TextMatrix(Linha_Grid, ColMarca) != QLatin1String("X")) return;
    if (Grid_Agenda->TextMatrix(Linha_Grid, ColPaciente).trimmed().isEmpty()) return;

    if (!Pergunta_Excluir()) return;
    try {
        Transaction t(*Banco_Dados);
        if (Exclui_Mostrada(Linha_Grid) == 0) {
            t.Commit();
            Agenda_Alterada();
            return;
        }
        t.Commit();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    for (int c : {ColTipo, ColConvenio, ColPaciente, ColObs}) Grid_Agenda->setTextMatrix(Linha_Grid, c, QString());
    Atualiza_Botoes();
    Avisa_Agenda();
}

namespace {
// A slot's bookings as "key|patient" pairs, in key order: what the grid
// shows of an hour is compared with what is stored there.
QStringList bookingsOf(Recordset& rs) {
    QStringList out;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out << rs.Text(u"id") + u'|' + rs.Text(u"id_paciente");
    out.sort();
    return out;
}
}  // namespace

// The bookings the grid shows at the hour of `row`: rows of that hour still
// holding a patient (a row cancelled or blocked here keeps its key, not its
// patient).
QStringList Frm_Agenda::Consultas_Mostradas(const QString& hora) const {
    QStringList out;
    for (int r = 1; r < Grid_Agenda->Rows(); ++r) {
        if (Grid_Agenda->TextMatrix(r, ColHora) != hora || Grid_Agenda->TextMatrix(r, ColMarca) == QLatin1String("B"))
            continue;
        const QString id = Grid_Agenda->TextMatrix(r, ColId).trimmed();
        if (id.isEmpty() || Grid_Agenda->TextMatrix(r, ColPaciente).trimmed().isEmpty()) continue;
        out << id + u'|' + Grid_Agenda->TextMatrix(r, ColIdPaciente).trimmed();
    }
    out.sort();
    return out;
}

void Frm_Agenda::BT_Bloquear_Click() {
    if (Grid_Agenda->Rows() <= 1) return;
    if (Dia_Passado()) return;
    Linha_Grid = static_cast<short>(Grid_Agenda->Row());
    const int row = Linha_Grid;
    const QString data = dayText(Dia());
    const int medico = Id_Medico();
    const QString marca = Grid_Agenda->TextMatrix(row, ColMarca);
    const QString hora = Grid_Agenda->TextMatrix(row, ColHora);
    const bool bloqueia = marca.isEmpty() || marca == QLatin1String("X");
    const QStringList vistas = Consultas_Mostradas(hora);

    auto consultaHora = [&] {
        return Banco_Dados->QueryDefs(u"sp_aGENDA_cONSULTA_hora")
            .SetParameter(u"pdata", data)
            .SetParameter(u"PHora", hora)
            .SetParameter(u"Pmedico", medico)
            .OpenRecordset();
    };
    auto bloqueada = [&] {
        Recordset b = Banco_Dados->QueryDefs(u"SP_Bloqueio")
                          .SetParameter(u"PData_bloq", data)
                          .SetParameter(u"PMedico_bloq", medico)
                          .OpenRecordset();
        for (; !b.IsEOF(); b.MoveNext())
            if (normalHora(b.Text(u"hora_bloq")) == hora) return true;
        return false;
    };

    try {
        Recordset rs = consultaHora();
        // A block removes the bookings of the hour: only those the grid shows.
        if (bloqueia && bookingsOf(rs) != vistas) {
            Agenda_Alterada();
            return;
        }
        if (rs.RecordCount() > 0) {
            if (!Pergunta_Excluir()) {
                // The row shows the slot's booking again, as stored.
                rs.MoveFirst();
                Grid_Agenda->setTextMatrix(row, ColHora, normalHora(rs.Text(u"Hora")));
                Grid_Agenda->setTextMatrix(row, ColPaciente, rs.Text(u"nome"));
                Grid_Agenda->setTextMatrix(row, ColObs, rs.Text(u"obs"));
                return;
            }
        }

        if (bloqueia) {
            // The check, the block and the removal of the slot's bookings are
            // one transaction: a failure leaves none of it done, and no other
            // workstation's change comes between the check and the write.
            {
                Transaction t(*Banco_Dados);
                Recordset agora = consultaHora();
                if (bookingsOf(agora) != vistas || bloqueada()) {
                    t.Commit();
                    Agenda_Alterada();
                    return;
                }
                Banco_Dados->QueryDefs(u"SP_Agenda_Inc_BLOQUEO")
                    .SetParameter(u"PData_bloq", data)
                    .SetParameter(u"PHora_bloq", hora)
                    .SetParameter(u"PMedico_bloq", medico)
                    .Execute();
                for (int r = 1; r < Grid_Agenda->Rows(); ++r) {
                    if (Grid_Agenda->TextMatrix(r, ColHora) != hora) continue;
                    const QString id = Grid_Agenda->TextMatrix(r, ColId).trimmed();
                    if (vistas.contains(id + u'|' + Grid_Agenda->TextMatrix(r, ColIdPaciente).trimmed()))
                        Exclui_Mostrada(r);
                }
                t.Commit();
            }
            for (int r = 1; r < Grid_Agenda->Rows(); ++r)
                if (r != row && Grid_Agenda->TextMatrix(r, ColHora) == hora)
                    for (int c : {ColTipo, ColConvenio, ColPaciente, ColObs}) Grid_Agenda->setTextMatrix(r, c, QString());
            Grid_Agenda->setRow(row);
            Marca_Horario_Bloqueado();
            Atualiza_Botoes();
            Avisa_Agenda();
        } else if (marca == QLatin1String("B")) {
            {
                Transaction t(*Banco_Dados);
                const int livres = Banco_Dados->QueryDefs(u"SP_Bloqueio_Exclui")
                                       .SetParameter(u"PData_bloq", data)
                                       .SetParameter(u"PHora_bloq", hora)
                                       .SetParameter(u"PMedico_bloq", medico)
                                       .Execute();
                t.Commit();
                // Freed elsewhere already: the slot may hold a booking by now.
                if (livres == 0) {
                    Agenda_Alterada();
                    return;
                }
            }
            Grid_Agenda->setRow(row);
            Grid_Agenda->setCol(ColMarca);
            Grid_Agenda->setCellFontBold(false);
            for (int c = 0; c < Grid_Agenda->Cols(); ++c) {
                Grid_Agenda->setCol(c);
                Grid_Agenda->setCellBackColor(VbColors::White);
                Grid_Agenda->setCellForeColor(0);
            }
            for (int c : {ColMarca, ColPaciente, ColObs}) Grid_Agenda->setTextMatrix(row, c, QString());
            Grid_Agenda->setCol(ColMarca);
            Avisa_Agenda();
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda::Command4_Click() {
    if (Grid_Agenda->Rows() <= 1) return;
    Linha_Grid = static_cast<short>(Grid_Agenda->Row());
    const int row = Linha_Grid;
    if (Grid_Agenda->TextMatrix(row, ColMarca) == QLatin1String("B")) return;

    const QString id = Grid_Agenda->TextMatrix(row, ColId).trimmed();
    Atendido_Alterado = true;
    if (id.isEmpty()) return;  // a free slot: nobody to mark
    try {
        bool atendido = false;
        {
            // The mark toggles the booking the row shows, as it shows it: the
            // check and the write are one transaction.
            Transaction t(*Banco_Dados);
            Recordset rs = Banco_Dados->QueryDefs(u"SP_CONSULTA_AGENDA_ID").SetParameter(u"PID", id).OpenRecordset();
            atendido = rs.RecordCount() > 0 && rs.Field(u"atendido").toBool();
            const bool comoMostrada =
                rs.RecordCount() > 0 && rs.Text(u"Data") == dayText(Dia()) &&
                normalHora(rs.Text(u"Hora")) == Grid_Agenda->TextMatrix(row, ColHora) &&
                rs.Field(u"Medico").toInt() == Id_Medico() &&
                rs.Text(u"Paciente") == Grid_Agenda->TextMatrix(row, ColIdPaciente).trimmed() &&
                !Grid_Agenda->TextMatrix(row, ColPaciente).trimmed().isEmpty() &&
                atendido == (Grid_Agenda->TextMatrix(row, ColMarca) == QLatin1String("A"));
            if (!comoMostrada) {
                t.Commit();
                Agenda_Alterada();
                return;
            }
            Banco_Dados->QueryDefs(u"SP_ALTERA_ATENDIDO")
                .SetParameter(u"PID", id)
                .SetParameter(u"psimounao", static_cast<short>(atendido ? 0 : 1))
                .Execute();
            t.Commit();
        }
        Grid_Agenda->setRow(row);
        Grid_Agenda->setCol(ColMarca);
        if (atendido) {
            Grid_Agenda->setText(QString());
            Grid_Agenda->setCellFontBold(true);
            Pinta_Linha(row, VbColors::White);
        } else {
            Grid_Agenda->setText(QStringLiteral("A"));
            Grid_Agenda->setCellFontBold(false);
            Pinta_Linha(row, VbColors::Attended);
        }
        Avisa_Agenda();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda::Command3_Click() {
    // The button keeps its state when a day without rows is built; the
    // header row is nobody's booking, and its "ID PACIENTE" title is no code.
    if (Grid_Agenda->Rows() <= 1 || Grid_Agenda->Row() < 1) return;
    Linha_Grid = static_cast<short>(Grid_Agenda->Row());
    const QString codigo = Grid_Agenda->TextMatrix(Linha_Grid, ColIdPaciente);
    if (codigo.trimmed().isEmpty()) return;
    try {
        Frm_Paciente* f = Forms::get<Frm_Paciente>();
        if (!f) return;
        f->carregaCodigo(codigo);
        // A patient renamed there shows here, the same row still selected,
        // once the register closes (see Aplica_Alteracoes): the refresh timer
        // would not notice, since the number of bookings stays the same.
        Mostra_Modal(f);
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda::Command1_Click() {
    // A save there hands the saved professional back (Recebe_Profissional);
    // the list follows any change made there when the register closes.
    Profissional_Da_Agenda = true;
    try {
        Mostra_Modal(Forms::get<Frm_Profissional>());
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda::Command2_Click() {
    try {
        Mostra_Modal(Forms::get<Frm_Profissional>());
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// The professional register opened from "Cadastrar" hands back the one it
// saved: the list is read again and that name chosen (the first of that name,
// letter case and accents aside), which runs the professional choice.
void Frm_Agenda::Recebe_Profissional(const QString& nome) {
    Carrega_Profissionais();
    Cbo_medico->setCurrentIndex(Indice_Do_Nome(Cbo_medico, nome));
}

// After a window that reaches the professional register: it may have renamed
// the shown professional, changed their specialty or deleted them. The list,
// the heading and the printed day list take the saved values, the same
// professional still shown (found by key); the day is built again either way.
void Frm_Agenda::Recarrega_Mostrado() {
    const QVariant chave = Cbo_medico->currentData();
    Carrega_Profissionais();
    const int i = Indice_Da_Lista(Cbo_medico, chave);
    if (i >= 0) Cbo_medico->setCurrentIndex(i);  // runs the click step: heading and day
    else Monta_Grid();                            // deleted there: no day to show
}

void Frm_Agenda::Cmd_localizar_Click() {
    try {
        Mostra_Modal(Forms::get<Frm_Localiza_Agenda>());
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda::cmd_imprimir_Click() {
    const EsperaModal espera(this);
    Imprime_Agenda_Do_Dia(Dia(), Tem_Profissional() ? QString::number(Id_Medico()) : QString(),
                          Cbo_medico->currentText(), Lbl_Esp->text(), lBl_hORARIO_INI->text(), lBl_hORARIO_FIN->text());
}

void Frm_Agenda::cmd_Sair_Click() { Unload(); }

void Frm_Agenda::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    switch (KeyCode) {
    case vbKey::Return:
    case vbKey::F4:
        KeyCode = 0;
        CMD_Atualizar_Click();
        break;
    case vbKey::F11:
        KeyCode = 0;
        cmd_exclui_Click();
        break;
    case vbKey::F12:
        KeyCode = 0;
        BT_Bloquear_Click();
        break;
    case vbKey::Escape:
        KeyCode = 0;
        Unload();
        break;
    default:
        break;
    }
}
