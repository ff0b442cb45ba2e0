/*
 * Builds the window in which one criterion is ticked and turns that criterion into a patient list.
 * The toggled signal of a check box leads to marcado, which has Limpa_CHECKBOX untick the other
 * boxes, then enables the inputs of the new one and fills its lookup list on first use. Both
 * report buttons ask Lista_Escolhida, which reads the widgets and gives nothing while an input is
 * missing. Lookup rows and the marking list travel through the same Rs_Geral, so a read replaces
 * the rows of the one before. Form_Load fills the months and resets the flags that say which
 * lookups are already read.
 */
#include "reports/Frm_Relatorios.h"

#include "platform/TextCompare.h"

#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/Ampulheta.h"
#include "platform/ControlRegistry.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"
#include "reports/DR_REL_Por_Profissao.h"
#include "reports/Frm_Aniversariantes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Relatorios);

using namespace PatientLists;

namespace {

// The object name is set to the member's own name, so the box can be found by that name; the
// parent widget owns the box and frees it.
QCheckBox* caixa(QWidget* pai, const char* nome, const QString& texto) {
    auto* c = new QCheckBox(texto, pai);
    c->setObjectName(QString::fromLatin1(nome));
    return c;
}

// A list starts disabled because its criterion starts unticked. marcado enables it when the box is
// ticked; Cbo_bairro has to wait for a city in Cbo_Cidade_Click.
QComboBox* lista(QWidget* pai, const char* nome, int largura) {
    auto* c = new QComboBox(pai);
    c->setObjectName(QString::fromLatin1(nome));
    c->setEnabled(false);
    c->setMinimumWidth(largura);
    c->setMaxVisibleItems(20);
    return c;
}

// Neither option selected: exclusivity would keep one of them on.
void desmarca(QRadioButton* a, QRadioButton* b) {
    // Exclusivity has to go first: Qt ignores setChecked(false) on the selected button of an
    // exclusive group. It is restored last, so that a later click on one option again switches the
    // other off.
    a->setAutoExclusive(false);
    b->setAutoExclusive(false);
    a->setChecked(false);
    b->setChecked(false);
    a->setAutoExclusive(true);
    b->setAutoExclusive(true);
}

}  // namespace

Frm_Relatorios::Frm_Relatorios() {
    setObjectName(QStringLiteral("Frm_Relatorios"));
    KeyPreview = true;
    setWindowTitle(QStringLiteral("Relatórios Gerais"));

    Frame1 = new QGroupBox(QStringLiteral("Opções"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));

    Check3 = caixa(Frame1, "Check3", QStringLiteral("Por Profissão"));
    Cbo_Profissao = lista(Frame1, "Cbo_Profissao", 260);
    Check4 = caixa(Frame1, "Check4", QStringLiteral("Por Convênio"));
    Cbo_Convenio = lista(Frame1, "Cbo_Convenio", 260);
    setBackColor(Cbo_Profissao, VbColors::White);
    setBackColor(Cbo_Convenio, VbColors::White);

    Frame5 = new QGroupBox(Frame1);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    Check1 = caixa(Frame5, "Check1", QStringLiteral("Sexo"));
    Option1 = new QRadioButton(QStringLiteral("Masculino"), Frame5);
    Option1->setObjectName(QStringLiteral("Option1"));
    Option2 = new QRadioButton(QStringLiteral("Feminino"), Frame5);
    Option2->setObjectName(QStringLiteral("Option2"));
    // Selected before any handler is connected, so the pair starts with one option on, though both
    // stay disabled until Check1 is ticked.
    Option1->setChecked(true);
    Option1->setEnabled(false);
    Option2->setEnabled(false);

    Frame4 = new QGroupBox(Frame1);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    Check2 = caixa(Frame4, "Check2", QStringLiteral("Entre idades(ano)"));
    Label2 = Cria_Rotulo(Frame4, "Label2", QStringLiteral("à"));
    try {
        Txt_de = LumoText::create(Frame4, QStringLiteral("Txt_de"),
                                  {{"ALABEL", QStringLiteral("De")}, {"MaxLength", 4}, {"Width", 900}, {"Height", 510}});
        Txt_ate = LumoText::create(Frame4, QStringLiteral("Txt_ate"),
                                   {{"ALABEL", QStringLiteral("Até")}, {"MaxLength", 4}, {"Width", 900}, {"Height", 510}});
        Txt_de->setEnabled(false);
        Txt_ate->setEnabled(false);
    } catch (const ControlError& e) {
        // Shown when the window loads; the window then closes itself.
        Falta_Controle(e.message());
    }

    Check9 = caixa(Frame1, "Check9", QStringLiteral("Por bairro e cidade"));
    Cbo_Cidade = lista(Frame1, "Cbo_Cidade", 200);
    Cbo_bairro = lista(Frame1, "Cbo_bairro", 200);
    Check10 = caixa(Frame1, "Check10", QStringLiteral("Por mês nascimento"));
    CboMes = lista(Frame1, "CboMes", 60);
    Check11 = caixa(Frame1, "Check11", QStringLiteral("Todos os registros"));

    Command6 = Cria_Botao(Frame1, "Command6", QStringLiteral("Relatório"), QStringLiteral("Imprime relatorios"));
    cmd_Envelope = Cria_Botao(Frame1, "cmd_Envelope", QStringLiteral("Envelopes"),
                              QStringLiteral("Imprimir envolopes para correspondencias"));
    BT_Sair = Cria_Botao(this, "BT_Sair", QStringLiteral("&Sair"), QStringLiteral("Sai da tela"));
    BT_Sair->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Made once for the run: a pixmap taken from a new icon at every opening
    // would leave one more copy in Qt's pixmap cache each time. Never freed:
    // a static destructor would run after the application's graphics are gone.
    static const QPixmap* const figura =
        new QPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(48, 48));
    Image1->setPixmap(*figura);

    // ---- arrangement
    auto* sexo = new QHBoxLayout(Frame5);
    sexo->addWidget(Check1);
    sexo->addWidget(Option1);
    sexo->addWidget(Option2);
    sexo->addStretch(1);
    auto* idades = new QHBoxLayout(Frame4);
    idades->addWidget(Check2);
    if (Txt_de) idades->addWidget(Txt_de->widget());
    idades->addWidget(Label2);
    if (Txt_ate) idades->addWidget(Txt_ate->widget());
    idades->addStretch(1);

    auto* g = new QGridLayout(Frame1);
    g->addWidget(Check3, 0, 0);
    g->addWidget(Cbo_Profissao, 0, 1, 1, 2);
    g->addWidget(Check4, 1, 0);
    g->addWidget(Cbo_Convenio, 1, 1, 1, 2);
    g->addWidget(Frame5, 2, 0, 1, 3);
    g->addWidget(Frame4, 3, 0, 1, 3);
    g->addWidget(Check9, 4, 0);
    g->addWidget(Cbo_Cidade, 4, 1);
    g->addWidget(Cbo_bairro, 4, 2);
    g->addWidget(Check10, 5, 0);
    g->addWidget(CboMes, 5, 1, Qt::AlignLeft);
    g->addWidget(Check11, 6, 0);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(Command6);
    botoes->addWidget(cmd_Envelope);
    g->addLayout(botoes, 7, 0, 1, 3);

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(Frame1);
    auto* base = new QHBoxLayout;
    base->addWidget(Image1);
    base->addStretch(1);
    base->addWidget(BT_Sair);
    raiz->addLayout(base);

    // ---- tab order
    QList<QWidget*> ordem{Check3, Check1, Check2, Check10, Check9, Check11, Cbo_Profissao, Cbo_Cidade, Cbo_bairro, CboMes};
    if (Txt_de) ordem << Txt_de->widget() << Txt_ate->widget();
    ordem << Option2 << Option1 << Command6 << cmd_Envelope << Cbo_Convenio << Check4 << BT_Sair;
    // Links neighbours pairwise: for A, B, C it calls (A, B) and then (B, C). The calls must run
    // from front to back, since a pair puts its second widget right behind its first.
    for (int i = 1; i < ordem.size(); ++i) setTabOrder(ordem[i - 1], ordem[i]);

    // ---- events
    for (QCheckBox* c : criterios())
        connect(c, &QCheckBox::toggled, this, [this, c](bool on) { marcado(c, on); });
    // activated reports a choice made by the user and not a change made by code, so the
    // setCurrentIndex(-1) calls in this class do not start a search for bairros. The check boxes
    // use toggled instead, because their handler must also run when Limpa_CHECKBOX unticks them.
    connect(Cbo_Cidade, qOverload<int>(&QComboBox::activated), this, [this] { Cbo_Cidade_Click(); });
    // These four lists open by themselves when they get the focus, see eventFilter. CboMes is left
    // out and opens on request.
    for (QComboBox* c : {Cbo_Profissao, Cbo_Convenio, Cbo_Cidade, Cbo_bairro}) c->installEventFilter(this);
    connect(Command6, &QPushButton::clicked, this, &Frm_Relatorios::Command6_Click);
    connect(cmd_Envelope, &QPushButton::clicked, this, &Frm_Relatorios::cmd_Envelope_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &Frm_Relatorios::BT_Sair_Click);
}

// The same list connects the handlers, unticks the other boxes and finds the chosen one. A new
// criterion box must be added here, or its tick has no effect; it also needs a branch in
// Lista_Escolhida, whose last line would otherwise take it for all records.
QList<QCheckBox*> Frm_Relatorios::criterios() const {
    // The order in which the buttons look for the ticked criterion.
    return {Check3, Check4, Check1, Check2, Check9, Check10, Check11};
}

void Frm_Relatorios::Form_Load() {
    // With a text control missing the window closes itself, so nothing below needs to be prepared.
    if (Fecha_Sem_Controles()) return;
    Centraliza_Form(this);
    CboMes->clear();
    for (int m = 1; m <= 12; ++m) CboMes->addItem(QString::number(m));
    // Qt makes the first item added to an empty list the current one. Without this line month 1
    // would count as chosen before the user picked anything, because Lista_Escolhida tests for an
    // index below 0.
    CboMes->setCurrentIndex(-1);
    // With the flags down, the first tick of a criterion after this load reads its list from the
    // database again; later ticks reuse the entries.
    Profissoes_Carregadas = false;
    Convenios_Carregados = false;
    Cidades_Carregadas = false;
}

void Frm_Relatorios::Form_KeyDown(int& KeyCode, int) { Teclas_Enter_Esc(KeyCode); }

// Called by marcado for a box just ticked. The inputs of all other criteria are emptied even if
// their box was not ticked, so a value left behind by a box unticked by hand goes too. Check1
// needs no branch, as its untick step clears both options, and Check11 has no input.
void Frm_Relatorios::Limpa_CHECKBOX(QCheckBox* box) {
    for (QCheckBox* c : criterios()) {
        if (c == box) continue;
        // For a ticked box this runs marcado at once with false, which returns before it could
        // call Limpa_CHECKBOX again, so the nesting stops there. A box already unticked sends no
        // signal.
        c->setChecked(false);  // runs its untick step
        if (c == Check2) {
            if (Txt_de) Txt_de->setText(QString());
            if (Txt_ate) Txt_ate->setText(QString());
        } else if (c == Check3) {
            Cbo_Profissao->setCurrentIndex(-1);
        } else if (c == Check4) {
            Cbo_Convenio->setCurrentIndex(-1);
        } else if (c == Check9) {
            Cbo_Cidade->setCurrentIndex(-1);
            Cbo_bairro->setCurrentIndex(-1);
        } else if (c == Check10) {
            CboMes->setCurrentIndex(-1);
        }
    }
}

// The toggled handler of all criterion boxes, run for clicks and for changes by code alike.
// Unticking disables the inputs but, apart from the two sex options, keeps their values: ticking
// Check4 again after unticking it by hand finds the same choice still there.
void Frm_Relatorios::marcado(QCheckBox* box, bool ticked) {
    if (!ticked) {
        if (box == Check3) Cbo_Profissao->setEnabled(false);
        else if (box == Check4) Cbo_Convenio->setEnabled(false);
        else if (box == Check1) {
            Option1->setEnabled(false);
            Option2->setEnabled(false);
            desmarca(Option1, Option2);
        } else if (box == Check2) {
            if (Txt_de) Txt_de->setEnabled(false);
            if (Txt_ate) Txt_ate->setEnabled(false);
        } else if (box == Check9) Cbo_Cidade->setEnabled(false);
        else if (box == Check10) CboMes->setEnabled(false);
        return;
    }
    // The other criteria are closed down first, so that one box at most is ticked by the time the
    // new inputs open.
    Limpa_CHECKBOX(box);
    if (box == Check3) {
        // The order of these steps counts: a disabled widget takes no focus, and the focus handler
        // opens the list only if it already has entries. So the list is enabled, filled and then
        // focused.
        Cbo_Profissao->setEnabled(true);
        // The flag takes the result of the read. After a database error it stays false, and the
        // next tick tries again.
        if (!Profissoes_Carregadas)
            Profissoes_Carregadas = enche(Cbo_Profissao, "SP_LISTA_PROF", "Desc_profissao", "Cod_profissao");
        Cbo_Profissao->setFocus(Qt::OtherFocusReason);
    } else if (box == Check4) {
        Cbo_Convenio->setEnabled(true);
        if (!Convenios_Carregados) Convenios_Carregados = enche(Cbo_Convenio, "SP_LISTA_CONV", "convenio", "Id_Conv");
        Cbo_Convenio->setFocus(Qt::OtherFocusReason);
    } else if (box == Check1) {
        // desmarca left both options off at the last untick. One must be on here, because
        // Lista_Escolhida looks at Option1 alone and would read "none" as Option2.
        Option1->setChecked(true);
        Option2->setEnabled(true);
        Option1->setEnabled(true);
    } else if (box == Check2) {
        if (Txt_ate) Txt_ate->setEnabled(true);
        if (Txt_de) {
            Txt_de->setEnabled(true);
            Txt_de->SetFocus();
        }
    } else if (box == Check9) {
        Cbo_Cidade->setEnabled(true);
        if (!Cidades_Carregadas) Cidades_Carregadas = encheCidades();
        Cbo_Cidade->setFocus(Qt::OtherFocusReason);
    } else if (box == Check10) {
        CboMes->setEnabled(true);
        Define_Foco(CboMes);
    }
}

// A lookup list: a blank entry numbered 0, then one entry per row. An empty
// result still counts as loaded; a failed read does not, so it is tried again.
bool Frm_Relatorios::enche(QComboBox* cbo, const char* consulta, const char* texto, const char* numero) {
    Ampulheta ampulheta;
    cbo->clear();
    try {
        Rs_Geral = Banco_Dados ? Banco_Dados->QueryDefs(consulta).OpenRecordset() : Recordset();
    } catch (const DbError& e) {
        // A read that throws assigns nothing, so Rs_Geral would still hold the rows of an earlier
        // query; it is emptied before the error is shown.
        Rs_Geral = Recordset();
        Mostra_Erro(e);
        return false;
    }
    if (Rs_Geral.RecordCount() > 0) {
        // The number rides along as item data, from where Lista_Escolhida takes it. The blank
        // entry is added only when there are rows, so an empty result leaves a list with no
        // entries, which does not drop down on focus.
        cbo->addItem(QString(), 0);
        for (Rs_Geral.MoveFirst(); !Rs_Geral.IsEOF(); Rs_Geral.MoveNext())
            cbo->addItem(Rs_Geral.Text(texto), Rs_Geral.Field(numero).toInt());
    }
    // Takes back the automatic selection of the first entry. Index -1 means nothing chosen yet,
    // whereas the blank entry has index 0 and counts as a choice with number 0 and an empty text.
    cbo->setCurrentIndex(-1);
    return true;
}

// Fills the cities like enche, but without item data, since a city is looked up by its text. False
// tells marcado to try again at the next tick.
bool Frm_Relatorios::encheCidades() {
    Ampulheta ampulheta;
    Cbo_Cidade->clear();
    try {
        if (!Banco_Dados) return false;
        Rs_Geral = Banco_Dados->OpenRecordset(VORLEN_GROUPED_VALUES("Paciente", "Cidade"));
    } catch (const DbError& e) {
        Rs_Geral = Recordset();
        Mostra_Erro(e);
        return false;
    }
    if (Rs_Geral.RecordCount() > 0) {
        Cbo_Cidade->addItem(QString());
        // An empty city would look like the blank entry; it is left out too.
        for (Rs_Geral.MoveFirst(); !Rs_Geral.IsEOF(); Rs_Geral.MoveNext())
            if (!Rs_Geral.Text("Cidade").isEmpty()) Cbo_Cidade->addItem(Rs_Geral.Text("Cidade"));
    }
    Cbo_Cidade->setCurrentIndex(-1);
    return true;
}

void Frm_Relatorios::Cbo_Cidade_Click() {
    const QString cidade = Cbo_Cidade->currentText();
    if (!cidade.isEmpty()) {
        Ampulheta ampulheta;
        Cbo_bairro->setEnabled(true);
        // Emptied before the read, so that a failed query leaves no bairros of the previous city
        // on offer.
        Cbo_bairro->clear();
        try {
            // The city goes in as a query parameter, so an apostrophe in its name cannot break the
            // statement.
            Rs_Geral = Banco_Dados->QueryDefs("REL_Bairros_Da_Cidade").SetParameter("pcidade", cidade).OpenRecordset();
        } catch (const DbError& e) {
            Rs_Geral = Recordset();
            Mostra_Erro(e);
        }
        if (Rs_Geral.RecordCount() > 0) {
            Cbo_bairro->addItem(QString());
            for (Rs_Geral.MoveFirst(); !Rs_Geral.IsEOF(); Rs_Geral.MoveNext())
                if (!Rs_Geral.IsNull("Bairro") && !Rs_Geral.Text("Bairro").isEmpty())
                    Cbo_bairro->addItem(Rs_Geral.Text("Bairro"));
        }
        Cbo_bairro->setCurrentIndex(-1);
    }
    Define_Foco(Cbo_bairro);
}

// Reads the widgets and changes nothing. A lookup list or the month counts as missing at index -1,
// the city when its text is empty.
std::optional<Lista> Frm_Relatorios::Lista_Escolhida() const {
    QCheckBox* escolhido = nullptr;
    for (QCheckBox* c : criterios())
        if (c->isChecked()) {
            escolhido = c;
            break;
        }
    if (!escolhido) return std::nullopt;
    if (escolhido == Check3) {
        if (Cbo_Profissao->currentIndex() < 0) return std::nullopt;
        return PorProfissao(Cbo_Profissao->currentData().toInt(), Cbo_Profissao->currentText());
    }
    if (escolhido == Check4) {
        if (Cbo_Convenio->currentIndex() < 0) return std::nullopt;
        return PorConvenio(Cbo_Convenio->currentData().toInt(), Cbo_Convenio->currentText());
    }
    // The flag is true for Option1, "Masculino"; false stands for Option2.
    if (escolhido == Check1) return PorSexo(Option1->isChecked());
    if (escolhido == Check2) {
        if (!Txt_de || !Txt_ate) return std::nullopt;
        // An age that is not a whole number is a missing input, like a blank one.
        return PorIdades(Txt_de->Text(), Txt_ate->Text(), Seams::Today());
    }
    if (escolhido == Check9) {
        if (Cbo_Cidade->currentText().isEmpty()) return std::nullopt;
        // The bairro is optional: with none chosen, or the blank entry, an empty text is passed
        // along with the city.
        return PorCidade(Cbo_Cidade->currentText(), Cbo_bairro->currentText());
    }
    if (escolhido == Check10) {
        if (CboMes->currentIndex() < 0) return std::nullopt;
        return PorMes(CboMes->currentText());
    }
    // Check11 is the one box of criterios() without a branch above, so reaching this line means it
    // is the ticked one.
    return Todos();
}

// Without a usable criterion the click does nothing. Roda_Lista has to succeed before the report
// is printed; after a database error the message is shown and printing is skipped.
void Frm_Relatorios::Command6_Click() {
    const auto l = Lista_Escolhida();
    if (!l) return;
    try {
        // Lives until the end of the try block, so it is gone before a message or the report comes
        // up.
        Ampulheta ampulheta;
        Roda_Lista(*l);
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    Imprime_Lista_Pacientes(l->comando, l->tituloRelatorio);
}

void Frm_Relatorios::cmd_Envelope_Click() {
    const auto l = Lista_Escolhida();
    if (!l) return;
    {
        // The inner block ends this object's life before the marking list is shown.
        Ampulheta ampulheta;
        // A list that cannot be opened leaves nothing behind that could pass
        // for it: the marking list opens only with rows of this run.
        Rs_Geral = Recordset();
        try {
            Rs_Geral = Abre_Lista(*l);
        } catch (const DbError&) {
        }
    }
    // Kept in a shared variable as well as used for the window title below; it is set even when
    // the list turns out empty and no window opens.
    Texto_Auxiliar = l->tituloLista;
    if (Rs_Geral.RecordCount() == 0) return;
    // Always a fresh load, so the grid is filled from this list.
    if (auto* antigo = Forms::ifLoaded<Frm_Aniversariantes>()) Forms::unload(antigo);
    auto* f = Forms::get<Frm_Aniversariantes>();
    if (!f) return;
    f->setWindowTitle(Texto_Auxiliar);
    f->Show_Modal();
}

void Frm_Relatorios::BT_Sair_Click() { Unload(); }

// Highlights a lookup list and drops it down when it gets the focus. It returns false for the
// events it handles, so the combo box still gets its own focus processing; other objects and
// events go to the base class.
bool Frm_Relatorios::eventFilter(QObject* o, QEvent* e) {
    auto* cbo = qobject_cast<QComboBox*>(o);
    if (!cbo || (e->type() != QEvent::FocusIn && e->type() != QEvent::FocusOut)) return VForm::eventFilter(o, e);
    const bool destaca = cbo == Cbo_Profissao || cbo == Cbo_Convenio;
    // The list's own drop-down, or another window, takes the focus for a
    // while: that is no leaving of the field, and coming back from it no new
    // entry (the list stays closed).
    const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
    if (why == Qt::PopupFocusReason || why == Qt::ActiveWindowFocusReason) return false;
    if (e->type() == QEvent::FocusOut) {
        // The open drop-down belongs to the field, so the highlight stays on while it is visible.
        if (cbo->view()->isVisible()) return false;
        if (destaca) Destaca_Campo(cbo, false);
        return false;
    }
    if (destaca) Destaca_Campo(cbo, true);
    // An empty list is not opened, which is why marcado fills a list before giving it the focus.
    if (cbo->isVisible() && cbo->count() > 0) cbo->showPopup();
    return false;
}
