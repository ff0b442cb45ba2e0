#pragma once
// What the backup, restore and history tests share: a home folder of their
// own, a destination folder, patients to tell one content from another, and
// the windows driven as the user drives them.

#include "test_env.h"

#include "controls/FileSystemLists.h"
#include "maintenance/BackupCore.h"
#include "maintenance/Frm_Back_UP.h"
#include "maintenance/Frm_Historico1.h"
#include "maintenance/Frm_Restore.h"
#include "maintenance/HuffmanCodec.h"
#include "maintenance/frm_sel_path.h"
#include "platform/Forms.h"
#include "platform/Funcoes_Gerais.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>

class BackupTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        oldHome = qgetenv("HOME");
        QDir().mkpath(file("casa"));
        qputenv("HOME", QFile::encodeName(file("casa")));
        destino = file("pendrive");
        QDir().mkpath(destino);
        openDatabase();
    }
    // The database the test works on: a new file unless a test says otherwise.
    virtual void openDatabase() { openNewDatabase(); }
    void TearDown() override {
        if (limited) {
            setrlimit(RLIMIT_FSIZE, &savedLimit);
            std::signal(SIGXFSZ, SIG_DFL);
        }
        qputenv("HOME", oldHome);
        VorlenTest::TearDown();
    }

    void addPatient(const QString& nome, Database* d = nullptr) {
        (d ? *d : db()).Execute("INSERT INTO Paciente (nome) VALUES (?)", {nome});
    }
    QStringList patients(Database* d = nullptr) {
        QStringList out;
        Recordset rs = (d ? *d : db()).OpenRecordset("SELECT nome FROM Paciente ORDER BY nome");
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out << rs.Text(u"nome");
        return out;
    }
    QStringList history() {
        QStringList out;
        Recordset rs = db().QueryDefs(u"SP_Lista_Historico").OpenRecordset();
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext())
            out << QStringList{rs.Text(u"Data"), rs.Text(u"Hora"), rs.Text(u"User"), rs.Text(u"caminho")}.join(u'|');
        return out;
    }
    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString bk() const { return destino + "/Vorlen_Backup.bk"; }
    QString workFile(const QString& name) const { return file(name); }

    // The backup window with its folder typed, "Criar Backup" pressed.
    void runBackup(const QString& pasta) {
        Frm_Back_UP* f = Forms::get<Frm_Back_UP>();
        ASSERT_TRUE(f);
        f->Text2->setText(pasta);
        f->but_gen_rpt->click();
    }
    // A backup of the database as it stands, made through the backup window.
    void backupNow() {
        runBackup(destino);
        ASSERT_TRUE(QFile::exists(bk()));
        script.shown.clear();
    }
    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The restore window with the file picked in its lists, "&Restaurar" pressed.
    Frm_Restore* pickInRestore(const QString& arquivo) {
        Frm_Restore* f = Forms::get<Frm_Restore>();
        if (!f) return nullptr;
        const QFileInfo info(arquivo);
        EXPECT_TRUE(f->Dir1->setPath(info.absolutePath()));
        for (int i = 0; i < f->File1->count(); ++i)
            if (f->File1->item(i)->text() == info.fileName()) f->File1->userClick(i);
        EXPECT_EQ(f->Label1[1]->text(), QDir::cleanPath(info.absoluteFilePath()));
        return f;
    }
    void runRestore(const QString& arquivo) {
        Frm_Restore* f = pickInRestore(arquivo);
        ASSERT_TRUE(f);
        f->CMD_RESTORE->click();
    }

    // The restore window run on the file with the password prompt answered
    // (nothing: cancelled); the messages and prompts are this run's only.
    void restoreAnswering(const QString& arquivo, const std::optional<QString>& typed) {
        script.shown.clear();
        script.passwordPrompts.clear();
        script.passwords = {typed};
        runRestore(arquivo);
        script.passwords.clear();
    }
    // The backup with its database damaged on the first page (where the key
    // is checked), compressed again, its password check kept as it was.
    static QByteArray damagedInside(const QByteArray& backup) {
        const int check = 6 + (static_cast<unsigned char>(backup[backup.size() - 6]) |
                               static_cast<unsigned char>(backup[backup.size() - 5]) << 8);
        EXPECT_TRUE(backup.endsWith("VKEY")) << "the backup carries no password check";
        QByteArray data = backup.left(backup.size() - check);
        HuffmanCodec codec;
        codec.DecodeByte(data);
        for (int i = 200; i < 400; ++i) data[i] = static_cast<char>(data[i] ^ 0x5A);
        codec.EncodeByte(data);
        return data + backup.right(check);
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    void limitFileSize(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = savedLimit;
        lim.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
        limited = true;
    }
    void unlimitFileSize() {
        if (!limited) return;
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, SIG_DFL);
        limited = false;
    }

    QByteArray oldHome;
    QString destino;
    rlimit savedLimit{};
    bool limited = false;
};

inline const QString kSucesso = QStringLiteral("BACKUP realizado com sucesso !\nLembre-se de efetuar backup todos os dias");
// The same for a backup made under the built-in key (the key of these tests'
// databases): the message says it protects nothing, gives the line of the
// settings file `conf` that sets the clinic's own key, and how the data of
// the database `base` come under it.
inline QString sucessoChavePadrao(const QString& conf, const QString& base) {
    return kSucesso +
           QStringLiteral(
               "\n\nEste backup foi feito com a chave padrão do programa, que é pública: não protege os "
               "dados dos pacientes.\nPara dar à clínica uma chave própria, ponha sob [Banco] em %1 "
               "(legível só pela conta da clínica: chmod 600) a linha:\nSenha=<uma senha longa, só da "
               "clínica>\nEssa linha sozinha só serve antes de a base ser criada: uma base já criada com outra "
               "chave não abre com ela. Para pôr sob a chave própria os dados que a base já tem:\n"
               "1. faça um backup (Criar Backup);\n2. feche o Vorlen e ponha a linha Senha= em %1;\n"
               "3. guarde a base atual com outro nome e crie uma nova no lugar dela: Vorlen --nova-base %2\n"
               "4. abra o Vorlen e restaure o backup (Restaurar): os dados passam para a chave própria.\n"
               "(veja no README \"Backups and the password\").")
               .arg(conf, base);
}
