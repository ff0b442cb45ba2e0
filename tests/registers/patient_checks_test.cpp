// The checks of the patient window's save: what stops it, what only warns,
// with the message shown and the field that takes the focus back.
#include "registers/PatientChecks.h"

#include <gtest/gtest.h>

using namespace PatientChecks;

namespace {

// Passed to the checks as today's date, so the expected results do not move with the clock of the
// machine: 15/03/2026 is still accepted and 16/03/2026 is the first day refused.
const QDate Hoje(2026, 3, 15);

// An empty optional means the save may go on. Blanks around a name do no harm: " Ana" passes,
// while three blanks count the same as no text at all.
TEST(PatientChecks, ANameOfBlanksStopsTheSave) {
    const Finding falta{QStringLiteral("Favor preencher nome do paciente"), Field::Name};
    EXPECT_EQ(checkName(QString()), falta);
    EXPECT_EQ(checkName(QStringLiteral("   ")), falta);
    EXPECT_FALSE(checkName(QStringLiteral(" Ana")));
}

TEST(PatientChecks, BirthDateOnSaveAndOnLeavingTheBox) {
    const struct {
        const char* name;
        const char* text;
        bool onSave;
        // The same text can pass one moment and fail the other. With "10/__/____" the save goes
        // through, but leaving the box is refused; the last argument of birthDateAccepted picks
        // the moment, true for the save.
        bool onLeaving;
    } cases[] = {
        {"an empty box", "__/__/____", true, true},
        {"a whole date", "29/02/2024", true, true},
        {"today", "15/03/2026", true, true},
        {"tomorrow", "16/03/2026", false, false},
        {"29 February of a common year", "29/02/2025", false, false},
        {"31 April", "31/04/2000", false, false},
        {"day 32", "32/01/2000", false, false},
        {"month 13", "10/13/2000", false, false},
        {"a whole year makes the date whole: no day nor month is no date", "__/__/1980", false, false},
        {"only the day typed", "10/__/____", true, false},
        {"a year typed in part is not checked against the calendar", "31/02/19__", true, true},
        {"a day typed in part", "1_/05/1980", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(birthDateAccepted(t, Hoje, true), c.onSave);
        EXPECT_EQ(birthDateAccepted(t, Hoje, false), c.onLeaving);
        const std::optional<Finding> r = checkBirthDate(t, Hoje, true);
        if (c.onSave) EXPECT_FALSE(r);
        else EXPECT_EQ(r, (Finding{QStringLiteral("Data Invalida, Favor verificar"), Field::BirthDate}));
    }
}

TEST(PatientChecks, PartlyTypedCepAndPhonesWarnInTheOrderShown) {
    const Finding cep{QStringLiteral("CEP inválido"), Field::Cep};
    const Finding cel{QStringLiteral("Telefone inválido"), Field::Mobile};
    const Finding com{QStringLiteral("Telefone inválido"), Field::WorkPhone};
    const struct {
        const char* name;
        Contacts contacts;
        // The vectors are compared element by element, so the order counts: CEP, mobile, work
        // phone. Both phones share one message, so only the field tells cel from com and shows
        // which box takes the focus.
        std::vector<Finding> expected;
    } cases[] = {
        {"all empty", {EmptyCep, EmptyPhone, EmptyPhone}, {}},
        {"all whole", {"50000-000", "9123-4567", "3333-4444"}, {}},
        {"CEP typed in part", {"5000_-___", EmptyPhone, EmptyPhone}, {cep}},
        {"CEP with a blank", {"50000-00 ", EmptyPhone, EmptyPhone}, {cep}},
        {"mobile typed in part", {EmptyCep, "9123-45__", EmptyPhone}, {cel}},
        {"work phone with a blank", {EmptyCep, EmptyPhone, "3333 4444"}, {com}},
        {"all three typed in part", {"5____-___", "9___-____", "3___-____"}, {cep, cel, com}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(warnings(c.contacts), c.expected);
    }
}

}  // namespace
