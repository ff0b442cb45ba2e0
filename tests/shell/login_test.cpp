// Login and change of password.
#include "shell_fixture.h"

#include "shell/Frm_Cadastro_Senha.h"
#include "shell/Frm_Senha.h"
#include "shell/Frm_Troca_Senha.h"
#include "platform/VbColor.h"

namespace {

class LoginTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        openNewDatabase();
        maria = addUser("MARIA", "Maria da Silva", "Segredo1", "Gerente");
        jose = addUser("JOSE", "José Souza", "ABC123", "Usuario");
    }
    Frm_Senha* openLogin() {
        Frm_Senha* s = Forms::get<Frm_Senha>();
        s->show();
        return s;
    }
    // The change-password button pressed with the login boxes filled.
    static void pedeTroca(Frm_Senha* s, const QString& user, const QString& senha) {
        s->txtUser->setText(user);
        s->txtSenha->setText(senha);
        s->btnNSenha->click();
    }
    void expectMessage(const QString& text, const QString& title) {
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, text);
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
        EXPECT_EQ(script.shown[0].title, title);
    }
    qint64 maria = 0, jose = 0;
};

const QString kUsuarioInvalido = QStringLiteral("Usuário Inválido! Tente Novamente ... ");
const QString kSenhaInvalida = QStringLiteral("Senha Inválida! Tente Novamente ...");

TEST_F(LoginTest, LoadListsLoginNamesAndTheMoment) {
    script.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    Frm_Senha* s = openLogin();
    EXPECT_EQ(s->List4.Items(), (QStringList{"", "ADMIN", "JOSE", "MARIA"}));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("terça-feira, 05 março 2024  -  14:07:09"));
    EXPECT_EQ(s->txtUser->maxLength(), 15);
    EXPECT_EQ(s->txtSenha->maxLength(), 10);
    EXPECT_EQ(s->txtSenha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(s->windowTitle(), QString());
}

TEST_F(LoginTest, EmptyUserTableLeavesTheListEmptyAndRefusesEveryone) {
    db().Execute("DELETE FROM Passwords");
    Frm_Senha* s = openLogin();
    EXPECT_TRUE(s->List4.Items().isEmpty());
    QTest::keyClick(s->txtUser, Qt::Key_F5);
    expectMessage(kUsuarioInvalido, "Login...");
}

TEST_F(LoginTest, ConfirmingTheLogin) {
    const struct {
        const char* name;
        const char* user;
        const char* senha;
        const char* message;  // "" for a login
        const char* title;
        const char* focus;
        const char* userAfter;
        const char* senhaAfter;
    } cases[] = {
        {"unknown user", "PEDRO", "x", "Usuário Inválido! Tente Novamente ... ", "Login...", "txtUser", "PEDRO", "x"},
        {"wrong password", "MARIA", "errada", "Senha Inválida! Tente Novamente ...", "Password...", "txtSenha", "MARIA", ""},
        {"password in other letter case", "MARIA", "SEGREDO1", "Senha Inválida! Tente Novamente ...", "Password...",
         "txtSenha", "MARIA", ""},
        {"right password", "MARIA", "Segredo1", "", "", "", "", ""},
        {"login name in other letter case", "maria", "Segredo1", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reinicia_Variaveis();
        script.shown.clear();
        Frm_Senha* s = openLogin();
        s->txtUser->setText(c.user);
        s->txtSenha->setText(c.senha);
        s->BtnOK->click();
        if (*c.message) {
            expectMessage(c.message, c.title);
            EXPECT_EQ(s->focusWidget()->objectName(), QString::fromUtf8(c.focus));
            EXPECT_EQ(s->txtUser->text(), c.userAfter);
            EXPECT_EQ(s->txtSenha->text(), c.senhaAfter);
            EXPECT_TRUE(Forms::isLoaded<Frm_Senha>());
            EXPECT_TRUE(Usuario_Login.isEmpty());
        } else {
            EXPECT_TRUE(script.shown.empty());
            EXPECT_FALSE(Forms::isLoaded<Frm_Senha>());
            EXPECT_EQ(Usuario_Login, QString::fromUtf8(c.user));
            EXPECT_EQ(Usuario_Nome, QStringLiteral("Maria da Silva"));
            EXPECT_EQ(Usuario_Nivel, QStringLiteral("Gerente"));
            EXPECT_EQ(Usuario_Codigo, QString::number(maria));
        }
        EXPECT_TRUE(script.endCodes.empty());
        Forms::unloadAll();
    }
    expectNoSecretShown({"Segredo1", "errada", "SEGREDO1"});
}

TEST_F(LoginTest, KeysOfTheLoginWindow) {
    const struct {
        const char* name;
        Qt::Key key;
        const char* user;
        const char* senha;
        bool loggedIn;
        const char* message;
        bool ends;
    } cases[] = {
        {"Enter with an empty password only moves on", Qt::Key_Return, "MARIA", "  ", false, "", false},
        {"Enter with both boxes filled confirms", Qt::Key_Return, "MARIA", "Segredo1", true, "", false},
        {"F5 with both boxes empty looks up an empty name", Qt::Key_F5, "", "", false,
         "Usuário Inválido! Tente Novamente ... ", false},
        {"F5 confirms", Qt::Key_F5, "JOSE", "ABC123", true, "", false},
        {"F3 ends the program", Qt::Key_F3, "MARIA", "Segredo1", false, "", true},
        {"Esc ends the program", Qt::Key_Escape, "", "", false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        Frm_Senha* s = openLogin();
        s->txtUser->setText(c.user);
        s->txtSenha->setText(c.senha);
        s->txtUser->setFocus();
        QTest::keyClick(s->txtUser, c.key);
        EXPECT_EQ(!Forms::isLoaded<Frm_Senha>(), c.loggedIn);
        EXPECT_EQ(messages(), *c.message ? QStringList{c.message} : QStringList{});
        EXPECT_EQ(script.endCodes, c.ends ? std::vector<int>{0} : std::vector<int>{});
        if (!c.loggedIn && !c.ends && !*c.message) EXPECT_EQ(s->focusWidget(), s->txtSenha);
        Forms::unloadAll();
    }
}

TEST_F(LoginTest, ClosingTheLoginWindowEndsTheProgramUnlessLoggedIn) {
    Frm_Senha* s = openLogin();
    s->close();
    EXPECT_EQ(script.endCodes, std::vector<int>{0});

    script.endCodes.clear();
    s = openLogin();
    s->txtUser->setText("MARIA");
    s->txtSenha->setText("Segredo1");
    s->BtnCancelar->click();
    EXPECT_EQ(script.endCodes, std::vector<int>{0});

    script.endCodes.clear();
    s->BtnOK->click();
    EXPECT_TRUE(script.endCodes.empty());
}

TEST_F(LoginTest, LoginNameCompletesFromTheUsersTable) {
    Frm_Senha* s = openLogin();
    s->txtUser->setFocus();
    QTest::keyClicks(s->txtUser, "m");
    EXPECT_EQ(s->txtUser->text(), QStringLiteral("mARIA"));  // the typed letter as typed
    EXPECT_EQ(s->txtUser->selectedText(), QStringLiteral("ARIA"));
    QTest::keyClick(s->txtUser, Qt::Key_Backspace);
    EXPECT_EQ(s->txtUser->text(), QStringLiteral("m"));
    QTest::keyClicks(s->txtUser, "x");
    EXPECT_EQ(s->txtUser->text(), QStringLiteral("mx"));  // no name begins so: left as typed
    EXPECT_FALSE(s->txtUser->hasSelectedText());
}

TEST_F(LoginTest, ChangePasswordButtonChecksTheUserAndThePasswordAsTyped) {
    const struct {
        const char* name;
        const char* user;
        const char* senha;
        const char* message;
        const char* title;
        const char* focus;
    } cases[] = {
        {"unknown user", "PEDRO", "x", "Usuário Inválido! Tente Novamente ... ", "Login...", "txtUser"},
        {"wrong password keeps the box", "MARIA", "errada", "Senha Inválida! Tente Novamente ...", "Password...",
         "txtSenha"},
        {"password with lower-case letters", "MARIA", "Segredo1", "", "", ""},
        {"password of digits and capitals", "JOSE", "ABC123", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        Frm_Senha* s = openLogin();
        QString lblUser;
        script.onModal = [&](QWidget* w) {
            if (auto* t = qobject_cast<Frm_Troca_Senha*>(w)) {
                lblUser = t->lblUser->text();
                t->BT_Sair->click();
            }
            return 0;
        };
        s->txtUser->setText(c.user);
        s->txtSenha->setText(c.senha);
        s->btnNSenha->click();
        if (*c.message) {
            expectMessage(c.message, c.title);
            EXPECT_EQ(s->focusWidget()->objectName(), QString::fromUtf8(c.focus));
            EXPECT_EQ(s->txtSenha->text(), c.senha);
            EXPECT_TRUE(script.modalShown.empty());
        } else {
            EXPECT_TRUE(script.shown.empty());
            EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Troca_Senha"});
            EXPECT_EQ(lblUser, QString::fromUtf8(c.user));
        }
        // The change button logs nobody in.
        EXPECT_TRUE(Usuario_Login.isEmpty());
        EXPECT_TRUE(Forms::isLoaded<Frm_Senha>());
        Forms::unloadAll();
    }
}

TEST_F(LoginTest, NewPasswordIsStoredForTheVerifiedUserOnly) {
    // A second row with the same login name is not the one verified.
    const qint64 outra = addUser("MARIA", "Outra Maria", "Outra99", "Usuario");
    const QString hashOutra = storedHash(outra);
    const QString hashMaria = storedHash(maria);
    Frm_Senha* s = openLogin();
    std::vector<QString> focusAfterMismatch;
    script.onModal = [&](QWidget* w) {
        auto* t = qobject_cast<Frm_Troca_Senha*>(w);
        if (!t) return 0;
        t->show();
        EXPECT_EQ(t->Text1->echoMode(), QLineEdit::Password);
        t->Text1->setText("Nova2024");
        t->Text2->setText("nova2024");
        t->BtnOK->click();
        focusAfterMismatch.push_back(t->focusWidget() ? t->focusWidget()->objectName() : QString());
        EXPECT_EQ(storedHash(maria), hashMaria);
        EXPECT_EQ(t->Text1->text(), QStringLiteral("Nova2024"));
        EXPECT_EQ(t->Text2->text(), QStringLiteral("nova2024"));
        t->Text2->setText("Nova2024");
        t->BtnOK->click();
        return 0;
    };
    pedeTroca(s, "MARIA", "Segredo1");
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Senha não Confere! Re-entre novamente..."));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Troca de Senha..."));
    EXPECT_EQ(focusAfterMismatch, std::vector<QString>{"Text1"});
    EXPECT_FALSE(Forms::isLoaded<Frm_Troca_Senha>());
    EXPECT_TRUE(s->txtSenha->text().isEmpty());
    EXPECT_EQ(s->focusWidget(), s->txtSenha);
    EXPECT_TRUE(PasswordHash::verify("Nova2024", storedHash(maria)));
    EXPECT_EQ(storedHash(outra), hashOutra);

    // The old password is refused, the new one logs in.
    s->txtSenha->setText("Segredo1");
    s->BtnOK->click();
    EXPECT_EQ(lastMessage(), kSenhaInvalida);
    s->txtSenha->setText("Nova2024");
    s->BtnOK->click();
    EXPECT_FALSE(Forms::isLoaded<Frm_Senha>());
    EXPECT_EQ(Usuario_Codigo, QString::number(maria));
    expectNoSecretShown({"Nova2024", "nova2024", "Segredo1"});
}

// A new password left empty (or blank) is refused whatever the second box
// holds: the old password still logs in, an empty one does not.
TEST_F(LoginTest, EmptyNewPasswordIsRefusedAndTheOldOneKept) {
    const struct {
        const char* name;
        const char* nova;
        const char* confirma;
    } cases[] = {
        {"both boxes empty", "", ""},
        {"both boxes blank", "  ", "  "},
        {"only the confirmation typed", "", "Nova1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        const QString before = storedHash(jose);
        Frm_Senha* s = openLogin();
        QString focus;
        bool stillOpen = false;
        script.onModal = [&](QWidget* w) {
            auto* t = qobject_cast<Frm_Troca_Senha*>(w);
            if (!t) return 0;
            t->show();
            t->Text1->setText(c.nova);
            t->Text2->setText(c.confirma);
            t->BtnOK->click();
            stillOpen = Forms::isLoaded<Frm_Troca_Senha>();
            focus = t->focusWidget() ? t->focusWidget()->objectName() : QString();
            t->BT_Sair->click();
            return 0;
        };
        pedeTroca(s, "JOSE", "ABC123");
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, QStringLiteral("Digite a nova senha."));
        EXPECT_EQ(script.shown[0].title, QStringLiteral("Troca de Senha..."));
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(focus, QStringLiteral("Text1"));
        EXPECT_EQ(storedHash(jose), before);

        s->txtSenha->setText(c.nova);
        s->BtnOK->click();
        EXPECT_EQ(lastMessage(), kSenhaInvalida);
        s->txtSenha->setText("ABC123");
        s->BtnOK->click();
        EXPECT_FALSE(Forms::isLoaded<Frm_Senha>());
        EXPECT_EQ(Usuario_Codigo, QString::number(jose));
        Reinicia_Variaveis();
        Forms::unloadAll();
    }
}

// Every password box shows one "*" per typed character, and keeps its focus
// look where it has one.
TEST_F(LoginTest, PasswordBoxesShowAnAsteriskPerCharacter) {
    const struct {
        const char* name;
        std::function<QLineEdit*()> box;
        bool focusLook;
    } cases[] = {
        {"login password", [] { return Forms::get<Frm_Senha>()->txtSenha; }, true},
        {"new password", [] { return Forms::get<Frm_Troca_Senha>()->Text1; }, true},
        {"new password again", [] { return Forms::get<Frm_Troca_Senha>()->Text2; }, false},
        {"account's initial password", [] { return Forms::get<Frm_Cadastro_Senha>()->Txt_senha; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* e = c.box();
        ASSERT_TRUE(e);
        showActive(e->window());
        e->setFocus();
        QTest::keyClicks(e, "Ab 9z");
        EXPECT_EQ(e->text(), QStringLiteral("Ab 9z"));
        EXPECT_EQ(e->displayText(), QStringLiteral("*****"));
        EXPECT_EQ(backColor(e), c.focusLook ? 0x80FFFFu : 0xFFFFFFu);
        Forms::unloadAll();
    }
}

TEST_F(LoginTest, LeavingTheChangeWindowStoresNothing) {
    const QString before = storedHash(jose);
    Frm_Senha* s = openLogin();
    script.onModal = [&](QWidget* w) {
        if (auto* t = qobject_cast<Frm_Troca_Senha*>(w)) {
            t->Text1->setText("XYZ");
            t->Text2->setText("XYZ");
            t->BT_Sair->click();
        }
        return 0;
    };
    pedeTroca(s, "JOSE", "ABC123");
    EXPECT_EQ(storedHash(jose), before);
    EXPECT_EQ(s->txtSenha->text(), QStringLiteral("ABC123"));
}

}  // namespace
