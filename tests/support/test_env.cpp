#include "test_env.h"

#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"

#include <QApplication>
#include <QDir>
#include <QtTest/QTest>

void VorlenTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    qputenv("VORLEN_HOME", QFile::encodeName(dir.path()));
    qunsetenv("VORLEN_DB_PASSWORD");
    Reinicia_Variaveis();
    // The seams keep a pointer into this fixture, so TearDown has to take it out before the
    // fixture is destroyed.
    Seams::Install(&script);
}

void VorlenTest::TearDown() {
    // A dialog up inside a write transaction would hold every other
    // workstation's writes for as long as the person takes.
    EXPECT_TRUE(script.waitedInTransaction.empty())
        << "waited for a person inside a transaction: " << script.waitedInTransaction.front().toStdString();
    Forms::unloadAll();
    Fecha_Base();
    Ao_Falhar_Abertura = nullptr;
    Seams::Install(nullptr);
}

QString VorlenTest::file(const QString& name) const { return QDir(dir.path()).filePath(name); }

void VorlenTest::openNewDatabase() {
    Database::Create(file("vorlen.mdb"), Senha_Base());
    Abre_Base();
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(Banco_Dados) << "the new database did not open";
}

void VorlenTest::openNewServerDatabase(const QString& address, const QString& password) {
    ASSERT_TRUE(Grava_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), address, file("rede.ini")));
    qputenv("VORLEN_DB_PASSWORD", password.toUtf8());
    Database::Create(address, password);
    // Abre_Base takes no arguments, so rede.ini and the password must be in place by now.
    Abre_Base();
    ASSERT_TRUE(Banco_Dados && Banco_Dados->IsServer()) << messages().join(u'\n').toStdString();
}

Database& VorlenTest::db() { return *Banco_Dados; }

QStringList VorlenTest::messages() const {
    QStringList out;
    for (const auto& m : script.shown) out << m.text;
    return out;
}

QString VorlenTest::lastMessage() const { return script.shown.empty() ? QString() : script.shown.back().text; }

void VorlenTest::showActive(QWidget* w) {
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    (void)QTest::qWaitForWindowActive(w, 2000);
}

// "São Paulo, 2" becomes "Sao_Paulo_2": decomposition splits ã into a and a combining mark, which
// is dropped without opening a gap. A gap is written only before the next kept character, so no
// underscore leads or trails. Different texts can give the same name, as "a b" and "a-b" do.
std::string caseName(const std::string& text) {
    std::string out;
    bool gap = false;
    for (const QChar ch : QString::fromStdString(text).normalized(QString::NormalizationForm_KD)) {
        if (ch.unicode() < 128 && ch.isLetterOrNumber()) {
            if (gap && !out.empty()) out += '_';
            out += static_cast<char>(ch.unicode());
            gap = false;
        } else if (ch.category() != QChar::Mark_NonSpacing) {
            gap = true;
        }
    }
    return out.empty() ? std::string("empty") : out;
}
