// The banded report engine on rows held in memory: how bands fill pages, the
// special captions, text cut and wrapped inside boxes, value formats, and the
// painting of a document into a PDF.
#include "support/test_env.h"

#include "agenda/Dr_Agenda_1.h"
#include "reports/PrintTarget.h"
#include "reports/ReportEngine.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <cmath>

#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>

using namespace Report;

namespace {

const QDate Dia(2008, 6, 13);  // a Friday

Recordset agendaRows(int n, const QString& obs = QStringLiteral("nota")) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("%1:%2").arg(8 + i / 4, 2, 10, QLatin1Char('0')).arg((i % 4) * 15, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Paciente %1").arg(i + 1), obs});
    return Recordset({"Hora", "NOME", "Obs"}, rows);
}

int countOf(const Page& page, const char* control) { return static_cast<int>(page.itemsOf(QString::fromLatin1(control)).size()); }

QString textOf(const Page& page, const char* control) {
    const DisplayItem* it = page.first(QString::fromLatin1(control));
    return it ? it->lines.join(QLatin1Char('\n')) : QStringLiteral("<ausente>");
}

// ---- pages and page numbers ---------------------------------------------------

struct PagingCase {
    int rows;
    int pages;
};
[[maybe_unused]] void PrintTo(const PagingCase& c, std::ostream* os) { *os << "rows_" << c.rows; }

class Paging : public ::testing::TestWithParam<PagingCase> {};

// On A4 the day's list holds 27 bookings under the report header on page 1
// and 29 on each later page.
INSTANTIATE_TEST_SUITE_P(Rows, Paging,
                         ::testing::Values(PagingCase{0, 1}, PagingCase{1, 1}, PagingCase{27, 1}, PagingCase{28, 2},
                                           PagingCase{56, 2}, PagingCase{57, 3}, PagingCase{120, 5},
                                           PagingCase{27 + 29 * 99, 100}),
                         [](const auto& info) { return "rows_" + std::to_string(info.param.rows); });

TEST_P(Paging, EveryPageCarriesItsHeaderFooterAndNumbers) {
    const auto [rows, pages] = GetParam();
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(rows), Dia);
    ASSERT_EQ(static_cast<int>(doc.pages.size()), pages);

    const int bodyHeight = report.Setup.bodyHeight();
    int details = 0;
    for (const Page& page : doc.pages) {
        SCOPED_TRACE(page.number);
        // Report header on the first page only.
        EXPECT_EQ(countOf(page, "Label27"), page.number == 1 ? 1 : 0);
        EXPECT_EQ(countOf(page, "Label17"), page.number == 1 ? 1 : 0);
        // Page header and footer on every page.
        EXPECT_EQ(textOf(page, "Label1"), "Hora");
        EXPECT_EQ(textOf(page, "Label2"), "Nome");
        EXPECT_EQ(textOf(page, "Label4"), "Obs:");
        EXPECT_EQ(countOf(page, "Line2"), 1);
        EXPECT_EQ(textOf(page, "Label5"), "Vorlen");
        EXPECT_EQ(textOf(page, "Label9"), "Pagina");
        EXPECT_EQ(textOf(page, "Label8"), "/");
        EXPECT_EQ(textOf(page, "Label6"), QString::number(page.number));
        EXPECT_EQ(textOf(page, "Label7"), QString::number(pages));
        // The footer sits at the foot of the page, and no band runs into it.
        const int footerTop = bodyHeight - 285;
        EXPECT_EQ(page.first(u"Label5")->box.top(), footerTop + 15);
        for (const DisplayItem* line : page.itemsOf(u"Line3")) EXPECT_LE(line->box.top() + 15, footerTop);
        details += countOf(page, "txtHora");
    }
    EXPECT_EQ(details, rows);
    // Rows keep their order across pages.
    if (rows > 0) {
        EXPECT_EQ(textOf(doc.pages.front(), "txtResponsavel"), "Paciente 1");
        const auto last = doc.pages.back().itemsOf(u"txtResponsavel");
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last.back()->lines.join(""), QStringLiteral("Paciente %1").arg(rows));
    }
}

TEST(ReportEngine, DetailBandsFollowTheHeadersAndEachOther) {
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(30), Dia);
    ASSERT_EQ(doc.pages.size(), 2u);
    // Page 1: report header (1245) then page header (300), then bands of 510.
    const auto first = doc.pages[0].itemsOf(u"txtHora");
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0]->box, QRect(90, 1245 + 300 + 75, 600, 240));
    EXPECT_EQ(first[1]->box.top(), 1245 + 300 + 510 + 75);
    // Page 2 starts under the page header alone.
    EXPECT_EQ(doc.pages[1].itemsOf(u"txtHora").front()->box.top(), 300 + 75);
    EXPECT_EQ(doc.pages[1].first(u"Label1")->box.top(), 15);
    // The dotted rule under each booking.
    EXPECT_EQ(doc.pages[0].first(u"Line3")->style, LineStyle::Dot);
    EXPECT_EQ(doc.pages[0].first(u"Line2")->style, LineStyle::Solid);
}

TEST(ReportEngine, ReportFooterComesOnceAfterTheLastRow) {
    Dr_Agenda_1 report;
    report.Sections(u"Section5").Height = 400;
    report.Sections(u"Section5").controls.push_back(
        Control{"Fim", ControlKind::Label, "Fim da lista", {}, {}, 0, 0, 2000, 240});
    // 56 rows fill two pages exactly, so the footer needs a third.
    const Document full = report.Layout(agendaRows(56), Dia);
    ASSERT_EQ(full.pages.size(), 3u);
    EXPECT_EQ(countOf(full.pages[2], "Fim"), 1);
    EXPECT_EQ(countOf(full.pages[2], "txtHora"), 0);
    EXPECT_EQ(textOf(full.pages[2], "Label7"), "3");

    const Document few = report.Layout(agendaRows(2), Dia);
    ASSERT_EQ(few.pages.size(), 1u);
    EXPECT_EQ(few.pages[0].first(u"Fim")->box.top(), 1245 + 300 + 2 * 510);
}

// ---- special captions ---------------------------------------------------------

TEST(ReportEngine, SpecialCaptions) {
    struct Case {
        const char* caption;
        const char* expected;
    } cases[] = {
        {"%D", "sexta-feira, 13 de junho de 2008"},
        {"%d", "13/06/2008"},
        {"Pagina %p de %P", "Pagina 2 de 7"},
        {"100%% feito", "100% feito"},
        {"%x fica", "%x fica"},
        {"fim %", "fim %"},
        {"Agenda", "Agenda"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandCaption(QString::fromUtf8(c.caption), Dia, 2, 7), QString::fromUtf8(c.expected)) << c.caption;
}

TEST(ReportEngine, LongDateIsTodaysAndDataIsNeverExpanded) {
    Dr_Agenda_1 report;
    // A note that happens to hold a code prints as typed.
    const Document doc = report.Layout(agendaRows(1, QStringLiteral("trazer 50%p do exame %D")), QDate(2009, 1, 1));
    EXPECT_EQ(textOf(doc.pages[0], "Label17"), "quinta-feira, 1 de janeiro de 2009");
    EXPECT_EQ(textOf(doc.pages[0], "txtObs"), "trazer 50%p do exame %D");
}

// ---- boxes: cut and wrapped -----------------------------------------------------

double widthOf(const QString& text, const FontStyle& font) {
    return inkWidth(text, QFontMetricsF(twipFont(font)));
}

// The note of the day's list wraps on two lines; one longer ends its second
// line where a word ends, closed by "…", and both lines stay above the dotted
// rule under the booking.
TEST(ReportEngine, NoteWrapsOnTwoLinesAndIsCutAtTheBox) {
    const QString longNote = QStringLiteral(
        "Paciente pediu para confirmar o horário por telefone na véspera, trazer os exames de sangue e a "
        "receita anterior; avisar a recepção caso chegue atrasado porque vem de outra cidade de ônibus");
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(1, longNote), Dia);
    const DisplayItem* obs = doc.pages[0].first(u"txtObs");
    ASSERT_TRUE(obs);
    EXPECT_EQ(obs->box, QRect(4965, 1245 + 300 + 60, 6105, 450));
    ASSERT_EQ(obs->lines.size(), 2);
    EXPECT_TRUE(obs->cut);
    EXPECT_TRUE(obs->lines[0].startsWith("Paciente pediu"));
    ASSERT_TRUE(obs->lines[1].endsWith(QChar(0x2026))) << qPrintable(obs->lines[1]);
    EXPECT_TRUE(longNote.startsWith(obs->lines[0] + " " + obs->lines[1].chopped(1) + " "));  // whole words
    for (const QString& l : obs->lines) EXPECT_LE(widthOf(l, obs->font), 6105);
    const DisplayItem* rule = doc.pages[0].first(u"Line3");
    ASSERT_TRUE(rule);
    EXPECT_LE(obs->box.top() + lineHeight(obs->font) * 2, rule->box.top() - RuleWidth / 2);
    EXPECT_GE(obs->font.pointSize, SmallestDataPoints);
    // A note of one line clears the rule at its own size.
    const Document shortNote = report.Layout(agendaRows(1, QStringLiteral("retorno")), Dia);
    EXPECT_EQ(shortNote.pages[0].first(u"txtObs")->font, Font(9.75));
    EXPECT_EQ(shortNote.pages[0].first(u"txtObs")->lines, QStringList{"retorno"});
    // The band keeps its height: the next booking starts 510 twips lower.
    const Document two = report.Layout(agendaRows(2, longNote), Dia);
    const auto hours = two.pages[0].itemsOf(u"txtHora");
    EXPECT_EQ(hours[1]->box.top() - hours[0]->box.top(), 510);
}

TEST(ReportEngine, BoxContentsTable) {
    const FontStyle f = Font(9.75);
    const QString longWord = QString(120, QLatin1Char('W'));
    struct Case {
        QString text;
        int width, height;
        QStringList lines;  // empty: checked by the flags only
        bool cut;
    } cases[] = {
        {"", 6105, 450, {}, false},
        {"curta", 6105, 450, {"curta"}, false},
        {"linha 1\nlinha 2", 6105, 450, {"linha 1", "linha 2"}, false},
        // The last line says more follows.
        {"linha 1\r\nlinha 2\r\nlinha 3", 6105, 450, {"linha 1", "linha 2…"}, true},
        {"linha 1\n\nlinha 3", 6105, 450, {"linha 1", "…"}, true},
        {"linha 1\n\n", 6105, 450, {"linha 1"}, false},
        // A one-line box: breaks read as blanks.
        {"um\ndois", 4095, 240, {"um dois"}, false},
        // A word longer than a two-line box is broken inside it.
        {longWord, 6105, 450, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(30).toStdString());
        bool cut = false;
        const QStringList lines = fitText(c.text, f, c.width, c.height, &cut);
        if (!c.lines.isEmpty() || c.text.isEmpty()) EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(cut, c.cut);
        for (const QString& l : lines) EXPECT_LE(widthOf(l, f), c.width);
    }
    // The broken word fills both lines with W only.
    const QStringList broken = fitText(longWord, f, 6105, 450);
    ASSERT_EQ(broken.size(), 2);
    EXPECT_GT(broken[1].size(), 10);
}

// A one-line text too wide for its box is cut where a word ends and closed by
// "…": a number or word shown in part would read as other data. Separators
// the cut leaves at the end go; only a first word wider than the box is cut
// inside it.
TEST(ReportEngine, OneLineTextTooWideIsCutWhereAWordEndsWithAnEllipsis) {
    const FontStyle f = Font(8.25, true);
    const QString rua = QStringLiteral("Rua das Flores, 1234, Bloco C, Apto 1502");
    struct Case {
        const char* name;
        QString text;
        QString roomFor;  // the box is just wide enough for this
        QString printed;
    } cases[] = {
        {"fits whole", rua, rua, rua},
        {"room up to a word's end", rua, "Rua das Flores, 1234, Bloco C…", "Rua das Flores, 1234, Bloco C…"},
        {"room for part of a word: the word goes", rua, "Rua das Flores, 1234, Bloco C, Apto 15…",
         "Rua das Flores, 1234, Bloco C, Apto…"},
        {"a number is never shown in part", "apartamento 2103", "apartamento 21…", "apartamento…"},
        {"a phone's area code never stands for it", "ligar para (11) 98765-4321", "ligar para (11)…", "ligar para…"},
        {"nor its first group", "ligar 3333 4444 ou 5555 6666", "ligar 3333 4444 ou 5555…", "ligar 3333 4444 ou…"},
        {"the comma before the cut goes", rua, "Rua das Flores, 1234, Bl…", "Rua das Flores, 1234…"},
        {"the dash before the cut goes", "Recife/PE - Brasileiro", "Recife/PE - Brasil…", "Recife/PE…"},
        {"a first word wider than the box is cut inside it", "joao.conceicao@exemplo.com.br", "joao.concei…",
         "joao.concei…"},
        {"no room even for the ellipsis", rua, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = c.roomFor.isEmpty() ? 1 : static_cast<int>(std::ceil(widthOf(c.roomFor, f)));
        bool cut = false;
        EXPECT_EQ(elideLine(c.text, f, width, &cut), c.printed);
        EXPECT_EQ(cut, c.printed != c.text);
        // A one-line box prints the same.
        bool boxCut = false;
        EXPECT_EQ(fitText(c.text, f, width, 240, &boxCut),
                  c.printed.isEmpty() ? QStringList{QString()} : QStringList{c.printed});
        EXPECT_EQ(boxCut, cut);
        EXPECT_LE(widthOf(c.printed, f), width);
    }
}

// In the day's list, a long name in its one-line box.
TEST(ReportEngine, LongNameIsCutAtAWordEndInItsOneLineBox) {
    const QString nome = QStringLiteral("Maria Aparecida dos Santos Oliveira de Albuquerque Cavalcanti Figueiredo Pereira");
    Recordset rows({"Hora", "NOME", "Obs"}, {{QStringLiteral("09:00"), nome, QString()}});
    Dr_Agenda_1 report;
    const Document doc = report.Layout(rows, Dia);
    const DisplayItem* it = doc.pages[0].first(u"txtResponsavel");
    ASSERT_EQ(it->lines.size(), 1);
    EXPECT_TRUE(it->cut);
    const QString line = it->lines[0];
    ASSERT_TRUE(line.endsWith(QChar(0x2026)));
    const QString kept = line.chopped(1);
    EXPECT_TRUE(nome.startsWith(kept + ' ')) << qPrintable(line);
    EXPECT_LE(widthOf(line, it->font), 4095);
    // The next word would not have fitted.
    const QString next = nome.left(nome.indexOf(' ', kept.size() + 1));
    EXPECT_GT(widthOf(next + QChar(0x2026), it->font), 4095) << qPrintable(next);
}

TEST(ReportEngine, ValueFormats) {
    struct Case {
        QVariant value;
        const char* format;
        const char* expected;
    } cases[] = {
        {QVariant(), "hh:mm", ""},
        {QString(), "hh:mm", ""},
        {QStringLiteral("08:30"), "hh:mm", "08:30"},
        {QStringLiteral("8:05"), "hh:mm", "08:05"},
        {QStringLiteral("14:05:59"), "hh:mm", "14:05"},
        {QTime(7, 3), "hh:mm", "07:03"},
        {QStringLiteral("__:__"), "hh:mm", "__:__"},
        {QStringLiteral("texto"), "", "texto"},
        {qlonglong(42), "", "42"},
        {3.0, "", "3"},
        {2.5, "", "2,5"},
        {QVariant(), "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatValue(c.value, QString::fromLatin1(c.format)), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " / " << c.format;
}

TEST(ReportEngine, MisspeltFieldIsAnErrorNotAnEmptyBox) {
    Dr_Agenda_1 report;
    Recordset rows({"Hora", "Nome_Paciente", "Obs"}, {{QStringLiteral("09:00"), QStringLiteral("A"), QString()}});
    EXPECT_THROW(report.Layout(rows, Dia), DbError);
}

TEST(ReportEngine, CallersReachControlsByPosition) {
    Dr_Agenda_1 report;
    EXPECT_EQ(report.Sections(u"Section4").Controls(1).Name, "Label27");
    EXPECT_EQ(report.Sections(u"Section4").Controls(2).Name, "Label17");
    EXPECT_EQ(report.Sections(u"Section4").Controls(3).Name, "Label3");
    EXPECT_THROW(report.Sections(u"Section4").Controls(4), std::out_of_range);
    EXPECT_THROW(report.Sections(u"Section4").Controls(0), std::out_of_range);
    EXPECT_THROW(report.Sections(u"Section9"), std::out_of_range);
    report.Sections(u"section4").Controls(1).Caption = QStringLiteral("Título novo");
    EXPECT_EQ(textOf(report.Layout(agendaRows(0), Dia).pages[0], "Label27"), "Título novo");
}

TEST(ReportEngine, BodyFitsBetweenTheMarginsOfItsPaper) {
    Dr_Agenda_1 report;
    EXPECT_GE(report.Setup.bodyWidth(), report.ReportWidth);
}

// ---- PDF ---------------------------------------------------------------------------

class ReportPdf : public VorlenTest {};

// On another printer's paper a report keeps its own margins, each widened
// only where that printer's border reaches further in, and breaks its pages
// where that paper ends.
TEST(ReportEngine, LaidOutAgainOnAnotherPaper) {
    const Dr_Agenda_1 report;
    const Recordset rows = agendaRows(27);
    const Document a4 = Printable(report.Setup, [&](const PageSetup& setup) {
        Dr_Agenda_1 onPaper = report;
        onPaper.Setup = setup;
        return onPaper.Layout(rows, Dia);
    });
    ASSERT_EQ(a4.pages.size(), 1u);
    ASSERT_TRUE(a4.relayout);
    const struct {
        const char* name;
        QPageSize paper;
        QMarginsF border;  // twips
        QMarginsF margins;
        std::size_t pages;
    } cases[] = {
        {"A4 with a laser's border", QPageSize(QPageSize::A4), QMarginsF(240, 240, 240, 240), QMarginsF(360, 567, 360, 567), 1},
        {"Letter without a border", QPageSize(QPageSize::Letter), QMarginsF(), QMarginsF(360, 567, 360, 567), 2},
        {"A4 with an inkjet's 12,7 mm foot", QPageSize(QPageSize::A4), QMarginsF(170, 170, 170, 720),
         QMarginsF(360, 567, 360, 720), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Document d = a4.relayout(c.paper, c.border);
        EXPECT_TRUE(d.setup.size.isEquivalentTo(c.paper));
        EXPECT_EQ(d.setup.margins, c.margins);
        EXPECT_EQ(d.pages.size(), c.pages);
        // The footer ends where the body does, inside the margins.
        const DisplayItem* rule = d.pages.back().first(u"Line4");
        ASSERT_NE(rule, nullptr);
        EXPECT_LE(rule->box.top() + c.margins.top(), d.setup.paperTwips().height() - c.margins.bottom());
        EXPECT_EQ(textOf(d.pages.back(), "Label7"), QString::number(c.pages));
        // Laid out again from the report's own margins, not the last paper's.
        EXPECT_EQ(d.relayout(QPageSize(QPageSize::A4), QMarginsF()).setup.margins, report.Setup.margins);
    }
}

TEST_F(ReportPdf, PdfHoldsTheTextsOfEveryPage) {
    Dr_Agenda_1 report;
    report.Sections(u"Section4").Controls(1).Caption = QStringLiteral("Agenda - sexta-feira - 13/06/2008");
    const Document doc = report.Layout(agendaRows(40, QStringLiteral("Retorno com exames")), Dia);
    ASSERT_EQ(doc.pages.size(), 2u);
    const QString path = file("agenda.pdf");
    ASSERT_TRUE(writePdf(doc, path));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"agenda.pdf"});
    // It holds patient names: nobody but the clinic's own users reads it.
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther));

    QProcess info;
    info.start("pdfinfo", {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+2")));

    QProcess text;
    text.start("pdftotext", {"-layout", path, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* s : {"Agenda - sexta-feira - 13/06/2008", "sexta-feira, 13 de junho de 2008", "Paciente 40",
                          "Retorno com exames", "Pagina", "Vorlen"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(s))) << s;
}

TEST_F(ReportPdf, UnwritableFolderFailsWithoutAFile) {
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(1), Dia);
    EXPECT_FALSE(writePdf(doc, file("nao-existe/agenda.pdf")));
    EXPECT_FALSE(QFile::exists(file("nao-existe/agenda.pdf")));
}

TEST_F(ReportPdf, PrintTargetRecordsEachDocumentAndNamesPdfsApart) {
    PrintTarget::Capture capture;
    capture.pdfFolder = dir.path();
    PrintTarget::Install(&capture);
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(3), Dia);
    PrintTarget::Preview(doc);
    EXPECT_TRUE(PrintTarget::Print(doc));
    PrintTarget::Install(nullptr);

    ASSERT_EQ(capture.documents.size(), 2u);
    EXPECT_EQ(capture.printed, 1);
    EXPECT_EQ(capture.pdfFiles, (QStringList{file("Dr_Agenda_1.pdf"), file("Dr_Agenda_1-2.pdf")}));
    // The preview still goes through the modal seam; the direct print does not.
    EXPECT_EQ(script.modalShown, std::vector<QString>{"Dr_Agenda_1"});
}

TEST_F(ReportPdf, PrintDialogCancelledPrintsNothing) {
    Dr_Agenda_1 report;
    const Document doc = report.Layout(agendaRows(1), Dia);
    script.onModal = [](QWidget*) { return int(QDialog::Rejected); };
    EXPECT_FALSE(PrintTarget::Print(doc));
    ASSERT_EQ(script.modalShown.size(), 1u);
}

}  // namespace
