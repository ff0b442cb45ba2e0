// User accounts window.
#include "shell_fixture.h"

#include "controls/FlexGrid.h"
#include "shell/Frm_Cadastro_Senha.h"
#include "shell/Frm_Senha.h"

namespace {

// Fixture for the user accounts window. A test starts from a new database holding two users, the
// system user ADMIN under code 1 and MARIA, whose code is kept in maria. The helpers drive the
// window through its own widgets, while users() and the queries in the tests read the table
// directly, so that what is shown and what is stored are checked separately.
class AccountsTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        openNewDatabase();
        maria = addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
    }
    Frm_Cadastro_Senha* open() {
        Frm_Cadastro_Senha* f = Forms::get<Frm_Cadastro_Senha>();
        f->show();
        return f;
    }
    // Row 0 holds the headings, so the search starts at 1 and a found row is greater than 0; -1
    // means the login is not listed. Logins may repeat, and then the first match wins.
    int gridRowOf(Frm_Cadastro_Senha* f, const QString& login) {
        for (int r = 1; r < f->grid1->Rows(); ++r)
            if (f->grid1->TextMatrix(r, 1) == login) return r;
        return -1;
    }
    // The assertion leaves this helper alone, not the calling test, which goes on with whatever
    // the window had loaded before. The row is set before Click is emitted, so that a handler
    // reading the current row finds the new one.
    void select(Frm_Cadastro_Senha* f, const QString& login) {
        const int r = gridRowOf(f, login);
        ASSERT_GT(r, 0) << qPrintable(login);
        f->grid1->userSelect(r, 1);
        emit f->grid1->Click();
    }
    // Sets the texts from code, which in Qt does not emit textEdited as real typing does. The code
    // box is not touched, so a user loaded earlier stays loaded. The level need not be in the
    // list: "Recepção" is accepted although the list does not offer it, which takes an editable
    // combo box.
    void fill(Frm_Cadastro_Senha* f, const QString& user, const QString& nome, const QString& senha, const QString& nivel) {
        f->Txt_user->setText(user);
        f->Txt_Nome->setText(nome);
        f->Txt_senha->setText(senha);
        f->cbo_nivel->setCurrentText(nivel);
    }
    // Counts rows, so comparing two calls reveals an added or removed user but not a changed one.
    int users() { return db().OpenRecordset("SELECT count(*) AS n FROM Passwords").Field(u"n").toInt(); }
    qint64 maria = 0;
};

TEST_F(AccountsTest, LoadListsTheUsersWithTheCodeHiddenAndNoLevelChosen) {
    // The stored switch runs opposite to this argument: login in use is stored as 0 and shows as
    // an unticked box, login off is stored as 1 and shows ticked.
    setLoginInUse(true);
    Frm_Cadastro_Senha* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Cadastro de Senhas"));
    EXPECT_EQ(f->grid1->Cols(), 3);
    // The heading row plus ADMIN and MARIA make three.
    EXPECT_EQ(f->grid1->Rows(), 3);
    EXPECT_EQ(f->grid1->TextMatrix(0, 0), QStringLiteral("COD"));
    EXPECT_EQ(f->grid1->TextMatrix(0, 1), QStringLiteral("Usuario"));
    EXPECT_EQ(f->grid1->TextMatrix(0, 2), QStringLiteral("Nome"));
    // The column is hidden by giving it no width; its text stays readable, and the code of a row
    // is read from there below.
    EXPECT_EQ(f->grid1->ColWidth(0), 0);
    EXPECT_EQ(f->grid1->ColWidth(1), 1500);
    EXPECT_EQ(f->grid1->ColWidth(2), 4300);
    const int r = gridRowOf(f, "MARIA");
    ASSERT_GT(r, 0);
    EXPECT_EQ(f->grid1->TextMatrix(r, 0), QString::number(maria));
    EXPECT_EQ(f->grid1->TextMatrix(r, 2), QStringLiteral("Maria da Silva"));
    QStringList niveis;
    for (int i = 0; i < f->cbo_nivel->count(); ++i) niveis << f->cbo_nivel->itemText(i);
    EXPECT_EQ(niveis, (QStringList{"Usuario", "Gerente", "Supervisor"}));
    // Qt selects the first entry when an empty combo box is filled, so the window has to undo that
    // choice. Otherwise a new user would get "Usuario" without anyone picking it, and the check
    // for an unfilled level could not trip.
    EXPECT_TRUE(f->cbo_nivel->currentText().isEmpty());
    EXPECT_FALSE(f->Check1->isChecked());
    EXPECT_EQ(loginSwitch(), 0);
    // The hourglass of the list's filling is gone once it is filled.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AccountsTest, SaveRequiresEveryFieldInOrder) {
    // Each case fills the fields before the one it tests, so the message names the first field
    // that fails. The first case leaves all four blank and still expects just the user message.
    // Texts made of spaces count as blank. Boxes are given by object name because the table is
    // built before the window is opened.
    const struct {
        const char* user;
        const char* nome;
        const char* senha;
        const char* nivel;
        const char* message;
        const char* focus;
    } cases[] = {
        {"", "", "", "", "Favor preencher o usuário", "Txt_user"},
        {"   ", "Nome", "x", "Gerente", "Favor preencher o usuário", "Txt_user"},
        {"ANA", "  ", "x", "Gerente", "Favor preencher o nome completo", "Txt_Nome"},
        {"ANA", "Ana Lima", " ", "Gerente", "Favor preencher a senha", "Txt_senha"},
        {"ANA", "Ana Lima", "x", "  ", "Favor preencher o nível", "cbo_nivel"},
    };
    Frm_Cadastro_Senha* f = open();
    const int before = users();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        script.shown.clear();
        fill(f, c.user, c.nome, c.senha, c.nivel);
        f->Bt_salvar->click();
        // Exactly one message: the save stops at the first unfilled field instead of reporting
        // each in turn.
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
        EXPECT_EQ(script.shown[0].title, QStringLiteral("Vorlen"));
        EXPECT_EQ(f->focusWidget()->objectName(), QString::fromUtf8(c.focus));
    }
    EXPECT_EQ(users(), before);
}

TEST_F(AccountsTest, NewUserIsStoredHashedWithTheTextsAsTyped) {
    Frm_Cadastro_Senha* f = open();
    fill(f, " ANA ", "Ana Lima", "Senha 1", "Recepção");
    f->Bt_salvar->click();
    EXPECT_TRUE(script.shown.empty());
    Recordset rs = db().OpenRecordset("SELECT * FROM Passwords WHERE Nome_Usuario = 'Ana Lima'");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.Text(u"Usuario"), QStringLiteral(" ANA "));
    EXPECT_EQ(rs.Text(u"Nivel"), QStringLiteral("Recepção"));
    // The pair shows that the inner space belongs to the password: "Senha 1" matches and "Senha1"
    // does not. Trimming serves the check for blank fields and does not alter what is stored, as
    // the login " ANA " shows too.
    EXPECT_TRUE(PasswordHash::verify("Senha 1", rs.Text(u"Senha")));
    EXPECT_FALSE(PasswordHash::verify("Senha1", rs.Text(u"Senha")));
    EXPECT_GT(gridRowOf(f, " ANA "), 0);
    // The code box must be empty as well, so that the next save adds a user instead of changing
    // the one just saved.
    for (QLineEdit* e : {f->Txt_Matricula, f->Txt_user, f->Txt_Nome, f->Txt_senha}) EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(f->cbo_nivel->currentText().isEmpty());
    EXPECT_EQ(f->focusWidget(), f->Txt_user);

    // A second user with the same login name is registered without a word.
    fill(f, " ANA ", "Ana Souza", "outra", "Usuario");
    f->Bt_salvar->click();
    EXPECT_TRUE(script.shown.empty());
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) AS n FROM Passwords WHERE Usuario = ' ANA '").Field(u"n").toInt(), 2);
}

TEST_F(AccountsTest, SelectedUserShowsAPlaceholderAndKeepsItsPasswordUnlessRetyped) {
    // Read before the window opens, to be compared after the save. Had the placeholder been hashed
    // and stored as a password, the two values would differ.
    const QString hash = storedHash(maria);
    Frm_Cadastro_Senha* f = open();
    select(f, "MARIA");
    EXPECT_EQ(f->Txt_Matricula->text(), QString::number(maria));
    EXPECT_EQ(f->Txt_user->text(), QStringLiteral("MARIA"));
    EXPECT_EQ(f->Txt_Nome->text(), QStringLiteral("Maria da Silva"));
    EXPECT_EQ(f->cbo_nivel->currentText(), QStringLiteral("Gerente"));
    EXPECT_EQ(f->Txt_senha->text(), Frm_Cadastro_Senha::Senha_Guardada);
    EXPECT_NE(f->Txt_senha->text(), hash);

    // Changed name and level, password untouched: the stored hash stays.
    f->Txt_Nome->setText("Maria da Silva Santos");
    f->cbo_nivel->setCurrentText("Supervisor");
    const int before = users();
    f->Bt_salvar->click();
    EXPECT_EQ(users(), before);
    EXPECT_EQ(storedHash(maria), hash);
    Recordset rs = db().OpenRecordset("SELECT * FROM Passwords WHERE Cod_User = ?", {maria});
    EXPECT_EQ(rs.Text(u"Nome_Usuario"), QStringLiteral("Maria da Silva Santos"));
    EXPECT_EQ(rs.Text(u"Nivel"), QStringLiteral("Supervisor"));

    // A retyped password replaces it.
    select(f, "MARIA");
    f->Txt_senha->setFocus();
    // Real key presses, because the window has to notice an edit of the placeholder. They need no
    // selection first: the typed text replaces the placeholder wherever the cursor stands.
    QTest::keyClicks(f->Txt_senha, "Nova#9");
    f->Bt_salvar->click();
    EXPECT_TRUE(PasswordHash::verify("Nova#9", storedHash(maria)));
    expectNoSecretShown({"Nova#9", "Segredo1"});
}

// Whatever edit the user makes in the placeholder, the placeholder itself is
// never stored as a password.
TEST_F(AccountsTest, EditingThePlaceholderKeepsOnlyWhatWasTyped) {
    // The first edit discards the placeholder as a whole. Typing "ab1" before it, after it or over
    // it leaves "ab1", and erasing one character leaves an empty box, not the placeholder one
    // character shorter.
    const struct {
        const char* name;
        std::function<void(QLineEdit*)> edit;
        const char* box;
    } cases[] = {
        {"typed after it", [](QLineEdit* e) { e->end(false); QTest::keyClicks(e, "ab1"); }, "ab1"},
        {"typed before it", [](QLineEdit* e) { e->home(false); QTest::keyClicks(e, "ab1"); }, "ab1"},
        {"all selected and typed over", [](QLineEdit* e) { e->selectAll(); QTest::keyClicks(e, "ab1"); }, "ab1"},
        {"one character erased", [](QLineEdit* e) { e->end(false); QTest::keyClick(e, Qt::Key_Backspace); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frm_Cadastro_Senha* f = open();
        select(f, "MARIA");
        f->Txt_senha->setFocus();
        c.edit(f->Txt_senha);
        EXPECT_EQ(f->Txt_senha->text(), QString::fromUtf8(c.box));
        // Nothing was saved, so MARIA is unchanged and the next case loads her into a fresh window
        // with the placeholder intact. The pointer f must not be used after this.
        Forms::unloadAll();
    }
}

TEST_F(AccountsTest, DeletingAsksFirstAndNeverTakesTheSystemUser) {
    Frm_Cadastro_Senha* f = open();
    // Nothing loaded: nothing happens.
    f->BT_excluir->click();
    EXPECT_TRUE(script.shown.empty());

    select(f, "ADMIN");
    f->BT_excluir->click();
    // A single message means the refusal comes in place of the confirmation question, not after
    // it.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Usuário do sistema, exclusão negada"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_EQ(db().OpenRecordset("SELECT * FROM Passwords WHERE Cod_User = 1").RecordCount(), 1);

    // The order matters: "No" has to leave MARIA in place so that the second pass can select her
    // again for "Yes".
    for (int answer : {Seams::vbNo, Seams::vbYes}) {
        SCOPED_TRACE(answer);
        script.shown.clear();
        script.answers = {answer};
        select(f, "MARIA");
        f->BT_excluir->click();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, QStringLiteral("Deseja Realmente Excluir o Registro?"));
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Question);
        EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::YesNo);
        EXPECT_EQ(script.shown[0].title, QStringLiteral("Exclusão"));
        const bool gone = answer == Seams::vbYes;
        EXPECT_EQ(db().OpenRecordset("SELECT * FROM Passwords WHERE Cod_User = ?", {maria}).RecordCount(), gone ? 0 : 1);
        EXPECT_EQ(gridRowOf(f, "MARIA") > 0, !gone);
    }
    // The boxes still show the deleted user; saving them registers her again
    // under a new code, with the same password.
    EXPECT_EQ(f->Txt_user->text(), QStringLiteral("MARIA"));
    // The password box holds the placeholder here, and the row with the hash is already deleted.
    // For "Segredo1" to verify afterwards, the window must still have the hash it loaded with her.
    f->Bt_salvar->click();
    Recordset rs = db().OpenRecordset("SELECT * FROM Passwords WHERE Usuario = 'MARIA'");
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_NE(rs.Field(u"Cod_User").toLongLong(), maria);
    EXPECT_TRUE(PasswordHash::verify("Segredo1", rs.Text(u"Senha")));
}

TEST_F(AccountsTest, SystemUserCanBeChanged) {
    Frm_Cadastro_Senha* f = open();
    select(f, "ADMIN");
    f->Txt_user->setText("CHEFE");
    f->Bt_salvar->click();
    // Looked up by code because the login has just changed. The system user is protected from
    // deletion, not from being renamed.
    EXPECT_EQ(db().OpenRecordset("SELECT Usuario FROM Passwords WHERE Cod_User = 1").Text(u"Usuario"),
              QStringLiteral("CHEFE"));
}

// The accounts always keep someone whose level opens them: otherwise, with
// login in use, no one could ever reach this window again.
TEST_F(AccountsTest, TheLastUserWhoCanOpenTheAccountsKeepsThatRight) {
    // "Gerente" and "Supervisor" open the accounts, spelled exactly so. A change is refused when
    // it would take the number of such users from one to zero: with ADMIN at "Usuario", MARIA can
    // be neither demoted nor deleted. With ADMIN at "Usuario" and MARIA at "Recepção" the number
    // is already zero, so her save goes through.
    const struct {
        const char* name;
        const char* adminLevel;  // the system user's level; MARIA is "Gerente"
        const char* maryLevel;
        bool deleteMary;         // otherwise MARIA is saved with the level "Usuario"
        bool refused;
    } cases[] = {
        {"demoting one of two managers", "Supervisor", "Gerente", false, false},
        {"deleting one of two managers", "Supervisor", "Gerente", true, false},
        {"demoting the last manager", "Usuario", "Gerente", false, true},
        {"deleting the last manager", "Usuario", "Gerente", true, true},
        {"a level in other letters opens nothing", "gerente", "Gerente", false, true},
        {"no manager left to protect", "Usuario", "Recepção", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The levels are written straight to the table, since the window itself would refuse some
        // of these combinations, and before it opens, so that it loads them.
        db().Execute("UPDATE Passwords SET Nivel = ? WHERE Cod_User = 1", {QString::fromUtf8(c.adminLevel)});
        db().Execute("UPDATE Passwords SET Nivel = ? WHERE Cod_User = ?", {QString::fromUtf8(c.maryLevel), maria});
        script.shown.clear();
        script.answers = {Seams::vbYes};
        Frm_Cadastro_Senha* f = open();
        select(f, "MARIA");
        if (c.deleteMary) {
            f->BT_excluir->click();
        } else {
            f->cbo_nivel->setCurrentText("Usuario");
            f->Bt_salvar->click();
        }
        Recordset rs = db().OpenRecordset("SELECT Nivel FROM Passwords WHERE Cod_User = ?", {maria});
        if (c.refused) {
            // One message even for a refused deletion: the user is not asked to confirm something
            // that will not be done.
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, Frm_Cadastro_Senha::Ultimo_Administrador);
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
            ASSERT_EQ(rs.RecordCount(), 1);
            EXPECT_EQ(rs.Text(u"Nivel"), QString::fromUtf8(c.maryLevel));
            if (!c.deleteMary) EXPECT_EQ(f->focusWidget(), f->cbo_nivel);
        } else if (c.deleteMary) {
            // The confirmation question was shown in this branch, so the list of messages is not
            // expected to be empty here.
            EXPECT_EQ(rs.RecordCount(), 0);
        } else {
            EXPECT_TRUE(script.shown.empty());
            EXPECT_EQ(rs.Text(u"Nivel"), QStringLiteral("Usuario"));
        }
        Forms::unloadAll();
        // The deleted user is added again for the next case. Her new code must go into maria,
        // because the update at the top of the loop finds her by it.
        if (c.deleteMary && !c.refused)
            maria = addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
    }
}

// The box shows the switch as stored, and only the receptionist's change of
// the box writes it: opening, clearing or saving a user leaves it as it is.
TEST_F(AccountsTest, LoginSwitchShowsWhatIsStoredAndChangesOnlyWithTheBox) {
    const struct {
        const char* name;
        bool loginInUse;
        std::function<void(Frm_Cadastro_Senha*)> act;
        // The stored switch after the action: 0 with login in use, 1 with login off.
        int expected;
        // Database changes made from opening the window to the end of the action, saved users
        // included. "tick then save a user" gives 2, one for the switch and one for the new user;
        // a save that also rewrote the switch would give 3.
        int writes;
    } cases[] = {
        {"open with login in use", true, [](Frm_Cadastro_Senha*) {}, 0, 0},
        {"open with login off", false, [](Frm_Cadastro_Senha*) {}, 1, 0},
        {"tick", true, [](Frm_Cadastro_Senha* f) { f->Check1->click(); }, 1, 1},
        {"untick", false, [](Frm_Cadastro_Senha* f) { f->Check1->click(); }, 0, 1},
        {"tick and untick", true, [](Frm_Cadastro_Senha* f) { f->Check1->click(); f->Check1->click(); }, 0, 2},
        {"tick then clear", true, [](Frm_Cadastro_Senha* f) { f->Check1->click(); f->BT_cancelar->click(); }, 1, 1},
        {"login off, clear", false, [](Frm_Cadastro_Senha* f) { f->BT_cancelar->click(); }, 1, 0},
        {"tick then save a user", true,
         [this](Frm_Cadastro_Senha* f) {
             f->Check1->click();
             fill(f, "LIA", "Lia", "x1", "Usuario");
             f->Bt_salvar->click();
         },
         1, 2},
        {"login off, save a user", false,
         [this](Frm_Cadastro_Senha* f) {
             fill(f, "LIA", "Lia", "x1", "Usuario");
             f->Bt_salvar->click();
         },
         1, 1},
        {"login off, select and save a user", false,
         [this](Frm_Cadastro_Senha* f) {
             select(f, "MARIA");
             f->Bt_salvar->click();
         },
         1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setLoginInUse(c.loginInUse);
        // Taken after the switch is set up, so that write is not counted, and before the window
        // opens, so that a write made by opening it would be.
        const int before = changes();
        Frm_Cadastro_Senha* f = open();
        EXPECT_EQ(f->Check1->isChecked(), !c.loginInUse);
        c.act(f);
        EXPECT_EQ(loginSwitch(), c.expected);
        EXPECT_EQ(f->Check1->isChecked(), c.expected == 1);
        EXPECT_EQ(changes() - before, c.writes);
        Forms::unloadAll();
    }
}

// A stored password that is empty is not kept by a save: with login in use
// anyone could log in as that user.
TEST_F(AccountsTest, AnEmptyStoredPasswordIsNotKept) {
    const qint64 vazio = addUser("ZECA", "Zeca", "", "Usuario");
    const QString hash = storedHash(vazio);
    Frm_Cadastro_Senha* f = open();
    select(f, "ZECA");
    // The placeholder appears for an empty password too, so the receptionist learns of it at the
    // save.
    EXPECT_EQ(f->Txt_senha->text(), Frm_Cadastro_Senha::Senha_Guardada);
    f->Txt_Nome->setText("Zeca Lima");
    f->Bt_salvar->click();
    EXPECT_EQ(lastMessage(), QStringLiteral("Favor preencher a senha"));
    EXPECT_EQ(f->focusWidget(), f->Txt_senha);
    EXPECT_EQ(storedHash(vazio), hash);
    // The refusal covers the whole record: the new name "Zeca Lima" is not stored either.
    EXPECT_EQ(db().OpenRecordset("SELECT Nome_Usuario FROM Passwords WHERE Cod_User = ?", {vazio}).Text(u"Nome_Usuario"),
              QStringLiteral("Zeca"));

    // Typed anew, it is stored.
    f->Txt_senha->selectAll();
    QTest::keyClicks(f->Txt_senha, "Zz9");
    f->Bt_salvar->click();
    EXPECT_TRUE(PasswordHash::verify("Zz9", storedHash(vazio)));
    EXPECT_FALSE(PasswordHash::verify("", storedHash(vazio)));
}

TEST_F(AccountsTest, ClearEmptiesTheBoxesAndTheLoadedCode) {
    Frm_Cadastro_Senha* f = open();
    select(f, "MARIA");
    f->BT_cancelar->click();
    // The code box is part of the check: a code that outlived the clearing could make the next new
    // user overwrite MARIA.
    for (QLineEdit* e : {f->Txt_Matricula, f->Txt_user, f->Txt_Nome, f->Txt_senha}) EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(f->cbo_nivel->currentText().isEmpty());
    EXPECT_EQ(f->focusWidget(), f->Txt_user);
}

TEST_F(AccountsTest, EnterMovesOnAndEscCloses) {
    Frm_Cadastro_Senha* f = open();
    f->Txt_user->setFocus();
    QTest::keyClick(f->Txt_user, Qt::Key_Return);
    EXPECT_EQ(f->focusWidget(), f->Txt_Nome);
    QTest::keyClick(f->Txt_Nome, Qt::Key_Escape);
    // Asks the registry of windows instead of f, which may no longer exist once the window has
    // closed.
    EXPECT_FALSE(Forms::isLoaded<Frm_Cadastro_Senha>());
}

// A login name or password longer than the login's boxes take is refused
// as it is typed or pasted, with a message; what is saved logs in.
TEST_F(AccountsTest, TheBoxesTakeNoMoreThanTheLoginsAndSaySo) {
    Frm_Cadastro_Senha* f = open();
    const QString usuario = QStringLiteral("RECEPCAO-DA-MANHA-SALA2");  // 23 characters
    const QString senha = QStringLiteral("Abc123456789");                // 12
    // The window is opened first because the cases point at its boxes. Both texts are too long:
    // the 23-character login is cut to "RECEPCAO-DA-MAN" and the 12-character password to
    // "Abc1234567".
    const struct {
        const char* name;
        QLineEdit* box;
        QString text;
        int kept;
        QString message;
    } cases[] = {
        {"user name", f->Txt_user, usuario, 15,
         "O usuário pode ter no máximo 15 caracteres: é o que a tela de entrada aceita."},
        {"password", f->Txt_senha, senha, 10,
         "A senha pode ter no máximo 10 caracteres: é o que a tela de entrada aceita."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool pasted : {false, true}) {
            c.box->clear();
            script.shown.clear();
            if (pasted) c.box->insert(c.text);
            else QTest::keyClicks(c.box, c.text);
            EXPECT_EQ(c.box->text(), c.text.left(c.kept));
            ASSERT_FALSE(script.shown.empty());
            // Typing may bring the message once for each key beyond the limit, so the count is
            // left open: at least one message, and the same text in each.
            for (const Seams::Message& m : script.shown) EXPECT_EQ(m.text, c.message);
        }
    }
    f->Txt_Nome->setText(QStringLiteral("Recepção da manhã"));
    f->cbo_nivel->setCurrentText(QStringLiteral("Usuario"));
    script.shown.clear();
    // Saves what the last pasted texts left in the two boxes, already cut to 15 and 10 characters.
    f->Bt_salvar->click();
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    f->Unload();

    // What the receptionist goes on typing at the login is cut there too.
    Frm_Senha* login = Forms::get<Frm_Senha>();
    login->show();
    // The full texts are typed again, as by someone unaware of the cut. The login succeeds only if
    // its boxes cut them at the same lengths as the accounts window did.
    QTest::keyClicks(login->txtUser, usuario);
    QTest::keyClicks(login->txtSenha, senha);
    login->BtnOK->click();
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_FALSE(Forms::isLoaded<Frm_Senha>());
    // The full name proves that the login found the user saved above.
    EXPECT_EQ(Usuario_Nome, QStringLiteral("Recepção da manhã"));
}

}  // namespace
