// The folder picker: where it starts, what it hands back, and to whom.
#include "test_env.h"

#include "controls/FileSystemLists.h"
#include "maintenance/frm_sel_path.h"
#include "platform/Forms.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

class FolderPickerTest : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        oldHome = qgetenv("HOME");
        home = file("casa");
        QDir().mkpath(home + "/Backups/Mensal");
        QDir().mkpath(home + "/Documentos");
        qputenv("HOME", QFile::encodeName(home));
    }
    void TearDown() override {
        qputenv("HOME", oldHome);
        VorlenTest::TearDown();
    }
    // Opens the picker for a caller; `act` plays the user inside it.
    std::optional<QString> pick(const std::function<void(frm_sel_path*)>& act) {
        script.onModal = [&](QWidget* w) {
            if (auto* p = qobject_cast<frm_sel_path*>(w)) act(p);
            return 0;
        };
        return frm_sel_path::Seleciona_Pasta();
    }
    void press(QWidget* w, Qt::Key key) {
        showActive(w->window());
        w->setFocus();
        QTest::keyClick(w, key);
    }

    QByteArray oldHome;
    QString home;
};

TEST_F(FolderPickerTest, StartsAtTheHomeFolderAndShowsTheFolderListsFolder) {
    std::optional<QString> got = pick([&](frm_sel_path* p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Diretório ..."));
        EXPECT_EQ(p->Label1[0]->text(), QStringLiteral("Arquivos do local selecionado ..."));
        EXPECT_EQ(p->PictureButton1->text(), QStringLiteral("&Ok"));
        EXPECT_EQ(p->PictureButton1->toolTip(), QStringLiteral("Seleciona o local"));
        EXPECT_EQ(p->Drive1->currentIndex(), 0);
        EXPECT_EQ(p->Dir1->Path(), QDir::cleanPath(home));
        EXPECT_EQ(p->Label1[1]->text(), QDir::cleanPath(home));
        // The folder list shows the subfolders; a double click opens one.
        const int row = p->Dir1->RowOf(QDir::cleanPath(home + "/Backups"));
        ASSERT_GE(row, 0);
        p->Dir1->userOpen(row);
        EXPECT_EQ(p->Label1[1]->text(), QDir::cleanPath(home + "/Backups"));
        p->Dir1->userOpen(p->Dir1->RowOf(QDir::cleanPath(home + "/Backups/Mensal")));
        p->PictureButton1->click();
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, QDir::cleanPath(home + "/Backups/Mensal"));
    EXPECT_FALSE(Forms::isLoaded<frm_sel_path>());

    // Confirming at once hands back the home folder: every opening starts afresh.
    got = pick([](frm_sel_path* p) { p->PictureButton1->click(); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, QDir::cleanPath(home));
}

// A folder with a very long name is handed back whole, and the picker stays
// on the screen with "&Ok" in reach.
TEST_F(FolderPickerTest, AVeryLongFolderNameKeepsThePickerOnTheScreen) {
    const QString longa = QDir::cleanPath(home + "/Cópia de segurança da clínica/" + QString(200, u'x'));
    QDir().mkpath(longa);
    std::optional<QString> got = pick([&](frm_sel_path* p) {
        ASSERT_TRUE(p->Dir1->setPath(longa));
        showActive(p);
        QApplication::processEvents();
        EXPECT_LE(p->frameGeometry().width(), p->screen()->availableGeometry().width());
        EXPECT_TRUE(p->rect().contains(p->PictureButton1->geometry()));
        p->PictureButton1->click();
    });
    EXPECT_EQ(got, std::optional<QString>(longa));
}

TEST_F(FolderPickerTest, EscAndTheCloseBoxHandNothingBack) {
    const struct {
        const char* name;
        bool esc;
    } cases[] = {{"Esc", true}, {"close box", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> got = pick([&](frm_sel_path* p) {
            p->Dir1->userOpen(p->Dir1->RowOf(QDir::cleanPath(home + "/Documentos")));
            if (c.esc) press(p->Dir1, Qt::Key_Escape);
            else p->close();
        });
        EXPECT_FALSE(got.has_value());
        EXPECT_FALSE(Forms::isLoaded<frm_sel_path>());
    }
}

TEST_F(FolderPickerTest, EnterMovesTheFocusOnWithoutConfirming) {
    std::optional<QString> got = pick([&](frm_sel_path* p) {
        press(p->Drive1, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), p->Dir1);
        EXPECT_TRUE(Forms::isLoaded<frm_sel_path>());
        p->close();
    });
    EXPECT_FALSE(got.has_value());
}

TEST_F(FolderPickerTest, ADriveThatCannotBeReadIsReportedAndTheListsGoBackToTheFirstDrive) {
    const QString gone = file("sem-midia");  // no such folder: a drive without a medium
    std::optional<QString> got = pick([&](frm_sel_path* p) {
        p->Drive1->setDrives({Pasta_Inicial(), QDir::cleanPath(file("")), gone});
        p->Dir1->userOpen(p->Dir1->RowOf(QDir::cleanPath(home + "/Documentos")));
        ASSERT_TRUE(p->Drive1->setDrive(QDir::cleanPath(file(""))));
        EXPECT_EQ(p->Label1[1]->text(), QDir::cleanPath(file("")));
        ASSERT_TRUE(p->Drive1->setDrive(gone));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, QStringLiteral("Drive Can not be Accessed ..."));
        EXPECT_EQ(script.shown[0].title, QStringLiteral("Drive not Accessed ..."));
        EXPECT_EQ(script.shown[0].icon, Seams::Icon::Information);
        EXPECT_EQ(p->Drive1->currentIndex(), 0);
        EXPECT_EQ(p->Label1[1]->text(), QDir::cleanPath(home));
        p->PictureButton1->click();
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, QDir::cleanPath(home));
}

// A folder removed while the picker shows it: opening it says so and the
// lists start again at the first drive, never handing back the gone folder.
TEST_F(FolderPickerTest, AFolderRemovedWhileShownIsReportedAndTheListsStartAgain) {
    const struct {
        const char* name;
        const char* shown;    // the folder the list shows
        const char* removed;  // removed meanwhile
        const char* opened;   // then double-clicked
    } cases[] = {
        {"a subfolder of the shown folder", "", "/Documentos", "/Documentos"},
        {"the shown folder itself", "/Backups", "/Backups", "/Backups/Mensal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(home + "/Backups/Mensal");
        QDir().mkpath(home + "/Documentos");
        script.shown.clear();
        std::optional<QString> got = pick([&](frm_sel_path* p) {
            ASSERT_TRUE(p->Dir1->setPath(home + c.shown));
            const int row = p->Dir1->RowOf(QDir::cleanPath(home + c.opened));
            ASSERT_GE(row, 0);
            ASSERT_TRUE(QDir(home + c.removed).removeRecursively());
            p->Dir1->userOpen(row);
            ASSERT_EQ(script.shown.size(), 1u);
            EXPECT_EQ(script.shown[0].text, QStringLiteral("Drive Can not be Accessed ..."));
            EXPECT_EQ(script.shown[0].title, QStringLiteral("Drive not Accessed ..."));
            EXPECT_EQ(p->Drive1->currentIndex(), 0);
            EXPECT_EQ(p->Dir1->Path(), QDir::cleanPath(home));
            EXPECT_EQ(p->Label1[1]->text(), QDir::cleanPath(home));
            EXPECT_LT(p->Dir1->RowOf(QDir::cleanPath(home + c.removed)), 0);
            p->PictureButton1->click();
        });
        EXPECT_EQ(got, std::optional<QString>(QDir::cleanPath(home)));
    }
}

// The folder goes to the caller that opened the picker and nowhere else: a
// later opening left with Esc gets nothing from the earlier confirmation.
TEST_F(FolderPickerTest, TheFolderGoesOnlyToTheOpenerOfThatOpening) {
    std::optional<QString> first = pick([](frm_sel_path* p) { p->PictureButton1->click(); });
    std::optional<QString> second = pick([&](frm_sel_path* p) { p->close(); });
    EXPECT_TRUE(first.has_value());
    EXPECT_FALSE(second.has_value());
}

}  // namespace
