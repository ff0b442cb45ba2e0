#include "agenda/Frm_Config.h"
#include "registers/Frm_Profissional.h"

#include "agenda/DayGrid.h"
#include "agenda/Frm_Agenda.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/MaskedEdit.h"
#include "platform/DataChanged.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Config);

// The professional register knows nothing of this window: this tells it
// where a professional saved for this window's list goes.
static const bool Frm_Config_recebe_profissional =
    (Frm_Profissional::Devolve_Config = &Forms::handTo<Frm_Config, &Frm_Config::Recebe_Profissional>, true);

namespace {

struct DiaInfo {
    const char* key;    // stored in config_medico.dia
    const char* nome;   // part of the control names
    const char* titulo; // caption of the working-day box
};
// Sunday first: the week is shown and stored in this order.
const DiaInfo kDias[7] = {
    {"dom", "dom", "Domingo"}, {"seg", "seg", "Segunda"}, {"ter", "ter", "Terça"},  {"qua", "qua", "Quarta"},
    {"qui", "qui", "Quinta"},  {"sex", "sex", "Sexta"},   {"sáb", "sab", "Sábado"},
};

const int kLinha = 24;  // one weekday's line, the same in the three frames

MaskedEdit* novaHora(QWidget* parent, const QString& name) {
    auto* m = new MaskedEdit(QStringLiteral("##:##"), parent);
    m->setObjectName(name);
    m->Format = QStringLiteral("hh:mm");
    m->setFixedWidth(52);
    m->setEnabled(false);
    return m;
}

bool vazia(const MaskedEdit* m) { return m->Text() == QLatin1String("__:__"); }

// A box's text as a time of day. "24:00" is read as 23:59, as leaving the box
// turns it into; anything that is not a whole "HH:MM" time is refused.
std::optional<QTime> horaDe(const MaskedEdit* m) {
    const QString t = m->Text();
    if (t == QLatin1String("24:00")) return QTime(23, 59);
    const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm"));
    if (!tm.isValid() || tm.toString(QStringLiteral("HH:mm")) != t) return std::nullopt;
    return tm;
}

// Schedule times are kept as "HH:MM" text, which the day grid reads back.
QString gravavel(const QTime& t) { return t.toString(QStringLiteral("HH:mm")); }

}  // namespace

Frm_Config::Frm_Config() {
    // Opened from the book, the list takes the book's professional once; a
    // later opening from the menu starts empty, however this one closed.
    Limpa_Ao_Fechar(Config_Da_Agenda);
    setWindowTitle(QStringLiteral(" Dias e Horários dos profissionais"));
    KeyPreview = true;

    auto* raiz = new QVBoxLayout(this);

    // ---- professional
    auto* frProf = new QGroupBox(QStringLiteral("Profissional"), this);
    frProf->setObjectName(QStringLiteral("Frame_Profissional"));
    auto* lp = new QHBoxLayout(frProf);
    Cbo_medico = new QComboBox(frProf);
    Cbo_medico->setObjectName(QStringLiteral("Cbo_medico"));
    Cbo_medico->setEditable(false);
    // With a placeholder the list stays without a selection when it is filled.
    Cbo_medico->setPlaceholderText(QStringLiteral(" "));
    Cbo_medico->setMinimumWidth(320);
    Command1 = new QPushButton(QStringLiteral("Cadastrar"), frProf);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("Cadastra profissional"));
    Command1->setAutoDefault(false);
    lp->addWidget(Cbo_medico, 1);
    lp->addWidget(Command1);
    raiz->addWidget(frProf);

    // ---- the three frames, one line per weekday across them. The pause
    // boxes are created before the working-day boxes, so the clearing
    // routines untick the pauses first.
    auto* frPausa = new QGroupBox(QStringLiteral("Horários de pausas"), this);
    frPausa->setObjectName(QStringLiteral("Frame_Pausas"));
    auto* frDias = new QGroupBox(QStringLiteral("Dias e horários"), this);
    frDias->setObjectName(QStringLiteral("Frame_Dias"));
    auto* frInter = new QGroupBox(QStringLiteral("Intervalos"), this);
    frInter->setObjectName(QStringLiteral("Frame_Intervalos"));
    auto* gPausa = new QGridLayout(frPausa);
    auto* gDias = new QGridLayout(frDias);
    auto* gInter = new QGridLayout(frInter);

    for (int i = 0; i < 7; ++i) {
        const QString n = QString::fromUtf8(kDias[i].nome);
        Dia& d = Dias[static_cast<std::size_t>(i)];
        d.dia = QString::fromUtf8(kDias[i].key);
        d.ck_pau = new QCheckBox(QStringLiteral("Sim de:"), frPausa);
        d.ck_pau->setObjectName(QStringLiteral("ck_%1_pau_ini").arg(n));
        d.pau_ini = novaHora(frPausa, QStringLiteral("Txt_%1_pau_ini").arg(n));
        d.pau_fin = novaHora(frPausa, QStringLiteral("Txt_%1_pau_fin").arg(n));
        gPausa->addWidget(d.ck_pau, i, 0);
        gPausa->addWidget(d.pau_ini, i, 1);
        gPausa->addWidget(new QLabel(QStringLiteral("às"), frPausa), i, 2);
        gPausa->addWidget(d.pau_fin, i, 3);
        gPausa->setRowMinimumHeight(i, kLinha);
    }
    for (int i = 0; i < 7; ++i) {
        const QString n = QString::fromUtf8(kDias[i].nome);
        Dia& d = Dias[static_cast<std::size_t>(i)];
        d.ck_hora = new QCheckBox(QString::fromUtf8(kDias[i].titulo), frDias);
        d.ck_hora->setObjectName(QStringLiteral("ck_%1_hora").arg(n));
        d.hora_ini = novaHora(frDias, QStringLiteral("Txt_%1_hora_ini").arg(n));
        d.hora_fin = novaHora(frDias, QStringLiteral("Txt_%1_hora_fin").arg(n));
        gDias->addWidget(d.ck_hora, i, 0);
        gDias->addWidget(d.hora_ini, i, 1);
        gDias->addWidget(new QLabel(QStringLiteral("às"), frDias), i, 2);
        gDias->addWidget(d.hora_fin, i, 3);
        gDias->setRowMinimumHeight(i, kLinha);
    }
    for (int i = 0; i < 7; ++i) {
        const QString n = QString::fromUtf8(kDias[i].nome);
        Dia& d = Dias[static_cast<std::size_t>(i)];
        d.intervalo = novaHora(frInter, QStringLiteral("cbo_intervalo_%1").arg(n));
        gInter->addWidget(d.intervalo, i, 0);
        gInter->setRowMinimumHeight(i, kLinha);
    }
    auto* linhas = new QHBoxLayout;
    linhas->addWidget(frDias);
    linhas->addWidget(frPausa);
    linhas->addWidget(frInter);
    raiz->addLayout(linhas);

    // ---- commands, each with the key that runs it shown above
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    auto comando = [&](const QString& name, const QString& tecla, const QString& dica, QStyle::StandardPixmap pic) {
        auto* col = new QVBoxLayout;
        auto* rotulo = new QLabel(tecla, this);
        rotulo->setAlignment(Qt::AlignCenter);
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setIcon(style()->standardIcon(pic));
        b->setIconSize(QSize(32, 32));
        b->setToolTip(dica);
        b->setAccessibleName(dica);
        b->setAutoDefault(false);
        col->addWidget(rotulo);
        col->addWidget(b);
        botoes->addLayout(col);
        return b;
    };
    CMD_Confirmar = comando(QStringLiteral("CMD_Confirmar"), QStringLiteral("F4"),
                            QStringLiteral("Cadastra/Altera Dias e horários"), QStyle::SP_DialogApplyButton);
    cmd_Sair = comando(QStringLiteral("cmd_Sair"), QStringLiteral("ESC"), QStringLiteral("Sai da tela"),
                       QStyle::SP_DialogCloseButton);
    raiz->addLayout(botoes);

    // ---- tab order: the list, then each day across its line, then the commands
    QWidget* anterior = Cbo_medico;
    for (Dia& d : Dias) {
        for (QWidget* w : {static_cast<QWidget*>(d.ck_hora), static_cast<QWidget*>(d.hora_ini),
                           static_cast<QWidget*>(d.hora_fin), static_cast<QWidget*>(d.ck_pau),
                           static_cast<QWidget*>(d.pau_ini), static_cast<QWidget*>(d.pau_fin),
                           static_cast<QWidget*>(d.intervalo)}) {
            setTabOrder(anterior, w);
            anterior = w;
        }
    }
    setTabOrder(anterior, CMD_Confirmar);
    setTabOrder(CMD_Confirmar, cmd_Sair);
    setTabOrder(cmd_Sair, Command1);

    // ---- steps
    for (Dia& d : Dias) {
        Dia* dp = &d;
        // toggled runs for a user's click and for a change made by code alike.
        connect(d.ck_hora, &QCheckBox::toggled, this, [this, dp] { Ck_Hora_Click(*dp); });
        connect(d.ck_pau, &QCheckBox::toggled, this, [this, dp] { Ck_Pausa_Click(*dp); });
        for (MaskedEdit* m : {d.hora_ini, d.pau_ini})
            watchFocus(m, {[m] { Destaca_Campo(m, true); }, [this, m] { Hora_Inicial_LostFocus(m); }});
        watchFocus(d.hora_fin, {[m = d.hora_fin] { Destaca_Campo(m, true); },
                                [this, dp] { Hora_Final_LostFocus(dp->hora_fin, dp->hora_ini); }});
        watchFocus(d.pau_fin, {[m = d.pau_fin] { Destaca_Campo(m, true); },
                               [this, dp] { Hora_Final_LostFocus(dp->pau_fin, dp->pau_ini); }});
        watchFocus(d.intervalo,
                   {[m = d.intervalo] { Destaca_Campo(m, true); }, [this, dp] { Intervalo_LostFocus(dp->intervalo); }});
    }
    watchFocus(Cbo_medico, {[this] { Cbo_medico_GotFocus(); }, [this] { Destaca_Campo(Cbo_medico, false); }});
    connect(Cbo_medico, &QComboBox::currentIndexChanged, this, [this] { Cbo_medico_Click(); });
    connect(CMD_Confirmar, &QPushButton::clicked, this, [this] { CMD_Confirmar_Click(); });
    connect(cmd_Sair, &QPushButton::clicked, this, [this] { cmd_Sair_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // Professionals changed elsewhere: the list is read again when this
    // window is next seen; "Cadastrar" reads it itself when the register closes.
    connect(&DataChanged::instance(), &DataChanged::profissionaisAlterados, this, [this] {
        m_pendenteProfissionais = true;
        if (isVisible() && !m_cadastrando) Rele_Profissionais();
    });
}

Frm_Config::~Frm_Config() { m_dying = true; }

void Frm_Config::watchFocus(QWidget* w, FocusSteps steps) {
    m_focusSteps.insert(w, std::move(steps));
    w->installEventFilter(this);
}

// A control's focus steps run when the focus moves inside the window, not
// when the whole window is deactivated and activated again (a message box
// shown over it); the very first focus the window gives on showing counts.
bool Frm_Config::eventFilter(QObject* watched, QEvent* e) {
    if (m_dying || isUnloading()) return false;
    if (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut) return false;
    auto it = m_focusSteps.find(watched);
    if (it == m_focusSteps.end()) return false;
    auto* w = static_cast<QWidget*>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    const bool byWindow = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
    const FocusSteps steps = it.value();
    if (e->type() == QEvent::FocusIn) {
        if (byWindow && m_focusStarted) return false;
        m_focusStarted = true;
        m_focused = w;
        if (steps.got) steps.got();
    } else {
        if (byWindow || m_focused != w) return false;
        m_focused = nullptr;
        if (m_quietLost) {
            Destaca_Campo(w, false);
        } else if (steps.lost) {
            steps.lost();
        }
    }
    return false;
}

void Frm_Config::Form_Load() {
    Centraliza_Form(this);
    try {
        Preenche_Lista();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Cbo_medico->setCurrentIndex(-1);
    Limpa_Controles(this);
}

void Frm_Config::Preenche_Lista() {
    Cbo_medico->clear();
    Recordset rs = Banco_Dados->OpenRecordset("SELECT * fROM medico order by nome_medico");
    if (rs.RecordCount() > 0) {
        rs.MoveFirst();
        while (!rs.IsEOF()) {
            Cbo_medico->addItem(rs.Text(u"NOME_MEDICO"), rs.Field(u"Id_medico").toInt());
            rs.MoveNext();
        }
    }
}

void Frm_Config::Cbo_medico_GotFocus() {
    if (Config_Da_Agenda) {
        try {
            Preenche_Lista();
        } catch (const DbError& e) {
            Mostra_Erro(e);
        }
        m_pendenteProfissionais = false;
        Cbo_medico->setCurrentIndex(-1);
        // Selecting the entry runs the list's click step, which loads the week.
        // The entry is found by its key: two professionals may share a name,
        // and the week loaded (and saved) must be the one the book shows.
        const Frm_Agenda* agenda = Forms::ifLoaded<Frm_Agenda>();
        if (agenda && agenda->Tem_Profissional())
            Cbo_medico->setCurrentIndex(Indice_Da_Lista(Cbo_medico, agenda->Id_Medico()));
        Config_Da_Agenda = false;
    }
    Destaca_Campo(Cbo_medico, true);
}

void Frm_Config::showEvent(QShowEvent* e) {
    VForm::showEvent(e);
    if (m_pendenteProfissionais && !m_cadastrando) Rele_Profissionais();
}

// The list read again with the same professional chosen (by key) and the week
// on screen left as it is; a professional deleted meanwhile leaves nobody
// chosen and the week empty.
void Frm_Config::Rele_Profissionais() {
    m_pendenteProfissionais = false;
    const QVariant chave = Cbo_medico->currentIndex() >= 0 ? Cbo_medico->currentData() : QVariant();
    int i = -1;
    {
        const QSignalBlocker quieto(Cbo_medico);
        try {
            Preenche_Lista();
        } catch (const DbError& e) {
            Mostra_Erro(e);
        }
        Cbo_medico->setCurrentIndex(-1);
        if (chave.isValid()) i = Indice_Da_Lista(Cbo_medico, chave);
        Cbo_medico->setCurrentIndex(i);
    }
    if (chave.isValid() && i < 0) Cbo_medico_Click();
}

void Frm_Config::Recebe_Profissional(const QString& nome) {
    int escolhido = -1;
    {
        // Filled quietly: the list's click step sees only the final choice.
        const QSignalBlocker quieto(Cbo_medico);
        try {
            Preenche_Lista();
        } catch (const DbError& e) {
            Mostra_Erro(e);
            return;
        }
        m_pendenteProfissionais = false;
        escolhido = Indice_Do_Nome(Cbo_medico, nome);
        Cbo_medico->setCurrentIndex(-1);
    }
    Cbo_medico->setCurrentIndex(escolhido);
}

void Frm_Config::Cbo_medico_Click() {
    if (m_dying || isUnloading()) return;
    Limpa_Controles_Sem_Combo(this);
    if (Cbo_medico->currentIndex() < 0) return;
    try {
        QueryDef q = Banco_Dados->QueryDefs(u"SP_CONFIG_MEDICO_1");
        q.SetParameter(u"Pmedico", Cbo_medico->currentData().toInt());
        Recordset rs = q.OpenRecordset();
        if (rs.RecordCount() > 0) {
            rs.MoveLast();
            Total_Registros = rs.RecordCount();
            rs.MoveFirst();
            for (int n = 0; n < Total_Registros && !rs.IsEOF(); ++n) {
                const QString dia = rs.Text(u"dia");
                for (Dia& d : Dias) {
                    // Exact text: a key spelt otherwise belongs to no day.
                    if (dia != d.dia) continue;
                    d.ck_hora->setChecked(true);
                    d.hora_ini->setText(DayGrid::hhmm(DayGrid::minutesOf(rs.Field(u"HORA_INI"))));
                    d.hora_fin->setText(DayGrid::hhmm(DayGrid::minutesOf(rs.Field(u"hora_fin"))));
                    d.intervalo->setText(DayGrid::hhmm(DayGrid::minutesOf(rs.Field(u"INTERVALO"))));
                    if (DayGrid::minutesOf(rs.Field(u"inter_ini")) != 0) {
                        d.ck_pau->setChecked(true);
                        d.pau_ini->setText(DayGrid::hhmm(DayGrid::minutesOf(rs.Field(u"inter_ini"))));
                        d.pau_fin->setText(DayGrid::hhmm(DayGrid::minutesOf(rs.Field(u"INTER_FIN"))));
                    }
                    break;
                }
                rs.MoveNext();
            }
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Destaca_Campo(Cbo_medico, false);
}

void Frm_Config::Foco_Seguro(QWidget* w) {
    if (m_cadastrando || !isVisible()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) return;
    Define_Foco(w);
}

// Disabling the box that holds the focus sends the focus on; the box is not
// being left by the user, so its checks do not run.
void Frm_Config::Desabilita(QWidget* w) {
    const bool antes = m_quietLost;
    m_quietLost = true;
    w->setEnabled(false);
    m_quietLost = antes;
}

void Frm_Config::Ck_Hora_Click(Dia& d) {
    if (d.ck_hora->isChecked()) {
        d.intervalo->setEnabled(true);
        d.hora_ini->setEnabled(true);
        d.hora_fin->setEnabled(true);
        Foco_Seguro(d.hora_ini);
    } else {
        Desabilita(d.hora_ini);
        Desabilita(d.hora_fin);
        Desabilita(d.intervalo);
        d.ck_pau->setChecked(false);
    }
}

void Frm_Config::Ck_Pausa_Click(Dia& d) {
    if (d.ck_hora->isChecked()) {
        if (d.ck_pau->isChecked()) {
            d.pau_ini->setEnabled(true);
            Foco_Seguro(d.pau_ini);
            d.pau_fin->setEnabled(true);
        } else {
            Desabilita(d.pau_ini);
            Desabilita(d.pau_fin);
        }
    } else {
        // A pause only on a working day.
        d.ck_pau->setChecked(false);
    }
}

void Frm_Config::Hora_Inicial_LostFocus(MaskedEdit* box) {
    Valida_Hora(box, true, false);
    Destaca_Campo(box, false);
}

void Frm_Config::Hora_Final_LostFocus(MaskedEdit* box, MaskedEdit* inicio) {
    Valida_Hora(box, true, false);
    Destaca_Campo(box, false);
    // Text order is time order for complete times; an empty start ("__:__")
    // sorts after any typed hour.
    if (QString::compare(box->Text(), inicio->Text(), Qt::CaseSensitive) < 0) {
        Seams::MsgBox(QStringLiteral("Hora final superior a inicial, favor escolher outra hora !"), Seams::Buttons::Ok,
                      Seams::Icon::Information);
        Devolve_Foco(box);
    }
}

void Frm_Config::Intervalo_LostFocus(MaskedEdit* box) {
    Destaca_Campo(box, false);
    Valida_Hora(box, true, false);
}

void Frm_Config::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (Teclas_Enter_Esc(KeyCode)) return;
    switch (KeyCode) {
    case vbKey::F4:
        KeyCode = 0;
        CMD_Confirmar_Click();
        break;
    default:
        break;
    }
}

void Frm_Config::cmd_Sair_Click() { Unload(); }

void Frm_Config::Command1_Click() {
    Profissional_Da_Config = true;
    if (Frm_Profissional* prof = Forms::get<Frm_Profissional>()) {
        m_cadastrando = true;
        QPointer<Frm_Config> self(this);
        prof->Show_Modal();
        if (!self) return;
        m_cadastrando = false;
    }
    try {
        Preenche_Lista();
        m_pendenteProfissionais = false;
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Cbo_medico->setCurrentIndex(-1);
}

void Frm_Config::Pede_Foco(QWidget* w) {
    w->setEnabled(true);
    Devolve_Foco(w);
}

// Checks and stores one ticked day. False when a check stopped the save (its
// message shown and the focus on the box concerned).
bool Frm_Config::Salva_Dia(Dia& d, int medico) {
    const bool domingo = d.dia == QLatin1String("dom");
    auto recusa = [](const QString& msg) {
        Seams::MsgBox(msg, Seams::Buttons::Ok, Seams::Icon::Information);
    };
    if (vazia(d.hora_ini)) {
        recusa(QStringLiteral("Favor preencher Horario Inicial"));
        Pede_Foco(d.hora_ini);
        return false;
    }
    if (vazia(d.hora_fin)) {
        recusa(QStringLiteral("Favor preencher Horario final"));
        Pede_Foco(d.hora_fin);
        return false;
    }
    // A slot length of 00:00 would list the first hour over and over in the
    // day grid: it is treated as not filled in.
    const bool semIntervalo = vazia(d.intervalo) || d.intervalo->Text() == QLatin1String("00:00");
    if (semIntervalo) {
        if (domingo) {
            recusa(QStringLiteral("Favor preencher intervalo"));
            Pede_Foco(d.intervalo);
        } else {
            recusa(QStringLiteral("Favor preencher intervalo entre as consultas"));
            Devolve_Foco(d.intervalo);
        }
        return false;
    }
    // A filled box that holds no valid time (hour above 23, half typed) is
    // refused here: F4 saves without the box being left and checked.
    auto hora = [](MaskedEdit* m) -> std::optional<QTime> {
        std::optional<QTime> t = horaDe(m);
        if (!t) {
            Seams::MsgBox(QStringLiteral("hora Inválida"), Seams::Buttons::Ok, Seams::Icon::Critical,
                          QStringLiteral("Ajuda"));
            m->setEnabled(true);
            Devolve_Foco(m);
        }
        return t;
    };
    const std::optional<QTime> ini = hora(d.hora_ini);
    if (!ini) return false;
    const std::optional<QTime> fin = hora(d.hora_fin);
    if (!fin) return false;
    const std::optional<QTime> intervalo = hora(d.intervalo);
    if (!intervalo) return false;

    QTime pauIni(0, 0), pauFin(0, 0);
    if (d.ck_pau->isChecked()) {
        if (vazia(d.pau_ini)) {
            recusa(QStringLiteral("Favor preencher Horario Inicial"));
            Pede_Foco(d.pau_ini);
            return false;
        }
        if (vazia(d.pau_fin)) {
            recusa(QStringLiteral("Favor preencher Horario final"));
            Pede_Foco(d.pau_fin);
            return false;
        }
        const std::optional<QTime> pi = hora(d.pau_ini);
        if (!pi) return false;
        const std::optional<QTime> pf = hora(d.pau_fin);
        if (!pf) return false;
        pauIni = *pi;
        pauFin = *pf;
    }

    QueryDef consulta = Banco_Dados->QueryDefs(u"sp_config_medico_consulta");
    consulta.SetParameter(u"PID_Medico", medico).SetParameter(u"pDIA", d.dia);
    const Recordset existe = consulta.OpenRecordset();
    QueryDef grava = Banco_Dados->QueryDefs(existe.RecordCount() == 0 ? QStringView(u"sp_inclui_config_medico")
                                                                      : QStringView(u"SP_Altera_config_Medico"));
    grava.SetParameter(u"PID_Medico", medico)
        .SetParameter(u"pDIA", d.dia)
        .SetParameter(u"Pintervalo", gravavel(*intervalo))
        .SetParameter(u"PHORA_INI", gravavel(*ini))
        .SetParameter(u"PHORA_fin", gravavel(*fin))
        .SetParameter(u"PINTER_INI", gravavel(pauIni))
        .SetParameter(u"PINTER_fin", gravavel(pauFin));
    grava.Execute();
    return true;
}

// Each day is stored on its own, Sunday first: a check that stops the save
// leaves the days before it stored and the window as the user left it.
void Frm_Config::CMD_Confirmar_Click() {
    if (Cbo_medico->currentText().isEmpty() || Cbo_medico->currentIndex() < 0) {
        Seams::MsgBox(QStringLiteral("Favor preencher o profissioanal"), Seams::Buttons::Ok, Seams::Icon::Information);
        Cbo_medico->setEnabled(true);
        Cbo_medico->setFocus(Qt::OtherFocusReason);
        return;
    }
    const int medico = Cbo_medico->currentData().toInt();
    try {
        for (Dia& d : Dias) {
            if (!d.ck_hora->isChecked()) {
                QueryDef exclui = Banco_Dados->QueryDefs(u"SP_EXCLUI_CONFIG");
                exclui.SetParameter(u"pDIA", d.dia).SetParameter(u"PID_Medico", medico);
                exclui.Execute();
                continue;
            }
            if (!Salva_Dia(d, medico)) {
                Dados_Alterados::Horarios(medico);  // the days before it are stored
                return;
            }
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        Dados_Alterados::Horarios(medico);
        return;
    }
    Dados_Alterados::Horarios(medico);
    Limpa_Controles(this);
    Unload();
}
