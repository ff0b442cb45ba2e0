#include "agenda/Frm_Agenda_Inclui.h"

#include "agenda/BookingChecks.h"
#include "agenda/DayGrid.h"
#include "agenda/Frm_Agenda.h"
#include "registers/Frm_Codigos.h"
#include "registers/Frm_Paciente.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "platform/DataChanged.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"
#include "controls/TypeAhead.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Agenda_Inclui);

// The patient register knows nothing of bookings: this window tells it where
// the name of a patient saved for a booking goes.
static const bool Frm_Agenda_Inclui_recebe_paciente =
    (Frm_Paciente::Devolve_Nome_Agenda = &Forms::handTo<Frm_Agenda_Inclui, &Frm_Agenda_Inclui::recebePaciente>, true);

namespace {

const QString FormatoData = QStringLiteral("dd/MM/yyyy");

// The weekday key of the schedule table, whatever the machine's locale.
QString chaveDia(const QDate& d) {
    static const char* const dias[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
    return QString::fromUtf8(dias[d.dayOfWeek() - 1]);
}

// A stored schedule time as minutes of the day; Null and empty read 00:00.
int minutos(const QVariant& v) {
    const QString s = v.isNull() ? QString() : v.toString().trimmed();
    const QTime t = QTime::fromString(s.left(5), QStringLiteral("HH:mm"));
    return t.isValid() ? t.hour() * 60 + t.minute() : 0;
}

QString hhmm(const QVariant& v) {
    const int m = minutos(v);
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

void selecionaTexto(QComboBox* c, const QString& texto) {
    const int i = c->findText(texto, Qt::MatchFixedString);
    if (i >= 0) c->setCurrentIndex(i);  // a name the list does not hold keeps the selection
}

// The entry whose key is `chave`; false (selection kept) when none has it.
bool selecionaChave(QComboBox* c, const QVariant& chave) {
    const int i = Indice_Da_Lista(c, chave);
    if (i >= 0) c->setCurrentIndex(i);
    return i >= 0;
}

void negrito(QLabel* l, bool b) {
    QFont f = l->font();
    f.setBold(b);
    l->setFont(f);
}

}  // namespace

// ---------------------------------------------------------------- DateField

DateField::DateField(QWidget* parent) : MaskedEdit(QStringLiteral("##/##/####"), parent) {
    setDate(QDate::currentDate());
    // One icon for every date box of the run: a new one reads and decodes
    // its images again, at every opening of the booking window. Kept past
    // the application's end, when no image may be freed any more.
    static const QIcon& seta = *new QIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    QAction* calendario = addAction(seta, QLineEdit::TrailingPosition);
    calendario->setToolTip(QStringLiteral("Calendário"));
    connect(calendario, &QAction::triggered, this, &DateField::abreCalendario);
}

QDate DateField::date() const { return QDate::fromString(Text(), FormatoData); }

void DateField::setDate(const QDate& d) { setText(d.toString(FormatoData)); }

void DateField::keyPressEvent(QKeyEvent* e) {
    const QDate d = date();
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && d.isValid() && e->modifiers() == Qt::NoModifier) {
        setDate(d.addDays(e->key() == Qt::Key_Up ? 1 : -1));
        selectAll();
        return;
    }
    MaskedEdit::keyPressEvent(e);
}

void DateField::abreCalendario() {
    auto* popup = new QCalendarWidget(this);
    popup->setWindowFlags(Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    popup->setGridVisible(true);
    if (date().isValid()) popup->setSelectedDate(date());
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](const QDate& d) {
        setDate(d);
        popup->close();
        setFocus(Qt::OtherFocusReason);
    });
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

// ---------------------------------------------------------------- window

Frm_Agenda_Inclui::Frm_Agenda_Inclui() {
    // The patient button's hand-over ends with this window however it
    // closes (Esc, a confirmation): left set, the book's plain "Cadastro"
    // would save a professional without a word and switch the book to them.
    Limpa_Ao_Fechar(Profissional_Da_Agenda);
    // Plans and kinds of appointment saved elsewhere are listed again. After
    // this window's own register buttons none is chosen; a plan added while
    // the patient register was open, or at another workstation, leaves the
    // one chosen here as it was.
    connect(&DataChanged::instance(), &DataChanged::tabelasAlteradas, this, [this](const QString& tabela) {
        QComboBox* lista = tabela == DataChanged::Convenio           ? Cbo_Convenio
                           : tabela == DataChanged::Tipo_Atendimento ? Cbo_TP_ATEND
                                                                     : nullptr;
        if (!lista) return;
        const QVariant escolhido = lista->currentData();
        try {
            if (lista == Cbo_Convenio) Carrega_Convenios(false);
            else Carrega_Tipos(false);
            if (!m_registroDaLista && escolhido.isValid()) selecionaChave(lista, escolhido);
        } catch (const DbError& e) {
            Mostra_Erro_Listas(e);
        }
    });
    // The patient shown renamed elsewhere in the program takes the new name
    // here, and so does the row the booking was opened from: the old name
    // would be looked up in vain on confirming or leaving the box.
    connect(&DataChanged::instance(), &DataChanged::pacientesAlterados, this, [this] {
        try {
            const QString novo = Nome_Do_Codigo();
            if (!novo.isEmpty() && novo != Txt_Paciente->Text().trimmed()) Toma_Nome_Atual(novo);
        } catch (const DbError&) {
            // the name stays as shown; confirming looks it up again
        }
    });
    setWindowTitle(QStringLiteral(" Marcando consulta"));
    KeyPreview = true;

    auto* lay = new QVBoxLayout(this);

    auto* linhaNome = new QHBoxLayout;
    Txt_Paciente = LumoText::create(this, QStringLiteral("Txt_Paciente"),
                                    {{QStringLiteral("ALABEL"), QStringLiteral("Nome")},
                                     {QStringLiteral("BackColor"), Lumo::OleColor(VbColors::White)},
                                     {QStringLiteral("MaxLength"), 50},
                                     {QStringLiteral("Width"), 6000}});
    linhaNome->addWidget(Txt_Paciente->widget(), 1);
    Command3 = Cria_Botao(this, "Command3", QStringLiteral("+"), QStringLiteral("Inclui novo"));
    linhaNome->addWidget(Command3);
    lay->addLayout(linhaNome);

    auto* g = new QGridLayout;
    Label5 = Cria_Rotulo(this, "Label5", QStringLiteral("Data"));
    Txt_data = new DateField;
    Txt_data->setObjectName(QStringLiteral("Txt_data"));
    Txt_data->setToolTip(QStringLiteral("Data da consulta"));
    Label6 = Cria_Rotulo(this, "Label6", QStringLiteral("Hora"));
    Txt_HORA = new MaskedEdit(QStringLiteral("##:##"));
    Txt_HORA->setObjectName(QStringLiteral("Txt_HORA"));
    Command2 = Cria_Botao(this, "Command2", QStringLiteral("▲"));
    Command1 = Cria_Botao(this, "Command1", QStringLiteral("▼"));
    auto* setas = new QVBoxLayout;
    setas->addWidget(Command2);
    setas->addWidget(Command1);
    g->addWidget(Label5, 0, 0);
    g->addWidget(Txt_data, 1, 0);
    g->addWidget(Label6, 0, 1);
    g->addWidget(Txt_HORA, 1, 1);
    g->addLayout(setas, 1, 2);

    Label4 = Cria_Rotulo(this, "Label4", QStringLiteral("Tipo de atendimento"));
    Cbo_TP_ATEND = new QComboBox;
    Cbo_TP_ATEND->setObjectName(QStringLiteral("Cbo_TP_ATEND"));
    SSCommand2 = Cria_Botao(this, "SSCommand2", QStringLiteral("+"), QStringLiteral("Inclui novo"));
    g->addWidget(Label4, 2, 0);
    g->addWidget(Cbo_TP_ATEND, 3, 0, 1, 2);
    g->addWidget(SSCommand2, 3, 2);

    Label3 = Cria_Rotulo(this, "Label3", QStringLiteral("Convênio:"));
    Cbo_Convenio = new QComboBox;
    Cbo_Convenio->setObjectName(QStringLiteral("Cbo_Convenio"));
    SSCommand1 = Cria_Botao(this, "SSCommand1", QStringLiteral("+"), QStringLiteral("Inclui novo"));
    g->addWidget(Label3, 4, 0);
    g->addWidget(Cbo_Convenio, 5, 0, 1, 2);
    g->addWidget(SSCommand1, 5, 2);
    lay->addLayout(g);

    Label1 = Cria_Rotulo(this, "Label1", QStringLiteral("Notas deste agendamento"));
    txt_OBS = new QLineEdit;
    txt_OBS->setObjectName(QStringLiteral("txt_OBS"));
    txt_OBS->setMaxLength(255);
    lay->addWidget(Label1);
    lay->addWidget(txt_OBS);

    auto* botoes = new QHBoxLayout;
    CMD_Confirmar = Cria_Botao(this, "CMD_Confirmar", QStringLiteral("Confirmar"), QStringLiteral("Cadastra/Altera agendamento"));
    cmd_Sair = Cria_Botao(this, "cmd_Sair", QStringLiteral("Sair"), QStringLiteral("Sai da tela"));
    botoes->addStretch();
    botoes->addWidget(CMD_Confirmar);
    botoes->addWidget(cmd_Sair);
    lay->addLayout(botoes);

    Label2 = Cria_Rotulo(this, "Label2", QStringLiteral("Atendimentos realizados"));
    grid1 = new FlexGrid;
    grid1->setObjectName(QStringLiteral("grid1"));
    // Titled from the start, so an empty list does not show a blank header.
    Titulos_Grid();
    lay->addWidget(Label2);
    lay->addWidget(grid1, 1);

    Txt_cod = new QLineEdit(this);
    Txt_cod->setObjectName(QStringLiteral("Txt_cod"));
    Txt_cod->hide();

    // Focus order: name, date, hour, arrows, kind, its button, plan, its
    // button, notes, confirm, leave, new patient.
    QWidget* ordem[] = {Txt_Paciente->widget(), Txt_data, Txt_HORA, Command2, Command1, Cbo_TP_ATEND, SSCommand2,
                        Cbo_Convenio, SSCommand1, txt_OBS, CMD_Confirmar, cmd_Sair, Command3, grid1};
    for (std::size_t i = 0; i + 1 < std::size(ordem); ++i) setTabOrder(ordem[i], ordem[i + 1]);

    for (QWidget* w : std::initializer_list<QWidget*>{Txt_data, Txt_HORA, Cbo_TP_ATEND, Cbo_Convenio, txt_OBS})
        w->installEventFilter(this);

    connect(CMD_Confirmar, &QPushButton::clicked, this, &Frm_Agenda_Inclui::CMD_Confirmar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, &Frm_Agenda_Inclui::cmd_Sair_Click);
    connect(Command1, &QPushButton::clicked, this, &Frm_Agenda_Inclui::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Frm_Agenda_Inclui::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Frm_Agenda_Inclui::Command3_Click);
    connect(SSCommand1, &QPushButton::clicked, this, &Frm_Agenda_Inclui::SSCommand1_Click);
    connect(SSCommand2, &QPushButton::clicked, this, &Frm_Agenda_Inclui::SSCommand2_Click);

    // The name completes from the patient list, on the user's typing only: a
    // name loaded or handed back by the patient window stays as it came.
    connect(Txt_Paciente, &LumoText::KeyPress, this, [this](short& KeyAscii) {
        TypeAhead::KeyPress(KeyAscii);
        m_digitando = true;
    });
    // A key that changes nothing (the refused apostrophe, a copy) must leave
    // no mark behind: the next change may be the box trimming its blanks, on
    // the key's release or when the field is left (what an input method
    // commits has no release), and completing that text would put another
    // patient's name in the box.
    connect(Txt_Paciente, &LumoText::KeyUp, this, [this](short&, short&) { m_digitando = false; });
    connect(Txt_Paciente, &LumoText::Change, this, [this] {
        const bool digitado = m_digitando && Txt_Paciente->hasFocus();
        m_digitando = false;
        if (Carregando_Consulta || !digitado) return;
        LumoText* box = Txt_Paciente;
        TypeAhead::Completa(CompletionBox{[box] { return box->Text(); }, [box](const QString& s) { box->setText(s); },
                                          [box] { return box->SelStart(); },
                                          [box](int start, int len) {
                                              box->setSelStart(start);
                                              box->setSelLength(len);
                                          }},
                            HiddenLists::List1(), true);
    });
    connect(Txt_Paciente, &LumoText::LostFocus, this, &Frm_Agenda_Inclui::Txt_Paciente_LostFocus);
    connect(txt_OBS, &QLineEdit::textEdited, this, [this] {
        if (Carregando_Consulta) return;
        TypeAhead::Completa(completionBoxOf(txt_OBS), HiddenLists::List5(), false);
    });
}

void Frm_Agenda_Inclui::Form_Load() {
    Centraliza_Form(this);
    // Looked at every load: notes typed and patients registered or renamed
    // at another workstation are offered too; a list is read again only when
    // what it holds changed.
    Atualiza_Obs_Agenda();
    Atualiza_Listas_Pacientes();
    try {
        Carrega_Convenios(true);
        Carrega_Tipos(true);
    } catch (const DbError& e) {
        Mostra_Erro_Listas(e);
    }

    // The row of the appointment book the window opens from.
    if (Frm_Agenda* agenda = Forms::ifLoaded<Frm_Agenda>()) {
        const int row = agenda->Grid_Agenda->Row();
        if (row > 0 && row < agenda->Grid_Agenda->Rows()) {
            m_horaOrigem = agenda->Grid_Agenda->TextMatrix(row, 1).trimmed();
            m_nomeOrigem = agenda->Grid_Agenda->TextMatrix(row, 3).trimmed();
            m_pacienteOrigem = agenda->Grid_Agenda->TextMatrix(row, 7).trimmed();
        }
        m_dataOrigem = agenda->Dia().toString(FormatoData);
    }
}

void Frm_Agenda_Inclui::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    Editando_Texto = false;
}

namespace {
// A drop-down list of a code table: an empty first entry, then one entry per
// row with its key as item data. A failing statement leaves the list empty
// and is thrown on, for the window to say why the list is empty.
void carregaLista(QComboBox* lista, FixedSql sql, const char* campo, const char* chave, const QString& padrao) {
    lista->clear();
    lista->setCurrentIndex(-1);
    Recordset rs = Banco_Dados->OpenRecordset(sql);
    if (rs.RecordCount() > 0) {
        lista->addItem(QString());
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) lista->addItem(rs.Text(campo), rs.Field(chave).toInt());
    }
    lista->setCurrentIndex(-1);
    if (!padrao.isEmpty()) selecionaTexto(lista, padrao);
}
}  // namespace

void Frm_Agenda_Inclui::Mostra_Erro_Listas(const DbError& e) {
    Mostra_Erro(e, QStringLiteral("As listas de convênios e tipos de atendimento não puderam ser lidas:\r"));
}

void Frm_Agenda_Inclui::Carrega_Convenios(bool selecionaPadrao) {
    carregaLista(Cbo_Convenio, "SELECT * FROM convenio order by convenio", "convenio", "Id_Conv",
                 selecionaPadrao ? QStringLiteral("Particular") : QString());
}

void Frm_Agenda_Inclui::Carrega_Tipos(bool selecionaPadrao) {
    carregaLista(Cbo_TP_ATEND, "SELECT * FROM tipo_atendimento order by descr", "descr", "Id_tipo",
                 selecionaPadrao ? QStringLiteral("Consulta") : QString());
}

bool Frm_Agenda_Inclui::Puxa_agenda() {
    try {
        Recordset rs = Banco_Dados->QueryDefs("SP_CONSULTA_PAC_EM_AGENDA_ID").SetParameter("PID", Codigo_Consulta).OpenRecordset();
        if (rs.RecordCount() == 0) {
            // The row still names the booking that is gone; there is nothing
            // left at its hour to move away from.
            m_nomeOrigem.clear();
            return false;
        }
        m_idCarregado = Codigo_Consulta.trimmed();
        Txt_cod->setText(rs.Text("Paciente"));
        Txt_Paciente->setText(rs.Text("nome"));
        Txt_data->setText(rs.Text("Data"));
        Txt_HORA->setText(rs.IsNull("Hora") ? QString() : hhmm(rs.Field("Hora")));
        m_pacienteCarregado = rs.Text("Paciente").trimmed();
        m_dataCarregada = Txt_data->Text().trimmed();
        m_horaCarregada = Txt_HORA->Text().trimmed();
        m_nomeDoCodigo = rs.Text("nome").trimmed();
        txt_OBS->setText(rs.Text("obs"));
        // The booking's own plan and kind, by key: confirming a changed note
        // must not turn a return visit into the default kind, nor move the
        // booking to the first of two plans of one name.
        if (!selecionaChave(Cbo_Convenio, rs.Field("TP_convenio")) && !rs.IsNull("convenio"))
            selecionaTexto(Cbo_Convenio, rs.Text("convenio"));
        selecionaChave(Cbo_TP_ATEND, rs.Field("Tp_Atend"));
        Lista_Atendimentos();
        return true;
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    return false;
}

void Frm_Agenda_Inclui::mostraHorarioLivre(const QString& data, const QString& hora, const QString& profissional) {
    Define_Texto(Txt_data, data);
    Define_Texto(Txt_HORA, hora);
    setWindowTitle(QStringLiteral("Marcando consulta para ") + profissional);
}

void Frm_Agenda_Inclui::recebePaciente(const QString& nome) { Define_Texto(Txt_Paciente->widget(), nome); }

QString Frm_Agenda_Inclui::Procura_Paciente(const QString& nome) {
    Recordset rs = Banco_Dados->OpenRecordset("SELECT id_paciente FROM paciente WHERE nome = ? ORDER BY id_paciente",
                                              {nome});
    return rs.RecordCount() == 0 ? QString() : rs.Text("id_paciente");
}

void Frm_Agenda_Inclui::Txt_Paciente_LostFocus() {
    if (Carregando_Consulta) {
        Carregando_Consulta = false;
        return;
    }
    const QString nome = Txt_Paciente->Text().trimmed();
    if (nome.isEmpty()) return;
    QPointer<Frm_Agenda_Inclui> self(this);
    try {
        Paciente_Da_Agenda = false;
        if (Toma_Nome_Se_Renomeado(nome)) {
            Txt_cod_LostFocus();
            return;
        }
        QString id = Procura_Paciente(nome);
        if (id.isEmpty()) {
            Editando_Texto = false;
            if (Frm_Paciente* paciente = Forms::get<Frm_Paciente>()) {
                paciente->recebeNome(Txt_Paciente->Text());
                Paciente_Da_Agenda = true;
                Txt_cod->clear();
                paciente->Show_Modal();
            }
            if (!self) return;
            id = Procura_Paciente(Txt_Paciente->Text().trimmed());
            if (id.isEmpty()) {
                Txt_Paciente->setText(QString());
                Txt_cod->clear();
                m_nomeDoCodigo.clear();
                Txt_Paciente->SetFocus();
                return;
            }
        }
        Txt_cod->setText(id);
        m_nomeDoCodigo = Txt_Paciente->Text().trimmed();
        Txt_cod_LostFocus();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda_Inclui::Txt_cod_LostFocus() {
    const QString cod = Txt_cod->text();
    if (Carregando_Consulta || cod.isEmpty() || cod == QLatin1String("ID")) return;
    try {
        Recordset rs = Banco_Dados->QueryDefs("SP_CONSULTA_PAC_ID").SetParameter("PID", cod).OpenRecordset();
        if (rs.RecordCount() == 0) return;
        if (!rs.IsNull("convenio")) selecionaTexto(Cbo_Convenio, rs.Text("convenio"));
        Lista_Atendimentos();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

void Frm_Agenda_Inclui::Titulos_Grid() {
    grid1->setCols(3);
    grid1->setRows(1);
    const char* titulos[] = {"Tipo Atendimento", "Data e hora", "Profissional / Especialidade"};
    const int larguras[] = {1500, 1500, 2700};
    for (int c = 0; c < 3; ++c) {
        grid1->setTextMatrix(0, c, QString::fromUtf8(titulos[c]));
        grid1->setColWidth(c, larguras[c]);
    }
}

void Frm_Agenda_Inclui::Lista_Atendimentos() {
    Recordset rs = Banco_Dados->QueryDefs("SP_LISTA_AGENDA_FEITA").SetParameter("PID", Txt_cod->text()).OpenRecordset();
    // The list always belongs to the patient now chosen: without appointments
    // it is left empty rather than showing the previous patient's.
    grid1->Clear();
    Titulos_Grid();
    if (rs.RecordCount() == 0) return;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        const int n = grid1->Rows();
        grid1->setRows(n + 1);
        grid1->setTextMatrix(n, 0, rs.Text("descr"));
        grid1->setTextMatrix(n, 1, rs.Text("Data") + QStringLiteral(" - ") + hhmm(rs.Field("Hora")));
        grid1->setTextMatrix(n, 2, rs.Text("nome_abre") + QStringLiteral(" - ") + rs.Text("Especialidade"));
    }
}

bool Frm_Agenda_Inclui::Paciente_Do_Nome() {
    // The booking goes to the patient whose name is shown: a code left from
    // an earlier name (typed over, confirmed with F4 before leaving the box)
    // is looked up again.
    const QString nome = Txt_Paciente->Text().trimmed();
    if (const QString atual = Nome_Do_Codigo(); !atual.isEmpty() && atual.compare(nome, Qt::CaseInsensitive) == 0)
        return true;
    if (Toma_Nome_Se_Renomeado(nome)) return true;
    const QString id = Procura_Paciente(nome);
    Txt_cod->setText(id);
    m_nomeDoCodigo = id.isEmpty() ? QString() : nome;
    return !id.isEmpty();
}

// The current name of the patient whose code is in Txt_cod; empty when there
// is no code or no such patient any more.
QString Frm_Agenda_Inclui::Nome_Do_Codigo() {
    const QString cod = Txt_cod->text().trimmed();
    if (cod.isEmpty()) return {};
    Recordset rs = Banco_Dados->OpenRecordset("SELECT nome FROM paciente WHERE id_paciente = ?", {cod});
    return rs.RecordCount() == 0 ? QString() : rs.Text("nome").trimmed();
}

// The name box still shows the name its patient code came with, and that
// patient has been renamed since at another workstation, which sends no
// notice here: the booking is hers by code, so the box takes her current name
// instead of looking the old one up in vain. True when it did.
bool Frm_Agenda_Inclui::Toma_Nome_Se_Renomeado(const QString& nome) {
    if (m_nomeDoCodigo.isEmpty() || nome.compare(m_nomeDoCodigo, Qt::CaseInsensitive) != 0) return false;
    const QString atual = Nome_Do_Codigo();
    if (atual.isEmpty() || atual.compare(nome, Qt::CaseInsensitive) == 0) return false;
    Toma_Nome_Atual(atual);
    return true;
}

// The patient shown takes her new name, and so does the row the booking was
// opened from: a move still frees her old hour.
void Frm_Agenda_Inclui::Toma_Nome_Atual(const QString& novo) {
    if (m_nomeOrigem == Txt_Paciente->Text().trimmed()) m_nomeOrigem = novo;
    m_nomeDoCodigo = novo;
    Txt_Paciente->setText(novo);
}

void Frm_Agenda_Inclui::CMD_Confirmar_Click() {
    auto recusa = [this](const BookingChecks::Refusal& r) {
        Seams::MsgBox(r.message, Seams::Buttons::Ok, Seams::Icon::Information);
        QWidget* foco = nullptr;
        switch (r.focus) {
        case BookingChecks::Field::Patient: foco = Txt_Paciente->widget(); break;
        case BookingChecks::Field::Kind: foco = Cbo_TP_ATEND; break;
        case BookingChecks::Field::Plan: foco = Cbo_Convenio; break;
        case BookingChecks::Field::Date: foco = Txt_data; break;
        case BookingChecks::Field::Hour: foco = Txt_HORA; break;
        case BookingChecks::Field::None: break;
        }
        if (foco) Devolve_Foco(foco);
    };
    QString gravado;  // what was stored, for the book's rebuild to report
    int medico = 0;
    QList<QDate> dias;  // the days whose bookings changed
    try {
        BookingChecks::Entries entradas;
        entradas.patientFound = !Txt_Paciente->Text().trimmed().isEmpty() && Paciente_Do_Nome();
        // Read after the lookup: a patient renamed elsewhere now shows her current name.
        const QString nome = Txt_Paciente->Text().trimmed();
        entradas.patientName = nome;
        entradas.kind = Cbo_TP_ATEND->currentText();
        entradas.plan = Cbo_Convenio->currentText();
        if (auto r = BookingChecks::checkEntries(entradas)) {
            recusa(*r);
            return;
        }
        // No time arithmetic on an empty or half-typed hour.
        if (!Valida_Hora(Txt_HORA, false, true)) return;
        const QString hora = Txt_HORA->Text().trimmed();
        const QDate data = Txt_data->date();
        const QString dataTexto = Txt_data->Text().trimmed();
        if (auto r = BookingChecks::checkDay(data, Seams::Today())) {
            recusa(*r);
            return;
        }
        Frm_Agenda* agenda = Forms::ifLoaded<Frm_Agenda>();
        medico = agenda ? agenda->Id_Medico() : 0;
        Recordset cfg = Banco_Dados->QueryDefs("SP_CONFIG_MEDICO")
                            .SetParameter("Pmedico", medico)
                            .SetParameter("pDIA", chaveDia(data))
                            .OpenRecordset();
        std::optional<BookingChecks::DaySchedule> horario;
        if (cfg.RecordCount() != 0)
            horario = BookingChecks::DaySchedule{minutos(cfg.Field("inter_ini")), minutos(cfg.Field("INTER_FIN")),
                                                 minutos(cfg.Field("hora_fin"))};
        if (auto r = BookingChecks::checkSchedule(horario, minutos(hora))) {
            recusa(*r);
            return;
        }
        // The slot may have been blocked at another workstation since the
        // grid was built. Looked at here to refuse before any question, and
        // again inside each write, where no block can come in between.
        auto bloqueio = [&] {
            Recordset bloqueios = Banco_Dados->QueryDefs("SP_Bloqueio")
                                      .SetParameter("PData_bloq", dataTexto)
                                      .SetParameter("PMedico_bloq", medico)
                                      .OpenRecordset();
            QStringList bloqueadas;
            for (; !bloqueios.IsEOF(); bloqueios.MoveNext()) bloqueadas << bloqueios.Text("hora_bloq");
            return BookingChecks::checkBlocks(bloqueadas, hora);
        };
        if (auto r = bloqueio()) {
            recusa(*r);
            return;
        }

        // A loaded booking moved to another day or hour: offer to free its
        // old slot (the row the window was opened from). It is freed only
        // together with the write at the new slot, in the same transaction,
        // so a slot found taken, a "Não", or a failed save leaves it booked.
        bool liberaOrigem = false;
        if (!m_nomeOrigem.isEmpty() && m_nomeOrigem == nome &&
            (m_horaOrigem != hora || m_dataOrigem != dataTexto)) {
            const int r = Seams::MsgBox(QStringLiteral("Data ou Hora diferentes !\rDeseja excluir Data/Hora Selecionada"),
                                        Seams::Buttons::YesNo, Seams::Icon::Question, QStringLiteral("Atenção"));
            liberaOrigem = r == Seams::vbYes && !m_idCarregado.isEmpty();
        }
        const QDate diaOrigem = QDate::fromString(m_dataOrigem, FormatoData);
        bool alterada = false;  // the old booking or the slot changed elsewhere
        // The old booking goes only while it is still the one the book showed.
        auto liberou = [&](const QVariant& chaveNova) {
            if (!liberaOrigem || chaveNova.toString() == m_idCarregado) return true;
            return Banco_Dados->QueryDefs("sp_aGENDA_eXCLUI")
                       .SetParameter("pdata", m_dataOrigem)
                       .SetParameter("PHora", m_horaOrigem)
                       .SetParameter("Pmedico", medico)
                       .SetParameter("PID", m_idCarregado)
                       .SetParameter("ppaciente", m_pacienteOrigem)
                       .Execute() == 1;
        };
        auto consultaSlot = [&] {
            return Banco_Dados->QueryDefs("sp_aGENDA_cONSULTA_hora")
                .SetParameter("pdata", dataTexto)
                .SetParameter("PHora", hora)
                .SetParameter("Pmedico", medico)
                .OpenRecordset();
        };

        const int convenio = Cbo_Convenio->currentData().toInt();
        const int tipo = Cbo_TP_ATEND->currentData().toInt();
        // The window's values, as a new booking and a change store them.
        auto comValores = [&](QueryDef q) {
            q.SetParameter("pdata", dataTexto)
                .SetParameter("PHora", hora)
                .SetParameter("Pmedico", medico)
                .SetParameter("ppaciente", Txt_cod->text())
                .SetParameter("pobs", txt_OBS->text())
                .SetParameter("pTP_convenio", convenio)
                .SetParameter("pTp_Atend", tipo);
            return q;
        };
        // A loaded booking saved back at its own day and hour is a change of
        // that booking alone: while another workstation has cancelled it or
        // given its slot to someone else, the question below would be read as
        // being about it, and "Sim" would write over the other patient.
        const bool propria = !m_idCarregado.isEmpty() && dataTexto == m_dataCarregada && hora == m_horaCarregada;
        // A slot's booking as "key|patient code": the one a change acts on.
        auto consulta = [](Recordset& rs) { return rs.Text("id") + u'|' + rs.Text("id_paciente").trimmed(); };
        auto tem = [&](Recordset& rs, const QString& procurada) {
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
                if (consulta(rs) == procurada) return true;
            return false;
        };
        std::optional<BookingChecks::Refusal> bloqueada;  // found blocked inside a write
        // The check of the slot and the booking are one write transaction, so
        // two workstations cannot both find the same slot free: the second
        // waits for the first and then sees the slot taken. The transaction
        // ends before any question is asked, so no one waits on a dialog.
        {
            Transaction livre(*Banco_Dados);
            bloqueada = bloqueio();
            Recordset slot = consultaSlot();
            // The day is announced even when nothing is written here: a slot
            // found taken was booked from another workstation, which the book
            // may not show yet.
            dias << data;
            const QString carregada = m_idCarregado + u'|' + m_pacienteCarregado;
            if (bloqueada) {
                livre.Commit();
            } else if (propria && !tem(slot, carregada)) {
                livre.Commit();
                alterada = true;
            } else if (slot.RecordCount() == 0) {
                comValores(Banco_Dados->QueryDefs("SP_Agenda_Inc")).Execute();
                if (liberou(QVariant())) {
                    livre.Commit();
                    gravado = QStringLiteral("O agendamento foi gravado");
                    Lembra_Valor(HiddenLists::List5(), txt_OBS->text());
                } else {
                    alterada = true;  // the insert is rolled back with the transaction
                }
            } else {
                livre.Commit();
                // The change goes to the first booking of the slot, unless
                // the slot holds the booking this window loaded: then to that
                // one, so editing one of two bookings of an hour never writes
                // over the other patient's.
                slot.MoveFirst();
                QString alvo = consulta(slot);
                if (tem(slot, carregada)) alvo = carregada;
                if (Seams::MsgBox(QStringLiteral("Hora já agendada !\rDeseja Alterar"), Seams::Buttons::YesNo,
                                  Seams::Icon::Question, QStringLiteral("Atenção")) == Seams::vbYes) {
                    // The question was answered outside the transaction: the
                    // booking it was about must still be in that slot, for the
                    // same patient, and the slot still free of blocks.
                    const QVariant chave = alvo.section(u'|', 0, 0);
                    Transaction altera(*Banco_Dados);
                    bloqueada = bloqueio();
                    Recordset agora = consultaSlot();
                    if (bloqueada) {
                        altera.Commit();
                    } else if (tem(agora, alvo) && liberou(chave)) {
                        comValores(Banco_Dados->QueryDefs("SP_Altera_agenda")).SetParameter("PID", chave).Execute();
                        altera.Commit();
                        gravado = QStringLiteral("A alteração do agendamento foi gravada");
                        Lembra_Valor(HiddenLists::List5(), txt_OBS->text());
                    } else {
                        alterada = true;
                    }
                }
            }
        }
        // Blocked at another workstation just before the write: nothing was
        // written, and the window stays for another hour.
        if (bloqueada) {
            recusa(*bloqueada);
            return;
        }
        if (liberaOrigem && (!gravado.isEmpty() || alterada)) dias.prepend(diaOrigem);
        if (alterada) Seams::MsgBox(DayGrid::TextoAgendaAlterada, Seams::Buttons::Ok, Seams::Icon::Exclamation);
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    Encerra(gravado, medico, dias);
}

void Frm_Agenda_Inclui::Encerra(const QString& gravado, int medico, const QList<QDate>& dias) {
    Editando_Texto = false;
    // The book shows the stored day again; when it cannot read it back, the
    // receptionist still learns the booking was kept. Each day is announced
    // once, and each with what was stored: a booking moved to another day is
    // read back on the day the book shows, the one it left.
    QList<QDate> avisados;
    for (int i = dias.size() - 1; i >= 0; --i) {
        if (avisados.contains(dias[i])) continue;
        avisados << dias[i];
        Dados_Alterados::Agenda(medico, dias[i], gravado);
    }
    Unload();
}

void Frm_Agenda_Inclui::Passo_Hora(int sinal) {
    const QTime t = QTime::fromString(Txt_HORA->Text(), QStringLiteral("HH:mm"));
    if (!t.isValid()) return;  // nothing to step from
    Txt_HORA->setText(t.addSecs(sinal * Intervalo_Agenda * 60).toString(QStringLiteral("HH:mm")));
}

void Frm_Agenda_Inclui::Command2_Click() { Passo_Hora(+1); }
void Frm_Agenda_Inclui::Command1_Click() { Passo_Hora(-1); }

void Frm_Agenda_Inclui::Command3_Click() {
    Profissional_Da_Agenda = true;
    if (Frm_Paciente* f = Forms::get<Frm_Paciente>()) {
        Limpa_Controles(f);
        f->Show_Modal();
    }
}

void Frm_Agenda_Inclui::SSCommand1_Click() {
    // A plan saved there is listed here through the data-change notice.
    const QScopedValueRollback<bool> registro(m_registroDaLista, true);
    if (Frm_Convenio* f = Forms::get<Frm_Convenio>()) f->Show_Modal();
}

void Frm_Agenda_Inclui::SSCommand2_Click() {
    const QScopedValueRollback<bool> registro(m_registroDaLista, true);
    if (Frm_Tipo_Atendimento* f = Forms::get<Frm_Tipo_Atendimento>()) f->Show_Modal();
}

void Frm_Agenda_Inclui::cmd_Sair_Click() {
    Editando_Texto = false;
    Unload();
}

void Frm_Agenda_Inclui::Form_KeyPress(int& KeyAscii) {
    if (KeyAscii == vbKey::Return) {
        KeyAscii = 0;
        SendTab();
    } else if (KeyAscii == vbKey::Escape) {
        KeyAscii = 0;
        Unload();
    }
}

void Frm_Agenda_Inclui::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (KeyCode == vbKey::F4) {
        KeyCode = 0;
        CMD_Confirmar_Click();
    }
}

bool Frm_Agenda_Inclui::eventFilter(QObject* o, QEvent* e) {
    auto* w = static_cast<QWidget*>(o);
    auto labelOf = [this](QObject* c) -> QLabel* {
        if (c == Txt_data) return Label5;
        if (c == Txt_HORA) return Label6;
        if (c == Cbo_TP_ATEND) return Label4;
        if (c == Cbo_Convenio) return Label3;
        if (c == txt_OBS) return Label1;
        return nullptr;
    };
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        const bool in = e->type() == QEvent::FocusIn;
        // A message box or a popup taking the focus is not leaving the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (!in && (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)) return false;
        if (QLabel* l = labelOf(o)) negrito(l, in);
        if (o != Txt_HORA) Destaca_Campo(w, in);
        if (o == txt_OBS) Editando_Texto = in;
        if (o == Txt_HORA && !in) Valida_Hora(Txt_HORA, true, false);
    } else if (e->type() == QEvent::KeyPress && (o == Txt_HORA || o == txt_OBS)) {
        auto* ke = static_cast<QKeyEvent*>(e);
        int ascii = ke->key() == Qt::Key_Backspace ? 8 : (ke->text().size() == 1 ? ke->text()[0].unicode() : 0);
        if (o == txt_OBS) {
            TypeAhead::KeyPress(ascii);
        } else if (ascii >= 32 || ascii == 8) {
            if (Filtra_Numero(ascii) == 0) return true;
        }
    }
    return false;
}
