// INI files with the Windows rules, and files written over atomically.
#include "test_env.h"

#include "platform/AppPaths.h"
#include "controls/Rotinas_Formulario.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class IniTest : public VorlenTest {
protected:
    void write(const QString& name, const QByteArray& text) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read(const QString& name) {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniTest, ReadingFollowsWindowsRules) {
    write("rede.ini",
          "; comentário\r\n[Outra]\r\nCaminho=errado\r\n[geral]\r\n  caminho = /dados/vorlen.mdb  \r\nVazio=\r\n"
          "Aspas=\"com aspas\"\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"Geral", "Caminho", "rede.ini", "/dados/vorlen.mdb"},
        {"GERAL", "CAMINHO", "rede.ini", "/dados/vorlen.mdb"},
        {"Geral", "Vazio", "rede.ini", ""},
        {"Geral", "Aspas", "rede.ini", "com aspas"},
        {"Geral", "NaoTem", "rede.ini", ""},
        {"NaoTem", "Caminho", "rede.ini", ""},
        {"Geral", "Caminho", "nao_existe.ini", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1/%2/%3").arg(c.section, c.key, c.file).toStdString());
        EXPECT_EQ(Le_Ini(c.section, c.key, file(c.file)), QString::fromUtf8(c.expected));
    }
}

TEST_F(IniTest, WritingKeepsOtherLinesAndReplacesTheKey) {
    write("rede.ini", "; nota\r\n[Outra]\r\nA=1\r\n[Geral]\r\nCaminho=/velho.mdb\r\nOutraChave=x\r\n[Fim]\r\nB=2\r\n");
    ASSERT_TRUE(Grava_Ini("GERAL", "caminho", "/novo.mdb", file("rede.ini")));
    EXPECT_EQ(Le_Ini("Geral", "Caminho", file("rede.ini")), "/novo.mdb");
    EXPECT_EQ(Le_Ini("Outra", "A", file("rede.ini")), "1");
    EXPECT_EQ(Le_Ini("Geral", "OutraChave", file("rede.ini")), "x");
    EXPECT_EQ(Le_Ini("Fim", "B", file("rede.ini")), "2");
    EXPECT_TRUE(read("rede.ini").startsWith("; nota"));
    EXPECT_EQ(read("rede.ini").count("Caminho"), 0) << "the key is rewritten in the case given";
    EXPECT_EQ(read("rede.ini").count("caminho="), 1);

    ASSERT_TRUE(Grava_Ini("Fim", "C", "3", file("rede.ini")));
    ASSERT_TRUE(Grava_Ini("Nova", "D", "4", file("rede.ini")));
    EXPECT_EQ(Le_Ini("Fim", "C", file("rede.ini")), "3");
    EXPECT_EQ(Le_Ini("Nova", "D", file("rede.ini")), "4");
    EXPECT_EQ(Le_Ini("Fim", "B", file("rede.ini")), "2");
}

TEST_F(IniTest, MissingFileIsCreatedAndLongValuesReadBackWhole) {
    const QString longPath = "/" + QString("pasta_compartilhada/").repeated(20) + "vorlen.mdb";
    ASSERT_GT(longPath.size(), 300);
    ASSERT_TRUE(Grava_Ini("Geral", "Caminho", longPath, file("novo.ini")));
    EXPECT_EQ(Le_Ini("Geral", "Caminho", file("novo.ini")), longPath);
}

// The settings files hold the database password or a server's login:
// whatever the umask, and also when one was made readable by all, the
// program's write leaves no access for other users.
TEST_F(IniTest, SettingsFileIsWrittenWithoutAccessForOthers) {
    const mode_t old = ::umask(022);
    const struct {
        const char* name;
        bool existing;
        QFile::Permissions expected;
    } cases[] = {
        {"vorlen.conf", false, QFile::ReadOwner | QFile::WriteOwner},
        {"Vorlen.CONF", true, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
        {"rede.ini", true, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) {
            write(c.name, "[Banco]\r\nSenha=antiga\r\n");
            ASSERT_TRUE(QFile::setPermissions(file(c.name), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                                QFile::ReadOther));
        }
        ASSERT_TRUE(Grava_Ini("Banco", "Senha", "da-clinica", file(c.name)));
        const QFile::Permissions p = QFile::permissions(file(c.name)) &
                                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        EXPECT_EQ(p, c.expected) << std::oct << int(p);
        EXPECT_EQ(Le_Ini("Banco", "Senha", file(c.name)), "da-clinica");
        QFile::remove(file(c.name));
    }
    ::umask(old);
}

TEST_F(IniTest, FailedWriteIsReported) {
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(Grava_Ini("Geral", "Caminho", "/novo.mdb", file("nao/existe/rede.ini")));
}

// The file is rebuilt from what was read, so one that is there but could not
// be read is never written over: its other settings (the database key among
// them) would be lost to the one saved.
TEST_F(IniTest, AFileThatCannotBeReadIsNeverReplaced) {
    QByteArray grande = "[Banco]\r\nSenha=da-clinica\r\n[Email]\r\n";
    while (grande.size() <= 324 * 1024) grande += "; linha de comentário guardada pela clínica\r\n";
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* says;
        bool needsNonRoot = false;
    } cases[] = {
        {"over the size bound", [&](const QString& p) { write(QFileInfo(p).fileName(), grande); }, "grande demais"},
        {"not a regular file", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "não é um arquivo comum"},
        {"not readable by this account",
         [&](const QString& p) {
             write(QFileInfo(p).fileName(), "[Banco]\r\nSenha=da-clinica\r\n");
             ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0200), 0);
         },
         "Não foi possível ler", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads any file
        const QString conf = file("vorlen.conf");
        c.make(conf);
        struct stat antes {};
        ASSERT_EQ(::stat(QFile::encodeName(conf).constData(), &antes), 0);
        QString motivo;
        EXPECT_FALSE(Grava_Ini("Email", "Servidor", "smtp.clinica.example", conf, &motivo));
        EXPECT_TRUE(motivo.contains(QString::fromUtf8(c.says))) << qPrintable(motivo);
        EXPECT_TRUE(motivo.contains(conf)) << qPrintable(motivo);
        struct stat depois {};
        ASSERT_EQ(::stat(QFile::encodeName(conf).constData(), &depois), 0);
        EXPECT_EQ(depois.st_ino, antes.st_ino);
        EXPECT_EQ(depois.st_mode, antes.st_mode);
        EXPECT_EQ(depois.st_size, antes.st_size);
        if (S_ISREG(antes.st_mode)) {
            ::chmod(QFile::encodeName(conf).constData(), 0600);
            EXPECT_TRUE(read("vorlen.conf").startsWith("[Banco]\r\nSenha=da-clinica\r\n"));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"vorlen.conf"});
        QFile::remove(conf);
    }
}

TEST_F(IniTest, WriterFailureKeepsTargetAndLeavesNoTemporaryFile) {
    write("backup.bk", "conteúdo antigo");
    QString error;
    EXPECT_FALSE(AppPaths::replaceFileAtomically(
        file("backup.bk"),
        [](const QString& tmp) {
            QFile f(tmp);
            f.open(QIODevice::WriteOnly);
            f.write("metade");
            return false;  // the writer failed half-way
        },
        &error));
    EXPECT_EQ(read("backup.bk"), QByteArray("conteúdo antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// What the writer wrote must reach the disk before it replaces anything: a
// device that refuses to be flushed stands here for a disk that fills up as
// the data is forced out.
TEST_F(IniTest, FlushFailureKeepsTarget) {
    write("backup.bk", "conteúdo antigo");
    QString error;
    EXPECT_FALSE(AppPaths::replaceFileAtomically(
        file("backup.bk"),
        [](const QString& tmp) { return QFile::remove(tmp) && QFile::link(QStringLiteral("/dev/full"), tmp); },
        &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo(file("backup.bk")).isSymLink());
    EXPECT_EQ(read("backup.bk"), QByteArray("conteúdo antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

// A whole file outlives a crash only when its content is flushed before it
// takes the old file's name, and the folder after, so that the rename itself
// is on the disk: the writer runs in a program of its own under a preloaded
// library that notes those calls in order.
TEST_F(IniTest, AWholeFileIsFlushedBeforeItsRenameAndItsFolderAfter) {
    const QString pasta = QFileInfo(dir.path()).canonicalFilePath();
    const QString alvo = pasta + QStringLiteral("/lista.lws");
    write("lista.lws", "antigo");
    QTemporaryDir outra;
    ASSERT_TRUE(outra.isValid());
    const QString log = outra.filePath(QStringLiteral("sync.log"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VORLEN_SYNC_LOG_LIBRARY));
    env.insert(QStringLiteral("VORLEN_SYNC_LOG"), log);
    // Under the sanitizers their runtime is loaded after the preloaded library.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VORLEN_WHOLE_FILE_WRITER), {alvo, QStringLiteral("novo")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(read("lista.lws"), QByteArray("novo"));

    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the preloaded library noted nothing";
    QList<QStringList> chamadas;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (!linha.isEmpty()) chamadas << QString::fromUtf8(linha).split(u'\t');
    qsizetype renomeia = -1;
    for (qsizetype i = 0; i < chamadas.size(); ++i)
        if (chamadas[i].value(0) == QLatin1String("rename") && chamadas[i].value(2) == alvo) renomeia = i;
    ASSERT_GE(renomeia, 0) << "no rename onto the file";
    const QString temporario = chamadas[renomeia].value(1);
    EXPECT_TRUE(QFileInfo(temporario).fileName().startsWith(QStringLiteral(".lista.lws."))) << qPrintable(temporario);
    auto sincroniza = [&](const QString& caminho, qsizetype de, qsizetype ate) {
        for (qsizetype i = de; i < ate; ++i)
            if (chamadas[i].value(0) == QLatin1String("fsync") && chamadas[i].value(1) == caminho) return true;
        return false;
    };
    EXPECT_TRUE(sincroniza(temporario, 0, renomeia)) << "the content is not flushed before the rename";
    EXPECT_TRUE(sincroniza(pasta, renomeia + 1, chamadas.size())) << "the folder is not flushed after the rename";
}

// Every file the program writes whole goes through one writer: through a
// symbolic link the link stays and the file it names gets the content, a
// file keeps its mode, settings files (which hold logins and keys) give
// others no access, and a temporary file a killed writer left goes.
TEST_F(IniTest, OneWriterForEveryWholeFile) {
    ASSERT_TRUE(QDir().mkpath(file("alvos")));
    write("alvos/rede.ini", "[Geral]\r\nCaminho=/velho.mdb\r\n");
    ASSERT_TRUE(QFile::link(file("alvos/rede.ini"), file("rede.ini")));
    write("alvos/.rede.ini.0badf00d.tmp", "sobra de uma gravação interrompida");
    write("alvos/.rede.ini.copia", "um arquivo do usuário com um nome parecido");
    ASSERT_TRUE(Grava_Ini("Geral", "Caminho", "/novo.mdb", file("rede.ini")));
    EXPECT_TRUE(QFileInfo(file("rede.ini")).isSymLink());
    EXPECT_EQ(Le_Ini("Geral", "Caminho", file("alvos/rede.ini")), "/novo.mdb");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"rede.ini"});
    EXPECT_EQ(QDir(file("alvos")).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{".rede.ini.copia", "rede.ini"}));

    struct stat st {};
    const struct {
        const char* name;
        QString path;
        std::function<bool()> write;
        mode_t before;  // 0: a new file
        mode_t after;
    } cases[] = {
        {"new settings", file("novo.conf"), [&] { return Grava_Ini("Banco", "Senha", "x", file("novo.conf")); }, 0, 0600},
        {"settings others could read", file("velho.conf"),
         [&] { return Grava_Ini("Banco", "Senha", "x", file("velho.conf")); }, 0644, 0640},
        {"a workbook or list keeps its mode", file("lista.lws"),
         [&] { return AppPaths::writeFileAtomically(file("lista.lws"), "x"); }, 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) {
            write(QFileInfo(c.path).fileName(), "antigo");
            ASSERT_EQ(::chmod(QFile::encodeName(c.path).constData(), c.before), 0);
        }
        ASSERT_TRUE(c.write());
        ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after);
    }
}

TEST_F(IniTest, ProgramFilesResolveWithoutCase) {
    write("REDE.ini", "[Geral]\r\n");
    EXPECT_EQ(AppPaths::programFile("rede.ini"), file("REDE.ini"));
    EXPECT_EQ(AppPaths::programFile("vorlen.mdb"), file("vorlen.mdb"));
    EXPECT_EQ(AppPaths::programFolder(), dir.path());
}

}  // namespace
