#pragma once
// The fixture most tests stand on: a temporary program folder, a new database
// in it opened as the program opens it, and the seams scripted.

#include "platform/Database.h"
#include "platform/Seams.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Texts print as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class VorlenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a file in the temporary program folder.
    QString file(const QString& name) const;
    // Creates vorlen.mdb in the program folder and opens it (Abre_Base).
    void openNewDatabase();
    // The same on a database server: the new database at `address` is named
    // in rede.ini and the password is the password setting, as a workstation
    // is set up for the clinic's server.
    void openNewServerDatabase(const QString& address, const QString& password);
    // The open database.
    Database& db();
    // Messages shown since the test began (text only).
    QStringList messages() const;
    QString lastMessage() const;
    // Shows a window and makes it the active one, so focus moves as on a desk.
    static void showActive(QWidget* w);

    QTemporaryDir dir;
    Seams::Script script;
};

// A readable test-case name from any text: letters and digits kept (accents
// dropped), every other run of characters one underscore.
std::string caseName(const std::string& text);
