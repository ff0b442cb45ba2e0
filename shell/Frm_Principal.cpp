/*
 * Starts the program, keeps a second copy from running, and gives the user the menus, toolbar and
 * buttons that open the other windows. The constructor only builds the widgets; Form_Load then
 * takes the lock file, opens the database and starts the timers, and Timer3 later opens the splash
 * that leads to the login. Menu entries and buttons carry a Janela, a pointer to a function that
 * fetches a window, and abre() shows it and reports database errors. The level in Usuario_Nivel
 * and the flag m_loginDesligado decide who reaches the password window. Sair asks about an overdue
 * backup before it confirms the exit.
 */
#include "shell/Frm_Principal.h"

#include "shell/Frm_Base_Dados.h"
#include "shell/Frm_Cadastro_Senha.h"
#include "shell/Frm_Inicial.h"
#include "shell/Frm_Sobre.h"
#include "shell/Frm_dicas.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Config.h"
#include "registers/Frm_Paciente.h"
#include "registers/Frm_Profissional.h"
#include "reports/Frm_Relatorios.h"
#include "maintenance/Frm_Back_UP.h"
#include "maintenance/Frm_Email.h"
#include "maintenance/Frm_Restore.h"
#include "maintenance/Frm_Sugestao.h"
#include "maintenance/Frm_exp_excel.h"
#include "platform/AppPaths.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/QueryCatalog.h"
#include "platform/Seams.h"
#include "controls/TypeAhead.h"
#include "platform/VbColor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

REGISTER_FORM(Frm_Principal);

// A value made up only of blanks is trimmed to nothing and so gives the default as well. The file
// is read anew on each call, nothing is cached here.
QString Le_Configuracao(const QString& secao, const QString& chave, const QString& padrao) {
    const QString v = Le_Ini(secao, chave, AppPaths::programFile(QStringLiteral("vorlen.conf"))).trimmed();
    return v.isEmpty() ? padrao : v;
}

QString Versao_Programa() {
    // VORLEN_VERSION has to be a string literal, as QStringLiteral takes nothing else.
    const QStringList parts = QStringLiteral(VORLEN_VERSION).split(u'.');
    QStringList out;
    // value(i) gives an empty text for a part that is not there, and toInt() turns empty or
    // non-numeric text into 0. So "2.7" becomes "2.7.0", "1.02.3" becomes "1.2.3", and a fourth
    // part is dropped.
    for (int i = 0; i < 3; ++i) out << QString::number(parts.value(i).toInt());
    return out.join(u'.');
}

void Define_Formato_Data() {
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    // Only the short date format is compared, so a default locale that already writes dates the
    // Brazilian way is kept with all its other settings. setDefault() reaches only QLocale objects
    // made without arguments after this call.
    if (QLocale().dateFormat(QLocale::ShortFormat) != br.dateFormat(QLocale::ShortFormat)) QLocale::setDefault(br);
}

namespace {
// The windows the menu, the toolbar and the buttons open, each by its type.
template <class T>
VForm* janela() {
    // Forms::get<T>() runs when the opener is called, not when its address is taken, so filling
    // the menus with these pointers does not load a window.
    return Forms::get<T>();
}
// One constant for each window, so that the menu, the toolbar and the buttons that open the same
// window share one opener.
constexpr Frm_Principal::Janela kAgenda = &janela<Frm_Agenda>;
constexpr Frm_Principal::Janela kPaciente = &janela<Frm_Paciente>;
constexpr Frm_Principal::Janela kProfissional = &janela<Frm_Profissional>;
constexpr Frm_Principal::Janela kConfig = &janela<Frm_Config>;
constexpr Frm_Principal::Janela kRelatorios = &janela<Frm_Relatorios>;
constexpr Frm_Principal::Janela kSenhas = &janela<Frm_Cadastro_Senha>;
constexpr Frm_Principal::Janela kBackup = &janela<Frm_Back_UP>;
constexpr Frm_Principal::Janela kSobre = &janela<Frm_Sobre>;
constexpr Frm_Principal::Janela kLocalBase = &janela<Frm_Base_Dados>;
constexpr Frm_Principal::Janela kEmail = &janela<Frm_Email>;
constexpr Frm_Principal::Janela kExportar = &janela<Frm_exp_excel>;
constexpr Frm_Principal::Janela kRestaurar = &janela<Frm_Restore>;
constexpr Frm_Principal::Janela kDicas = &janela<Frm_dicas>;
constexpr Frm_Principal::Janela kSugestao = &janela<Frm_Sugestao>;
constexpr Frm_Principal::Janela kInicial = &janela<Frm_Inicial>;
}  // namespace

// The runtime folder belongs to the logged-in user; where the platform names none, the lock goes
// to the temporary folder. Each start has to arrive at the same path, or two copies would not see
// each other's lock.
QString Frm_Principal::Arquivo_Trava() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("vorlen.lock"));
}

// Builds the whole window but starts no timer and reads no data; that is left to Form_Load, which
// may still decide to end the program. The order matters in places: SSPanel1 must exist before
// botao() is called, because the buttons become its children.
Frm_Principal::Frm_Principal() {
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(Seams::ProgramTitle + u' ' + Versao_Programa());
    setSizeGripEnabled(true);

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    // The interval would repeat every 100 ms; Timer3_Timer stops it on the first tick, which makes
    // it a single shot.
    Timer3->setInterval(100);
    connect(Timer3, &QTimer::timeout, this, &Frm_Principal::Timer3_Timer);
    Timer_Data = new QTimer(this);
    Timer_Data->setObjectName(QStringLiteral("Timer_Data"));
    // With one tick a minute, the date panel can lag behind midnight by up to a minute.
    Timer_Data->setInterval(60 * 1000);
    connect(Timer_Data, &QTimer::timeout, this, &Frm_Principal::Atualiza_Data);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // ---- menu bar
    m_menu = new QMenuBar(this);
    m_menu->setObjectName(QStringLiteral("MenuBar"));
    root->setMenuBar(m_menu);

    QMenu* agenda = m_menu->addMenu(QStringLiteral("&Agenda"));
    agenda->setObjectName(QStringLiteral("mnu_agenda"));
    item(agenda, QStringLiteral("MNU_MARCAR_CONSULTA"), QStringLiteral("Agendar consulta"), kAgenda);

    QMenu* cadastro = m_menu->addMenu(QStringLiteral("&Cadastro"));
    cadastro->setObjectName(QStringLiteral("mnu_cadastro"));
    item(cadastro, QStringLiteral("MNUFINANCEIRO"), QStringLiteral("&Dias e horários"), kConfig);
    item(cadastro, QStringLiteral("mnu_cadastro_clinicas"), QStringLiteral("&Paciente"), kPaciente);
    item(cadastro, QStringLiteral("mnu_cadastro_funcionarios"), QStringLiteral("Pro&fissional"), kProfissional);

    // Goes straight on the menu bar, without a submenu: item() takes any QWidget, so the bar
    // serves as well as a menu.
    item(m_menu, QStringLiteral("mnu_relatorios"), QStringLiteral("&Relatórios"), kRelatorios);

    QMenu* config = m_menu->addMenu(QStringLiteral("C&onfigurações"));
    config->setObjectName(QStringLiteral("mnu_configuracoes"));
    item(config, QStringLiteral("Mnu_Caminho"), QStringLiteral("Caminho_Base"), kLocalBase);
    // Hidden and without an opener; the entry keeps its place and object name in the menu.
    item(config, QStringLiteral("MNU_SMTP"), QStringLiteral("Configurar SMTP"), nullptr)->setVisible(false);
    // No opener is passed here, because item() would then open the window directly and go past the
    // permission check in abreSenhas.
    QAction* senhas = item(config, QStringLiteral("mnu_senhas"), QStringLiteral("Gerenciador de Senhas"), nullptr);
    connect(senhas, &QAction::triggered, this, &Frm_Principal::abreSenhas);

    QMenu* util = m_menu->addMenu(QStringLiteral("&Utilitários"));
    util->setObjectName(QStringLiteral("mnu_utilitarios"));
    item(util, QStringLiteral("Mnu_email"), QStringLiteral("Enviar E-mail"), kEmail);
    QAction* linha1 = util->addSeparator();
    linha1->setObjectName(QStringLiteral("linha1"));
    linha1->setVisible(false);
    QAction* calc = item(util, QStringLiteral("mnu_calculadora"), QStringLiteral("Calculadora"), nullptr);
    connect(calc, &QAction::triggered, this,
            [this] { utilitario(QStringLiteral("Calculadora"), QStringLiteral("gnome-calculator")); });
    QAction* bloco = item(util, QStringLiteral("mnu_bloco"), QStringLiteral("Bloco de Notas"), nullptr);
    connect(bloco, &QAction::triggered, this,
            [this] { utilitario(QStringLiteral("Bloco_Notas"), QStringLiteral("gnome-text-editor")); });
    QAction* teclado = item(util, QStringLiteral("Mnu_teclado"), QStringLiteral("Teclado Virtual"), nullptr);
    connect(teclado, &QAction::triggered, this,
            [this] { utilitario(QStringLiteral("Teclado_Virtual"), QStringLiteral("onboard")); });
    QAction* explorer = item(util, QStringLiteral("mnu_explorer"), QStringLiteral("Windows Explorer"), nullptr);
    // The home folder travels as an argument of its own, so a path with spaces stays in one piece.
    connect(explorer, &QAction::triggered, this, [this] {
        utilitario(QStringLiteral("Gerenciador_Arquivos"), QStringLiteral("xdg-open"), {QDir::homePath()});
    });
    util->addSeparator()->setObjectName(QStringLiteral("linha"));
    item(util, QStringLiteral("mnu_exportar_base"), QStringLiteral("Exportar Base"), kExportar);
    item(util, QStringLiteral("mnu_backup"), QStringLiteral("Backup"), kBackup);
    item(util, QStringLiteral("mnu_restaurar"), QStringLiteral("Restaurar backup"), kRestaurar);

    QMenu* janelas = m_menu->addMenu(QStringLiteral("&Janelas"));
    janelas->setObjectName(QStringLiteral("mnu_janelas"));
    item(janelas, QStringLiteral("jnl_cc"), QStringLiteral("Cascata"), nullptr);
    item(janelas, QStringLiteral("jnl_ll"), QStringLiteral("Lado a Lado"), nullptr);
    // A menu's entry in the bar is its menuAction(); hiding that action takes the whole menu off
    // the bar together with its two entries.
    janelas->menuAction()->setVisible(false);

    QMenu* ajuda = m_menu->addMenu(QStringLiteral("&Ajuda/Suporte"));
    ajuda->setObjectName(QStringLiteral("mnu_ajuda"));
    item(ajuda, QStringLiteral("Mnu_dicas"), QStringLiteral("Dicas do Sistema"), kDicas);
    ajuda->addSeparator()->setObjectName(QStringLiteral("linha7"));
    item(ajuda, QStringLiteral("mnu_sugestoes"), QStringLiteral("Enviar sugestões ou Erros"), kSugestao);
    ajuda->addSeparator()->setObjectName(QStringLiteral("linha2"));
    QAction* pagina = item(ajuda, QStringLiteral("mnu_pagina"), QStringLiteral("Pagina Desenvolvedor"), nullptr);
    connect(pagina, &QAction::triggered, this, &Frm_Principal::paginaDesenvolvedor);
    item(ajuda, QStringLiteral("mnu_sobre"), QStringLiteral("Sobre..."), kSobre);

    QAction* sair = item(m_menu, QStringLiteral("mnu_Sair"), QStringLiteral("&Sair"), nullptr);
    connect(sair, &QAction::triggered, this, &Frm_Principal::Sair);
    // A restored (not maximized) window still shows every menu, "&Sair" included.
    setMinimumWidth(m_menu->sizeHint().width());

    // ---- toolbar
    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setIconSize(QSize(32, 32));
    // The buttons from left to right. A click passes on only the key, so a new row here also needs
    // its branch in Toolbar1_ButtonClick.
    const struct {
        const char* key;
        const char* tip;
        QStyle::StandardPixmap icon;
        Janela form;
    } botoes[] = {
        {"cadastro", "Agenda", QStyle::SP_FileDialogDetailedView, kAgenda},
        {"paciente", "Paciente", QStyle::SP_DirHomeIcon, kPaciente},
        {"profissional", "Profissional", QStyle::SP_FileDialogContentsView, kProfissional},
        {"dias", "Dias e horários", QStyle::SP_FileDialogListView, kConfig},
        {"backup", "BackUp da Base de Dados", QStyle::SP_DriveHDIcon, kBackup},
        {"ajuda", "Ajuda", QStyle::SP_MessageBoxQuestion, kSobre},
        {"sair", "Sair", QStyle::SP_DialogCloseButton, nullptr},
    };
    bool primeiro = true;
    for (const auto& b : botoes) {
        // A separator goes before every button but the first, so seven buttons get six separators
        // and none stands at either end.
        if (!primeiro) Toolbar1->addSeparator();
        primeiro = false;
        // The lambda below keeps its own copy of this text; the table is local and is gone when
        // the constructor returns.
        const QString key = QString::fromUtf8(b.key);
        QAction* a = Toolbar1->addAction(style()->standardIcon(b.icon), QString());
        a->setObjectName(key);
        a->setToolTip(QString::fromUtf8(b.tip));
        a->setData(key);
        connect(a, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
    }
    root->addWidget(Toolbar1);

    // ---- central area with the six buttons and the version
    auto* fundo = new QWidget(this);
    fundo->setObjectName(QStringLiteral("Fundo"));
    fundo->setAutoFillBackground(true);
    setBackColor(fundo, VbColors::Grey);
    auto* centro = new QGridLayout(fundo);
    // Created ahead of the botao() calls further down, which use it as the parent of the buttons.
    SSPanel1 = new QFrame(fundo);
    SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
    SSPanel1->setFrameShape(QFrame::Panel);
    SSPanel1->setFrameShadow(QFrame::Raised);
    SSPanel1->setAutoFillBackground(true);
    setBackColor(SSPanel1, 0xC0C0C0);
    auto* painel = new QVBoxLayout(SSPanel1);
    auto* quadro = new QGridLayout;
    painel->addLayout(quadro);
    // Buttons in two rows of three; the tab order goes down the columns.
    Command1 = botao(QStringLiteral("Command1"), QStringLiteral("Pacientes"), QStyle::SP_DirHomeIcon, kPaciente);
    QToolButton* c4 = botao(QStringLiteral("Command4"), QStringLiteral("Agendamento"),
                            QStyle::SP_FileDialogDetailedView, kAgenda);
    QToolButton* c3 = botao(QStringLiteral("Command3"), QStringLiteral("Profissionais"),
                            QStyle::SP_FileDialogContentsView, kProfissional);
    QToolButton* c5 = botao(QStringLiteral("Command5"), QStringLiteral("Dias e horários"),
                            QStyle::SP_FileDialogListView, kConfig);
    // Like the menu entry for passwords, this button gets no opener and is connected to
    // abreSenhas, so both ways in meet the same check.
    QToolButton* c2 = botao(QStringLiteral("Command2"), QStringLiteral("Senhas"), QStyle::SP_DialogApplyButton,
                            nullptr);
    connect(c2, &QToolButton::clicked, this, &Frm_Principal::abreSenhas);
    QToolButton* c6 = botao(QStringLiteral("Command6"), QStringLiteral("Relatórios"), QStyle::SP_FileIcon,
                            kRelatorios);
    // The twip size fits the captions in the old small system font; with
    // today's fonts a caption such as "Dias e horários" needs more room, so
    // all six grow alike to the widest caption instead of cutting it.
    QSize tamanho(twipsToPixels(1275), twipsToPixels(1130));
    // expandedTo() takes the larger width and the larger height separately. From a base of 85 x 75
    // pixels and hints of at most 110 x 70, all six buttons come out at 110 x 75. sizeHint() does
    // not depend on the fixed size botao() has already set, so it still tells the room the caption
    // needs.
    for (QToolButton* b : {Command1, c4, c3, c5, c2, c6}) tamanho = tamanho.expandedTo(b->sizeHint());
    for (QToolButton* b : {Command1, c4, c3, c5, c2, c6}) b->setFixedSize(tamanho);
    quadro->addWidget(Command1, 0, 0);
    quadro->addWidget(c3, 0, 1);
    quadro->addWidget(c2, 0, 2);
    quadro->addWidget(c4, 1, 0);
    quadro->addWidget(c5, 1, 1);
    quadro->addWidget(c6, 1, 2);
    // Each call ties only two widgets together, so every pair starts with the button on which the
    // pair before it ended. Changing one line means changing its neighbour too, or the chain
    // breaks.
    setTabOrder(Command1, c4);
    setTabOrder(c4, c3);
    setTabOrder(c3, c5);
    setTabOrder(c5, c2);
    setTabOrder(c2, c6);
    lblVersion = new QLabel(SSPanel1);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight);
    painel->addWidget(lblVersion);
    // The panel sits in the middle cell of a 3 x 3 grid whose outer rows and columns are empty and
    // take the spare room. With 300 spare pixels of height, 100 go above and 200 below, so it
    // stands a little over the middle; the sides are equal.
    centro->addWidget(SSPanel1, 1, 1);
    centro->setRowStretch(0, 1);
    centro->setRowStretch(2, 2);
    centro->setColumnStretch(0, 1);
    centro->setColumnStretch(2, 1);
    root->addWidget(fundo, 1);

    // ---- status bar
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The first text is empty because Atualiza_Data fills that panel during the load. The others
    // stay until setPanelText replaces them.
    const QString textos[6] = {QString(), QStringLiteral("Usuário : Secretária"), QStringLiteral("Nível : Usuário"),
                               Seams::ProgramTitle, QStringLiteral("NUM"), QStringLiteral("CAPS")};
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(textos[i], StatusBar1);
        // Object names count from 1, like the panel numbers of PanelText and setPanelText, while
        // the array counts from 0.
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        // Only the panel with the program title (index 3) stretches; the other five stay as wide
        // as their text needs.
        StatusBar1->addPermanentWidget(m_panels[i], i == 3 ? 1 : 0);
    }
    root->addWidget(StatusBar1);
}

// Defined here and not in the header, where QLockFile is only declared: the unique_ptr needs the
// full type to delete it.
Frm_Principal::~Frm_Principal() = default;

// Makes one entry that belongs to the menu and is deleted with it. With a null form nothing is
// connected, and the caller uses the returned action to attach its own handler or to hide the
// entry.
QAction* Frm_Principal::item(QWidget* menu, const QString& name, const QString& caption, Janela form) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(name);
    menu->addAction(a);
    if (form) connect(a, &QAction::triggered, this, [this, form] { abre(form); });
    return a;
}

// The icon comes as an int because the header does not include QStyle; it is cast back below. As
// in item(), a null form leaves the click to the caller.
QToolButton* Frm_Principal::botao(const QString& name, const QString& caption, int icon, Janela form) {
    auto* b = new QToolButton(SSPanel1);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    b->setIconSize(QSize(40, 40));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A first size only; the constructor sets the common size once all six captions can be
    // measured.
    b->setFixedSize(twipsToPixels(1275), twipsToPixels(1130));
    // A tool button takes the focus only by Tab unless told otherwise; with this a click gives it
    // the focus too.
    b->setFocusPolicy(Qt::StrongFocus);
    if (form) connect(b, &QToolButton::clicked, this, [this, form] { abre(form); });
    return b;
}

// The steps build on each other: the lock before the database, the database before the lists, and
// Timer3 last, as its handler uses Banco_Dados without testing it.
void Frm_Principal::Form_Load() {
    // A second start ends at once, before it touches the database.
    m_trava = std::make_unique<QLockFile>(Arquivo_Trava());
    m_trava->setStaleLockTime(0);  // only a lock whose program has ended is stale
    // With a wait of 0 the call returns at once, so a second start does not hang until the first
    // one ends.
    if (!m_trava->tryLock(0)) {
        // Dropping a lock object that never got the lock leaves the other program's lock file
        // alone.
        m_trava.reset();
        Forms::unload(this);
        Seams::EndProgram(0);
        return;
    }

    // Comes before the login and the other windows are opened, so that they find the new default
    // locale.
    Define_Formato_Data();

    // A later failed open (the backup reopens the database) may come after
    // this window is gone: the timer is then no longer there to stop.
    Ao_Falhar_Abertura = [timer = QPointer<QTimer>(Timer3)] {
        if (timer) timer->stop();
    };
    // Ao_Falhar_Abertura is already set by now, so even a failure of this first open finds it. The
    // outcome is read from Banco_Dados, which is null when nothing was opened.
    Abre_Base();
    if (!Banco_Dados) {
        // The location window was left without a choice: nothing can run
        // without the database.
        m_trava.reset();
        // The lock was given up just before, so the user can start the program again. The exit
        // code is 1 here, against 0 for a refused second start.
        Forms::unload(this);
        Seams::EndProgram(1);
        return;
    }

    lblVersion->setText(QStringLiteral("Compilação ") + Versao_Programa());
    // Called once by hand because the first tick of Timer_Data comes a minute later, and the panel
    // would stay blank until then.
    Atualiza_Data();
    Timer_Data->start();
    // Adds the maximized flag and leaves the other window state flags as they are.
    setWindowState(windowState() | Qt::WindowMaximized);

    // Type-ahead sources; one failing list does not keep the others empty.
    // The notes too, so that the first booking window finds them read.
    Atualiza_Obs_Agenda();
    try {
        Carrega_Listas_Pacientes();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }

    // Reached also after a failed patient list: its message has been shown and the login still
    // follows.
    Timer3->start();
}

// Cancel is left untouched, so the close is not held back here.
void Frm_Principal::Form_Unload(int& Cancel) {
    Q_UNUSED(Cancel);
    // Closing the main window by its frame ends the program without the
    // reminder and the question of the exit command.
    Seams::EndProgram(0);
}

bool Frm_Principal::event(QEvent* e) {
    const bool r = VForm::event(e);
    // The base class has handled the event by now. Each time the window becomes active again, also
    // on the return from another window, the focus goes to the first button; the tests skip this
    // while the button is hidden or disabled.
    if (e->type() == QEvent::WindowActivate && Command1->isVisible() && Command1->isEnabled()) Define_Foco(Command1);
    return r;
}

void Frm_Principal::Timer3_Timer() {
    // Stopped before anything else, so that a slow query, an error message or the splash cannot be
    // followed by a second tick.
    Timer3->stop();
    // A setting that cannot be read (the file locked by another workstation)
    // asks for the login: only a setting read as "off" skips it.
    m_loginDesligado = false;
    try {
        Recordset rs = Banco_Dados->OpenRecordset("SELECT * FROM tab_config");
        m_loginDesligado = rs.RecordCount() == 0 || rs.Field(u"login").toInt() != 0;
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
    if (!m_loginDesligado) abre(kInicial);
}

void Frm_Principal::Atualiza_Data() {
    // The format is spelled out, so the panel does not depend on the short date format of the
    // locale.
    m_panels[0]->setText(QLocale().toString(Seams::Today(), QStringLiteral("dd/MM/yyyy")));
}

QString Frm_Principal::PanelText(int panel) const {
    // Panel 4 is m_panels[3]. A number outside 1 to 6, such as 0 or 7, gives an empty text here
    // and is ignored by setPanelText.
    return (panel >= 1 && panel <= 6) ? m_panels[panel - 1]->text() : QString();
}
void Frm_Principal::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= 6) m_panels[panel - 1]->setText(text);
}

// The common way to open a window. The try covers both the loading and the time the window is
// shown, so a DbError from either ends as a message and does not leave the Qt slot that called.
// The pointer itself must not be null; item() and botao() test theirs before they connect.
void Frm_Principal::abre(Janela janela) {
    try {
        if (VForm* f = janela()) f->Show_Modal();
    } catch (const DbError& e) {
        Mostra_Erro(e);
    }
}

// Called from the menu entry and from Command2. The level is tested at each click, so a login made
// after start-up counts at once.
void Frm_Principal::abreSenhas() {
    // Least rights unless the level is one that may manage accounts; an empty
    // level passes only when the start-up read that login is switched off.
    const bool permitido =
        Frm_Cadastro_Senha::Nivel_Administra(Usuario_Nivel) || (Usuario_Nivel.isEmpty() && m_loginDesligado);
    if (!permitido) {
        Seams::MsgBox(QStringLiteral("Usuario sem permissoes"), Seams::Buttons::Ok, Seams::Icon::Critical);
        return;
    }
    abre(kSenhas);
}

void Frm_Principal::utilitario(const QString& chave, const QString& padrao, const QStringList& argsPadrao) {
    const QString comando = Le_Ini(QStringLiteral("Utilitarios"), chave,
                                   AppPaths::programFile(QStringLiteral("vorlen.conf"))).trimmed();
    // A command from the settings replaces the default as a whole, its arguments included: with
    // "nautilus" set for the file manager, the home folder is no longer passed. splitCommand()
    // respects double quotes, so editor "my notes.txt" gives the program editor and one argument.
    QStringList partes = comando.isEmpty() ? QStringList{padrao} + argsPadrao : QProcess::splitCommand(comando);
    // takeFirst() needs at least one element, and a split command may yield none.
    if (partes.isEmpty()) return;
    const QString programa = partes.takeFirst();
    Seams::StartProgram(programa, partes);  // a program that does not start is ignored
}

void Frm_Principal::paginaDesenvolvedor() {
    const QString endereco =
        Le_Configuracao(QStringLiteral("Suporte"), QStringLiteral("Pagina"), QStringLiteral("https://www.example.com/vorlen"));
    // fromUserInput() also accepts an address written without its scheme, so the setting may be
    // kept short.
    Seams::OpenUrl(QUrl::fromUserInput(endereco));  // the result is ignored
}

void Frm_Principal::Toolbar1_ButtonClick(const QString& key) {
    // Keys are compared exactly, and an unknown one does nothing. The key "cadastro" opens the
    // agenda, not one of the register windows.
    if (key == QLatin1String("cadastro")) abre(kAgenda);
    else if (key == QLatin1String("paciente")) abre(kPaciente);
    else if (key == QLatin1String("profissional")) abre(kProfissional);
    else if (key == QLatin1String("dias")) abre(kConfig);
    else if (key == QLatin1String("backup")) abre(kBackup);
    else if (key == QLatin1String("ajuda")) abre(kSobre);
    else if (key == QLatin1String("sair")) Sair();
}

// Two separate questions: whatever comes of the reminder, the exit still has to be confirmed.
// Saying yes to the backup opens its window first and then goes on to the second question.
void Frm_Principal::Sair() {
    // The backup reminder: the newest row of the backup history, when the
    // history exists in this program.
    if (Banco_Dados && QueryCatalog::find(u"SP_Lista_Historico")) {
        try {
            Recordset rs = Banco_Dados->QueryDefs(u"SP_Lista_Historico").OpenRecordset();
            if (rs.RecordCount() > 0) {
                const QString data = rs.Text(u"Data");
                const QDate ultimo = QDate::fromString(data.trimmed(), QStringLiteral("dd/MM/yyyy"));
                // An empty or differently written date gives an invalid QDate, and the reminder is
                // left out instead of counting from a wrong day.
                if (ultimo.isValid()) {
                    const qint64 dias = ultimo.daysTo(Seams::Today());
                    Texto_SQL = QString::number(dias);
                    // More than 15 full days are needed: after a backup on the 1st, the 16th gives
                    // 15 and stays silent, while the 17th gives 16 and asks. A date in the future
                    // gives a negative count and does not ask.
                    if (dias > 15) {
                        const int r = Seams::MsgBox(QStringLiteral("O ultimo backup foi em ") + data +
                                                        QStringLiteral(" já se passarão ") + Texto_SQL +
                                                        QStringLiteral(" dias sem backup ! Deseja efetuar backup ?"),
                                                    Seams::Buttons::YesNo, Seams::Icon::Question,
                                                    QStringLiteral("Lembrete de BACKUP"));
                        // Texto_Auxiliar is shared with the rest of the program and is overwritten
                        // by the answer to the exit question below.
                        Texto_Auxiliar = QString::number(r);
                        if (r == Seams::vbYes) abre(kBackup);
                    }
                }
            }
        } catch (const DbError& e) {
            // A history that cannot be read must not keep the user in.
            Mostra_Erro(e);
        }
    }
    const int r = Seams::MsgBox(QStringLiteral("Deseja realmente sair do programa ?"), Seams::Buttons::YesNo,
                                Seams::Icon::Question, QStringLiteral("Mensagem de Sistema"));
    Texto_Auxiliar = QString::number(r);
    // Any answer but yes leaves the program running as it was.
    if (r == Seams::vbYes) Seams::EndProgram(0);
}
