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
    Run novaBase(const QString& path, const QString& envKey) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VORLEN_HOME", dir.path());
        env.remove("VORLEN_DB_PASSWORD");
        if (!envKey.isEmpty()) env.insert("VORLEN_DB_PASSWORD", envKey);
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
            EXPECT_TRUE(r.err.contains(QStringLiteral("apague %1 e crie a base de novo").arg(path))) << qPrintable(r.err);
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
        }
        // The key itself is never printed.
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("620931784ZUK")));
        EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("Cl1nica-Sao-Lucas-2026")));
        EXPECT_TRUE(QFile::exists(path));
    }
}

}  // namespace
