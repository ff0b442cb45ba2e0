// Type-ahead: the hidden lists and the completion of the user's edits.
#include "test_env.h"

#include "controls/Rotinas_Formulario.h"
#include "controls/TypeAhead.h"
#include "platform/TextCompare.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

class TypeAheadTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        list.Clear();
        for (const char* n : {"", "ANA", "ANA PAULA", "MARIA", "ÉRICA"}) list.AddItem(QString::fromUtf8(n));
        box = new QLineEdit(&window);
        // Completion follows the user's edits only.
        QObject::connect(box, &QLineEdit::textEdited, box,
                         [this] { TypeAhead::Completa(completionBoxOf(box), list, nameBox); });
        showActive(&window);
        box->setFocus();
    }
    // Typing goes through the key-press step, as in the windows.
    void type(const QString& keys) {
        for (QChar ch : keys) {
            TypeAhead::KeyPress(ch.unicode());
            QTest::keyClick(box, ch.toLatin1() ? ch.toLatin1() : ' ');
        }
    }
    void typeUnicode(const QString& s) {
        TypeAhead::KeyPress(s[0].unicode());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s);
        QApplication::sendEvent(box, &press);
    }
    void backspace() {
        TypeAhead::KeyPress(8);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QWidget window;
    QLineEdit* box = nullptr;
    TypeAheadList list;
    bool nameBox = true;
};

TEST_F(TypeAheadTest, CompletesTypedPrefixAndSelectsTheRest) {
    type("a");
    EXPECT_EQ(box->text(), "aNA");
    EXPECT_EQ(box->selectedText(), "NA");
    EXPECT_EQ(box->selectionStart(), 1);
    type("na ");
    EXPECT_EQ(box->text(), "ana PAULA");
    EXPECT_EQ(box->selectedText(), "PAULA");
}

// A stored name retyped with its letters mended (a capital, an accent) keeps
// every letter as typed at every key: completion adds only the rest.
TEST_F(TypeAheadTest, WhatWasTypedStaysAsTypedAndOnlyTheRestIsAdded) {
    list.AddItem(QStringLiteral("José álvares Neto"));
    const QString mended = QStringLiteral("José Álvares Neto");
    box->setText(QStringLiteral("José álvares Neto"));  // the record as loaded
    box->selectAll();
    for (int i = 0; i < mended.size(); ++i) {
        typeUnicode(mended.mid(i, 1));
        EXPECT_EQ(box->text().left(i + 1), mended.left(i + 1)) << i;
        EXPECT_EQ(box->text().size(), mended.size()) << i;
        EXPECT_EQ(box->selectedText(), box->text().mid(i + 1)) << i;
    }
    EXPECT_EQ(box->text(), mended);
    EXPECT_EQ(list.Text(), QStringLiteral("José álvares Neto"));
}

TEST_F(TypeAheadTest, BackspaceDoesNotCompleteAgainButNextLetterDoes) {
    type("a");
    backspace();  // removes the selected completion
    EXPECT_EQ(box->text(), "a");
    EXPECT_EQ(box->selectedText(), "");
    type("n");
    EXPECT_EQ(box->text(), "anA");
}

TEST_F(TypeAheadTest, NoMatchLeavesTextAsTypedAndListUnselected) {
    type("x");
    EXPECT_EQ(box->text(), "x");
    EXPECT_EQ(list.ListIndex(), -1);
}

TEST_F(TypeAheadTest, AccentedLettersCompareWithoutCase) {
    typeUnicode(QStringLiteral("é"));
    EXPECT_EQ(box->text(), "éRICA");
    EXPECT_EQ(list.Text(), "ÉRICA");
}

TEST_F(TypeAheadTest, TextSetByCodeIsNeverCompleted) {
    box->setText("AN");
    EXPECT_EQ(box->text(), "AN");
}

TEST_F(TypeAheadTest, HandBackSkipsOneCompletionOfANameBox) {
    Sem_Autocompletar = true;
    type("m");
    EXPECT_EQ(box->text(), "m");
    EXPECT_FALSE(Sem_Autocompletar);
    type("a");
    EXPECT_EQ(box->text(), "maRIA");
}

TEST_F(TypeAheadTest, OtherBoxesIgnoreTheHandBackFlag) {
    nameBox = false;
    Sem_Autocompletar = true;
    type("m");
    EXPECT_EQ(box->text(), "mARIA");
    EXPECT_TRUE(Sem_Autocompletar);
}

TEST_F(TypeAheadTest, LoadersAddEmptyFirstAndSkipNulls) {
    openNewDatabase();
    // The patients' table belongs to the registers; a small stand-in serves
    // when it is not part of this program's schema.
    db().Execute("CREATE TABLE IF NOT EXISTS paciente (id_paciente INTEGER PRIMARY KEY, nome TEXT, Cidade TEXT, "
                 "Bairro TEXT, a_natu TEXT)");
    db().Execute("CREATE TABLE IF NOT EXISTS agenda (obs TEXT)");
    Carrega_Nomes_Pacientes();
    EXPECT_EQ(HiddenLists::List1().ListCount(), 0) << "no rows: not even the empty item";
    db().Execute("INSERT INTO paciente (nome, Cidade) VALUES ('ANA', 'SANTOS')");
    db().Execute("INSERT INTO paciente (nome, Cidade) VALUES (NULL, 'SANTOS')");
    db().Execute("INSERT INTO paciente (nome, Cidade) VALUES ('ANA', NULL)");
    Carrega_Nomes_Pacientes();
    Carrega_Cidades();
    EXPECT_EQ(HiddenLists::List1().Items(), (QStringList{"", "ANA", "ANA"}));
    QStringList cidades = HiddenLists::List2().Items();
    EXPECT_EQ(cidades.first(), "");
    EXPECT_EQ(cidades.count("SANTOS"), 1);
    EXPECT_EQ(cidades.size(), 2);
}

// Among the items that begin with the typed text, the one loaded first wins,
// also after values were added by saves; a value saved once is offered at
// once and kept once, whatever its case.
TEST_F(TypeAheadTest, FirstLoadedMatchWinsAndSavedValuesJoinOnce) {
    TypeAheadList cidades;
    for (const char* c : {"", "Santos", "São Paulo", "SOROCABA", "Salvador"}) cidades.AddItem(QString::fromUtf8(c));
    const struct {
        const char* prefix;
        int index;
    } before[] = {{"s", 1}, {"SÃ", 2}, {"sor", 3}, {"SAL", 4}, {"x", -1}, {"", 0}};
    for (const auto& c : before) EXPECT_EQ(cidades.FindString(QString::fromUtf8(c.prefix)), c.index) << c.prefix;

    Lembra_Valor(cidades, QStringLiteral("Sabará"));
    Lembra_Valor(cidades, QStringLiteral("SÃO PAULO"));
    Lembra_Valor(cidades, QStringLiteral("salvador"));
    EXPECT_EQ(cidades.Items(), (QStringList{"", "Santos", "São Paulo", "SOROCABA", "Salvador", "Sabará"}));
    EXPECT_EQ(cidades.FindString(QStringLiteral("SAB")), 5);
    EXPECT_EQ(cidades.FindString(QStringLiteral("sa")), 1);

    TypeAheadList vazia;
    Lembra_Valor(vazia, QStringLiteral("retorno"));
    EXPECT_EQ(vazia.Items(), (QStringList{"", "retorno"})) << "as a reload of a table with one row would give";
}

// A list loaded in alphabetical order (as the names are) is searched in place;
// it answers as a pass over every item would, accented and unaccented names
// side by side, and still after a saved name joins it out of order.
TEST_F(TypeAheadTest, ListInAlphabeticalOrderFindsTheFirstItemThatBeginsWithTheText) {
    QStringList nomes;
    for (const char* n : {"ÁLVARO", "Alvaro Dias", "ALVES", "ÂNGELA", "ANA", "ana maria", "JOÃO", "JOAO", "Joaquim",
                          "JOSÉ", "jose carlos", "JOSEFA", "JOSÉ MARIA", "Zé", "ZÉLIA", "ZELITO", "ÚRSULA", "Ursula"})
        nomes << QString::fromUtf8(n);
    std::sort(nomes.begin(), nomes.end(), [](const QString& a, const QString& b) { return TextCompare::compare(a, b) < 0; });
    nomes.prepend(QString());
    TypeAheadList lista;
    for (const QString& n : nomes) lista.AddItem(n);
    auto passOverEveryItem = [&](const QString& prefix) {
        for (int i = 0; i < lista.ListCount(); ++i)
            if (lista.List(i).toCaseFolded().startsWith(prefix.toCaseFolded())) return i;
        return -1;
    };
    const QStringList prefixes = {"a", "ál", "AL", "alv", "Â", "an", "ANA M", "jo", "JOÃ", "joa", "JOS", "JOSE", "josé",
                                  "josé m", "JOSEF", "z", "ZÉ", "ze", "zel", "ú", "u", "URS", "x", "JOSÉ MARIA X"};
    for (const QString& p : prefixes) EXPECT_EQ(lista.FindString(p), passOverEveryItem(p)) << p.toStdString();
    Lembra_Valor(lista, QStringLiteral("Abel"));
    Lembra_Valor(lista, QStringLiteral("josefa"));
    EXPECT_EQ(lista.ListCount(), nomes.size() + 1);
    for (const QString& p : prefixes + QStringList{"ab"}) EXPECT_EQ(lista.FindString(p), passOverEveryItem(p)) << p.toStdString();
}

}  // namespace
