// The program run from a terminal to create a new database (what scripts/run
// does on a first start): it says when the database is made under the
// built-in key, which every installation shares.
#include "test_env.h"

#include "platform/Funcoes_Gerais.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

class NewDatabaseTest : public VorlenTest {
protected:
    struct Run {
        int code = -1;
        QString out, err;
    };
    Run novaBase(const QString& path, const QString& envKey, const QString& adminPassword = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORLEN_HOME", dir.path());
        env.remove("VORLEN_DB_PASSWORD");
        if (!envKey.isEmpty()) env.insert("VORLEN_DB_PASSWORD", envKey);
        env.remove("VORLEN_ADMIN_PASSWORD");
        if (!adminPassword.isEmpty()) env.insert("VORLEN_ADMIN_PASSWORD", adminPassword);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VORLEN_EXECUTABLE), {"--nova-base", path});
        Run r;
        if (!p.waitForFinished(60000)) return r;
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

TEST_F(NewDatabaseTest, ADatabaseMadeUnderTheBuiltInKeySaysSoOnceWithTheLineThatSetsTheClinicsOwn) {
    const QString aviso = QStringLiteral("a base foi criada com a chave padrão do programa, que é pública");
    const struct {
        const char* name;
        QByteArray conf;  // vorlen.conf as the clinic wrote it (none when empty)
        QString envKey;
        bool warned;
    } cases[] = {
        {"no key set", {}, {}, true},
        {"a settings file without a key", "[Email]\nServidor=smtp.clinica\n", {}, true},
        {"the clinic's key in vorlen.conf", "[Banco]\nSenha=Cl1nica-Sao-Lucas-2026\n", {}, false},
        {"the clinic's key in the environment", {}, "Outra-Chave-Longa-99", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file("vorlen.conf"));
        if (!c.conf.isEmpty()) {
            QFile conf(file("vorlen.conf"));
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write(c.conf);
        }
        const QString path = file(QStringLiteral("base%1.mdb").arg(++n));
        const Run r = novaBase(path, c.envKey);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        EXPECT_EQ(r.out, QStringLiteral("Base criada: %1\n").arg(path));
        EXPECT_EQ(r.err.count(aviso), c.warned ? 1 : 0) << qPrintable(r.err);
        if (c.warned) {
            // The line to put in the program folder's settings file, and what
            // to do with the file just made.
            EXPECT_TRUE(r.err.contains(QStringLiteral("ponha sob [Banco] em %1").arg(file("vorlen.conf"))))
                << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(QStringLiteral("\nSenha=<uma senha longa, só da clínica>\n"))) << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(QStringLiteral("Essa linha sozinha só serve antes de a base ser criada")))
                << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(QStringLiteral("Vorlen --nova-base %1\n").arg(path))) << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(
                QStringLiteral("Esta base ainda está vazia: basta pôr a linha Senha=, apagar %1 e criar a base de novo.")
                    .arg(path)))
                << qPrintable(r.err);
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
        }
        // The key itself is never printed.
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("620931784ZUK")));
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("Cl1nica-Sao-Lucas-2026")));
        EXPECT_TRUE(QFile::exists(path));
    }
}

// The system user's first password has to fit the login's box (10
// characters): a longer one is refused before anything is made, and the
// program ends with a message rather than a crash, whatever its length.
TEST_F(NewDatabaseTest, AnAdminPasswordLongerThanTheLoginTakesIsRefused) {
    const struct {
        const char* name;
        QString password;
        bool made;
    } cases[] = {
        {"ten characters", QStringLiteral("Abc1234567"), true},
        {"eleven characters", QStringLiteral("Abc12345678"), false},
        {"600 characters", QString(600, u'x'), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("admin%1.mdb").arg(++n));
        const Run r = novaBase(path, QStringLiteral("Outra-Chave-Longa-99"), c.password);
        EXPECT_EQ(r.code, c.made ? 0 : 1) << qPrintable(r.err);
        EXPECT_EQ(QFile::exists(path), c.made);
        if (!c.made)
            EXPECT_EQ(r.err, QStringLiteral("VORLEN_ADMIN_PASSWORD tem %1 caracteres, e a tela de entrada aceita no "
                                            "máximo 10. Escolha uma senha menor. A base não foi criada.\n")
                                 .arg(c.password.size()));
        EXPECT_FALSE(r.err.contains(c.password));
    }
}

}  // namespace
