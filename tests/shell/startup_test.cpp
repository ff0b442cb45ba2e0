// Start-up chain, single instance, database failure, main window commands and exit.
#include "shell_fixture.h"

#include "platform/AppPaths.h"
#include "shell/Frm_Base_Dados.h"
#include "shell/Frm_Inicial.h"
#include "shell/Frm_Principal.h"
#include "shell/Frm_Senha.h"
#include "controls/TypeAhead.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <sys/stat.h>

namespace {

// Getting Frm_Principal from Forms runs the start-up itself: its load step takes the instance
// lock, opens the database and arms Timer3. The tests then call the timer steps directly and
// answer each modal window in script.onModal, so the whole chain runs without real waiting.
class StartupTest : public WindowsTest {
protected:
    // Gives null when the load step ended the program, as for a second instance or a missing
    // database, so callers assert the pointer first. Stopping Timer3 keeps a real tick from
    // running the chain a second time beside the test's own call.
    Frm_Principal* startMain() {
        Frm_Principal* p = Forms::get<Frm_Principal>();
        if (p) p->Timer3->stop();  // ticks are called by the tests
        return p;
    }
    // Gives null when the name belongs to no QAction. The Command1 to Command6 controls are
    // QToolButtons, so they have to be looked up separately.
    QAction* action(Frm_Principal* p, const QString& name) { return p->findChild<QAction*>(name); }
    // The manager the login tests add.
    static void logInAsMaria(Frm_Senha* login) {
        // The account must have been added with this same login and password before the window
        // opens. The click runs the login's handler before it returns, so the user globals can be
        // checked once the chain is over.
        login->txtUser->setText("MARIA");
        login->txtSenha->setText("Segredo1");
        login->BtnOK->click();
    }
};

// ---------------------------------------------------------------- start-up

TEST_F(StartupTest, LoadStepOpensTheDatabaseFillsTheListsAndArmsTheTimer) {
    openNewDatabase();
    db().Execute("INSERT INTO Paciente (nome, Cidade, Bairro, a_natu) VALUES ('ANA', 'Recife', 'Boa Vista', 'Olinda')");
    db().Execute("INSERT INTO Paciente (nome, Cidade, Bairro, a_natu) VALUES ('ANA PAULA', 'Recife', NULL, 'Recife')");
    // Closing here leaves the file for the load step to open by itself. Without it, the check of
    // Banco_Dados below would pass on the test's own connection.
    Fecha_Base();
    Frm_Principal* p = Forms::get<Frm_Principal>();
    ASSERT_TRUE(p);
    // The window is taken straight from Forms here, because startMain would have stopped the timer
    // before its state could be checked.
    EXPECT_TRUE(p->Timer3->isActive());
    EXPECT_EQ(p->Timer3->interval(), 100);
    p->Timer3->stop();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    // Each list starts with an empty entry and holds a repeated value once: both patients live in
    // Recife, yet List2 has it a single time.
    EXPECT_EQ(HiddenLists::List1().Items(), (QStringList{"", "ANA", "ANA PAULA"}));
    EXPECT_EQ(HiddenLists::List2().Items(), (QStringList{"", "Recife"}));
    EXPECT_EQ(HiddenLists::List3().Items().first(), QString());
    EXPECT_TRUE(HiddenLists::List3().Items().contains("Boa Vista"));
    // Three entries: the empty one, Olinda and Recife.
    EXPECT_EQ(HiddenLists::List4().Items().size(), 3);
    // Patient names are filled last.
    EXPECT_EQ(Texto_SQL, QStringLiteral("SELECT Nome, Id_paciente FROM paciente"));
    EXPECT_EQ(p->findChild<QLabel*>("lblVersion")->text(), QStringLiteral("Compilação ") + Versao_Programa());
    EXPECT_EQ(p->PanelText(1), Seams::Today().toString("dd/MM/yyyy"));
    // Past midnight the date panel shows the new day at the next tick.
    EXPECT_TRUE(p->Timer_Data->isActive());
    // The scripted clock is moved to 00:01 of the next day and Atualiza_Data is called in place of
    // a tick. The clock is then put back and the panel filled again, which shows that the text
    // follows the clock in both directions.
    const QDateTime antes = script.now;
    script.now = QDateTime(Seams::Today().addDays(1), QTime(0, 1));
    p->Atualiza_Data();
    EXPECT_EQ(p->PanelText(1), script.now.date().toString("dd/MM/yyyy"));
    script.now = antes;
    p->Atualiza_Data();
    EXPECT_EQ(p->PanelText(4), QStringLiteral("Vorlen"));
    EXPECT_EQ(p->PanelText(5), QStringLiteral("NUM"));
    EXPECT_EQ(p->PanelText(6), QStringLiteral("CAPS"));
}

// The start-up timer opens the splash only while login is in use.
TEST_F(StartupTest, StartUpTimerOpensTheSplashOnlyWhenLoginIsInUse) {
    const struct {
        const char* name;
        int loginRow;  // -1: no settings row
        bool splash;
    } cases[] = {{"login switched off", 1, false}, {"no settings row", -1, false}, {"login in use", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing. Replacing the script also drops the onModal answer that
        // SetUp installed, so it has to be set again before any window can open.
        Reinicia_Variaveis();
        script = Seams::Script{};
        script.onModal = [](QWidget*) { return 0; };
        openNewDatabase();
        // The column works in reverse: 0 is login in use and 1 is switched off. A missing row
        // counts as switched off, unlike a row that cannot be read, which asks for the login.
        if (c.loginRow < 0) db().Execute("DELETE FROM tab_config");
        else db().Execute("UPDATE tab_config SET login = ?", {c.loginRow});
        Frm_Principal* p = startMain();
        ASSERT_TRUE(p);
        // startMain stopped the timer, so it is started again: the check after the call then
        // proves that the step stops it itself. Otherwise the start-up would repeat at every 100
        // ms tick.
        p->Timer3->start();
        p->Timer3_Timer();
        EXPECT_FALSE(p->Timer3->isActive());
        // The splash is answered without running its two steps, so no login follows even when
        // login is in use. That is why the panels keep their default texts and Usuario_Login stays
        // empty in all three cases.
        EXPECT_EQ(script.modalShown, c.splash ? std::vector<QString>{"Frm_Inicial"} : std::vector<QString>{});
        EXPECT_EQ(p->PanelText(2), QStringLiteral("Usuário : Secretária"));
        EXPECT_EQ(p->PanelText(3), QStringLiteral("Nível : Usuário"));
        EXPECT_TRUE(Usuario_Login.isEmpty());
        // Windows go first, then the connection, then the file, so the next case makes its
        // database anew under the same name.
        Forms::unloadAll();
        Fecha_Base();
        QFile::remove(file("vorlen.mdb"));
    }
}

// The windows nest: Timer3_Timer shows the splash, and the splash's second step shows the login
// while the splash is still loaded. Each showing calls the same onModal function, which tells the
// windows apart by type and plays the user's part in each.
TEST_F(StartupTest, LoginChainShowsItsStatusTextsFillsTheStatusBarAndOffersTips) {
    for (bool tips : {true, false}) {
        SCOPED_TRACE(tips ? "tips on" : "tips off");
        Reinicia_Variaveis();
        script = Seams::Script{};
        openNewDatabase();
        setLoginInUse(true);
        setTips(tips);
        addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
        Frm_Principal* p = startMain();
        ASSERT_TRUE(p);

        // Collects the splash's label at three moments: on opening, after the first step and while
        // the login is up. Their order is checked as well as their words.
        QStringList status;
        script.onModal = [&](QWidget* w) {
            if (auto* s = qobject_cast<Frm_Inicial*>(w)) {
                // Timer1 waits 3 seconds and Timer2 then waits 2. Only Timer1 runs at first; its
                // step stops it and starts Timer2. Calling the steps directly checks this
                // hand-over without the five seconds.
                EXPECT_EQ(s->Timer1->interval(), 3000);
                EXPECT_EQ(s->Timer2->interval(), 2000);
                EXPECT_TRUE(s->Timer1->isActive());
                EXPECT_FALSE(s->Timer2->isActive());
                status << s->lblStatus->text();
                s->Timer1_Timer();
                status << s->lblStatus->text();
                EXPECT_FALSE(s->Timer1->isActive());
                EXPECT_TRUE(s->Timer2->isActive());
                s->Timer2_Timer();
            } else if (auto* login = qobject_cast<Frm_Senha*>(w)) {
                // This runs inside the splash's Timer2_Timer, so the splash still exists and its
                // label already has the third text. ifLoaded is used because it only looks for a
                // loaded window, where get would make one.
                status << Forms::ifLoaded<Frm_Inicial>()->lblStatus->text();
                logInAsMaria(login);
            } else if (auto* f = qobject_cast<VForm*>(w)) {
                // Other windows, such as the tips, are simply unloaded, so that none is left over
                // for the next round.
                f->Unload();
            }
            return 0;
        };
        p->Timer3_Timer();
        // The tips window comes last, after the login has succeeded. With tips off the chain ends
        // at the login.
        std::vector<QString> expected{"Frm_Inicial", "Frm_Senha"};
        if (tips) expected.push_back("Frm_dicas");
        EXPECT_EQ(script.modalShown, expected);
        EXPECT_EQ(status, (QStringList{"Aguarde Iniciando o Sistema ...", "Requisitando Autorização ...",
                                       "Autenticando Usuário e Senha..."}));
        // The two spaces after the name are part of the text the panel shows for a logged-in user;
        // the default text has none.
        EXPECT_EQ(p->PanelText(2), QStringLiteral("Usuário : Maria da Silva  "));
        EXPECT_EQ(p->PanelText(3), QStringLiteral("Nível : Gerente"));
        EXPECT_FALSE(Forms::isLoaded<Frm_Inicial>());
        EXPECT_TRUE(script.endCodes.empty());
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        Forms::unloadAll();
        Fecha_Base();
        QFile::remove(file("vorlen.mdb"));
    }
}

// The splash has no frame, but the window manager can still close it: that
// must not leave the program open without the login.
TEST_F(StartupTest, SplashClosedBeforeItsStepsStaysAndTheLoginStillComes) {
    openNewDatabase();
    setLoginInUse(true);
    // With tips off, the splash and the login are the only windows expected, so the list below can
    // be compared exactly.
    setTips(false);
    addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    script.onModal = [&](QWidget* w) {
        if (auto* s = qobject_cast<Frm_Inicial*>(w)) {
            // close() gives false when the window refuses its close event. It is tried before each
            // of the two steps, since a close accepted at either point would drop the steps still
            // to come, and the login with them.
            EXPECT_FALSE(s->close()) << "before the login";
            EXPECT_TRUE(Forms::isLoaded<Frm_Inicial>());
            s->Timer1_Timer();
            EXPECT_FALSE(s->close()) << "before the status bar is filled";
            s->Timer2_Timer();
        } else if (auto* login = qobject_cast<Frm_Senha*>(w)) {
            logInAsMaria(login);
        }
        return 0;
    };
    p->Timer3_Timer();
    EXPECT_EQ(script.modalShown, (std::vector<QString>{"Frm_Inicial", "Frm_Senha"}));
    EXPECT_EQ(Usuario_Nivel, QStringLiteral("Gerente"));
    EXPECT_EQ(p->PanelText(3), QStringLiteral("Nível : Gerente"));
    EXPECT_FALSE(Forms::isLoaded<Frm_Inicial>());
}

// Another workstation holds the file locked while this one starts: a setting
// that cannot be read asks for a login, never skips it.
TEST_F(StartupTest, LockedSettingsAtStartUpStillAskForTheLogin) {
    openNewDatabase();
    setLoginInUse(false);  // login switched off: only the lock can bring the login
    addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    // The program's connection gives up on a locked file after 20 ms, so each read that has to
    // fail here does so quickly.
    sqlite3_busy_timeout(db().Handle(), 20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file("vorlen.mdb")).constData(), &other, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    // The second connection plays the other workstation. The file is encrypted, so the key has to
    // be given before the first statement; it is the same key as the program's, passed as UTF-8
    // bytes with their length.
    const QByteArray key = Senha_Base().toUtf8();
    sqlite3_key(other, key.constData(), int(key.size()));
    // The exclusive transaction holds the file from here until the ROLLBACK in the login window.
    // The update writes the value that is already there, so the lock is the only thing that can
    // change the outcome.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE tab_config SET login = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    bool lockedAtLogin = false;
    script.onModal = [&](QWidget* w) {
        if (auto* s = qobject_cast<Frm_Inicial*>(w)) {
            // Both splash steps run under the lock, so a failed read must not make either of them
            // pass over the login.
            s->Timer1_Timer();  // still locked
            s->Timer2_Timer();
        } else if (auto* login = qobject_cast<Frm_Senha*>(w)) {
            lockedAtLogin = true;
            // The lock has to go before the sign-in, because checking the password reads the
            // Passwords table through the program's own connection.
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            logInAsMaria(login);
        } else if (auto* f = qobject_cast<VForm*>(w)) {
            f->Unload();
        }
        return 0;
    };
    p->Timer3_Timer();
    sqlite3_close_v2(other);
    EXPECT_TRUE(lockedAtLogin);
    // Only a minimum is asked for, as the tips setting is left as the new database has it and a
    // third window may follow. The assertion also keeps the two index reads below within the list.
    ASSERT_GE(script.modalShown.size(), 2u);
    EXPECT_EQ(script.modalShown[0], "Frm_Inicial");
    EXPECT_EQ(script.modalShown[1], "Frm_Senha");
    EXPECT_GE(script.shown.size(), 2u) << "each failed read is reported";
    EXPECT_EQ(Usuario_Nivel, QStringLiteral("Gerente"));
    EXPECT_EQ(p->PanelText(3), QStringLiteral("Nível : Gerente"));
    EXPECT_TRUE(script.endCodes.empty());
}

// The lock held by the test stands for a running first instance. The database exists and could be
// opened, so an empty Banco_Dados shows that the lock is checked before the database, not that the
// open failed.
TEST_F(StartupTest, SecondStartEndsAtOnceWithoutTouchingTheDatabase) {
    Database::Create(file("vorlen.mdb"), Senha_Base());
    QLockFile first(Frm_Principal::Arquivo_Trava());
    ASSERT_TRUE(first.tryLock(0));
    // The refused start gives no window, no message and exit code 0: starting twice is not treated
    // as an error.
    EXPECT_EQ(Forms::get<Frm_Principal>(), nullptr);
    EXPECT_EQ(script.endCodes, std::vector<int>{0});
    EXPECT_FALSE(Banco_Dados);
    EXPECT_TRUE(script.shown.empty());
    EXPECT_TRUE(script.modalShown.empty());

    // Once the first instance has ended, a start goes through.
    first.unlock();
    // Drops the 0 left by the refused start, so that the empty list checked below speaks of the
    // second start alone.
    script.endCodes.clear();
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    EXPECT_TRUE(Banco_Dados);
    EXPECT_TRUE(script.endCodes.empty());
}

// No database: the timer is switched off, "Base nao encontrada", the location
// window; the program ends whether a file was chosen there or not.
TEST_F(StartupTest, DatabaseFailureSwitchesTheTimerOffAndOpensTheLocationWindow) {
    // Ending the program is only recorded here, so more than one code can appear in a case. Saving
    // a chosen file adds 0 from the location window, and the failed start then adds 1; leaving
    // with Esc gives the 1 alone.
    const struct {
        const char* name;
        bool choose;
        std::vector<int> ends;
    } cases[] = {{"a file chosen", true, {0, 1}}, {"window left with Esc", false, {1}}};
    // The database lies only in this subfolder. The program folder has none, so the default path
    // fails in both cases.
    QDir().mkpath(file("outra"));
    Database::Create(file("outra/vorlen.mdb"), Senha_Base());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        // The first case saves its path in rede.ini. Left there, it would let the second case open
        // the database and never reach the failure.
        QFile::remove(file("rede.ini"));
        bool timerWasOff = false;
        QString shownPath;
        script.onModal = [&](QWidget* w) {
            auto* loc = qobject_cast<Frm_Base_Dados*>(w);
            EXPECT_TRUE(loc);
            if (!loc) return 0;
            // The timer has to be looked at while the location window is up: the main window is
            // still loaded at that moment, but the failed start returns null.
            timerWasOff = !Forms::ifLoaded<Frm_Principal>()->Timer3->isActive();
            shownPath = loc->lbl_cam->text();
            loc->show();
            if (c.choose) {
                loc->txtArquivo->setText(file("outra/vorlen.mdb"));
                loc->Bt_salvar->click();
            } else {
                QTest::keyClick(loc->txtArquivo, Qt::Key_Escape);
            }
            return 0;
        };
        EXPECT_EQ(Forms::get<Frm_Principal>(), nullptr);
        EXPECT_TRUE(timerWasOff);
        ASSERT_FALSE(script.shown.empty());
        // Parts of the message are separated by a carriage return. The first part is the fixed
        // headline; the reason comes after it and is checked on its own.
        EXPECT_EQ(script.shown.front().text.section(u'\r', 0, 0), QStringLiteral("Base nao encontrada"));
        EXPECT_TRUE(script.shown.front().text.contains(QStringLiteral("o arquivo não existe")))
            << script.shown.front().text.toStdString();
        EXPECT_EQ(script.shown.front().icon, Seams::Icon::Information);
        EXPECT_EQ(script.shown.front().title, QStringLiteral("Vorlen"));
        EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Base_Dados"});
        EXPECT_EQ(shownPath, AppPaths::programFile("vorlen.mdb"));
        EXPECT_EQ(script.endCodes, c.ends);
        // rede.ini gains the path only when a file was chosen. After Esc nothing has been written,
        // and the reading comes back empty.
        EXPECT_EQ(Le_Ini("Geral", "Caminho", file("rede.ini")), c.choose ? file("outra/vorlen.mdb") : QString());
        Forms::unloadAll();
    }
}

// A failed open after the main window is gone (the backup reopens the
// database) still reports it and offers the location window.
TEST_F(StartupTest, DatabaseFailureAfterTheMainWindowIsGone) {
    // A normal start comes first, so that this is a program which once had its main window and
    // lost it, not one that never got that far.
    openNewDatabase();
    ASSERT_TRUE(startMain());
    Forms::unloadAll();
    Fecha_Base();
    // The saved path points into a folder that does not exist, so the reopening below must fail
    // whatever databases are left in the program folder.
    ASSERT_TRUE(Grava_Ini("Geral", "Caminho", file("sumiu/vorlen.mdb"), file("rede.ini")));
    script = Seams::Script{};
    script.onModal = [](QWidget* w) {
        if (auto* f = qobject_cast<VForm*>(w)) f->Unload();
        return 0;
    };
    Abre_Base();
    EXPECT_FALSE(Banco_Dados);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Base nao encontrada\rNão foi possível abrir a base de dados %1: "
                                                     "o arquivo não existe")
                                          .arg(file("sumiu/vorlen.mdb"))});
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Base_Dados"});
}

// A second is what a person waits for here; a sanitized build opens the
// database itself several times slower, and is given room for that alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kUmSegundo = 5000;
#else
constexpr qint64 kUmSegundo = 1000;
#endif

// rede.ini is read only as a small regular file: a device, a pipe or a huge
// file is told at once and the location window offered; a relative path in
// it is the program folder's, wherever the program was started from.
TEST_F(StartupTest, RedeIniOfAnyKindIsToldOrFoundWithinASecond) {
    ASSERT_TRUE(QDir().mkpath(file("dados")));
    Database::Create(file("dados/vorlen.mdb"), Senha_Base());
    const QString ini = file("rede.ini");
    const QString elsewhere = QDir::currentPath();
    // Each case makes rede.ini in its own way, and the function runs only inside the loop, once
    // the previous file has been removed. The expected message is built with the full path of the
    // file.
    const struct {
        const char* name;
        std::function<void()> make;
        QString message;  // empty: the database opens
    } cases[] = {
        {"a link to /dev/zero", [&] { QFile::link("/dev/zero", ini); },
         "O arquivo de configuração " + ini + " não é um arquivo comum e não foi lido."},
        {"a pipe nobody writes to", [&] { ::mkfifo(QFile::encodeName(ini).constData(), 0600); },
         "O arquivo de configuração " + ini + " não é um arquivo comum e não foi lido."},
        {"a 50 MB path",
         [&] {
             // The path alone is 50 << 20 = 52,428,800 bytes, behind a well-formed section and
             // key, so the size is the only reason to refuse it. The file is closed when the
             // function returns, before the program reads it.
             QFile f(ini);
             f.open(QIODevice::WriteOnly);
             f.write("[Geral]\r\nCaminho=");
             f.write(QByteArray(50 << 20, 'x'));
         },
         "O arquivo de configuração " + ini + " é grande demais e não foi lido."},
        {"a relative path, started elsewhere",
         [&] {
             // The current folder becomes casa, which has no dados folder inside. The database is
             // found only if the relative path is joined to the program folder.
             QFile f(ini);
             f.open(QIODevice::WriteOnly);
             f.write("[Geral]\r\nCaminho=dados/vorlen.mdb\r\n");
             QDir::setCurrent(file("casa"));
         },
         QString()},
    };
    // The folder must exist before the last case runs, because setCurrent leaves the current
    // folder unchanged when it fails, and the case would then not be started from elsewhere.
    QDir().mkpath(file("casa"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fecha_Base();
        // Making a link or a pipe fails when the name is taken, so the old one goes first.
        // Removing a link takes away the link and not the device behind it.
        QFile::remove(ini);
        c.make();
        script = Seams::Script{};
        script.onModal = [](QWidget* w) {
            if (auto* f = qobject_cast<VForm*>(w)) f->Unload();
            return 0;
        };
        // Only Abre_Base is timed. Writing the 50 MB file in make() is already over by now and
        // does not count against the limit.
        QElapsedTimer clock;
        clock.start();
        Abre_Base();
        EXPECT_LT(clock.elapsed(), kUmSegundo);
        // The current folder belongs to the whole process, so it is put back at once for whatever
        // runs next.
        QDir::setCurrent(elsewhere);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(Banco_Dados);
            EXPECT_EQ(Caminho_Base, file("dados/vorlen.mdb"));
            EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(" | "));
        } else {
            EXPECT_FALSE(Banco_Dados);
            // The fault in rede.ini is told first and the usual headline follows, here with no
            // path or reason after it.
            EXPECT_EQ(messages(), (QStringList{c.message, "Base nao encontrada"}));
            EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Base_Dados"});
        }
        Forms::unloadAll();
    }
    QFile::remove(ini);
}

// ---------------------------------------------------------------- commands

TEST_F(StartupTest, MenusHideTheirUnusedItems) {
    openNewDatabase();
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    EXPECT_FALSE(action(p, "MNU_SMTP")->isVisible());
    // A submenu is hidden through its menuAction, the entry that stands for it in the parent menu,
    // so that is where its visibility is read.
    EXPECT_FALSE(p->findChild<QMenu*>("mnu_janelas")->menuAction()->isVisible());
    QStringList util;
    // Only visible entries are collected, with "-" for a separator, so the comparison covers what
    // the user sees and in which order.
    for (QAction* a : p->findChild<QMenu*>("mnu_utilitarios")->actions())
        if (a->isVisible()) util << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(util, (QStringList{"Enviar E-mail", "Calculadora", "Bloco de Notas", "Teclado Virtual",
                                 "Windows Explorer", "-", "Exportar Base", "Backup", "Restaurar backup"}));
    QStringList bar;
    for (QAction* a : p->findChild<QMenuBar*>()->actions())
        if (a->isVisible()) bar << a->text();
    // The text keeps its & marks, so the access keys are checked along with the names.
    EXPECT_EQ(bar, (QStringList{"&Agenda", "&Cadastro", "&Relatórios", "C&onfigurações", "&Utilitários",
                                "&Ajuda/Suporte", "&Sair"}));
    // These are object names, not captions: the same names by which the other tests find the
    // toolbar's commands.
    QStringList keys;
    for (QAction* a : p->findChild<QToolBar*>("Toolbar1")->actions())
        if (!a->isSeparator()) keys << a->objectName();
    EXPECT_EQ(keys, (QStringList{"cadastro", "paciente", "profissional", "dias", "backup", "ajuda", "sair"}));
}

// Every command opens its window by name, and is disabled while that window
// is not part of the program.
TEST_F(StartupTest, EveryCommandOpensItsWindowByName) {
    openNewDatabase();
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    // This step reads login as switched off, which admits a user without a level to the accounts
    // window. The cases Command2 and mnu_senhas depend on it.
    p->Timer3_Timer();  // a new database starts with login switched off
    const struct {
        const char* control;
        const char* form;
    } cases[] = {
        {"Command1", "Frm_Paciente"},       {"Command3", "Frm_Profissional"},   {"Command4", "Frm_Agenda"},
        {"Command5", "Frm_Config"},         {"Command6", "Frm_Relatorios"},     {"Command2", "Frm_Cadastro_Senha"},
        {"MNU_MARCAR_CONSULTA", "Frm_Agenda"}, {"MNUFINANCEIRO", "Frm_Config"}, {"mnu_cadastro_clinicas", "Frm_Paciente"},
        {"mnu_cadastro_funcionarios", "Frm_Profissional"}, {"mnu_relatorios", "Frm_Relatorios"},
        {"Mnu_Caminho", "Frm_Base_Dados"},  {"mnu_senhas", "Frm_Cadastro_Senha"}, {"Mnu_email", "Frm_Email"},
        {"mnu_exportar_base", "Frm_exp_excel"}, {"mnu_backup", "Frm_Back_UP"}, {"mnu_restaurar", "Frm_Restore"},
        {"Mnu_dicas", "Frm_dicas"},         {"mnu_sugestoes", "Frm_Sugestao"},  {"mnu_sobre", "Frm_Sobre"},
        {"cadastro", "Frm_Agenda"},         {"paciente", "Frm_Paciente"},       {"profissional", "Frm_Profissional"},
        {"dias", "Frm_Config"},             {"backup", "Frm_Back_UP"},          {"ajuda", "Frm_Sobre"},
    };
    // Several controls lead to the same window: Frm_Agenda opens from Command4, from the menu and
    // from the toolbar. Each is tried separately, so one wired to the wrong window is named in the
    // trace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const bool exists = Forms::exists(c.form);
        QAction* a = action(p, c.control);
        // A name belongs to an action or to a button, so one of the two pointers is normally null.
        // The one found is used for both the enabled check and the click.
        QToolButton* b = p->findChild<QToolButton*>(c.control);
        ASSERT_TRUE(a || b);
        EXPECT_EQ(a ? a->isEnabled() : b->isEnabled(), exists);
        if (!exists) continue;
        script.modalShown.clear();
        script.onModal = [](QWidget* w) {
            if (auto* f = qobject_cast<VForm*>(w)) Forms::unload(f);
            return 0;
        };
        if (a) a->trigger();
        else b->click();
        ASSERT_FALSE(script.modalShown.empty());
        // The last window shown is the one compared, and letter case is ignored.
        EXPECT_EQ(script.modalShown.back().toLower(), QString::fromUtf8(c.form).toLower());
    }
    // The loop skips windows that are not in the program and would pass even if all were missing.
    // These four must be there.
    for (const char* own : {"Frm_Base_Dados", "Frm_Cadastro_Senha", "Frm_Sobre", "Frm_dicas"})
        EXPECT_TRUE(Forms::exists(own)) << own;
}

// Only a manager or a supervisor, or anyone while the start-up found login
// switched off, reaches the accounts; an empty or unknown level has the
// least rights.
TEST_F(StartupTest, AccountsWindowIsOpenOnlyToManagersSupervisorsOrWithLoginOff) {
    // Levels must match to the letter: "usuario" and "Administrador" get nothing. Switching login
    // off admits the empty level only; the last case, a "Usuario" with login off, is still
    // refused.
    const struct {
        const char* nivel;
        bool loginOff;  // what the start-up read
        bool admitted;
    } cases[] = {{"Usuario", false, false}, {"Gerente", false, true},     {"Supervisor", false, true},
                 {"", true, true},          {"", false, false},           {"usuario", false, false},
                 {"Administrador", false, false}, {"Usuario", true, false}};
    for (const auto& c : cases) {
        Reinicia_Variaveis();
        openNewDatabase();
        // The switch must be set before Timer3_Timer, which reads it once. The level is changed
        // afterwards for each case, and the accounts command then decides from both.
        setLoginInUse(!c.loginOff);
        Frm_Principal* p = startMain();
        ASSERT_TRUE(p);
        script.onModal = [](QWidget* w) {
            if (auto* f = qobject_cast<VForm*>(w)) Forms::unload(f);
            return 0;
        };
        p->Timer3_Timer();
        // The button and the menu item are both tried, as a check made in only one of them would
        // leave the other way open.
        for (const char* from : {"button", "menu"}) {
            SCOPED_TRACE(std::string(c.nivel) + (c.loginOff ? " login off" : " login in use") + " from " + from);
            // The level is set directly in place of a sign-in. The lists are emptied next, so that
            // windows and messages from the start-up are not counted as the command's own.
            Usuario_Nivel = QString::fromUtf8(c.nivel);
            script.shown.clear();
            script.modalShown.clear();
            script.onModal = [](QWidget* w) {
                if (auto* f = qobject_cast<VForm*>(w)) Forms::unload(f);
                return 0;
            };
            if (std::string(from) == "button") p->findChild<QToolButton*>("Command2")->click();
            else action(p, "mnu_senhas")->trigger();
            if (c.admitted) {
                EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Cadastro_Senha"});
                EXPECT_TRUE(script.shown.empty());
            } else {
                EXPECT_TRUE(script.modalShown.empty());
                ASSERT_EQ(script.shown.size(), 1u);
                EXPECT_EQ(script.shown[0].text, QStringLiteral("Usuario sem permissoes"));
                EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
                EXPECT_EQ(script.shown[0].title, QStringLiteral("Vorlen"));
            }
        }
        Forms::unloadAll();
        Fecha_Base();
        QFile::remove(file("vorlen.mdb"));
    }
}

// Programs and web pages are recorded by the script instead of being started. Each item is used
// twice, first with no settings file and then with one, within the same main window.
TEST_F(StartupTest, UtilitiesAndWebPageStartThroughTheirSettings) {
    openNewDatabase();
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    const struct {
        const char* item;
        QStringList defaults;
        const char* key;
    } cases[] = {
        {"mnu_calculadora", {"gnome-calculator"}, "Calculadora"},
        {"mnu_bloco", {"gnome-text-editor"}, "Bloco_Notas"},
        {"Mnu_teclado", {"onboard"}, "Teclado_Virtual"},
        {"mnu_explorer", {"xdg-open", QDir::homePath()}, "Gerenciador_Arquivos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Without the file the built-in command must be used. The case before has left its own
        // settings there.
        QFile::remove(file("vorlen.conf"));
        script.started.clear();
        script.startSucceeds = false;  // a program that does not start is ignored
        action(p, c.item)->trigger();
        ASSERT_EQ(script.started.size(), 1u);
        EXPECT_EQ(script.started[0], c.defaults);
        // The command line is split at spaces, but a quoted part stays whole: this one gives three
        // pieces, the last being a b without its quotes. The second trigger finds the new value,
        // so the setting is read at each use and not kept from the start.
        ASSERT_TRUE(Grava_Ini("Utilitarios", c.key, "/opt/tools/prog --modo \"a b\"", file("vorlen.conf")));
        action(p, c.item)->trigger();
        ASSERT_EQ(script.started.size(), 2u);
        EXPECT_EQ(script.started[1], (QStringList{"/opt/tools/prog", "--modo", "a b"}));
    }
    EXPECT_TRUE(script.shown.empty());

    // With no page set, the built-in address only has to be a valid one. Once Pagina is written,
    // exactly that address is opened.
    QFile::remove(file("vorlen.conf"));
    action(p, "mnu_pagina")->trigger();
    ASSERT_TRUE(Grava_Ini("Suporte", "Pagina", "https://clinica.example.org/ajuda", file("vorlen.conf")));
    action(p, "mnu_pagina")->trigger();
    ASSERT_EQ(script.urls.size(), 2u);
    EXPECT_TRUE(script.urls[0].isValid());
    EXPECT_EQ(script.urls[1], QUrl("https://clinica.example.org/ajuda"));
}

// ---------------------------------------------------------------- exit

TEST_F(StartupTest, ExitRemindsOfAnOverdueBackupAndAsksForConfirmation) {
    // A fixed day makes the day counts and the dates in the messages exact.
    const QDate today(2024, 3, 20);
    // The reminder begins after 15 days: 15 gives none and 16 gives one. Answers are used in the
    // order of the questions, so with a reminder the first is for the backup and the last for the
    // exit. Making the backup does not end the program by itself; the exit question still follows.
    const struct {
        const char* name;
        int daysAgo;  // -1: empty history
        std::vector<int> answers;
        bool reminder;
        bool backupOpened;
        bool ends;
    } cases[] = {
        {"no backup yet", -1, {Seams::vbYes}, false, false, true},
        {"15 days", 15, {Seams::vbYes}, false, false, true},
        {"a date ahead of today", -3, {Seams::vbNo}, false, false, false},
        {"16 days, backup yes, exit yes", 16, {Seams::vbYes, Seams::vbYes}, true, true, true},
        {"16 days, backup no, exit no", 16, {Seams::vbNo, Seams::vbNo}, true, false, false},
        {"40 days, backup yes, exit no", 40, {Seams::vbYes, Seams::vbNo}, true, true, false},
    };
    for (const char* from : {"menu", "toolbar"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + from);
            script = Seams::Script{};
            script.now = QDateTime(today, QTime(10, 0));
            script.onModal = [](QWidget* w) {
                if (auto* f = qobject_cast<VForm*>(w)) Forms::unload(f);
                return 0;
            };
            openNewDatabase();
            if (c.daysAgo != -1) {
                // An older backup, 30 days before the one under test, goes in first. For 16 days
                // the rows are 03/02/2024 and 04/03/2024. The count must come from the later one:
                // taking the older would make the 15-day case 45 days and bring a reminder.
                db().Execute("INSERT INTO Hist_Backup (Data) VALUES (?)",
                             {today.addDays(-c.daysAgo - 30).toString("dd/MM/yyyy")});
                db().Execute("INSERT INTO Hist_Backup (Data) VALUES (?)",
                             {today.addDays(-c.daysAgo).toString("dd/MM/yyyy")});
            }
            Frm_Principal* p = startMain();
            ASSERT_TRUE(p);
            // The answers are queued only after the start-up, so no question asked there could use
            // one up.
            script.answers.assign(c.answers.begin(), c.answers.end());
            if (std::string(from) == "menu") action(p, "mnu_Sair")->trigger();
            else action(p, "sair")->trigger();

            // Builds the full list of messages in order, with the reminder, if due, before the
            // exit question. The sizes are compared first, so the loop cannot read past the
            // shorter list.
            std::vector<Seams::Message> expected;
            if (c.reminder)
                expected.push_back({QStringLiteral("O ultimo backup foi em %1 já se passarão %2 dias sem backup ! "
                                                   "Deseja efetuar backup ?")
                                        .arg(today.addDays(-c.daysAgo).toString("dd/MM/yyyy"))
                                        .arg(c.daysAgo),
                                    Seams::Icon::Question, Seams::Buttons::YesNo, "Lembrete de BACKUP"});
            expected.push_back({"Deseja realmente sair do programa ?", Seams::Icon::Question, Seams::Buttons::YesNo,
                                "Mensagem de Sistema"});
            ASSERT_EQ(script.shown.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(script.shown[i].text, expected[i].text);
                EXPECT_EQ(script.shown[i].icon, expected[i].icon);
                EXPECT_EQ(script.shown[i].buttons, expected[i].buttons);
                EXPECT_EQ(script.shown[i].title, expected[i].title);
            }
            // A yes to the reminder opens the backup window only if that window is part of the
            // program. The exit question is expected either way.
            const bool backupExists = Forms::exists("Frm_Back_UP");
            EXPECT_EQ(!script.modalShown.empty(), c.backupOpened && backupExists);
            EXPECT_EQ(script.endCodes, c.ends ? std::vector<int>{0} : std::vector<int>{});
            // The exit leaves its working values in two globals: the last answer as a number, and
            // the days since the last backup. The count keeps its sign, so a date three days ahead
            // gives -3.
            EXPECT_EQ(Texto_Auxiliar, QString::number(c.answers.back()));
            if (c.daysAgo != -1) EXPECT_EQ(Texto_SQL, QString::number(c.daysAgo));
            Forms::unloadAll();
            Fecha_Base();
            QFile::remove(file("vorlen.mdb"));
        }
    }
}

// The last backup is 79 days old here, well past the limit, so the exit command would have shown
// the reminder. Closing the window itself skips both questions and ends with code 0.
TEST_F(StartupTest, ClosingTheFrameEndsWithoutReminderOrQuestion) {
    script.now = QDateTime(QDate(2024, 3, 20), QTime(9, 0));
    openNewDatabase();
    db().Execute("INSERT INTO Hist_Backup (Data) VALUES ('01/01/2024')");
    Frm_Principal* p = startMain();
    ASSERT_TRUE(p);
    p->show();
    p->close();
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(script.endCodes, std::vector<int>{0});
}

}  // namespace
