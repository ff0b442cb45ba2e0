// The backup history window: newest first by the day and time the rows
// stand for, one grid row each.
#include "backup_fixture.h"

#include "controls/FlexGrid.h"

namespace {

using HistoryTest = BackupTest;

TEST_F(HistoryTest, AnEmptyHistoryShowsTheTitleRowAlone) {
    Frm_Historico1* f = Forms::get<Frm_Historico1>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Histórico de BACKUP´S"));
    EXPECT_EQ(f->grid1->Rows(), 1);
    EXPECT_EQ(f->grid1->Cols(), 3);
    EXPECT_EQ(f->grid1->TextMatrix(0, 0), QStringLiteral("Data e hora"));
    EXPECT_EQ(f->grid1->TextMatrix(0, 1), QStringLiteral("Usuário"));
    EXPECT_EQ(f->grid1->TextMatrix(0, 2), QStringLiteral("Caminho/Local"));
    // At least its width of old, and wide enough for a whole date and time.
    EXPECT_GE(f->grid1->ColWidth(0), 1800);
    EXPECT_GE(f->grid1->columnWidth(0), f->grid1->fontMetrics().horizontalAdvance("05/03/2008 - 14:05:09"));
    EXPECT_EQ(f->grid1->ColWidth(1), 1500);
    EXPECT_EQ(f->grid1->ColWidth(2), 8000);
    EXPECT_EQ(Linha_Grid, 1);
    EXPECT_EQ(f->cmdExit->text(), QStringLiteral("&Sair"));
}

TEST_F(HistoryTest, RowsAreListedNewestFirstByRealDateAndTime) {
    const struct {
        const char* data;
        const char* hora;
        const char* user;
    } rows[] = {
        {"31/01/2024", "23:59:59", "ana"},   // the last day of a month
        {"01/02/2024", "08:00:00", "beto"},  // the next day, a smaller text
        {"01/02/2024", "17:30:05", ""},      // the same day, later: login off
        {"15/12/2023", "10:00:00", "ana"},   // a year before, a larger day text
        {"01/02/2024", "09:15:00", "carla"},
    };
    for (const auto& r : rows)
        db().QueryDefs(u"SP_Historico_INC")
            .SetParameter(u"pdata", QString::fromUtf8(r.data))
            .SetParameter(u"PHora", QString::fromUtf8(r.hora))
            .SetParameter(u"Puser", QString::fromUtf8(r.user))
            .SetParameter(u"pcaminho", QStringLiteral("/media/pendrive"))
            .Execute();
    db().Execute("INSERT INTO Hist_Backup (Data, Hora) VALUES ('10/01/2024', '12:00:00')");  // written by no backup

    Frm_Historico1* f = Forms::get<Frm_Historico1>();
    const QStringList expected = {
        "01/02/2024 - 17:30:05||/media/pendrive", "01/02/2024 - 09:15:00|carla|/media/pendrive",
        "01/02/2024 - 08:00:00|beto|/media/pendrive", "31/01/2024 - 23:59:59|ana|/media/pendrive",
        "10/01/2024 - 12:00:00||", "15/12/2023 - 10:00:00|ana|/media/pendrive",
    };
    ASSERT_EQ(f->grid1->Rows(), expected.size() + 1);
    for (int r = 1; r < f->grid1->Rows(); ++r) {
        const QString got = QStringList{f->grid1->TextMatrix(r, 0), f->grid1->TextMatrix(r, 1), f->grid1->TextMatrix(r, 2)}
                                .join(u'|');
        EXPECT_EQ(got, expected[r - 1]) << "row " << r;
    }
    f->grid1->setRow(1);
    f->grid1->setCol(0);
    EXPECT_EQ(f->grid1->CellAlignment(), 4);
    EXPECT_EQ(Linha_Grid, expected.size() + 1);
}

TEST_F(HistoryTest, EnterMovesOnAndEscCloses) {
    Frm_Historico1* f = Forms::get<Frm_Historico1>();
    showActive(f);
    f->grid1->setFocus();
    QTest::keyClick(f->grid1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->cmdExit);
    QTest::keyClick(f->cmdExit, Qt::Key_Escape);
    EXPECT_FALSE(Forms::isLoaded<Frm_Historico1>());
}

}  // namespace
