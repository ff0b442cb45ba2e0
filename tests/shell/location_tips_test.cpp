// Database location window, about window and tips window.
#include "shell_fixture.h"

#include "platform/AppPaths.h"
#include "shell/Frm_Base_Dados.h"
#include "shell/Frm_Principal.h"
#include "shell/Frm_Sobre.h"
#include "shell/Frm_dicas.h"

#include <optional>

namespace {

class LocationTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        openNewDatabase();
    }
    Frm_Base_Dados* open() {
        Frm_Base_Dados* f = Forms::get<Frm_Base_Dados>();
        f->show();
        return f;
    }
    QString caminho() { return Le_Ini("Geral", "Caminho", file("rede.ini")); }
};

TEST_F(LocationTest, LoadShowsTheCurrentPathAndPreparesTheChooser) {
    Frm_Base_Dados* f = open();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Base de dados"));
    EXPECT_EQ(f->lbl_cam->text(), Caminho_Base);
    EXPECT_TRUE(f->txtArquivo->text().isEmpty());
    EXPECT_EQ(f->DialogTitle, QStringLiteral("Abre base de dados"));
    EXPECT_TRUE(f->Filter.startsWith("BASE (Vorlen.mdb)"));
    EXPECT_TRUE(f->Filter.contains(";;BACKUP (Vorlen_Backup.bk)"));
    // The red warning sends a clinic with several computers to a server, not
    // to a shared folder (which the program refuses).
    const auto* aviso = f->findChild<QLabel*>(QStringLiteral("issues"));
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->text().contains(QStringLiteral("disco deste computador")));
    EXPECT_TRUE(aviso->text().contains(QStringLiteral("servidor")));
    EXPECT_FALSE(aviso->text().contains(QStringLiteral("acesso completo")));
}

TEST_F(LocationTest, ConfirmingAChoice) {
    // Real files beside the open one.
    QDir().mkpath(file("minha clinica"));
    Database::Create(file("minha clinica/vorlen.mdb"), Senha_Base());
    ASSERT_TRUE(QFile::copy(file("minha clinica/vorlen.mdb"), file("Vorlen_Backup.BK")));
    const struct {
        const char* name;
        QString chosen;  // blanks: typed blanks
        bool written;
        bool ends;
    } cases[] = {
        {"blank box", "   ", false, false},
        {"the database the program has open", file("vorlen.mdb"), true, true},
        {"another database of the program, blanks inside and after", file("minha clinica/vorlen.mdb") + " ", true,
         true},
        // The restore window left without restoring: nothing said, the window stays.
        {"a backup file, nothing restored", file("Vorlen_Backup.bk"), false, false},
        {"an upper-case .BK holding a database counts as a database", file("Vorlen_Backup.BK"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        script.onModal = [](QWidget* w) {
            if (auto* f = qobject_cast<VForm*>(w)) Forms::unload(f);
            return 0;
        };
        ASSERT_TRUE(Grava_Ini("Geral", "Caminho", "/antigo/vorlen.mdb", file("rede.ini")));
        Frm_Base_Dados* f = open();
        f->txtArquivo->setText(c.chosen);
        f->Bt_salvar->click();
        // INI values read back without their outer blanks.
        EXPECT_EQ(caminho(), c.written ? c.chosen.trimmed() : QStringLiteral("/antigo/vorlen.mdb"));
        EXPECT_EQ(script.endCodes, c.ends ? std::vector<int>{0} : std::vector<int>{});
        const bool backup = c.chosen.endsWith(".bk");
        EXPECT_EQ(script.modalShown, backup && Forms::exists("Frm_Restore") ? std::vector<QString>{"Frm_Restore"}
                                                                            : std::vector<QString>{});
        if (c.ends) {
            EXPECT_EQ(script.beeps, 2);
            ASSERT_EQ(script.shown.size(), 2u);
            EXPECT_EQ(script.shown[0].text, QStringLiteral("Arquivo salvo com Sucesso!"));
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Exclamation);
            EXPECT_EQ(script.shown[1].text, QStringLiteral("Este sistema sera fechado para realizar as novas alteracoes!"));
            EXPECT_EQ(script.shown[1].icon, Seams::Icon::Critical);
            EXPECT_EQ(script.shown[1].title, QStringLiteral("Vorlen"));
        } else if (backup) {
            EXPECT_TRUE(script.shown.empty());
            EXPECT_EQ(script.beeps, 0);
            EXPECT_TRUE(Forms::isLoaded<Frm_Base_Dados>());
        } else {
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, QStringLiteral(" Favor Selecionar caminho da base de dados"));
            EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
            EXPECT_EQ(f->focusWidget(), f->txtArquivo);
            EXPECT_TRUE(Forms::isLoaded<Frm_Base_Dados>());
        }
        Forms::unloadAll();
    }
}

// A place the next start could not open is refused there and then: said, the
// window kept open on the box, rede.ini as it was, the program running. The
// file chosen is left exactly as it was.
TEST_F(LocationTest, APlaceThatDoesNotOpenAsOurDatabaseIsRefused) {
    auto write = [this](const char* name, const QByteArray& bytes) {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    Database::Create(file("outra-chave.mdb"), QStringLiteral("uma chave que não é a deste posto"));
    // A database file with this workstation's key that the program never filled.
    write("alheia.mdb", {});
    {
        std::unique_ptr<Database> d = Database::OpenAsIs(file("alheia.mdb"), Senha_Base());
        d->Execute("CREATE TABLE qualquer (x)");
        d->Close();
    }
    const QString chaveOuOutro = QStringLiteral("a senha da base não confere, ou o arquivo não é uma base de dados");
    // The second line names the cause, as "Base nao encontrada" does.
    const struct {
        const char* name;
        QString chosen;
        QString cause;
    } cases[] = {
        {"a file that does not exist", file("sumiu/vorlen.mdb"), "o arquivo não existe"},
        {"a folder", file(""), "não é um arquivo"},
        {"an empty file", write("vazio.mdb", {}), "o arquivo está vazio"},
        {"a text file", write("notas.mdb", "Lista de compras\n"), chaveOuOutro},
        {"a database with another key", file("outra-chave.mdb"), chaveOuOutro},
        {"a database of another program", file("alheia.mdb"), "não é uma base de dados do Vorlen"},
        {"an upper-case .BK that holds no database", write("Vorlen_Backup.BK", "não é backup"), chaveOuOutro},
        {"a server nobody answers at", "postgresql://vorlen:segredo@127.0.0.1:1/clinica", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Seams::Script{};
        ASSERT_TRUE(Grava_Ini("Geral", "Caminho", file("vorlen.mdb"), file("rede.ini")));
        std::optional<QByteArray> before;
        if (QFileInfo(c.chosen).isFile()) {
            QFile f(c.chosen);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }
        Frm_Base_Dados* f = open();
        f->txtArquivo->setText(c.chosen);
        f->Bt_salvar->click();
        EXPECT_EQ(caminho(), file("vorlen.mdb"));
        EXPECT_TRUE(script.endCodes.empty());
        EXPECT_EQ(script.beeps, 0);
        EXPECT_TRUE(script.modalShown.empty());
        ASSERT_EQ(script.shown.size(), 1u);
        const Seams::Message& m = script.shown[0];
        EXPECT_EQ(m.icon, Seams::Icon::Critical);
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("Não foi possível abrir \"%1\" como base de dados do Vorlen.")
                                          .arg(Database::ShownPath(c.chosen))))
            << qPrintable(m.text);
        EXPECT_TRUE(m.text.section(u'\n', 1, 1).contains(c.cause)) << qPrintable(m.text);
        EXPECT_FALSE(m.text.contains("segredo")) << qPrintable(m.text);
        EXPECT_TRUE(Forms::isLoaded<Frm_Base_Dados>());
        EXPECT_EQ(f->focusWidget(), f->txtArquivo);
        EXPECT_EQ(f->txtArquivo->text(), c.chosen);
        if (before) {
            QFile after(c.chosen);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), *before);
        }
        Forms::unloadAll();
    }
    // The program's own database is still the one open.
    EXPECT_EQ(Banco_Dados->Path(), file("vorlen.mdb"));
}

TEST_F(LocationTest, AFailedWriteIsReportedAndTheWindowStays) {
    // A folder in the place of rede.ini: the file cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(file("rede.ini")));
    Frm_Base_Dados* f = open();
    f->txtArquivo->setText(file("vorlen.mdb"));
    f->Bt_salvar->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_NE(script.shown[0].text, QStringLiteral("Arquivo salvo com Sucesso!"));
    EXPECT_TRUE(script.endCodes.empty());
    EXPECT_EQ(script.beeps, 0);
    EXPECT_TRUE(Forms::isLoaded<Frm_Base_Dados>());
    EXPECT_TRUE(QFileInfo(file("rede.ini")).isDir());
}

// A rede.ini too large to be a settings file was not read: it is left as it
// is and the window says why, instead of a file holding the new path alone.
TEST_F(LocationTest, ARedeIniThatCannotBeReadIsLeftAsItIs) {
    QByteArray grande = "[Geral]\r\nCaminho=/antigo/vorlen.mdb\r\n";
    while (grande.size() <= 300 * 1024) grande += "; anotação da clínica\r\n";
    {
        QFile f(file("rede.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(grande);
    }
    Frm_Base_Dados* f = open();
    f->txtArquivo->setText(file("vorlen.mdb"));
    f->Bt_salvar->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
    EXPECT_TRUE(script.shown[0].text.contains(QStringLiteral("grande demais"))) << qPrintable(script.shown[0].text);
    EXPECT_TRUE(script.endCodes.empty());
    EXPECT_TRUE(Forms::isLoaded<Frm_Base_Dados>());
    QFile f2(file("rede.ini"));
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f2.readAll(), grande);
}

TEST_F(LocationTest, BrowseFillsTheBoxAndCancelKeepsIt) {
    Frm_Base_Dados* f = open();
    script.files = {"/srv/clinica/Vorlen.mdb", ""};
    f->SSCommand3->click();
    EXPECT_EQ(f->txtArquivo->text(), QStringLiteral("/srv/clinica/Vorlen.mdb"));
    f->SSCommand3->click();  // cancelled
    EXPECT_EQ(f->txtArquivo->text(), QStringLiteral("/srv/clinica/Vorlen.mdb"));
}

TEST_F(LocationTest, EnterMovesOnEscClosesWithoutWriting) {
    Frm_Base_Dados* f = open();
    f->txtArquivo->setText("/srv/x/vorlen.mdb");
    f->txtArquivo->setFocus();
    QTest::keyClick(f->txtArquivo, Qt::Key_Return);
    EXPECT_EQ(f->focusWidget(), f->SSCommand3);
    QTest::keyClick(f->SSCommand3, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Base_Dados>());
    EXPECT_FALSE(QFile::exists(file("rede.ini")));
    EXPECT_TRUE(script.endCodes.empty());
}

// ---------------------------------------------------------------- about

TEST_F(LocationTest, AboutShowsTheVersionAndStartsTheConfiguredTool) {
    Frm_Sobre* f = Forms::get<Frm_Sobre>();
    f->show();
    EXPECT_EQ(f->lblVersion->text(), QStringLiteral("Compilação ") + Versao_Programa());
    EXPECT_EQ(f->windowTitle(), QString());

    ASSERT_TRUE(Grava_Ini("Utilitarios", "Info_Sistema", "/usr/bin/hardinfo -r", file("vorlen.conf")));
    f->cmdSysInfo->click();
    ASSERT_EQ(script.started.size(), 1u);
    EXPECT_EQ(script.started[0], (QStringList{"/usr/bin/hardinfo", "-r"}));
    EXPECT_TRUE(script.shown.empty());

    script.startSucceeds = false;
    f->cmdSysInfo->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("System Information Is Unavailable At This Time"));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::None);
    EXPECT_EQ(script.shown[0].buttons, Seams::Buttons::Ok);
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Vorlen"));
    EXPECT_TRUE(Forms::isLoaded<Frm_Sobre>());

    QTest::keyClick(f->cmdOK, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Sobre>());
    f = Forms::get<Frm_Sobre>();
    f->cmdOK->click();
    EXPECT_FALSE(Forms::isLoaded<Frm_Sobre>());
}

// ---------------------------------------------------------------- tips

TEST_F(LocationTest, TipsSwitchIsWrittenOncePerCloseHoweverTheWindowCloses) {
    const struct {
        const char* name;
        std::function<void(Frm_dicas*)> close;
    } closings[] = {
        {"OK", [](Frm_dicas* f) { f->cmdOK->click(); }},
        {"Enter", [](Frm_dicas* f) { QTest::keyClick(f->chkLoadTipsAtStartup, Qt::Key_Return); }},
        {"Esc", [](Frm_dicas* f) { QTest::keyClick(f->chkLoadTipsAtStartup, Qt::Key_Escape); }},
        {"frame", [](Frm_dicas* f) { f->close(); }},
    };
    for (const auto& how : closings) {
        for (bool on : {true, false}) {
            for (bool toggle : {false, true}) {
                SCOPED_TRACE(std::string(how.name) + (on ? ", tips on" : ", tips off") + (toggle ? ", box toggled" : ""));
                setTips(on);
                Frm_dicas* f = Forms::get<Frm_dicas>();
                f->show();
                EXPECT_EQ(f->chkLoadTipsAtStartup->isChecked(), !on);
                if (toggle) f->chkLoadTipsAtStartup->click();
                const int before = changes();
                how.close(f);
                EXPECT_FALSE(Forms::isLoaded<Frm_dicas>());
                EXPECT_EQ(changes() - before, 1);
                EXPECT_EQ(tipsSwitch(), (on != toggle) ? 1 : 0);
            }
        }
    }
}

TEST_F(LocationTest, TipsWindowShowsItsThreeHints) {
    Frm_dicas* f = Forms::get<Frm_dicas>();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Dicas do sitemas"));
    EXPECT_EQ(f->findChild<QLabel*>("lblTipText")->text(),
              QStringLiteral("Para passar de um campo para outro, basta teclar em <enter> ou <Tab>, ou apontar o "
                             "mouse para o campo desejado e clicar."));
    EXPECT_TRUE(f->findChild<QLabel*>("Label2")->text().startsWith("Para voltar ao campo anterior"));
    EXPECT_TRUE(f->findChild<QLabel*>("Label3")->text().startsWith("Campos que apresentarem"));
    EXPECT_EQ(f->chkLoadTipsAtStartup->text(), QStringLiteral("&Não mostre novamente ao iniciar"));
}

}  // namespace
