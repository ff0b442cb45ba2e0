/*
 * Maintains the user accounts and the switch that turns off the login at start-up. A click in the
 * list puts the user's code in a hidden box, and that code drives what follows: it loads the
 * fields, decides whether a save updates or inserts, and names the user to delete. The stored
 * password is not shown; a placeholder takes its place, and a flag with the loaded hash lets a
 * save keep it. Lowering a level or deleting a user first passes a check that another
 * administering user remains. The login switch is written as soon as it is clicked, apart from the
 * save button.
 */
#include "shell/Frm_Cadastro_Senha.h"

#include "controls/Ampulheta.h"
#include "controls/FlexGrid.h"
#include "shell/Frm_Senha.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/PasswordHash.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Cadastro_Senha);

// Also a marker, not just a display text: the edit handler strips it from what is typed, and a
// save compares the box with it to decide whether the password is kept.
const QString Frm_Cadastro_Senha::Senha_Guardada = QStringLiteral("********");
const QString Frm_Cadastro_Senha::Ultimo_Administrador =
    QStringLiteral("Este é o último usuário com nível Gerente ou Supervisor: sem ele ninguém mais poderia "
                   "abrir o cadastro de senhas. Cadastre outro Gerente ou Supervisor antes.");

// The match is exact, case included: a level typed as "gerente" in the editable list does not
// administer.
bool Frm_Cadastro_Senha::Nivel_Administra(const QString& nivel) {
    return nivel == QLatin1String("Gerente") || nivel == QLatin1String("Supervisor");
}

// Answers for the state after `cod` has lost its rights, without changing anything. A DbError
// passes through to the caller, so a failed query must be caught there and must stop the save or
// delete.
bool Frm_Cadastro_Senha::restaAdministrador(const QString& cod) {
    // The column compares without regard to case, the window's guard does
    // not: the rows are narrowed here by the exact level.
    Recordset rs = Banco_Dados->OpenRecordset(
        "SELECT Cod_User, Nivel FROM Passwords WHERE Nivel IN ('Gerente', 'Supervisor')");
    bool eleAdministra = false, outroAdministra = false;
    for (int i = 0; i < rs.Size(); ++i) {
        if (!Nivel_Administra(rs.Row(i)[1].toString())) continue;
        if (rs.Row(i)[0].toString() == cod.trimmed()) eleAdministra = true;
        else outroAdministra = true;
    }
    // Only the loss of the last one is refused. With user 1 as Gerente and user 5 as Usuario,
    // asking for 1 gives false and asking for 5 gives true, since 5 has no rights to lose. Add
    // user 7 as Supervisor and asking for 1 gives true.
    return !eleAdministra || outroAdministra;
}

Frm_Cadastro_Senha::Frm_Cadastro_Senha() {
    setWindowTitle(QStringLiteral("Cadastro de Senhas"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    KeyPreview = true;
    setAutoFillBackground(true);
    setBackColor(this, 0xC0C0C0);

    auto* root = new QVBoxLayout(this);
    auto* campos = new QGridLayout;
    root->addLayout(campos);
    auto campo = [&](int row, const QString& caption, QWidget* w) {
        campos->addWidget(new QLabel(caption, this), row, 0);
        campos->addWidget(w, row, 1);
    };
    // Holds the code of the loaded user, empty when none is loaded. It is in no layout and is
    // hidden explicitly, because Qt would otherwise show it together with the window.
    Txt_Matricula = new QLineEdit(this);
    Txt_Matricula->setObjectName(QStringLiteral("Txt_Matricula"));
    Txt_Matricula->hide();
    Txt_user = new QLineEdit(this);
    Txt_user->setObjectName(QStringLiteral("Txt_user"));
    campo(0, QStringLiteral("Usuário"), Txt_user);
    Txt_Nome = new QLineEdit(this);
    Txt_Nome->setObjectName(QStringLiteral("Txt_Nome"));
    campo(1, QStringLiteral("Nome Completo"), Txt_Nome);
    Txt_senha = new QLineEdit(this);
    Txt_senha->setObjectName(QStringLiteral("Txt_senha"));
    Caixa_Senha(Txt_senha);
    campo(2, QStringLiteral("Senha Inicial"), Txt_senha);
    cbo_nivel = new QComboBox(this);
    cbo_nivel->setObjectName(QStringLiteral("cbo_nivel"));
    // Editable so that a stored level outside the list, or the mark for a null one, can still be
    // shown. NoInsert keeps text confirmed with Enter from becoming a new entry.
    cbo_nivel->setEditable(true);
    cbo_nivel->setInsertPolicy(QComboBox::NoInsert);
    campo(3, QStringLiteral("Nível do Usuário"), cbo_nivel);

    grid1 = new FlexGrid(this);
    grid1->setObjectName(QStringLiteral("grid1"));
    grid1->setMinimumSize(420, 180);
    root->addWidget(grid1);

    auto* botoes = new QHBoxLayout;
    Bt_salvar = Cria_Botao_Figura(this, QStringLiteral("Bt_salvar"), QStyle::SP_DialogSaveButton,
                              QStringLiteral("Cadastra/Altera usuário"));
    BT_excluir = Cria_Botao_Figura(this, QStringLiteral("BT_excluir"), QStyle::SP_TrashIcon, QStringLiteral("Exclui usuário"));
    BT_cancelar = Cria_Botao_Figura(this, QStringLiteral("BT_cancelar"), QStyle::SP_DialogResetButton,
                                QStringLiteral("Limpa os campos"));
    cmd_Sair = Cria_Botao_Figura(this, QStringLiteral("cmd_Sair"), QStyle::SP_DialogCloseButton, QStringLiteral("Sai da tela"));
    for (QPushButton* b : {Bt_salvar, BT_excluir, BT_cancelar, cmd_Sair}) botoes->addWidget(b);
    root->addLayout(botoes);

    Check1 = new QCheckBox(QStringLiteral("Não desejo usar usuário e senha para acessar o sistema."), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    setForeColor(Check1, VbColors::Red);
    root->addWidget(Check1);
    // The grey belongs to the window, not to the boxes: left inherited, the
    // boxes, the list and the check box look disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{Txt_user, Txt_Nome, Txt_senha, cbo_nivel, grid1, Check1}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, vbColor(VbColors::White));
        w->setPalette(p);
    }

    setTabOrder(Txt_user, Txt_Nome);
    setTabOrder(Txt_Nome, Txt_senha);
    setTabOrder(Txt_senha, cbo_nivel);
    setTabOrder(cbo_nivel, grid1);
    setTabOrder(grid1, Bt_salvar);
    setTabOrder(Bt_salvar, BT_excluir);
    setTabOrder(BT_excluir, BT_cancelar);
    setTabOrder(BT_cancelar, cmd_Sair);
    setTabOrder(cmd_Sair, Check1);

    connect(grid1, &FlexGrid::Click, this, &Frm_Cadastro_Senha::grid1_Click);
    connect(Bt_salvar, &QPushButton::clicked, this, &Frm_Cadastro_Senha::Bt_salvar_Click);
    connect(BT_excluir, &QPushButton::clicked, this, &Frm_Cadastro_Senha::BT_excluir_Click);
    connect(BT_cancelar, &QPushButton::clicked, this, &Frm_Cadastro_Senha::BT_cancelar_Click);
    connect(cmd_Sair, &QPushButton::clicked, this, [this] { Unload(); });
    // The switch is written only when the receptionist changes the box: the
    // box showing the stored state, or a clear restoring it, writes nothing.
    connect(Check1, &QCheckBox::clicked, this, &Frm_Cadastro_Senha::Check1_Click);
    // Any edit of the password box replaces the placeholder with a new
    // password: what was typed around it stays, the placeholder goes, and a
    // deletion inside it empties the box.
    connect(Txt_senha, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!m_senhaGuardada) return;
        m_senhaGuardada = false;
        QString novo = t;
        // Where the box has room, "********x" and "x********" both become "x". One Backspace
        // leaves seven asterisks, which are shorter than the placeholder and nothing but
        // asterisks, so the box is emptied. Pasting "abc" over the whole placeholder matches no
        // case and stays "abc".
        if (novo.startsWith(Senha_Guardada)) novo = novo.mid(Senha_Guardada.size());
        else if (novo.endsWith(Senha_Guardada)) novo.chop(Senha_Guardada.size());
        else if (novo.size() < Senha_Guardada.size() && novo.count(u'*') == novo.size()) novo.clear();
        if (novo != t) Txt_senha->setText(novo);
    });
    for (QLineEdit* e : {Txt_user, Txt_Nome, Txt_senha}) e->installEventFilter(this);

    // A login name or password longer than the login's boxes take could
    // never be typed there: that user could never log in again.
    const struct {
        QLineEdit* caixa;
        int tamanho;
        const char* mensagem;
    } limites[] = {
        {Txt_user, Frm_Senha::Tamanho_Usuario, "O usuário pode ter no máximo %1 caracteres: é o que a tela de entrada aceita."},
        {Txt_senha, Frm_Senha::Tamanho_Senha, "A senha pode ter no máximo %1 caracteres: é o que a tela de entrada aceita."},
    };
    for (const auto& l : limites) {
        l.caixa->setMaxLength(l.tamanho);
        // The message is built here and captured by value, because the table of limits is gone
        // once the constructor returns.
        connect(l.caixa, &QLineEdit::inputRejected, this, [texto = QString::fromUtf8(l.mensagem).arg(l.tamanho)] {
            Seams::MsgBox(texto, Seams::Buttons::Ok, Seams::Icon::Information);
        });
    }
}

bool Frm_Cadastro_Senha::eventFilter(QObject* o, QEvent* e) {
    // Focus in and focus out share one call, whose second argument tells them apart. The cast
    // relies on the filter being installed on widgets only. The event is then passed on, so the
    // box still handles its own focus.
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
        Destaca_Campo(static_cast<QWidget*>(o), e->type() == QEvent::FocusIn);
    return VForm::eventFilter(o, e);
}

void Frm_Cadastro_Senha::Form_Load() {
    adjustSize();
    Centraliza_Form(this);
    Carrega_Grid();
    cbo_nivel->addItems({QStringLiteral("Usuario"), QStringLiteral("Gerente"), QStringLiteral("Supervisor")});
    cbo_nivel->setCurrentIndex(-1);  // no level chosen until the user picks one
    Mostra_Login();
}

// Any non-zero value means that no login is asked. If the read fails, the member keeps its
// previous value and the box shows that.
void Frm_Cadastro_Senha::Mostra_Login() {
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT login FROM tab_config");
        m_semLogin = rs.RecordCount() > 0 && rs.Field(u"login").toInt() != 0;
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    Check1->setChecked(m_semLogin);
}

void Frm_Cadastro_Senha::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    Teclas_Enter_Esc(KeyCode);
}

// Empties the grid down to its heading row and one blank row. Column 0 carries the user's code and
// has zero width: it is there for the click handler to read, not for the user.
void Frm_Cadastro_Senha::Define_Grid() {
    grid1->Clear();
    grid1->setCols(3);
    grid1->setRows(2);
    grid1->setColWidth(0, 0);
    grid1->setColWidth(1, 1500);
    grid1->setColWidth(2, 4300);
    grid1->setTextMatrix(0, 0, QStringLiteral("COD"));
    grid1->setTextMatrix(0, 1, QStringLiteral("Usuario"));
    grid1->setTextMatrix(0, 2, QStringLiteral("Nome"));
}

// Redraws the list from the database. The grid is reset before the query, so a failed read leaves
// it empty rather than showing old rows.
void Frm_Cadastro_Senha::Carrega_Grid() {
    Define_Grid();
    try {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_SELECT_SENHA").OpenRecordset();
        const Ampulheta ampulheta;
        if (rs.RecordCount() > 0) {
            // Counts the rows including the heading. The first user raises it to 2, the grid grows
            // to 2 rows, and the user is written to row index 1, just under the heading.
            Linha_Grid = 1;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                ++Linha_Grid;
                grid1->setRows(Linha_Grid);
                const int r = Linha_Grid - 1;
                grid1->setTextMatrix(r, 0, rs.Text(u"Cod_User"));
                // The alignment call names no cell, so the current row and column have to be set
                // first.
                grid1->setRow(r);
                grid1->setCol(0);
                grid1->setCellAlignment(4);
                grid1->setTextMatrix(r, 1, rs.Text(u"Usuario"));
                grid1->setTextMatrix(r, 2, rs.Text(u"Nome_Usuario"));
            }
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// The code box is hidden and does not lose focus by itself, so the loading routine is called
// directly. A click on a blank row gives an empty code, and nothing is loaded.
void Frm_Cadastro_Senha::grid1_Click() {
    Txt_Matricula->setText(grid1->TextMatrix(grid1->Row(), 0));
    Txt_Matricula_LostFocus();
}

// Loads the user whose code is in the hidden box. An empty or unknown code returns early and
// leaves the fields as they were.
void Frm_Cadastro_Senha::Txt_Matricula_LostFocus() {
    const QString cod = Txt_Matricula->text().trimmed();
    if (cod.isEmpty()) return;
    try {
        Recordset rs = Banco_Dados->QueryDefs(u"SP_SELECT_SENHA_P").SetParameter(u"pcod", cod).OpenRecordset();
        if (rs.RecordCount() == 0) return;
        Txt_user->setText(rs.IsNull(u"Usuario") ? QStringLiteral("___") : rs.Text(u"Usuario"));
        Txt_Nome->setText(rs.Text(u"Nome_Usuario"));
        // The stored password stays in the database; the box shows that
        // there is one.
        m_hashGuardado = rs.Field(u"Senha");
        Txt_senha->setText(Senha_Guardada);
        // Set together with the placeholder and the hash: the save trusts the three to belong to
        // the same user.
        m_senhaGuardada = true;
        cbo_nivel->setCurrentText(rs.IsNull(u"nivel") ? QStringLiteral("____-____") : rs.Text(u"nivel"));
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// Runs its checks before it writes: required fields, an empty kept password, then the last
// administrator. Each refusal leaves the fields as typed and moves the focus to the one to
// correct.
void Frm_Cadastro_Senha::Bt_salvar_Click() {
    const struct {
        QWidget* campo;
        QString texto;
        const char* mensagem;
    } obrigatorios[] = {
        {Txt_user, Txt_user->text(), "Favor preencher o usuário"},
        {Txt_Nome, Txt_Nome->text(), "Favor preencher o nome completo"},
        {Txt_senha, Txt_senha->text(), "Favor preencher a senha"},
        {cbo_nivel, cbo_nivel->currentText(), "Favor preencher o nível"},
    };
    // Checked in screen order, stopping at the first failure, so only one message appears. A field
    // holding only blanks counts as empty.
    for (const auto& c : obrigatorios) {
        if (c.texto.trimmed().isEmpty()) {
            Seams::MsgBox(QString::fromUtf8(c.mensagem), Seams::Buttons::Ok, Seams::Icon::Information);
            Define_Foco(c.campo);
            return;
        }
    }
    // True only while the loaded user's placeholder is untouched. The flag is needed as well as
    // the text, since eight asterisks alone do not prove that a hash was loaded.
    const bool manter = m_senhaGuardada && Txt_senha->text() == Senha_Guardada;
    // A kept password that is empty (left so by an older version) would let
    // anyone log in as that user: it has to be typed anew.
    if (manter && !m_hashGuardado.isNull() && PasswordHash::verify(QString(), m_hashGuardado.toString())) {
        Seams::MsgBox(QStringLiteral("Favor preencher a senha"), Seams::Buttons::Ok, Seams::Icon::Information);
        Define_Foco(Txt_senha);
        return;
    }
    try {
        // A code in the box is not enough, as its row may be gone. Load user 7, delete it and
        // save: the query finds no row, so the user is inserted anew.
        bool existe = false;
        const QString cod = Txt_Matricula->text();
        if (!cod.isEmpty()) {
            Recordset rs = Banco_Dados->QueryDefs(u"SP_SELECT_SENHA_P").SetParameter(u"pcod", cod).OpenRecordset();
            existe = rs.RecordCount() > 0;
        }
        // Only an existing user can lose rights, so a new one skips the query.
        if (existe && !Nivel_Administra(cbo_nivel->currentText()) && !restaAdministrador(cod)) {
            // With login in use nobody could reach the accounts again.
            Seams::MsgBox(Ultimo_Administrador, Seams::Buttons::Ok, Seams::Icon::Critical);
            Define_Foco(cbo_nivel);
            return;
        }
        if (existe) {
            // Null keeps the stored hash.
            const QVariant senha = manter ? QVariant() : QVariant(PasswordHash::hash(Txt_senha->text()));
            Banco_Dados->QueryDefs(u"SP_SENHA_ATUALIZA")
                .SetParameter(u"pcod", cod)
                .SetParameter(u"Pusuario", Txt_user->text())
                .SetParameter(u"pNome_Usuario", Txt_Nome->text())
                .SetParameter(u"pSenha", senha)
                .SetParameter(u"pnivel", cbo_nivel->currentText())
                .Execute();
        } else {
            // The kept hash goes in as it is; hashing the box's text here would make the
            // placeholder itself the password.
            const QVariant senha = manter ? m_hashGuardado : QVariant(PasswordHash::hash(Txt_senha->text()));
            Banco_Dados->QueryDefs(u"SP_SENHA_INC")
                .SetParameter(u"Pusuario", Txt_user->text())
                .SetParameter(u"pNome_Usuario", Txt_Nome->text())
                .SetParameter(u"pSenha", senha)
                .SetParameter(u"pnivel", cbo_nivel->currentText())
                .Execute();
        }
    } catch (const DbError& e) {
        // Returning here skips the clearing below, so the entries survive for another try.
        Mostra_Erro(e);
        return;
    }
    Carrega_Grid();
    limpa();
    Define_Foco(Txt_user);
}

// User 1 is refused whatever its level. For the others the administrator check comes before the
// question, so nobody confirms a delete that is then refused.
void Frm_Cadastro_Senha::BT_excluir_Click() {
    const QString cod = Txt_Matricula->text().trimmed();
    if (cod == QLatin1String("1")) {
        Seams::MsgBox(QStringLiteral("Usuário do sistema, exclusão negada"), Seams::Buttons::Ok, Seams::Icon::Critical);
        return;
    }
    if (cod.isEmpty()) return;
    try {
        if (!restaAdministrador(cod)) {
            Seams::MsgBox(Ultimo_Administrador, Seams::Buttons::Ok, Seams::Icon::Critical);
            return;
        }
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    if (Seams::MsgBox(QStringLiteral("Deseja Realmente Excluir o Registro?"), Seams::Buttons::YesNo,
                      Seams::Icon::Question, QStringLiteral("Exclusão")) != Seams::vbYes)
        return;
    try {
        Banco_Dados->QueryDefs(u"SP_EXCLUI_SENHA").SetParameter(u"pcod", cod).Execute();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        return;
    }
    // Only the list is refreshed. The fields, the flag and the loaded hash stay, which is what
    // lets a save register the deleted user again.
    Carrega_Grid();
}

void Frm_Cadastro_Senha::BT_cancelar_Click() {
    limpa();
    Define_Foco(Txt_user);
}

void Frm_Cadastro_Senha::limpa() {
    Limpa_Controles(this);
    // A typed or loaded level of an editable list is its edit text, which
    // choosing no entry leaves behind.
    cbo_nivel->clearEditText();
    // Clearing the box from code does not fire textEdited, so the flag is dropped here, and the
    // hash with it, so that neither carries over to the next user.
    m_senhaGuardada = false;
    m_hashGuardado = QVariant();
    // The login switch is no field of a user: clearing leaves it as stored.
    Check1->setChecked(m_semLogin);
}

// Qt emits clicked after the box has changed, so isChecked is already the new state: 1 is stored
// for no login, 0 for login in use.
void Frm_Cadastro_Senha::Check1_Click() {
    try {
        Banco_Dados->QueryDefs(u"SP_ATUALIZA_LOGIN").SetParameter(u"pcod", Check1->isChecked() ? 1 : 0).Execute();
        // Updated only once the write has succeeded; the restore below depends on it still holding
        // the old state after a failure.
        m_semLogin = Check1->isChecked();
    } catch (const DbError& e) {
        Mostra_Erro(e);
        // Not stored: the box goes back to what is.
        Check1->setChecked(m_semLogin);
    }
}
