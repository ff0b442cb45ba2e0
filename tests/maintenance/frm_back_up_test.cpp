// The backup window: what lands in the chosen folder, what the history
// records, and what a failure leaves behind.
#include "backup_fixture.h"
#include "device_targets.h"

#include <sys/stat.h>

namespace {

using BackupWindowTest = BackupTest;

TEST_F(BackupWindowTest, LoadsWithTheHomeFolderAndItsTexts) {
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("BACKUP de base de dados ..."));
    EXPECT_EQ(f->Label1_1->text(), QStringLiteral("Selecone local para armazenar o BACKUP"));
    EXPECT_EQ(f->Label2->text(), QStringLiteral("Selecione local e Click em Criar Backup."));
    EXPECT_EQ(f->Text2->text(), QDir::cleanPath(file("casa")));
    EXPECT_EQ(f->Command1->toolTip(), QStringLiteral("Seleciona destino do backup"));
    EXPECT_EQ(f->but_gen_rpt->text(), QStringLiteral("Criar Backup"));
    EXPECT_EQ(f->PictureButton1->text(), QStringLiteral("Histórico"));
    EXPECT_EQ(f->cmdExit->text(), QStringLiteral("&Sair"));
    EXPECT_FALSE(f->ProgressBar1->isVisibleTo(f));
    EXPECT_FALSE(f->Label3->isVisibleTo(f));
}

// Under the clinic's own key the success message is the usual one; under the
// built-in key it says once that the backup protects nothing.
TEST_F(BackupWindowTest, ABackupUnderTheClinicsOwnKeySaysNothingOfTheKey) {
    Fecha_Base();
    ASSERT_TRUE(QFile::remove(file("vorlen.mdb")));
    writeFile(file("vorlen.conf"), "[Banco]\nSenha=Cl1nica-Sao-Lucas-2026\n");
    openNewDatabase();
    runBackup(destino);
    EXPECT_EQ(messages(), QStringList{kSucesso});
    EXPECT_TRUE(QFile::exists(bk()));
}

TEST_F(BackupWindowTest, ABackupWritesTheFileRecordsTheRunAndKeepsTheDatabaseOpen) {
    addPatient("ANA");
    Usuario_Login = "maria";
    script.now = QDateTime(QDate(2008, 3, 5), QTime(14, 5, 9));
    Database* antes = Banco_Dados.get();
    std::vector<int> progress;
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    QObject::connect(f->Huffman, &HuffmanCodec::Progress, [&](qint16 p) { progress.push_back(p); });
    runBackup("  " + destino + "  ");
    runBackup(destino);  // a second backup into the same folder replaces the first

    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].text, sucessoChavePadrao(file("vorlen.conf"), file("vorlen.mdb")));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
    EXPECT_EQ(history(), (QStringList{"05/03/2008|14:05:09|maria|" + destino, "05/03/2008|14:05:09|maria|" + destino}));
    EXPECT_FALSE(Forms::isLoaded<Frm_Back_UP>());
    EXPECT_EQ(Banco_Dados.get(), antes);  // the same connection, still usable
    addPatient("BETO");
    EXPECT_EQ(patients(), (QStringList{"ANA", "BETO"}));
    EXPECT_FALSE(QFile::exists(workFile("fileBack.mdb")));
    // The file is the codec's copy of a database with the content. The pages
    // are encrypted, so whether they shrink ("HE3") or are stored as they are
    // ("HE0", the bar then stops where the counting ended) varies by run.
    QByteArray b = bytesOf(bk());
    ASSERT_TRUE(b.startsWith("HE3\r") || b.startsWith("HE0\r"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), b.startsWith("HE3") ? 100 : 7);
    HuffmanCodec().DecodeByte(b);
    QFile out(file("copia.mdb"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(b);
    out.close();
    std::unique_ptr<Database> copia = Database::OpenAsIs(file("copia.mdb"), Senha_Base());
    EXPECT_TRUE(copia->IntegrityOk());
    EXPECT_EQ(patients(copia.get()), QStringList{"ANA"});
}

TEST_F(BackupWindowTest, AFailedBackupKeepsThePreviousFileAndAddsNoHistoryRow) {
    const struct {
        const char* name;
        bool fullDisk;  // else: a folder that does not exist
    } cases[] = {{"a folder that does not exist", false}, {"a disk that fills up", true}};
    addPatient("ANA");
    runBackup(destino);
    const QByteArray anterior = bytesOf(bk());
    ASSERT_FALSE(anterior.isEmpty());
    ASSERT_EQ(history().size(), 1);
    for (int i = 0; i < 300; ++i) addPatient(QStringLiteral("PACIENTE %1 com um nome longo de verdade").arg(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.shown.clear();
        if (c.fullDisk) {
            limitFileSize(4096);
            runBackup(destino);
            unlimitFileSize();
        } else {
            runBackup(file("nao-existe"));
        }
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(script.shown[0].text, kSucesso);
        if (!c.fullDisk) EXPECT_EQ(script.shown[0].text, QStringLiteral("76\nPath not found"));
        EXPECT_EQ(bytesOf(bk()), anterior);
        EXPECT_EQ(history().size(), 1);
        EXPECT_FALSE(QFile::exists(workFile("fileBack.mdb")));
        EXPECT_FALSE(Forms::isLoaded<Frm_Back_UP>());
        EXPECT_EQ(patients().size(), 301);
    }
}

// A backup file name that is taken by a device or a pipe is refused, saying
// what it is, and nothing there is replaced; a backup written over an old
// file others could read leaves them none.
TEST_F(BackupWindowTest, ABackupIsWrittenOnlyOverARegularFileAndGivesOthersNoAccess) {
    addPatient("ANA");
    expectEachNonFileTargetUntouched(
        [&](TargetKind k) {
            const QString pasta = file(QStringLiteral("alvo-%1").arg(int(k)));
            EXPECT_TRUE(QDir().mkpath(pasta));
            return BackupCore::Arquivo_Backup(pasta);
        },
        [&](const QString& alvo) {
            script.shown.clear();
            runBackup(QFileInfo(alvo).absolutePath());
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_TRUE(namesTargetKind(script.shown[0].text)) << qPrintable(script.shown[0].text);
            EXPECT_TRUE(QDir(dir.path()).entryList({".fileBack.mdb.*"}, QDir::Files | QDir::Hidden).isEmpty());
            EXPECT_TRUE(history().isEmpty());
        });

    for (const mode_t before : {mode_t(0644), mode_t(0666)}) {
        SCOPED_TRACE(before);
        writeFile(bk(), "um backup antigo");
        ASSERT_EQ(::chmod(QFile::encodeName(bk()).constData(), before), 0);
        script.shown.clear();
        runBackup(destino);
        EXPECT_EQ(script.shown.size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(bk()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, before & 0770);
        EXPECT_NE(bytesOf(bk()), QByteArray("um backup antigo"));
    }
}

TEST_F(BackupWindowTest, AnEmptyFolderBoxAsksForAFolderAndChangesNothing) {
    for (const char* text : {"", "   "}) {
    SCOPED_TRACE(std::string("box: '") + text + "'");
    script.shown.clear();
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    f->Text2->setText(text);
    f->but_gen_rpt->click();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, QStringLiteral("Selecione o local do Backup e clique no botao Criar Backup..."));
    EXPECT_EQ(script.shown[0].title, QStringLiteral("Selecionar local do Backup..."));
    EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
    EXPECT_TRUE(Forms::isLoaded<Frm_Back_UP>());
    EXPECT_TRUE(history().isEmpty());
    EXPECT_FALSE(QFile::exists("/Vorlen_Backup.bk"));
    }
}

TEST_F(BackupWindowTest, WithLoginSwitchedOffTheHistoryRowHasAnEmptyUser) {
    script.now = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
    runBackup(destino);
    EXPECT_EQ(history(), QStringList{"31/01/2024|23:59:59||" + destino});
}

// While a backup runs its progress lets events in: the keys, the buttons and
// the close box must neither end the window nor start a second backup.
TEST_F(BackupWindowTest, NothingClosesTheWindowOrStartsASecondBackupWhileOneRuns) {
    for (int i = 0; i < 50; ++i) addPatient(QStringLiteral("PACIENTE %1").arg(i));
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    showActive(f);
    int tries = 0;
    QObject::connect(f->Huffman, &HuffmanCodec::Progress, f, [&](qint16) {
        ++tries;
        EXPECT_TRUE(f->Ocupado());
        EXPECT_TRUE(BackupCore::Em_Andamento());
        f->but_gen_rpt->click();
        QTest::keyClick(f->Text2, Qt::Key_Escape);
        f->close();
        f->cmdExit->click();
        f->Command1->click();
        EXPECT_TRUE(Forms::isLoaded<Frm_Back_UP>());
    });
    f->Text2->setText(destino);
    f->but_gen_rpt->click();
    EXPECT_GT(tries, 0);
    EXPECT_EQ(history().size(), 1);
    EXPECT_TRUE(script.modalShown.empty());  // the picker did not open either
    EXPECT_FALSE(BackupCore::Em_Andamento());
    EXPECT_FALSE(Forms::isLoaded<Frm_Back_UP>());
}

// The refusal of a second run and the database layer's refusal of a network
// folder show the same number; what the failure is comes from its origin.
TEST_F(BackupWindowTest, ASecondRunIsToldApartFromADatabaseFailureOfTheSameNumber) {
    for (int i = 0; i < 50; ++i) addPatient(QStringLiteral("PACIENTE %1").arg(i));
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    showActive(f);
    std::optional<BackupCore::Falha> segunda;
    QObject::connect(f->Huffman, &HuffmanCodec::Progress, f, [&](qint16) {
        if (segunda) return;
        HuffmanCodec outro;
        try {
            BackupCore::Faz_Backup(*Banco_Dados, outro, destino + "/outro.bk");
        } catch (const BackupCore::Falha& e) {
            segunda = e;
        }
    });
    f->Text2->setText(destino);
    f->but_gen_rpt->click();
    ASSERT_TRUE(segunda);
    EXPECT_TRUE(segunda->recusa(BackupCore::EmAndamento));
    EXPECT_EQ(segunda->origem(), BackupCore::Origem::Recusa);
    EXPECT_EQ(segunda->numero(), 3050);
    EXPECT_FALSE(QFile::exists(destino + "/outro.bk"));

    const BackupCore::Falha rede = BackupCore::Falha_Da_Base(DbError(DbErrors::NetworkFolder, QStringLiteral("cifs")));
    EXPECT_EQ(rede.numero(), segunda->numero());  // the number shown is the layer's, as it comes
    EXPECT_EQ(rede.origem(), BackupCore::Origem::Base);
    EXPECT_FALSE(rede.recusa(BackupCore::EmAndamento));
    EXPECT_EQ(rede.texto(), QStringLiteral("cifs"));
    const BackupCore::Falha antiga = BackupCore::Falha_Da_Base(DbError(DbErrors::UpgradeFailed, QStringLiteral("velha")));
    EXPECT_FALSE(antiga.recusa(BackupCore::ArquivoInvalido));
}

TEST_F(BackupWindowTest, ThePickerWritesItsFolderIntoTheBoxAndEscLeavesItAlone) {
    QDir().mkpath(file("casa/Backups"));
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    f->Text2->setText("/onde/estava");
    script.onModal = [&](QWidget* w) {
        auto* p = qobject_cast<frm_sel_path*>(w);
        if (!p) return 0;
        p->Dir1->userOpen(p->Dir1->RowOf(QDir::cleanPath(file("casa/Backups"))));
        p->PictureButton1->click();
        return 0;
    };
    f->Command1->click();
    EXPECT_EQ(f->Text2->text(), QDir::cleanPath(file("casa/Backups")));
    EXPECT_FALSE(Forms::isLoaded<Frm_Restore>());  // no other window touched or loaded

    script.onModal = [&](QWidget* w) {
        if (auto* p = qobject_cast<frm_sel_path*>(w)) p->close();
        return 0;
    };
    f->Command1->click();
    EXPECT_EQ(f->Text2->text(), QDir::cleanPath(file("casa/Backups")));
    EXPECT_EQ(script.modalShown, (std::vector<QString>{"frm_sel_path", "frm_sel_path"}));
}

TEST_F(BackupWindowTest, HistoryButtonEscAndSairWhenIdle) {
    Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
    f->PictureButton1->click();
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Frm_Historico1"});
    showActive(f);
    QTest::keyClick(f->Text2, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Back_UP>());
    Forms::get<Frm_Back_UP>()->cmdExit->click();
    EXPECT_FALSE(Forms::isLoaded<Frm_Back_UP>());
}

}  // namespace

namespace {

int freePages(Database& d) { return d.OpenRecordset("PRAGMA freelist_count").Row(0)[0].toInt(); }

// A file with many unused pages is compacted in place, unless another
// workstation holds it: the backup then goes on with the file as it is.
TEST_F(BackupWindowTest, CompactsInPlaceUnlessAnotherWorkstationHoldsTheFile) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held elsewhere" : "alone");
        for (int i = 0; i < 400; ++i) addPatient(QStringLiteral("PACIENTE %1 ").arg(i) + QString(300, u'x'));
        db().Execute("DELETE FROM Paciente WHERE nome LIKE 'PACIENTE %'");
        ASSERT_GT(freePages(db()), 100);
        std::unique_ptr<Database> outra = Database::Open(file("vorlen.mdb"), Senha_Base());
        if (held) {
            outra->BeginTrans();  // a write under way on the other workstation
            outra->Execute("INSERT INTO Paciente (nome) VALUES ('ZECA')");
        }
        script.shown.clear();
        // The other workstation commits while the file is being compressed,
        // after the copy was taken.
        Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
        QObject::connect(f->Huffman, &HuffmanCodec::Progress, f, [&] {
            if (outra->InTransaction()) outra->CommitTrans();
        });
        runBackup(destino);
        EXPECT_EQ(messages(), QStringList{sucessoChavePadrao(file("vorlen.conf"), file("vorlen.mdb"))});
        EXPECT_EQ(freePages(db()) == 0, !held);
        EXPECT_EQ(patients().contains("ZECA"), held);
        EXPECT_EQ(history().size(), held ? 1 : 2);
        // The backup holds what was committed when it was taken.
        QByteArray b = bytesOf(bk());
        HuffmanCodec().DecodeByte(b);
        QFile out(file("copia.mdb"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(b);
        out.close();
        std::unique_ptr<Database> copia = Database::OpenAsIs(file("copia.mdb"), Senha_Base());
        EXPECT_TRUE(copia->IntegrityOk());
        EXPECT_FALSE(patients(copia.get()).contains("ZECA"));
        db().Execute("DELETE FROM Paciente WHERE nome = 'ZECA'");
    }
}

}  // namespace
