// The restore window: a backup put back into the open database (or into a
// file nobody has open), and every kind of bad file refused with the
// database left byte for byte as it was.
#include "backup_fixture.h"

#include "controls/TypeAhead.h"
#include "platform/DefaultKey.h"
#include "platform/PasswordHash.h"

#include <QApplication>
#include <QScreen>
#include <QtEndian>

namespace {

class RestoreTest : public BackupTest {
protected:
    // An installation with a key of its own ([Banco] Senha) and a new
    // database under it, opened.
    void instalaChave(const QString& senha) {
        Fecha_Base();
        QFile::remove(file("vorlen.mdb"));
        ASSERT_TRUE(Grava_Ini(QStringLiteral("Banco"), QStringLiteral("Senha"), senha, file("vorlen.conf")));
        Database::Create(file("vorlen.mdb"), senha);
        Abre_Base();
        ASSERT_TRUE(Banco_Dados);
    }
    static QByteArray encoded(QByteArray bytes) {
        HuffmanCodec().EncodeByte(bytes);
        return bytes;
    }
    // The "HE3" form of the bytes under the code that maps every byte value
    // to itself (eight bits each), so its decoding always raises progress,
    // whatever the codec would choose for encrypted pages.
    static QByteArray identityHE3(const QByteArray& bytes) {
        QByteArray out("HE3\r");
        char x = 0;
        for (char c : bytes) x ^= c;
        out += x;
        char len[4];
        qToLittleEndian<qint32>(qint32(bytes.size()), len);
        out += QByteArray(len, 4);
        out += QByteArray("\x00\x01", 2);  // 256 entries
        for (int v = 0; v < 256; ++v) {
            out += char(v);
            out += char(8);
        }
        for (int v = 0; v < 256; ++v) out += char(v);
        return out + bytes;
    }
};

TEST_F(RestoreTest, LoadsAtTheHomeFolderWithNoFileChosen) {
    writeFile(file("casa/Vorlen_Backup.bk"), "x");
    writeFile(file("casa/outro.BK"), "x");
    writeFile(file("casa/notas.txt"), "x");
    Frm_Restore* f = Forms::get<Frm_Restore>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Restauração de base de dados ...."));
    EXPECT_EQ(f->Label1[2]->text(), QStringLiteral("Selecione o local e clique no botão restaurar"));
    EXPECT_EQ(f->Label1[0]->text(), QStringLiteral("Selecione arquivo de backup"));
    EXPECT_TRUE(f->Label1[1]->text().isEmpty());
    EXPECT_EQ(f->Dir1->Path(), QDir::cleanPath(file("casa")));
    // Backup files in any letter case, nothing else.
    QStringList listed;
    for (int i = 0; i < f->File1->count(); ++i) listed << f->File1->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"outro.BK", "Vorlen_Backup.bk"}));
    EXPECT_EQ(f->CMD_RESTORE->text(), QStringLiteral("&Restaurar"));
    EXPECT_EQ(f->CMD_RESTORE->toolTip(), QStringLiteral("Restaurar base de dados"));
    EXPECT_EQ(f->BT_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_FALSE(f->ProgressBar1->isVisibleTo(f));
    EXPECT_FALSE(f->Label3->isVisibleTo(f));
}

TEST_F(RestoreTest, TheListsChooseTheFileAndAMoveEmptiesTheChoice) {
    writeFile(file("casa/Vorlen_Backup.bk"), "x");
    QDir().mkpath(file("casa/sub"));
    Frm_Restore* f = Forms::get<Frm_Restore>();
    f->File1->userClick(0);
    EXPECT_EQ(f->Label1[1]->text(), QDir::cleanPath(file("casa")) + "/Vorlen_Backup.bk");
    f->Dir1->userOpen(f->Dir1->RowOf(QDir::cleanPath(file("casa/sub"))));
    EXPECT_TRUE(f->Label1[1]->text().isEmpty());
    EXPECT_EQ(f->File1->count(), 0);

    // A drive that cannot be read: the message, then back to the first drive.
    f->Drive1->setDrives({Pasta_Inicial(), file("sem-midia")});
    f->Dir1->setPath(file("casa"));
    f->File1->userClick(0);
    ASSERT_TRUE(f->Drive1->setDrive(file("sem-midia")));
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Pasta sem acesso ..."));
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Drive sem acesso ..."));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
    EXPECT_EQ(f->Drive1->currentIndex(), 0);
    EXPECT_EQ(f->Dir1->Path(), QDir::cleanPath(file("casa")));
    EXPECT_TRUE(f->Label1[1]->text().isEmpty());
}

// A backup deep in folders with long names is shown whole, and the window
// stays on the screen with its buttons in reach.
TEST_F(RestoreTest, AFileDeepInLongFoldersKeepsTheWindowOnTheScreen) {
    const struct {
        const char* name;
        QString folder;
    } cases[] = {
        {"names with accents and blanks", "casa/Cópia de segurança da clínica São José/Backups mensais do consultório/"
                                          "2024 - Dezembro - cópias completas do banco de dados"},
        {"one name of 200 letters", "casa/" + QString(200, u'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pasta = file(c.folder);
        QDir().mkpath(pasta);
        writeFile(pasta + "/Vorlen_Backup.bk", "x");
        Frm_Restore* f = pickInRestore(pasta + "/Vorlen_Backup.bk");
        ASSERT_TRUE(f);
        showActive(f);
        QApplication::processEvents();
        const QRect tela = f->screen()->availableGeometry();
        EXPECT_LE(f->frameGeometry().width(), tela.width());
        for (QWidget* b : {static_cast<QWidget*>(f->CMD_RESTORE), static_cast<QWidget*>(f->BT_Sair)})
            EXPECT_TRUE(f->rect().contains(b->geometry())) << qPrintable(b->objectName());
        Forms::unloadAll();
    }
}

// The keys that move through the file list choose the file as a click does.
TEST_F(RestoreTest, TheArrowKeysInTheFileListChooseTheFile) {
    writeFile(file("casa/a.bk"), "x");
    writeFile(file("casa/b.bk"), "x");
    writeFile(file("casa/c.bk"), "x");
    const QString casa = QDir::cleanPath(file("casa")) + u'/';
    Frm_Restore* f = Forms::get<Frm_Restore>();
    showActive(f);
    f->File1->setFocus();
    const struct {
        Qt::Key key;
        const char* chosen;
    } steps[] = {{Qt::Key_End, "c.bk"}, {Qt::Key_Up, "b.bk"}, {Qt::Key_Home, "a.bk"}, {Qt::Key_Down, "b.bk"},
                 {Qt::Key_Up, "a.bk"}};
    for (const auto& s : steps) {
        QTest::keyClick(f->File1, s.key);
        EXPECT_EQ(f->Label1[1]->text(), casa + s.chosen) << s.chosen;
    }
    // Restaurar then takes the chosen file, with no request to choose one.
    writeFile(file("casa/a.bk"), "nada");
    f->CMD_RESTORE->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("-2147221504\nThe data either")) << qPrintable(script.shown[0].text);
}

TEST_F(RestoreTest, RestaurarWithNoFileChosenAsksForOne) {
    Frm_Restore* f = Forms::get<Frm_Restore>();
    f->CMD_RESTORE->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Selecione o arquivo de backup e clique no botão restaurar..."));
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Selecione o caminho ..."));
    EXPECT_TRUE(Forms::isLoaded<Frm_Restore>());
}

// Backup, a change, restore: the content is the backup's again, through the
// same open connection, and the window closes without a message.
TEST_F(RestoreTest, BackupChangeRestoreRoundTrip) {
    addPatient("ANA");
    addPatient("CARLA");
    backupNow();
    Database* conexao = Banco_Dados.get();
    addPatient("BETO");
    db().Execute("DELETE FROM Paciente WHERE nome = 'ANA'");
    Carrega_Nomes_Pacientes();
    ASSERT_TRUE(HiddenLists::List1().Items().contains("BETO"));
    std::vector<int> progress;
    Frm_Restore* f = pickInRestore(bk());
    QObject::connect(f->Huffman, &HuffmanCodec::Progress, [&](qint16 p) { progress.push_back(p); });
    f->CMD_RESTORE->click();

    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
    EXPECT_TRUE(Frm_Restore::Restaurou());
    EXPECT_EQ(Banco_Dados.get(), conexao);
    EXPECT_EQ(patients(), (QStringList{"ANA", "CARLA"}));
    // The main window's type-ahead names are the restored ones.
    EXPECT_TRUE(HiddenLists::List1().Items().contains("ANA"));
    EXPECT_FALSE(HiddenLists::List1().Items().contains("BETO"));
    EXPECT_TRUE(db().IntegrityOk());
    addPatient("DAVI");  // still usable for writing
    EXPECT_EQ(patients(), (QStringList{"ANA", "CARLA", "DAVI"}));
    EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb")));
    EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb-journal")));
    // A stored ("HE0") backup is decoded without progress events.
    if (bytesOf(bk()).startsWith("HE3")) EXPECT_EQ(progress.back(), 100);
    else EXPECT_TRUE(progress.empty());
}

// Another workstation with the file open reads the restored rows; one that
// holds a write lock makes the restore fail, with nothing changed.
TEST_F(RestoreTest, AnotherWorkstationSeesTheRestoreOrHoldsItOff) {
    addPatient("ANA");
    backupNow();
    addPatient("BETO");
    std::unique_ptr<Database> outra = Database::Open(file("vorlen.mdb"), Senha_Base());
    EXPECT_EQ(patients(outra.get()), (QStringList{"ANA", "BETO"}));

    outra->BeginTrans();
    outra->Execute("INSERT INTO Paciente (nome) VALUES ('ZECA')");
    const QByteArray antes = bytesOf(file("vorlen.mdb"));
    runRestore(bk());
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_TRUE(script.shown[0].text.startsWith("5\n")) << qPrintable(script.shown[0].text);
    EXPECT_TRUE(Forms::isLoaded<Frm_Restore>());
    EXPECT_FALSE(Frm_Restore::Restaurou());
    EXPECT_EQ(bytesOf(file("vorlen.mdb")), antes);
    EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb")));
    outra->Rollback();
    Forms::unloadAll();

    script.shown.clear();
    runRestore(bk());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(patients(outra.get()), QStringList{"ANA"});
    outra->Execute("INSERT INTO Paciente (nome) VALUES ('ZECA')");
    EXPECT_EQ(patients(), (QStringList{"ANA", "ZECA"}));
}

TEST_F(RestoreTest, EveryBadBackupFileIsRefusedAndTheDatabaseStaysAsItWas) {
    addPatient("ANA");
    backupNow();
    const QByteArray bom = bytesOf(bk());
    addPatient("BETO");

    QByteArray checksum = bom;
    checksum[4] = char(checksum[4] ^ 0x5A);
    QByteArray semTamanho = bom.left(11);
    qToLittleEndian<qint32>(0, semTamanho.data() + 5);
    std::string lixo(5000, '\0');
    for (std::size_t i = 0; i < lixo.size(); ++i) lixo[i] = char((i * 7919u) >> 3);
    const QString outraChave = file("outra.mdb");
    Database::Create(outraChave, "outra-senha-qualquer");
    QByteArray daOutraChave = bytesOf(outraChave);

    const struct {
        const char* name;
        QByteArray bytes;  // empty: the file is gone by the time of the click
        QString text;      // the start of the message's text
        bool asks = false; // the password it was made with is asked (and not given)
    } cases[] = {
        {"no identification", QByteArray("XYZ\r") + bom.mid(4), "-2147221504\nThe data either was not compressed"},
        {"HE and 13 around another character", QByteArray("HE4\r") + bom.mid(4), "-2147221504\nThe data either"},
        {"a changed checksum", checksum, "-2147221504\nThe data might be corrupted"},
        {"cut in half", bom.left(bom.size() / 2), "-2147221504\nThe data "},
        {"HE3 with a stored length of 0", semTamanho, "3049\n"},
        {"HE0 with garbage", QByteArray("HE0\r") + QByteArray::fromStdString(lixo), "3049\n"},
        {"a sound codec file of something else", encoded(QByteArray("Lista de compras: pão, leite").repeated(50)), "3049\n"},
        // Without a check of its password, it may be the clinic's own made
        // under another password: that password is asked for.
        {"a database made with another key", encoded(daOutraChave), "3052\n", true},
        {"a file that is gone", QByteArray(), "-2147221504\nSource file does not exist"},
    };
    const QByteArray antes = bytesOf(file("vorlen.mdb"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        script.passwordPrompts.clear();
        const QString ruim = file("pendrive/ruim.bk");
        writeFile(ruim, c.bytes.isEmpty() ? QByteArray("x") : c.bytes);
        Frm_Restore* f = pickInRestore(ruim);
        ASSERT_TRUE(f);
        if (c.bytes.isEmpty()) QFile::remove(ruim);
        f->CMD_RESTORE->click();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(c.text)) << qPrintable(script.shown[0].text);
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Critical);
        EXPECT_EQ(script.passwordPrompts.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(bytesOf(file("vorlen.mdb")), antes);
        EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb")));
        EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb-journal")));
        // The window stays, ready for another choice.
        EXPECT_TRUE(Forms::isLoaded<Frm_Restore>());
        EXPECT_TRUE(f->CMD_RESTORE->isEnabled());
        EXPECT_FALSE(f->ProgressBar1->isVisibleTo(f));
        Forms::unloadAll();
    }
    EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
}

// A clinic's own password ([Banco] Senha) and a backup made under it,
// restored on a new installation with another password: the password the
// backup was made with is asked once, used for that restore only, and the
// content goes in under the installation's own password. A damaged backup
// is told apart from one made with another password.
TEST_F(RestoreTest, ABackupMadeUnderAnotherPasswordAsksForItOnce) {
    const QString antiga = QStringLiteral("senha-da-clínica");
    instalaChave(antiga);
    addPatient("ANA");
    addPatient("BETO");
    backupNow();
    const QByteArray daAntiga = bytesOf(bk());

    instalaChave(QStringLiteral("senha-nova"));
    addPatient("OUTRO");
    backupNow();
    const QByteArray daNova = bytesOf(bk());
    const QByteArray conf = bytesOf(file("vorlen.conf"));

    const QString outra = QStringLiteral("Este backup foi feito com outra senha");
    const struct {
        const char* name;
        QByteArray backup;
        std::optional<QString> typed;
        QString message;  // the start of the one message; empty: restored without one
        QString prompt;   // the start of the one prompt; empty: none
    } cases[] = {
        {"made under the old password, none given", daAntiga, std::nullopt, "3052\n" + outra, outra},
        {"made under the old password, another typed", daAntiga, QStringLiteral("senha-errada"),
         "3052\nA senha digitada não é a senha com que este backup foi feito", outra},
        {"damaged, made under this password", damagedInside(daNova), std::nullopt, "3049\n", {}},
        {"damaged, made under the old password", damagedInside(daAntiga), antiga, "3049\n", outra},
        {"made under the old password, that password typed", daAntiga, antiga, {}, outra},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray antes = bytesOf(file("vorlen.mdb"));
        writeBytes(file("pendrive/escolhido.bk"), c.backup);
        restoreAnswering(file("pendrive/escolhido.bk"), c.typed);
        ASSERT_EQ(script.passwordPrompts.size(), c.prompt.isEmpty() ? 0u : 1u);
        if (!c.prompt.isEmpty()) {
            EXPECT_TRUE(script.passwordPrompts[0].text.startsWith(c.prompt)) << qPrintable(script.passwordPrompts[0].text);
            EXPECT_EQ(script.passwordPrompts[0].title, QStringLiteral("Restauração de base de dados ...."));
        }
        for (const Seams::Message& m : script.shown) EXPECT_FALSE(m.text.contains(QStringLiteral("senha-")));
        if (c.message.isEmpty()) {
            EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
            EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
            break;
        }
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(c.message)) << qPrintable(script.shown[0].text);
        EXPECT_EQ(bytesOf(file("vorlen.mdb")), antes);
        EXPECT_EQ(patients(), QStringList{"OUTRO"});
        EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb")));
        Forms::unloadAll();
    }
    // The database keeps this installation's password, which alone is kept.
    Fecha_Base();
    EXPECT_NO_THROW(Database::Open(file("vorlen.mdb"), QStringLiteral("senha-nova")));
    EXPECT_THROW(Database::Open(file("vorlen.mdb"), antiga), DbError);
    EXPECT_EQ(bytesOf(file("vorlen.conf")), conf);

    // With no database open (from the database-location window) the file
    // made from the backup takes this installation's password too.
    QFile::remove(file("vorlen.mdb"));
    restoreAnswering(file("pendrive/escolhido.bk"), antiga);
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(script.passwordPrompts.size(), 1u);
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
}

// A clinic that set no key of its own has its data under the built-in one.
// What the backup's warning tells it to do (a backup, the key set, a new
// database, the backup restored into it) puts the data under its key, with
// no question about the built-in key, which nobody is told.
TEST_F(RestoreTest, TheWarningsWayToTheClinicsOwnKeyKeepsItsData) {
    addPatient("ANA");
    addPatient("BETO");
    script.shown.clear();
    runBackup(destino);
    ASSERT_EQ(script.shown.size(), 1u);
    const QString aviso = script.shown[0].text;
    for (const QString& passo :
         {QStringLiteral("Essa linha sozinha só serve antes de a base ser criada"),
          QStringLiteral("1. faça um backup (Criar Backup)"),
          QStringLiteral("2. feche o Vorlen e ponha a linha Senha= em ") + file("vorlen.conf"),
          QStringLiteral("3. guarde a base atual com outro nome e crie uma nova no lugar dela: Vorlen --nova-base ") +
              file("vorlen.mdb"),
          QStringLiteral("4. abra o Vorlen e restaure o backup (Restaurar)")})
        EXPECT_TRUE(aviso.contains(passo)) << qPrintable(passo);

    // 2: the key set. The database made before does not open with it.
    const QString propria = QStringLiteral("Cl1nica-Sao-Lucas-2026");
    Fecha_Base();
    ASSERT_TRUE(Grava_Ini(QStringLiteral("Banco"), QStringLiteral("Senha"), propria, file("vorlen.conf")));
    EXPECT_THROW(Database::Open(file("vorlen.mdb"), Senha_Base()), DbError);
    // 3: the old database kept under another name, a new one made.
    ASSERT_TRUE(QFile::rename(file("vorlen.mdb"), file("vorlen-antiga.mdb")));
    Database::Create(file("vorlen.mdb"), Senha_Base());
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_TRUE(patients().isEmpty());
    // 4: the backup restored into it.
    restoreAnswering(bk(), std::nullopt);
    EXPECT_TRUE(script.passwordPrompts.empty());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
    Fecha_Base();
    EXPECT_NO_THROW(Database::Open(file("vorlen.mdb"), propria));
    EXPECT_THROW(Database::Open(file("vorlen.mdb"), DefaultKey::value()), DbError);
    // From now on a backup says nothing of the key.
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    Forms::unloadAll();
    script.shown.clear();
    runBackup(destino);
    EXPECT_EQ(messages(), QStringList{kSucesso});
}

// A key of the clinic's own may be as long as the settings file holds: a
// backup made under it carries its password check, restores with no
// question, and restores elsewhere when that key is typed (and only then).
TEST_F(RestoreTest, KeysOfAnyLengthMakeAndRestoreBackups) {
    const struct {
        const char* name;
        QString key;
    } cases[] = {
        {"512 bytes", QString(512, u'k')},
        {"600 bytes", QStringLiteral("Clínica-São-Lucas-").repeated(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == std::string("600 bytes")) ASSERT_EQ(c.key.toUtf8().size(), 600);
        instalaChave(c.key);
        addPatient("ANA");
        script.shown.clear();
        runBackup(destino);
        EXPECT_EQ(messages(), QStringList{kSucesso});
        const QByteArray feito = bytesOf(bk());
        EXPECT_TRUE(feito.endsWith("VKEY")) << "no password check";
        addPatient("BETO");
        restoreAnswering(bk(), std::nullopt);
        EXPECT_TRUE(script.passwordPrompts.empty());
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        EXPECT_EQ(patients(), QStringList{"ANA"});
        Forms::unloadAll();

        // On an installation with another key: the check tells a wrong
        // password from the backup's, and the long key typed restores it.
        instalaChave(QStringLiteral("outra-chave"));
        addPatient("OUTRO");
        restoreAnswering(bk(), c.key.chopped(1));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_TRUE(script.shown[0].text.startsWith(
            QStringLiteral("3052\nA senha digitada não é a senha com que este backup foi feito")))
            << qPrintable(script.shown[0].text);
        EXPECT_EQ(patients(), QStringList{"OUTRO"});
        Forms::unloadAll();
        restoreAnswering(bk(), c.key);
        EXPECT_EQ(script.passwordPrompts.size(), 1u);
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        EXPECT_EQ(patients(), QStringList{"ANA"});
        Forms::unloadAll();
    }
}

// The password check after a backup's data can be damaged while the data
// are whole: the key is tried on the data before anything is asked, and a
// password typed is taken when it opens them, whatever the check says.
TEST_F(RestoreTest, OneFlippedBitInThePasswordCheckLeavesTheBackupRestorable) {
    // One bit of the check's hash changed so that it still reads as a hash.
    auto semVerificacaoValida = [](QByteArray b, const QString& senha) {
        EXPECT_TRUE(b.endsWith("VKEY"));
        const int tamanho = quint8(b[b.size() - 6]) | quint8(b[b.size() - 5]) << 8;
        const qsizetype inicio = b.size() - 6 - tamanho;
        const QByteArray valido("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        for (qsizetype i = inicio + tamanho - 8; i > inicio + tamanho / 2; --i) {
            const char trocado = char(b[i] ^ 0x01);
            if (!valido.contains(b[i]) || !valido.contains(trocado)) continue;
            b[i] = trocado;
            break;
        }
        const QString hash = QString::fromLatin1(b.mid(inicio, tamanho));
        EXPECT_TRUE(PasswordHash::isHash(hash));
        EXPECT_FALSE(PasswordHash::verify(senha, hash));
        return b;
    };
    // A key of the clinic's own (a backup made under the built-in key is
    // taken without asking).
    instalaChave(QStringLiteral("senha-antiga"));
    addPatient("ANA");
    backupNow();
    const QByteArray daPropria = semVerificacaoValida(bytesOf(bk()), Senha_Base());
    writeBytes(file("pendrive/escolhido.bk"), daPropria);
    addPatient("BETO");
    restoreAnswering(file("pendrive/escolhido.bk"), std::nullopt);
    EXPECT_TRUE(script.passwordPrompts.empty());
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(patients(), QStringList{"ANA"});

    // Made under another password: that password, typed, opens it.
    const QString antiga = Senha_Base();
    instalaChave(QStringLiteral("senha-nova"));
    addPatient("OUTRO");
    restoreAnswering(file("pendrive/escolhido.bk"), antiga);
    ASSERT_EQ(script.passwordPrompts.size(), 1u);
    EXPECT_TRUE(script.passwordPrompts[0].text.startsWith(QStringLiteral("Este backup foi feito com outra senha")));
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(patients(), QStringList{"ANA"});
}

// Opened from the database-location window no database is open: a file
// that cannot be opened is replaced through a temporary file and a rename;
// one that opens takes the content through a connection of its own.
TEST_F(RestoreTest, WithNoDatabaseOpenTheRestoreGoesToTheChosenPath) {
    addPatient("ANA");
    backupNow();
    const QString base = Caminho_Base;
    const struct {
        const char* name;
        QByteArray content;  // null: the file is left as a sound database
    } cases[] = {
        {"a damaged file", QByteArray("nada de base aqui").repeated(100)},
        {"a missing file", QByteArray("")},
        {"a sound file", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        addPatient("BETO");
        Fecha_Base();
        if (!c.content.isNull()) {
            if (c.content.isEmpty()) QFile::remove(base);
            else writeFile(base, c.content);
        }
        runRestore(bk());
        EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
        EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
        EXPECT_FALSE(QFile::exists(file("Vorlen_Backup.mdb")));
        Abre_Base();
        ASSERT_TRUE(Banco_Dados);
        EXPECT_EQ(patients(), QStringList{"ANA"});
    }
}

TEST_F(RestoreTest, NothingClosesTheWindowOrStartsASecondRestoreWhileOneRuns) {
    for (int i = 0; i < 50; ++i) addPatient(QStringLiteral("PACIENTE %1").arg(i));
    backupNow();
    QByteArray conteudo = bytesOf(bk());
    HuffmanCodec().DecodeByte(conteudo);
    writeFile(bk(), identityHE3(conteudo));
    addPatient("ZZ");
    Frm_Restore* f = pickInRestore(bk());
    showActive(f);
    int tries = 0;
    QObject::connect(f->Huffman, &HuffmanCodec::Progress, f, [&](qint16) {
        ++tries;
        EXPECT_TRUE(BackupCore::Em_Andamento());
        f->CMD_RESTORE->click();
        QTest::keyClick(f->File1, Qt::Key_Escape);
        f->close();
        f->BT_Sair->click();
        EXPECT_TRUE(Forms::isLoaded<Frm_Restore>());
    });
    f->CMD_RESTORE->click();
    EXPECT_GT(tries, 0);
    EXPECT_TRUE(script.shown.empty()) << qPrintable(lastMessage());
    EXPECT_EQ(patients().size(), 50);
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
}

TEST_F(RestoreTest, EscAndSairCloseTheWindowWhenIdle) {
    Frm_Restore* f = Forms::get<Frm_Restore>();
    showActive(f);
    QTest::keyClick(f->Dir1, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
    Forms::get<Frm_Restore>()->BT_Sair->click();
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());
    EXPECT_FALSE(Frm_Restore::Restaurou());
}

}  // namespace

// The database-location window hands a chosen ".bk" to the restore window;
// only a restore that was done is followed by "saved" and the end.
#include "shell/Frm_Base_Dados.h"

namespace {

TEST_F(RestoreTest, ABackupChosenInTheLocationWindowIsRestoredBeforeTheProgramEnds) {
    addPatient("ANA");
    backupNow();
    addPatient("BETO");
    Fecha_Base();  // as after "Base nao encontrada"
    script.onModal = [&](QWidget* w) {
        if (qobject_cast<Frm_Restore*>(w)) runRestore(bk());
        return 0;
    };
    Frm_Base_Dados* f = Forms::get<Frm_Base_Dados>();
    f->txtArquivo->setText(bk());
    f->Bt_salvar->click();
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Restore"});
    EXPECT_EQ(messages(), (QStringList{"Arquivo salvo com Sucesso!",
                                       "Este sistema sera fechado para realizar as novas alteracoes!"}));
    EXPECT_EQ(script.endCodes, std::vector<int>{0});
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(patients(), QStringList{"ANA"});
}

}  // namespace
