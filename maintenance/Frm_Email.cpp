/*
 * Sends one e-mail to the patients marked in a grid and tells the receptionist what became of
 * each. The "X" in the grid's first column is the state everything shares: clicks set it,
 * cmdSend_Click gathers the addresses from it, and the outcome handlers take it away from those
 * who were reached. cmdSend_Click checks the fields and the addresses, copies them into the
 * MailSender and calls Send, whose signals come back into the poSendMail handlers. Form_Load must
 * create the sender before the stored settings can be read from it.
 */
#include "maintenance/Frm_Email.h"
#include "platform/TextCompare.h"

#include "controls/FlexGrid.h"
#include "controls/LumoText.h"
#include "controls/Rotinas_Formulario.h"
#include "maintenance/MailSender.h"
#include "maintenance/mail_core.h"
#include "platform/ControlRegistry.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextDocument>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Patients without an address cannot receive anything: the list offers only
// those with one. The window puts them in order of name itself: sorting the
// few fields read costs far less than walking the name index and fetching
// each row from it.
const QueryRegistrar consultas({
    {"SP_LISTA_EMAILS", QueryKind::Select, {},
     "SELECT nome, EMAIL FROM Paciente WHERE trim(coalesce(EMAIL, '')) <> ''"},
});

// Marks a chosen row in column 0; an empty cell means not chosen. The heading of that column holds
// the same text, so loops over the marks must start at row 1.
const QString MarcaX = QStringLiteral("X");

// A message lists this many patients at most; a whole register marked with
// bad addresses would otherwise not fit on the screen.
constexpr int MaxListados = 30;

// With 32 lines the result is the first 30 and "... e mais 2 paciente(s)."; with exactly 30
// nothing is added.
QString listaPacientes(const QStringList& linhas) {
    QString out = linhas.mid(0, MaxListados).join(QStringLiteral("\r\n"));
    if (linhas.size() > MaxListados)
        out += QStringLiteral("\r\n... e mais %1 paciente(s).").arg(linhas.size() - MaxListados);
    return out;
}

QLineEdit* caixa(QWidget* pai, const char* nome) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(QString::fromLatin1(nome));
    return e;
}

}  // namespace

// Only builds and connects the controls. The patients, the priorities and the stored settings are
// filled in by Form_Load.
Frm_Email::Frm_Email() {
    KeyPreview = true;
    setObjectName(QStringLiteral("Frm_Email"));
    setWindowTitle(QStringLiteral("Envio de e-mails"));

    auto* raiz = new QHBoxLayout(this);

    // ---- recipients, outside the tabs
    auto* esquerda = new QVBoxLayout;
    raiz->addLayout(esquerda, 6);
    esquerda->addWidget(Cria_Rotulo(this, "Label1", QStringLiteral("Destinatários")));
    grid1 = new FlexGrid(this);
    grid1->setObjectName(QStringLiteral("grid1"));
    connect(grid1, &FlexGrid::Click, this, &Frm_Email::grid1_Click);
    esquerda->addWidget(grid1, 1);
    auto* rodapeGrid = new QHBoxLayout;
    esquerda->addLayout(rodapeGrid);
    auto* total = new QGroupBox(QStringLiteral("Total"), this);
    total->setObjectName(QStringLiteral("Frame_Total"));
    auto* totalLayout = new QHBoxLayout(total);
    lbl_qtd = Cria_Rotulo(total, "lbl_qtd", QStringLiteral("0"));
    lbl_qtd->setAlignment(Qt::AlignCenter);
    totalLayout->addWidget(lbl_qtd);
    rodapeGrid->addWidget(total);
    cmdMarcaTodos = Cria_Botao_Figura(this, QStringLiteral("cmdMarcaTodos"), QStyle::SP_DialogApplyButton,
                                      QStringLiteral("Marca todos"));
    cmdDesmarcaTodos = Cria_Botao_Figura(this, QStringLiteral("cmdDesmarcaTodos"), QStyle::SP_DialogResetButton,
                                         QStringLiteral("Desmarca todos"));
    connect(cmdMarcaTodos, &QPushButton::clicked, this, &Frm_Email::cmdMarcaTodos_Click);
    connect(cmdDesmarcaTodos, &QPushButton::clicked, this, &Frm_Email::cmdDesmarcaTodos_Click);
    rodapeGrid->addWidget(cmdMarcaTodos);
    rodapeGrid->addWidget(cmdDesmarcaTodos);
    rodapeGrid->addStretch(1);
    // Never shown: cmdSend_Click builds the list of marked addresses in it and hands it to the
    // sender.
    txtBcc = caixa(this, "txtBcc");
    txtBcc->hide();

    // ---- the two tabs
    auto* direita = new QVBoxLayout;
    raiz->addLayout(direita, 5);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    direita->addWidget(SSTab1, 1);

    auto* envio = new QWidget;
    envio->setObjectName(QStringLiteral("Tab_Envio"));
    auto* envioLayout = new QVBoxLayout(envio);
    auto* config = new QWidget;
    config->setObjectName(QStringLiteral("Tab_Config"));
    auto* configLayout = new QVBoxLayout(config);

    // The first create that throws also skips those after it. The constructor still runs to its
    // end, so each of the three pointers is tested before its widget is laid out.
    try {
        txtSubject = LumoText::create(envio, QStringLiteral("txtSubject"),
                                      {{"ALABEL", QStringLiteral("Assunto")}, {"MaxLength", 200}});
        txtFromName = LumoText::create(config, QStringLiteral("txtFromName"),
                                       {{"ALABEL", QStringLiteral("Seu Nome")}, {"MaxLength", 100}});
        txtFrom = LumoText::create(config, QStringLiteral("txtFrom"),
                                   {{"ALABEL", QStringLiteral("Seu E-mail")}, {"MaxLength", 100}});
    } catch (const ControlError& e) {
        // Told when the window loads; the window then closes itself.
        Falta_Controle(e.message());
    }

    if (txtSubject) envioLayout->addWidget(txtSubject->widget());
    envioLayout->addWidget(Cria_Rotulo(envio, "Label2", QStringLiteral("Texto")));
    txtMsg = new QPlainTextEdit(envio);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setToolTip(QStringLiteral("Observações"));
    txtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMsg->installEventFilter(this);
    // Raised by a change of the text and lowered when the box loses focus. While it is up,
    // Form_KeyDown leaves the keys to the text box, so Enter can start a new line.
    connect(txtMsg, &QPlainTextEdit::textChanged, this, [] { Editando_Texto = true; });
    envioLayout->addWidget(txtMsg, 1);
    envioLayout->addWidget(Cria_Rotulo(envio, "Label3", QStringLiteral("Arquivo")));
    auto* anexos = new QHBoxLayout;
    txtAttach = caixa(envio, "txtAttach");
    anexos->addWidget(txtAttach, 1);
    cmdBrowse = Cria_Botao(envio, "cmdBrowse", QStringLiteral("Localizar arquivo..."));
    connect(cmdBrowse, &QPushButton::clicked, this, &Frm_Email::cmdBrowse_Click);
    anexos->addWidget(cmdBrowse);
    envioLayout->addLayout(anexos);

    if (txtFromName) configLayout->addWidget(txtFromName->widget());
    if (txtFrom) configLayout->addWidget(txtFrom->widget());
    auto* servidor = new QGroupBox(QStringLiteral("Autenticação Servidor SMTP"), config);
    servidor->setObjectName(QStringLiteral("Frame_Servidor"));
    auto* servidorLayout = new QGridLayout(servidor);
    txtServer = caixa(servidor, "txtServer");
    txtUserName = caixa(servidor, "txtUserName");
    txtPassword = caixa(servidor, "txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*", shown in place of each typed character.
    txtPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    servidorLayout->addWidget(Cria_Rotulo(servidor, "Label4", QStringLiteral("Servidor SMTP")), 0, 0);
    servidorLayout->addWidget(txtServer, 0, 1);
    servidorLayout->addWidget(Cria_Rotulo(servidor, "Label5", QStringLiteral("Usuário")), 1, 0);
    servidorLayout->addWidget(txtUserName, 1, 1);
    servidorLayout->addWidget(Cria_Rotulo(servidor, "Label6", QStringLiteral("Senha")), 2, 0);
    servidorLayout->addWidget(txtPassword, 2, 1);
    configLayout->addWidget(servidor);
    auto* opcoes = new QGroupBox(QStringLiteral("Opções"), config);
    opcoes->setObjectName(QStringLiteral("Frame_Opcoes"));
    auto* opcoesLayout = new QGridLayout(opcoes);
    cboPriority = new QComboBox(opcoes);
    cboPriority->setObjectName(QStringLiteral("cboPriority"));
    cboPriority->setToolTip(QStringLiteral("Sets the Prioirty of the Mail Message"));
    cboPriority->installEventFilter(this);
    // Turns the position in the list into the priority number: 0 "Normal" gives 3, 1 "High" gives
    // 1, 2 "Low" gives 5. The array must keep the order in which Form_Load adds the items.
    // Emptying the list leaves the index at -1, which the range test ignores.
    connect(cboPriority, &QComboBox::currentIndexChanged, this, [this](int i) {
        static const int valores[] = {3, 1, 5};
        if (i >= 0 && i < 3) m_prioridade = valores[i];
    });
    opcoesLayout->addWidget(Cria_Rotulo(opcoes, "Label7", QStringLiteral("Prioridade de envio")), 0, 0);
    opcoesLayout->addWidget(cboPriority, 0, 1);
    ckReceipt = new QCheckBox(QStringLiteral("Solicitar confirmação de recebimento de e-mail"), opcoes);
    ckReceipt->setObjectName(QStringLiteral("ckReceipt"));
    ckReceipt->setToolTip(QStringLiteral("Request a Return Receipt"));
    connect(ckReceipt, &QCheckBox::toggled, this, [this](bool on) { m_confirmacao = on; });
    opcoesLayout->addWidget(ckReceipt, 1, 0, 1, 2);
    configLayout->addWidget(opcoes);
    configLayout->addStretch(1);

    // The order of these two calls fixes the tab numbers, 0 for sending and 1 for settings, which
    // cmdSend_Click uses to bring up the tab of an empty field.
    SSTab1->addTab(envio, QStringLiteral("Envio de e-mail"));
    SSTab1->addTab(config, QStringLiteral("Configurações de envio"));

    lblProgress = Cria_Rotulo(this, "lblProgress", QStringLiteral("Progresso"));
    direita->addWidget(lblProgress);
    direita->addWidget(Cria_Rotulo(this, "Label8", QStringLiteral("Status")));
    lstStatus = new QListWidget(this);
    lstStatus->setObjectName(QStringLiteral("lstStatus"));
    lstStatus->setMaximumHeight(110);
    direita->addWidget(lstStatus);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    cmdSend = Cria_Botao(this, "cmdSend", QStringLiteral("Enviar"));
    BT_Sair = Cria_Botao(this, "BT_Sair", QStringLiteral("&Sair"), QStringLiteral("Sai da tela"));
    connect(cmdSend, &QPushButton::clicked, this, &Frm_Email::cmdSend_Click);
    connect(BT_Sair, &QPushButton::clicked, this, &Frm_Email::BT_Sair_Click);
    botoes->addWidget(cmdSend);
    botoes->addWidget(BT_Sair);
    direita->addLayout(botoes);

    resize(1200, 600);
}

void Frm_Email::Form_Load() {
    // Nothing may be loaded past a missing control: the methods below use txtSubject, txtFrom and
    // txtFromName without testing them for null.
    if (Fecha_Sem_Controles()) return;
    Centraliza_Form(this);
    Exibigrid();
    // Owned by the window through its parent. It does not exist when the load returned early
    // above, which is why Form_Unload and BT_Sair_Click test the pointer first.
    poSendMail = new MailSender(this);
    connect(poSendMail, &MailSender::Progress, this, &Frm_Email::poSendMail_Progress);
    connect(poSendMail, &MailSender::Status, this, &Frm_Email::poSendMail_Status);
    connect(poSendMail, &MailSender::SendSuccesful, this, &Frm_Email::poSendMail_SendSuccesful);
    connect(poSendMail, &MailSender::SendFailed, this, &Frm_Email::poSendMail_SendFailed);
    // Emptied first, so loading again does not add the three items twice.
    cboPriority->clear();
    cboPriority->addItems({QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Low")});
    cboPriority->setCurrentIndex(0);
    // Set directly as well, because choosing an index that is already current emits no signal.
    m_prioridade = 3;
    // Reads from poSendMail and connects to it, so it has to come after the sender is created.
    Carrega_Config_SMTP();
    SSTab1->setCurrentIndex(0);
}

void Frm_Email::Form_Unload(int& Cancel) {
    // The send runs inside the button's step: the window stays until it ends.
    if (poSendMail && poSendMail->isSending()) {
        Cancel = 1;
        return;
    }
    m_ampulheta.liga(false);
    // The flag is no member of this object (the textChanged lambda sets it without capturing the
    // window), so left up it would outlast this window.
    Editando_Texto = false;
}

// Enter and Esc get the shared handling only while the message text is not being edited.
void Frm_Email::Form_KeyDown(int& KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (Editando_Texto) return;
    Teclas_Enter_Esc(KeyCode);
}

// Watches two controls: the message box for its highlight and the editing flag, and the priority
// list for its keys. Returning true swallows an event; whatever is not swallowed goes on to VForm.
bool Frm_Email::eventFilter(QObject* o, QEvent* e) {
    if (o == txtMsg) {
        if (e->type() == QEvent::FocusIn) Destaca_Campo(txtMsg, true);
        if (e->type() == QEvent::FocusOut) {
            Editando_Texto = false;
            Destaca_Campo(txtMsg, false);
        }
    } else if (o == cboPriority && e->type() == QEvent::KeyPress) {
        // Only the arrows choose: a typed letter never changes the priority.
        const int k = static_cast<QKeyEvent*>(e)->key();
        // Tab, Enter and Esc pass so that the keyboard can still leave the list. The rest is
        // swallowed: "H" does not jump to "High", and Home, End and the page keys do nothing
        // either.
        if (k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_Tab && k != Qt::Key_Backtab &&
            k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Escape)
            return true;
    }
    return VForm::eventFilter(o, e);
}

// Resets the grid to its heading and one blank row. That blank row remains when no patient has an
// address.
void Frm_Email::Define_Grid() {
    grid1->setCols(3);
    grid1->setRows(2);
    grid1->Clear();
    grid1->setColWidth(0, 300);
    // Wide enough for a whole name and address at a glance.
    grid1->setColWidth(1, 4200);
    grid1->setColWidth(2, 4200);
    // Equal to the mark itself: a loop over marks that began at row 0 would take the heading
    // "E-mail" for a chosen address.
    grid1->setTextMatrix(0, 0, MarcaX);
    grid1->setTextMatrix(0, 1, QStringLiteral("Nome"));
    grid1->setTextMatrix(0, 2, QStringLiteral("E-mail"));
}

// Fills the grid in two passes: the records are first read into memory and sorted there, then
// written out, so the grid never has to be reordered.
void Frm_Email::Exibigrid() {
    Define_Grid();
    try {
        m_ampulheta.liga(true);
        Recordset rs = Banco_Dados->QueryDefs("SP_LISTA_EMAILS").OpenRecordset();
        // With no records the grid keeps the blank row from Define_Grid.
        if (rs.RecordCount() > 0) {
            struct Linha {
                QString nome, email;
            };
            std::vector<Linha> linhas;
            linhas.reserve(static_cast<std::size_t>(rs.Size()));
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
                QString nome = rs.Text("nome");
                linhas.push_back({std::move(nome), rs.Text("EMAIL")});
            }
            // In alphabetical order without regard to case; equal names keep
            // the table's order.
            std::stable_sort(linhas.begin(), linhas.end(),
                             [](const Linha& x, const Linha& y) { return TextCompare::compare(x.nome, y.nome) < 0; });
            // The row count is set once: a long list would otherwise grow
            // the grid row by row.
            grid1->setRows(static_cast<int>(linhas.size()) + 1);
            // Counts one ahead of the row written: it is raised first and used less one, so the
            // first patient lands in row 1, below the heading. After three patients it stands at
            // 4, the grid's number of rows.
            Linha_Grid = 1;
            for (const Linha& l : linhas) {
                ++Linha_Grid;
                grid1->setTextMatrix(Linha_Grid - 1, 1, l.nome);
                grid1->setTextMatrix(Linha_Grid - 1, 2, l.email);
            }
        }
        m_ampulheta.liga(false);
    } catch (const DbError& e) {
        // Switched off before the message, so the error box does not wait for an answer under the
        // hourglass.
        m_ampulheta.liga(false);
        Mostra_Erro(e);
    }
}

void Frm_Email::Carrega_Config_SMTP() {
    // The password comes from the keyring a moment later; what the user
    // typed meanwhile is kept.
    connect(poSendMail, &MailSender::PasswordLoaded, this, [this](const QString& senha) {
        if (txtPassword->text().isEmpty()) txtPassword->setText(senha);
    });
    // Called with the PasswordLoaded handler already connected, so the password cannot arrive
    // before anything listens for it. The other settings are read from the sender right after this
    // call.
    poSendMail->setPersistentSettings(true);
    txtServer->setText(poSendMail->SMTPHost);
    txtFrom->setText(poSendMail->From);
    txtFromName->setText(poSendMail->FromDisplayName);
    txtUserName->setText(poSendMail->Username);
    txtPassword->setText(poSendMail->Password);
}

// The label is itself the counter: its text is read back as a number and changed by delta. Other
// text in it would be read as 0, so only numbers may be written there.
void Frm_Email::somaMarcados(int delta) { lbl_qtd->setText(QString::number(lbl_qtd->text().toInt() + delta)); }

// A click anywhere in a patient's row turns its mark on or off. The grid's cell setters act on the
// current cell, so the column is moved to 0 for the change and put back at the end. Clicks on the
// heading are ignored.
void Frm_Email::grid1_Click() {
    const int r = grid1->Row();
    if (r < 1) return;
    const int coluna = grid1->Col();
    grid1->setCol(0);
    // The cell's text decides, not its colour; each branch moves the total by one, keeping it in
    // step with the marks.
    if (grid1->Text().isEmpty()) {
        grid1->setText(MarcaX);
        grid1->setCellAlignment(4);
        grid1->setCellFontBold(true);
        grid1->setCellBackColor(0xC0FFFF);
        somaMarcados(1);
    } else {
        grid1->setText(QString());
        grid1->setCellAlignment(4);
        grid1->setCellBackColor(0xFFFFFF);
        somaMarcados(-1);
    }
    grid1->setCol(coluna);
}

void Frm_Email::cmdMarcaTodos_Click() {
    lbl_qtd->setText(QStringLiteral("0"));
    for (int r = 1; r < grid1->Rows(); ++r) grid1->setTextMatrix(r, 0, MarcaX);
    // Taken from the number of rows instead of being added up, so rows that were already marked
    // are not counted twice: four rows, heading included, give 3.
    lbl_qtd->setText(QString::number(grid1->Rows() - 1));
}

void Frm_Email::cmdDesmarcaTodos_Click() {
    lbl_qtd->setText(QStringLiteral("0"));
    for (int r = 1; r < grid1->Rows(); ++r) grid1->setTextMatrix(r, 0, QString());
}

// Adds to the files already listed: choosing "a.pdf" and later "b.pdf" leaves "a.pdf;b.pdf". A
// file is taken out by editing the box. Choosing nothing changes nothing.
void Frm_Email::cmdBrowse_Click() {
    const QStringList arquivos = Seams::ChooseOpenFiles(
        QStringLiteral("Select File Attachment(s)"), QString(),
        QStringLiteral("All Files (*);;HTML Files (*.htm *.html *.shtml);;Images (*.bmp *.jpg *.gif)"));
    for (const QString& caminho : arquivos)
        txtAttach->setText(txtAttach->text().isEmpty() ? caminho : txtAttach->text() + u';' + caminho);
}

// Passes three gates before anything is sent: no required field is blank, at least one address is
// marked, and every marked address is usable. Each gate shows one message and returns with the
// marks untouched. Only then are the fields copied into the sender.
void Frm_Email::cmdSend_Click() {
    struct Checagem {
        QWidget* campo;
        QString texto;
        const char* mensagem;
        int aba;  // -1: the tab stays
        bool foco;
    };
    // The order of the entries is the order in which the person is asked. The texts are taken
    // once, as the table is built. The entry for the password switches to tab 1, those for subject
    // and text to tab 0.
    const Checagem checagens[] = {
        {txtFromName->widget(), txtFromName->Text(), "Favor Preencher o Nome !!!", -1, false},
        {txtFrom->widget(), txtFrom->Text(), "Favor Preencher o e-mail !!!", -1, false},
        {txtSubject->widget(), txtSubject->Text(), "Favor Preencher o assunto !!!", 0, true},
        {txtMsg, txtMsg->toPlainText(), "Favor Preencher o texto !!!", 0, true},
        {txtServer, txtServer->text(), "Favor Preencher o endereço do servidor SMTP !!!", -1, true},
        {txtUserName, txtUserName->text(), "Favor Preencher o usuário do servidor SMTP !!!", -1, true},
        {txtPassword, txtPassword->text(), "Favor Preencher a senha do servidor SMTP !!!", 1, true},
    };
    for (const Checagem& c : checagens) {
        // A field holding only blanks counts as empty, the password included.
        if (!c.texto.trimmed().isEmpty()) continue;
        Seams::MsgBox(QString::fromUtf8(c.mensagem), Seams::Buttons::Ok, Seams::Icon::Information);
        // The tab comes up before the focus is set, since a field on a hidden page cannot be seen
        // taking it.
        if (c.aba >= 0) SSTab1->setCurrentIndex(c.aba);
        if (c.foco) Define_Foco(c.campo);
        return;
    }

    // Rebuilt from the marks on each click, so addresses from an earlier attempt that have since
    // been unmarked do not stay in the list.
    txtBcc->clear();
    // Starts at 1 because the heading in row 0 carries the mark's own text.
    for (int r = 1; r < grid1->Rows(); ++r) {
        if (grid1->TextMatrix(r, 0) != MarcaX) continue;
        const QString endereco = grid1->TextMatrix(r, 2);
        txtBcc->setText(txtBcc->text().isEmpty() ? endereco : txtBcc->text() + u';' + endereco);
    }
    // Also reached when only the blank row of an empty grid is marked, as it adds no address.
    if (txtBcc->text().trimmed().isEmpty()) {
        Seams::MsgBox(QStringLiteral("Favor escolher destinatários !!!"), Seams::Buttons::Ok,
                      Seams::Icon::Information);
        return;
    }
    // Every marked address is checked before anything is sent, and every
    // patient whose address cannot be used is named at once.
    QStringList invalidos;
    for (int r = 1; r < grid1->Rows(); ++r) {
        if (grid1->TextMatrix(r, 0) != MarcaX) continue;
        const QString endereco = grid1->TextMatrix(r, 2).trimmed();
        if (endereco.isEmpty()) continue;
        // An empty reason means the address can be used. Otherwise the patient's name, the address
        // in printable form and the reason make up one line of the message.
        if (const QString motivo = MailCore::addressProblem(endereco); !motivo.isEmpty())
            invalidos << QStringLiteral("%1 - %2 (%3)").arg(grid1->TextMatrix(r, 1), MailCore::printable(endereco), motivo);
    }
    if (!invalidos.isEmpty()) {
        Seams::MsgBox(QStringLiteral("Os pacientes abaixo têm e-mail que não pode ser usado; nada foi enviado.\r\n"
                                     "Desmarque-os ou corrija o cadastro e envie novamente:\r\n\r\n") +
                          listaPacientes(invalidos),
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
        return;
    }

    // Events run during the send, so a second click could otherwise start another one inside this
    // one.
    cmdSend->setEnabled(false);
    lstStatus->clear();
    m_ampulheta.liga(true);

    // Must be the character that joins the addresses in txtBcc and the files in txtAttach.
    poSendMail->Delimiter = QStringLiteral(";");
    poSendMail->SMTPHost = txtServer->text();
    poSendMail->From = txtFrom->Text();
    poSendMail->FromDisplayName = txtFromName->Text();
    // The patients are handed over in this list alone; no other recipient list is filled here.
    // Replies go to the sender's own address.
    poSendMail->BccList = txtBcc->text();
    poSendMail->ReplyTo = txtFrom->Text();
    poSendMail->Subject = txtSubject->Text();
    // toRawText, unlike toPlainText, keeps no-break spaces and Qt's own paragraph separators
    // (U+2029), so typedText receives the text in that form.
    poSendMail->Message = MailCore::typedText(txtMsg->document()->toRawText());
    poSendMail->Attachment = txtAttach->text().trimmed();
    poSendMail->Priority = m_prioridade;
    poSendMail->ReturnReceipt = m_confirmacao;
    poSendMail->Username = txtUserName->text();
    poSendMail->Password = txtPassword->text();

    // The handlers run inside Send, message boxes included, and the window may be gone when it
    // returns. The guarded pointer is then null, and no member may be touched any more.
    QPointer<Frm_Email> self(this);
    poSendMail->Send();
    if (!self) return;

    // The box takes over the server name the sender holds after the send, in case it differs from
    // the typed one.
    txtServer->setText(poSendMail->SMTPHost);
    poSendMail->Close();
    m_ampulheta.liga(false);
    cmdSend->setEnabled(true);
}

// During a send the button stops it and the window stays to tell what
// became of it (the message may already be with the server); otherwise it
// closes the window.
void Frm_Email::BT_Sair_Click() {
    if (poSendMail) poSendMail->Close();
    // Asked after Close: while a send is still winding down, cmdSend_Click is still running
    // further up the call chain and needs the window.
    if (poSendMail && poSendMail->isSending()) return;
    Unload();
}

void Frm_Email::poSendMail_Progress(int percent) {
    // Only the second literal goes through arg, and its leading "%" is followed by a blank, so it
    // is not taken for a place marker. With 40 percent, 4 of 10 done, the label reads "40%
    // complete (4 de 10)".
    lblProgress->setText(QString::number(percent) + QStringLiteral("% complete (%1 de %2)")
                                                        .arg(poSendMail->RecipientsDone())
                                                        .arg(poSendMail->RecipientsTotal()));
}

void Frm_Email::poSendMail_Status(const QString& line) {
    lstStatus->addItem(line);
    // Making the newest line current lets the list follow it; the selection is then cleared so
    // that no line stays highlighted.
    lstStatus->setCurrentRow(lstStatus->count() - 1);
    lstStatus->scrollToBottom();
    lstStatus->clearSelection();
}

void Frm_Email::poSendMail_SendSuccesful() {
    // Done before the message, so the grid already shows the result while the box is open. The
    // button and the hourglass are restored by cmdSend_Click once Send returns.
    desmarcaEnviados();
    Seams::MsgBox(QStringLiteral("E-mail enviado com sucesso!"));
    lblProgress->clear();
}

// Those who received the message are no longer marked: sending again
// reaches only those who did not.
void Frm_Email::desmarcaEnviados() {
    // Compared in lower case, with the grid's address trimmed, so a different spelling of case
    // does not leave a reached patient marked. Two patients sharing one address are both unmarked.
    QSet<QString> enviados;
    for (const QString& e : poSendMail->SentRecipients) enviados.insert(e.toLower());
    if (enviados.isEmpty()) return;
    for (int r = 1; r < grid1->Rows(); ++r) {
        if (grid1->TextMatrix(r, 0) != MarcaX || !enviados.contains(grid1->TextMatrix(r, 2).trimmed().toLower()))
            continue;
        grid1->setTextMatrix(r, 0, QString());
        // Names its cell directly and, unlike grid1_Click, does not have to move the grid's
        // current cell.
        grid1->setCellBackColorAt(r, 0, 0xFFFFFF);
        somaMarcados(-1);
    }
}

// Unmarks those who were reached, sorts the others by what the server said of them, and builds one
// message from the groups that are not empty. The unmarking comes first because the search below
// looks only at rows still marked.
void Frm_Email::poSendMail_SendFailed(const QString& explanation) {
    desmarcaEnviados();
    // The server names addresses; the receptionist unmarks patients.
    QStringList recusados, depois, talvez;
    // Turns an address into lines naming patients: one for each marked row with that address, so a
    // shared address may give several. An address found in no marked row adds nothing. The
    // server's reply follows in brackets when there is one.
    auto pacientes = [this](const QString& endereco, const QString& resposta, QStringList& lista) {
        for (int linha = 1; linha < grid1->Rows(); ++linha)
            if (grid1->TextMatrix(linha, 0) == MarcaX &&
                grid1->TextMatrix(linha, 2).trimmed().compare(endereco, Qt::CaseInsensitive) == 0)
                lista << (resposta.isEmpty() ? QStringLiteral("%1 - %2").arg(grid1->TextMatrix(linha, 1), endereco)
                                             : QStringLiteral("%1 - %2 (%3)").arg(grid1->TextMatrix(linha, 1), endereco,
                                                                                 resposta));
    };
    // A temporary refusal goes to the group to be tried again later, a lasting one to the group to
    // be unmarked.
    for (const MailSender::Refused& r : poSendMail->RefusedRecipients)
        pacientes(r.address, r.reply, r.temporary ? depois : recusados);
    for (const QString& e : poSendMail->MaybeSentRecipients) pacientes(e, QString(), talvez);
    const int enviados = int(poSendMail->SentRecipients.size());
    QString texto;
    // No patient could be named, as when the send failed before any address was judged, so the
    // sender's own explanation is shown.
    if (recusados.isEmpty() && depois.isEmpty() && talvez.isEmpty()) {
        texto = explanation;
    } else {
        QStringList partes;
        if (!recusados.isEmpty())
            partes << QStringLiteral("O servidor recusou o e-mail dos pacientes abaixo.\r\n"
                                     "Desmarque-os e envie novamente:\r\n\r\n") +
                          listaPacientes(recusados);
        if (!depois.isEmpty())
            partes << QStringLiteral("Para os pacientes abaixo, não foi possível agora; tente de novo mais tarde:"
                                     "\r\n\r\n") +
                          listaPacientes(depois);
        // The server may hold the message for them: they stay marked, and
        // the receptionist decides whether to send again.
        if (!talvez.isEmpty())
            partes << QStringLiteral("Para os pacientes abaixo, a mensagem pode ter sido entregue: o servidor a recebeu "
                                     "e não chegou a confirmar. Eles continuam marcados; enviar de novo pode fazê-los "
                                     "receber a mensagem duas vezes:\r\n\r\n") +
                          listaPacientes(talvez);
        // A send stopped by something else than a refusal says why as well.
        if (!poSendMail->StopReason.isEmpty()) partes << poSendMail->StopReason;
        texto = partes.join(QStringLiteral("\r\n\r\n"));
    }
    // The heading depends on what got through. With 7 of 10 delivered and 2 uncertain it says "7
    // de 10" and that "os demais" stay marked, since some of those may have received it; with none
    // uncertain it says that only those who did not receive it do. The text blaming the settings
    // appears only when nobody was reached, not even possibly.
    if (enviados > 0)
        Seams::MsgBox(QStringLiteral("E-mail enviado a %1 de %2 destinatário(s); %3 continuam marcados.\r\n\r\n")
                              .arg(enviados)
                              .arg(poSendMail->RecipientsTotal())
                              .arg(talvez.isEmpty() ? QStringLiteral("só os que não o receberam")
                                                    : QStringLiteral("os demais")) +
                          texto,
                      Seams::Buttons::Ok, Seams::Icon::Exclamation);
    else if (!talvez.isEmpty())
        Seams::MsgBox(texto, Seams::Buttons::Ok, Seams::Icon::Exclamation);
    else
        Seams::MsgBox(QStringLiteral("Erro de envio, favor verificar configurações \r\n") + texto);
    lblProgress->clear();
    m_ampulheta.liga(false);
    cmdSend->setEnabled(true);
}


REGISTER_FORM(Frm_Email);
