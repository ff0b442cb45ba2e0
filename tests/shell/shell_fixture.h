#pragma once
// What the tests of the shell's windows share: a per-test runtime folder for
// the instance lock, users with hashed passwords, the settings switches.

#include "test_env.h"
#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/PasswordHash.h"
#include "platform/QueryCatalog.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <sqlite3.h>

class WindowsTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        const QString run = file(QStringLiteral("run"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        script.onModal = [](QWidget*) { return 0; };
    }

    qint64 addUser(const QString& login, const QString& nome, const QString& senha, const QString& nivel) {
        db().Execute("INSERT INTO Passwords (Usuario, Nome_Usuario, Senha, Nivel) VALUES (?, ?, ?, ?)",
                     {login, nome, PasswordHash::hash(senha), nivel});
        return db().LastInsertId();
    }
    QString storedHash(qint64 cod) {
        return db().OpenRecordset("SELECT Senha FROM Passwords WHERE Cod_User = ?", {cod}).Text(u"Senha");
    }
    // Login in use (tab_config.login false) or not.
    void setLoginInUse(bool inUse) { db().Execute("UPDATE tab_config SET login = ?", {inUse ? 0 : 1}); }
    void setTips(bool on) { db().Execute("UPDATE tab_dicas SET proxima = ?", {on ? 1 : 0}); }
    int loginSwitch() { return db().OpenRecordset("SELECT login FROM tab_config").Field(u"login").toInt(); }
    int tipsSwitch() { return db().OpenRecordset("SELECT proxima FROM tab_dicas").Field(u"proxima").toInt(); }
    // Rows written to the file since it was opened.
    int changes() { return sqlite3_total_changes(db().Handle()); }

    // Nothing the user typed as a password, nor any stored hash, may show.
    void expectNoSecretShown(const QStringList& secrets) {
        for (const auto& m : script.shown) {
            EXPECT_FALSE(m.text.contains(QLatin1String("$y$"))) << qPrintable(m.text);
            for (const QString& s : secrets) EXPECT_FALSE(m.text.contains(s)) << qPrintable(m.text);
        }
    }

    std::vector<Seams::Message> shownWith(Seams::Icon icon) const {
        std::vector<Seams::Message> out;
        for (const auto& m : script.shown)
            if (m.icon == icon) out.push_back(m);
        return out;
    }
};
