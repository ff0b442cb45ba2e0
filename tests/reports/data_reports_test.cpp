// The three data reports on a real database: the day's appointment list
// printed from the appointment book, the patient's record sheet printed from
// the patient window, and the patient list over a list command. Each is shown
// through the print target, which keeps the laid-out pages and writes a PDF.
#include "support/test_env.h"

#include "agenda/Dr_Agenda_1.h"
#include "registers/Dr_Eleitor.h"
#include "reports/DR_REL_Por_Profissao.h"
#include "reports/PrintTarget.h"
#include "platform/DataEnvironment.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/QueryCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>

using namespace Report;

// Readable failure output for texts.

namespace {

// A list command of the shape the patient lists have: the patients of one
// city, with the fields the list report binds.
const DeCommandRegistrar listaTeste({
    {"Teste_Lista_Cidade", {"pcod"},
     "SELECT id_paciente AS Id_Paciente, nome AS Nome, \"End\" AS \"End\", Bairro, Cidade, cep AS Cep, "
     "telefone AS Telefone, Tel_CEL AS Tel_Cel, Tel_COM AS Tel_Com FROM Paciente WHERE Cidade = :pcod "
     "ORDER BY nome"},
});

// Joins the lines as laid out in the box, so a wrapped or cut text comes back in its printed form.
// The marker for a missing control keeps it apart from a control that is there but prints empty,
// which gives "". Only the first item of that name on the page is read; for a control repeated in
// each band use itemsOf.
QString textOf(const Page& page, const char* control) {
    const DisplayItem* it = page.first(QString::fromLatin1(control));
    return it ? it->lines.join(QLatin1Char('\n')) : QStringLiteral("<ausente>");
}

// The whole text of a control, before it is fitted into its box.
QString captionOf(const Page& page, const char* control) {
    const DisplayItem* it = page.first(QString::fromLatin1(control));
    return it ? it->text : QStringLiteral("<ausente>");
}

// The final "-" makes pdftotext write to standard output, where it is read as UTF-8. If the
// program cannot be started or needs more than 30 seconds the result is an empty string, so the
// caller's search for texts fails instead of the test hanging.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Keeps a copy of each report's PDF in the build folder for a person to look at.
void keepForInspection(const QString& path) {
    const QString folder = QStringLiteral(VORLEN_BINARY_DIR "/report-pdfs");
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    // QFile::copy does not overwrite, so without this removal the folder would keep the PDF of an
    // earlier run.
    QFile::remove(target);
    QFile::copy(path, target);
}

// Gives a test a new database, a fixed clock and a print target that captures documents instead of
// leaving them to a person at the preview. A test stores patients and bookings with the helpers,
// calls one of the print functions, then reads the pages from capture and the window titles from
// previews.
class DataReports : public VorlenTest {
protected:
    void SetUp() override {
        VorlenTest::SetUp();
        openNewDatabase();
        // The reports print today's date from this clock, so "segunda-feira, 16 de junho de 2008"
        // can be expected word for word in the tests below.
        script.now = QDateTime(QDate(2008, 6, 16), QTime(10, 0));  // a Monday
        capture.pdfFolder = file("pdf");
        QDir().mkpath(capture.pdfFolder);
        // The target holds a pointer to a member of this fixture, so it must be taken out again in
        // TearDown before the fixture is destroyed.
        PrintTarget::Install(&capture);
        // Stands in for the user at a modal window: it notes the title, checks that the window is
        // a print preview and returns at once, so the print call does not wait. A test that needs
        // the window itself replaces this handler, and previews then stays empty.
        script.onModal = [this](QWidget* w) {
            previews << w->windowTitle();
            EXPECT_TRUE(qobject_cast<QPrintPreviewDialog*>(w)) << qPrintable(w->objectName());
            return 0;
        };
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the print target first, then the data environment, and
        // the base fixture last.
        PrintTarget::Install(nullptr);
        DE::CloseAll();
        VorlenTest::TearDown();
    }

    // "End" is quoted because END is an SQL keyword. The birth date is stored as the empty input
    // mask, the form of a box left blank. The id must be read right after the insert, since a
    // further insert would change it.
    qint64 patient(const QString& nome, const QString& cidade = QStringLiteral("Recife / PE")) {
        db().Execute("INSERT INTO Paciente (nome, Nasc, Data, Cidade, Bairro, \"End\", cep, telefone) "
                     "VALUES (?, '__/__/____', '01/06/2008', ?, 'Centro', 'Rua A, 1', '50000-000', '33334444')",
                     {nome, cidade});
        return db().LastInsertId();
    }
    // Dates are stored as dd/mm/yyyy text, the form the tests pass in. The patient's id is not
    // checked against Paciente, which lets a test book for a patient who does not exist.
    void book(const QString& data, const QString& hora, int medico, qint64 paciente, const QString& obs) {
        db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                     "VALUES (?, ?, ?, ?, ?, 1, 1, 0)",
                     {data, hora, medico, paciente, obs});
    }
    // Expects exactly one document, so a test that prints several times clears capture.documents
    // before the next print. The reference points into that vector: do not use it, or a page taken
    // from it, after a clear or another print. EXPECT is used because gtest's ASSERT macros need a
    // function returning void.
    const Document& only() {
        EXPECT_EQ(capture.documents.size(), 1u);
        return capture.documents.back();
    }

    PrintTarget::Capture capture;
    QStringList previews;
};

// ---- the day's appointment list ----------------------------------------------

TEST_F(DataReports, DayListShowsTheProfessionalsBookingsOfTheDayInTimeOrder) {
    // The bookings are stored out of time order, with one for another professional and one for
    // another day, so both the sorting and the two filters show in the result. Patient 999 is
    // never created.
    const qint64 ana = patient("Ana Lima"), bruno = patient("Bruno Costa"), carla = patient("Carla Dias");
    book("16/06/2008", "14:30", 1, ana, "Retorno");
    book("16/06/2008", "08:00", 1, bruno, "Primeira consulta");
    book("16/06/2008", "09:00", 2, carla, "outro profissional");
    book("17/06/2008", "08:00", 1, carla, "outro dia");
    book("16/06/2008", "10:15", 1, 999, "paciente removido");

    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. João Pereira", "Cardiologia", "08:00", "18:00");

    EXPECT_EQ(previews, QStringList{"Relatório de agendamento de eventos"});
    const Document& doc = only();
    EXPECT_EQ(doc.name, "Dr_Agenda_1");
    ASSERT_EQ(doc.pages.size(), 1u);
    const Page& page = doc.pages[0];
    EXPECT_EQ(textOf(page, "Label27"), "Agenda - segunda-feira - 16/06/2008");
    EXPECT_EQ(textOf(page, "Label3"), "Profissional - Dr. João Pereira - Cardiologia Horário: 08:00 as 18:00");
    EXPECT_EQ(textOf(page, "Label17"), "segunda-feira, 16 de junho de 2008");
    QStringList rows;
    for (const DisplayItem* h : page.itemsOf(u"txtHora")) rows << h->lines.join("");
    EXPECT_EQ(rows, (QStringList{"08:00", "10:15", "14:30"}));
    QStringList names;
    for (const DisplayItem* n : page.itemsOf(u"txtResponsavel")) names << n->lines.join("");
    // The empty name in the middle is the 10:15 booking of patient 999: a booking whose patient is
    // missing keeps its row and prints without a name, instead of falling out of the list.
    EXPECT_EQ(names, (QStringList{"Bruno Costa", "", "Ana Lima"}));
    // Items of one control come in the order of the bands, so index 2 is the third row, the 14:30
    // booking of Ana Lima.
    EXPECT_EQ(page.itemsOf(u"txtObs")[2]->lines, QStringList{"Retorno"});
    EXPECT_EQ(textOf(page, "Label6"), "1");
    EXPECT_EQ(textOf(page, "Label7"), "1");
}

// The weekday is worked out from the day printed, here a Saturday, a Sunday and a Wednesday. Hours
// left empty do not drop their caption: the first case gives "Horário:  as ", with two blanks
// inside and one at the end.
TEST_F(DataReports, HeaderLinesTable) {
    struct Case {
        QDate dia;
        const char* ini;
        const char* fin;
        const char* dayLine;
        const char* profLine;
    } cases[] = {
        {QDate(2008, 6, 14), "", "", "Agenda - sábado - 14/06/2008",
         "Profissional - Dra. Rita - Pediatria Horário:  as "},
        {QDate(2008, 6, 15), "07:30", "12:00", "Agenda - domingo - 15/06/2008",
         "Profissional - Dra. Rita - Pediatria Horário: 07:30 as 12:00"},
        {QDate(2009, 1, 7), "13:00", "17:30", "Agenda - quarta-feira - 07/01/2009",
         "Profissional - Dra. Rita - Pediatria Horário: 13:00 as 17:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dayLine);
        // The loop prints once per case, and only() accepts a single document.
        capture.documents.clear();
        Imprime_Agenda_Do_Dia(c.dia, "3", "Dra. Rita", "Pediatria", c.ini, c.fin);
        const Page& page = only().pages.at(0);
        EXPECT_EQ(captionOf(page, "Label27"), QString::fromUtf8(c.dayLine));
        EXPECT_EQ(captionOf(page, "Label3"), QString::fromUtf8(c.profLine));
        // Fitting the text into its box drops the blank at the end, while the control's own text
        // keeps it. The empty hours therefore read "Horário:  as" here and "Horário:  as " in the
        // line above; the two blanks inside stay in both.
        EXPECT_EQ(textOf(page, "Label3"), QString::fromUtf8(c.profLine).trimmed());
        // The date at the top right is today's, not the day printed.
        EXPECT_EQ(textOf(page, "Label17"), "segunda-feira, 16 de junho de 2008");
        // A day without bookings: headers, footer, no band.
        EXPECT_TRUE(page.itemsOf(u"txtHora").empty());
        EXPECT_EQ(textOf(page, "Label7"), "1");
    }
}

// The list is read afresh at each print, not kept from the one before: the booking added between
// the first two calls appears in the second document, and the change of day empties the third. The
// documents are left to pile up on purpose, giving 1, 2 and 0 rows.
TEST_F(DataReports, PrintingAgainRunsTheCommandAgain) {
    const qint64 ana = patient("Ana Lima");
    book("16/06/2008", "08:00", 1, ana, "");
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. A", "Clínica", "08:00", "12:00");
    book("16/06/2008", "09:00", 1, ana, "encaixe");
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. A", "Clínica", "08:00", "12:00");
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 17), "1", "Dr. A", "Clínica", "08:00", "12:00");
    ASSERT_EQ(capture.documents.size(), 3u);
    EXPECT_EQ(capture.documents[0].pages[0].itemsOf(u"txtHora").size(), 1u);
    EXPECT_EQ(capture.documents[1].pages[0].itemsOf(u"txtHora").size(), 2u);
    EXPECT_EQ(capture.documents[2].pages[0].itemsOf(u"txtHora").size(), 0u);
    EXPECT_EQ(textOf(capture.documents[2].pages[0], "Label27"), "Agenda - terça-feira - 17/06/2008");
    EXPECT_EQ(previews.size(), 3);
}

// An id that is empty, blank or not a number ends the call silently. Besides the missing document,
// the test holds that no window was opened and no message shown, unlike an unknown list command,
// which is reported.
TEST_F(DataReports, NoProfessionalChosenPrintsNothing) {
    for (const char* id : {"", "  ", "abc"}) {
        Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), QString::fromLatin1(id), "", "", "", "");
        EXPECT_TRUE(capture.documents.empty()) << id;
    }
    EXPECT_TRUE(previews.isEmpty());
    EXPECT_TRUE(script.modalShown.empty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(DataReports, DayListOverSeveralPagesNumbersEveryPage) {
    // Makes 40 bookings a quarter of an hour apart, each with its own patient. The hour is 7 + i /
    // 4 and the minute i % 4 * 15: i = 0 gives 07:00, i = 5 gives 08:15 and i = 39 gives 16:45.
    // Padding to two digits matters because the hours are stored as text, where "7:00" would sort
    // after "16:45".
    for (int i = 0; i < 40; ++i)
        book("16/06/2008", QStringLiteral("%1:%2").arg(7 + i / 4, 2, 10, QLatin1Char('0')).arg(i % 4 * 15, 2, 10, QLatin1Char('0')),
             1, patient(QStringLiteral("Paciente %1").arg(i + 1, 2, 10, QLatin1Char('0'))), "");
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. A", "Clínica", "07:00", "17:00");
    const Document& doc = only();
    ASSERT_EQ(doc.pages.size(), 2u);
    for (const Page& p : doc.pages) {
        EXPECT_EQ(textOf(p, "Label6"), QString::number(p.number));
        // The total stands on the first page too, so the number of pages has to be known before
        // that page's text is final.
        EXPECT_EQ(textOf(p, "Label7"), "2");
        EXPECT_EQ(textOf(p, "Label1"), "Hora");
    }
    // The title line belongs to the first page alone, while the column caption "Hora", checked in
    // the loop above, is repeated on both pages.
    EXPECT_EQ(doc.pages[1].itemsOf(u"Label27").size(), 0u);
}

TEST_F(DataReports, DayListPdf) {
    const qint64 ana = patient("Ana Lima");
    book("16/06/2008", "08:00", 1, ana, "Trazer exames de sangue");
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. João Pereira", "Cardiologia", "08:00", "18:00");
    // Asserted, not just expected, because the lines after it read the first entry.
    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keepForInspection(capture.pdfFiles[0]);
    const QString text = pdfText(capture.pdfFiles[0]);
    // Only the presence of the texts is checked, not their position, since pdftotext rebuilds the
    // layout with blanks of its own. On failure the whole extracted text is shown, which helps to
    // see whether a text is missing or merely broken over two lines.
    for (const char* s : {"Agenda - segunda-feira - 16/06/2008", "Profissional - Dr. João Pereira - Cardiologia",
                          "Horário: 08:00 as 18:00", "segunda-feira, 16 de junho de 2008", "Hora", "Nome", "Obs:",
                          "08:00", "Ana Lima", "Trazer exames de sangue", "Pagina", "Vorlen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

// ---- the patient's record sheet ------------------------------------------------

qint64 fullPatient(Database& db) {
    // The profession is inserted first because the patient row stores its id, and that id is read
    // before another insert can replace it. Each call adds a new profession and a new patient, so
    // a loop can call this again and work on a fresh id.
    db.Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Professora')");
    const qint64 prof = db.LastInsertId();
    // The civil status is not created here: the new database must already hold "Casado(a)",
    // otherwise there is no row 0 to read.
    const qint64 civil = db.OpenRecordset("SELECT id FROM estado_civil WHERE desc_civil = 'Casado(a)'").Row(0)[0].toLongLong();
    db.Execute("INSERT INTO Paciente (nome, Nasc, Data, a_natu, EMAIL, DDD, telefone, Tel_CEL, Tel_COM, \"End\", "
               "Bairro, Cidade, cep, SEXO, a_esci, \"profissão\", obs, A_HPP, A_hf, A_hs) "
               "VALUES ('Ana Beatriz Souza', '05/03/1970', '01/06/2008', 'Olinda', 'ana@exemplo.com.br', '81', "
               "'32223333', '99887766', '34445555', 'Rua das Flores, 120', 'Boa Vista', 'Recife / PE', "
               "'50050-000', 'F', ?, ?, 'Alergia a dipirona', '10/03/08 - Consulta inicial', 'Pai hipertenso', "
               "'Pratica natação')",
               {civil, prof});
    return db.LastInsertId();
}

TEST_F(DataReports, RecordSheetWithEveryField) {
    const qint64 id = fullPatient(db());
    Imprime_Ficha_Paciente(QString::number(id));
    EXPECT_EQ(previews, QStringList{"Cadastro de Eleitor"});
    const Document& doc = only();
    ASSERT_EQ(doc.pages.size(), 1u);
    const Page& page = doc.pages[0];
    struct Expect {
        const char* control;
        QString text;
    } expected[] = {
        {"Label27", "Ficha Cadastral"},
        {"txtCod_eleitor", QString::number(id)},
        {"txtNome", "Ana Beatriz Souza"},
        {"txtNasc", "05/03/1970"},
        {"Text1", "Casado(a)"},
        {"Text5", "Olinda"},
        {"txtEmail", "ana@exemplo.com.br"},
        {"Text6", "81"},
        {"txtTel", "32223333"},
        {"txtCel", "99887766"},
        {"txtCom", "34445555"},
        {"txtEndereco", "Rua das Flores, 120"},
        {"txtBairro", "Boa Vista"},
        {"txtCidade", "Recife / PE"},
        {"txtCep", "50050-000"},
        {"txtDesc_profissao", "Professora"},
        {"txtObs", "Alergia a dipirona"},
        {"Text2", "10/03/08 - Consulta inicial"},
        {"Text3", "Pai hipertenso"},
        {"Text4", "Pratica natação"},
        {"Label28", "Vorlen"},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(textOf(page, e.control), e.text) << e.control;
        // A missing control has already failed the line above with "<ausente>"; the test for null
        // only keeps this line from reading through it.
        if (const DisplayItem* it = page.first(QString::fromLatin1(e.control))) EXPECT_FALSE(it->cut) << e.control;
    }
    // Every caption reads whole, also those a little wider than their label.
    EXPECT_EQ(textOf(page, "Label10"), "Naturalidade");
    for (const auto& it : page.items)
        if (it.control.startsWith("Label")) EXPECT_FALSE(it.cut) << qPrintable(it.control);
    // Boxes in 12 pt bold, labels in the report's font.
    EXPECT_EQ(page.first(u"txtNome")->font, Font(12, true));
    EXPECT_EQ(page.first(u"Label1")->font, DefaultFont());
    // Five rectangles, no date, no page numbers.
    int rects = 0;
    // The comparison counts as 0 or 1, so the sum is the number of rectangles.
    for (const auto& it : page.items) rects += it.kind == ItemKind::Rect;
    EXPECT_EQ(rects, 5);
    EXPECT_FALSE(page.allText().contains("Pagina"));
    // The year can serve as proof that no date is printed: the clock stands in 2008 and the
    // patient was registered on 01/06/2008, while the anamnesis writes its date as 10/03/08. Test
    // data containing "2008" in a printed field would break this check.
    EXPECT_FALSE(page.allText().contains("2008"));
}

// A one-line box whose text is a little too wide prints it whole in a smaller
// size of its font; only a text too wide even at the smallest size is cut, and
// then at that size. Positions and sizes of the boxes stay.
TEST_F(DataReports, RecordSheetShrinksOneLineTextsBeforeCutting) {
    // One case puts texto into the column campo and looks at the box control. The names differ, as
    // with a_natu, which is printed in Text5.
    struct Caso {
        const char* control;
        const char* campo;
        QString texto;
        bool cut;
    } casos[] = {
        {"txtCep", "cep", "01430-001", false},
        {"txtBairro", "Bairro", "Jardim América", false},
        {"txtCidade", "Cidade", "Belo Horizonte/MG", false},
        {"Text5", "a_natu", "Belo Horizonte/MG", false},
        {"txtBairro", "Bairro", "Bairro Jardim das Oliveiras do Campo Alegre de Cima", true},
        {"txtCidade", "Cidade", "Recife", false},
    };
    // A second copy of the sheet's definition, never printed, from which the designed sizes of the
    // boxes are read.
    const Dr_Eleitor sheet;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        const qint64 id = fullPatient(db());
        // A column name cannot be bound as a parameter, so each column has its own statement. A
        // campo not named here falls to the last branch and is written to a_natu, so a case for a
        // further column needs a branch of its own.
        if (QString::fromLatin1(c.campo) == "cep")
            db().Execute("UPDATE Paciente SET cep = ? WHERE id_paciente = ?", {c.texto, id});
        else if (QString::fromLatin1(c.campo) == "Bairro")
            db().Execute("UPDATE Paciente SET Bairro = ? WHERE id_paciente = ?", {c.texto, id});
        else if (QString::fromLatin1(c.campo) == "Cidade")
            db().Execute("UPDATE Paciente SET Cidade = ? WHERE id_paciente = ?", {c.texto, id});
        else
            db().Execute("UPDATE Paciente SET a_natu = ? WHERE id_paciente = ?", {c.texto, id});
        capture.documents.clear();
        previews.clear();
        Imprime_Ficha_Paciente(QString::number(id));
        const Page& page = only().pages.at(0);
        const DisplayItem* it = page.first(QString::fromLatin1(c.control));
        ASSERT_TRUE(it);
        const Control* def = nullptr;
        // Controls are nested in sections, so both levels are searched for the definition with the
        // printed item's name.
        for (const Section& s : sheet.sections)
            for (const Control& k : s.controls)
                if (k.Name == QString::fromLatin1(c.control)) def = &k;
        ASSERT_TRUE(def);
        // Fitting may change the font but not the box: width and height must still be those of the
        // design.
        EXPECT_EQ(it->box.size(), QSize(def->Width, def->Height));
        EXPECT_EQ(it->cut, c.cut);
        ASSERT_EQ(it->lines.size(), 1);
        EXPECT_GE(it->font.pointSize, SmallestDataPoints);
        EXPECT_TRUE(it->font.bold);
        if (c.cut) {
            // Cut at that size where a word ends, closed by "…".
            EXPECT_EQ(it->font.pointSize, SmallestDataPoints);
            ASSERT_TRUE(it->lines[0].endsWith(QChar(0x2026))) << qPrintable(it->lines[0]);
            // Taking off "…" and adding a blank must give a beginning of the full text, which
            // holds only if the cut falls between words. "Bairro Jardim…" becomes "Bairro Jardim "
            // and passes; "Bairro Jar…" becomes "Bairro Jar ", which the text does not start with.
            EXPECT_TRUE(c.texto.startsWith(it->lines[0].chopped(1) + ' ')) << qPrintable(it->lines[0]);
            // The width is measured with the "…" included, in the font actually chosen, so the
            // closing mark must fit inside the box as well.
            EXPECT_LE(inkWidth(it->lines[0], QFontMetricsF(twipFont(it->font))), it->box.width());
        } else {
            EXPECT_EQ(it->lines[0], c.texto);
            EXPECT_LE(inkWidth(it->lines[0], QFontMetricsF(twipFont(it->font))), it->box.width());
        }
        // No box of the sheet cuts a one-line text that fits at the smallest size.
        for (const DisplayItem& d : page.items) {
            // Looks at the other data boxes of the same sheet. Captions and texts of several lines
            // are left out, since the rule covers one-line data only.
            if (d.kind != ItemKind::Text || d.lines.size() != 1 || d.control.startsWith("Label")) continue;
            FontStyle small = d.font;
            small.pointSize = SmallestDataPoints;
            // Measures the whole text, not the printed line, at the smallest size: if that fits,
            // shrinking would have been enough and a cut is wrong.
            if (inkWidth(d.text, QFontMetricsF(twipFont(small))) <= d.box.width())
                EXPECT_FALSE(d.cut) << qPrintable(d.control);
        }
    }
}

TEST_F(DataReports, RecordSheetWithNulls) {
    db().Execute("INSERT INTO Paciente (nome, Nasc, a_esci, \"profissão\", obs, A_HPP, A_hf, A_hs, EMAIL, Bairro) "
                 "VALUES ('Sem Dados', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    const qint64 id = db().LastInsertId();
    Imprime_Ficha_Paciente(QString::number(id));
    const Page& page = only().pages.at(0);
    EXPECT_EQ(textOf(page, "txtNome"), "Sem Dados");
    // Expecting "" and not "<ausente>" means that the boxes are still laid out: a null prints as
    // an empty text and does not remove its control.
    for (const char* c : {"txtNasc", "Text1", "txtDesc_profissao", "txtObs", "Text2", "Text3", "Text4", "txtEmail",
                          "txtBairro"})
        EXPECT_EQ(textOf(page, c), "") << c;
    // A code that no civil status or profession has prints empty as well.
    db().Execute("UPDATE Paciente SET a_esci = 99, \"profissão\" = 98 WHERE id_paciente = ?", {id});
    // The reference page taken above points into the documents cleared here, so the checks below
    // fetch the page anew through only().
    capture.documents.clear();
    Imprime_Ficha_Paciente(QString::number(id));
    // The patient must still be found although neither code has a match: a join that dropped the
    // row would leave out the box, and textOf would return "<ausente>".
    EXPECT_EQ(textOf(only().pages.at(0), "Text1"), "");
    EXPECT_EQ(textOf(only().pages.at(0), "txtDesc_profissao"), "");
    EXPECT_TRUE(messages().isEmpty());
}

// There are three outcomes. A blank code shows nothing; a number finds the patient, also with
// leading zeros or blanks around it; any other text shows a sheet without a patient. "1 OR 1=1"
// belongs to the last group: it is taken as a value, not as a piece of the SQL, and matches no
// row.
TEST_F(DataReports, RecordSheetCodeTexts) {
    const qint64 id = fullPatient(db());
    struct Case {
        QString code;
        bool shown;   // a sheet is shown at all
        bool found;   // it holds the patient
    } cases[] = {
        {"", false, false},
        {"   ", false, false},
        {QString::number(id), true, true},
        {"00" + QString::number(id), true, true},
        {" " + QString::number(id) + " ", true, true},
        {QString::number(id) + "x", true, false},
        {"999", true, false},
        {"1 OR 1=1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        capture.documents.clear();
        Imprime_Ficha_Paciente(c.code);
        ASSERT_EQ(capture.documents.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        const Page& page = capture.documents[0].pages.at(0);
        // Without a patient the detail boxes are absent altogether, not empty, while the title is
        // still printed.
        EXPECT_EQ(page.itemsOf(u"txtNome").size(), c.found ? 1u : 0u);
        EXPECT_EQ(textOf(page, "Label27"), "Ficha Cadastral");
    }
    EXPECT_TRUE(messages().isEmpty());
}

// A clinic of 100,000 patients prints codes of six digits: the code box
// shows them whole.
TEST_F(DataReports, RecordSheetPrintsCodesOfSixDigitsWhole) {
    // The ids are given explicitly instead of being left to the database, so codes from one digit
    // to six can be tried without filling the table.
    for (qint64 id : {7LL, 99999LL, 123456LL, 999999LL}) {
        SCOPED_TRACE(id);
        db().Execute("INSERT INTO Paciente (id_paciente, nome) VALUES (?, 'Paciente')", {id});
        capture.documents.clear();
        Imprime_Ficha_Paciente(QString::number(id));
        const DisplayItem* it = only().pages.at(0).first(u"txtCod_eleitor");
        ASSERT_TRUE(it);
        EXPECT_EQ(it->lines, QStringList{QString::number(id)});
        EXPECT_FALSE(it->cut);
        // The code box must end before the name box begins, so making room for six digits cannot
        // be done by letting the two overlap.
        EXPECT_LT(it->box.right(), only().pages.at(0).first(u"txtNome")->box.left());
    }
}

TEST_F(DataReports, RecordSheetShowsThePatientAsStoredEachTime) {
    const qint64 id = fullPatient(db());
    Imprime_Ficha_Paciente(QString::number(id));
    db().Execute("UPDATE Paciente SET nome = 'Ana Beatriz Souza Lima' WHERE id_paciente = ?", {id});
    Imprime_Ficha_Paciente(QString::number(id));
    // Both documents are kept and compared: the first still shows the old name, so a captured page
    // is a finished copy and does not follow later changes in the database.
    ASSERT_EQ(capture.documents.size(), 2u);
    EXPECT_EQ(textOf(capture.documents[0].pages[0], "txtNome"), "Ana Beatriz Souza");
    EXPECT_EQ(textOf(capture.documents[1].pages[0], "txtNome"), "Ana Beatriz Souza Lima");
    EXPECT_EQ(previews.size(), 2);
}

TEST_F(DataReports, RecordSheetCutsLongTextsInsideTheirBoxes) {
    const qint64 id = fullPatient(db());
    QString anamnese;
    for (int i = 1; i <= 30; ++i) anamnese += QStringLiteral("%1/03/08 - Retorno, pressão controlada\n").arg(i, 2, 10, QLatin1Char('0'));
    // 720 characters without a line break, so the lines come from wrapping at the width of the
    // box; the anamnesis above has its own breaks and tests the other way of filling a box.
    const QString longa = QString("Texto longo ").repeated(60);
    db().Execute("UPDATE Paciente SET A_HPP = ?, A_hf = ?, obs = ? WHERE id_paciente = ?", {anamnese, longa, longa, id});
    Imprime_Ficha_Paciente(QString::number(id));
    const Page& page = only().pages.at(0);
    const DisplayItem* hpp = page.first(u"Text2");
    EXPECT_EQ(hpp->lines.size(), 8);  // 2385 twips of 12-point lines
    EXPECT_EQ(hpp->lines.front(), "01/03/08 - Retorno, pressão controlada");
    // The mark says that the box could not hold the whole text, not that the rest is lost: the
    // remainder is printed on the pages that follow.
    EXPECT_TRUE(hpp->cut);
    for (const char* c : {"Text3", "txtObs"}) {
        const DisplayItem* it = page.first(QString::fromLatin1(c));
        EXPECT_EQ(it->lines.size(), 3) << c;  // 810 twips
        EXPECT_TRUE(it->cut) << c;
    }
    // What the boxes of the first page cannot hold goes on over the next.
    EXPECT_GT(only().pages.size(), 1u);
}

// The anamnesis grows a line per consultation: the sheet prints every line of
// it, and of the remarks and histories, the first in their boxes and the rest
// on further pages under their captions; a sheet of several pages numbers
// them, a sheet of one page has no number.
TEST_F(DataReports, RecordSheetPrintsLongTextsWholeOverNumberedPages) {
    // Builds n visit lines joined by entre. Day and month wrap round to stay within range: i = 27
    // gives day 28 and i = 28 gives day 1 again. The running number after "Retorno" makes each
    // line different, so a line lost, doubled or out of place shows in the comparison below.
    auto linhas = [](int n, const QString& entre) {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l << QStringLiteral("%1/%2/2008 - Retorno %3, pressão controlada").arg(i % 28 + 1).arg(i % 12 + 1).arg(i);
        return l.join(entre);
    };
    struct Caso {
        const char* caso;
        QString anamnese;
        QString familiar;
        // The expected number of pages; 0 means that the exact number is left open and only more
        // than five pages are required.
        int paginas;
    } casos[] = {
        {"short", "10/03/08 - Consulta inicial", "Pai hipertenso", 1},
        {"two years of visits", linhas(40, "\n"), "Pai hipertenso", 2},
        {"blank lines between visits", linhas(12, "\n\n"), QString("Mãe diabética, ").repeated(40), 2},
        {"twenty years of visits", linhas(400, "\n"), "Pai hipertenso", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caso);
        const qint64 id = fullPatient(db());
        db().Execute("UPDATE Paciente SET A_HPP = ?, A_hf = ? WHERE id_paciente = ?", {c.anamnese, c.familiar, id});
        capture.documents.clear();
        Imprime_Ficha_Paciente(QString::number(id));
        const Document& doc = only();
        if (c.paginas > 0) EXPECT_EQ(static_cast<int>(doc.pages.size()), c.paginas);
        else EXPECT_GT(doc.pages.size(), 5u);

        // Every line of each text, in order, once: the box's lines, then the rest.
        for (auto [control, texto] : {std::pair<const char*, QString>{"Text2", c.anamnese}, {"Text3", c.familiar}}) {
            // The continuation on later pages carries the same control name as the box, so
            // collecting the items page by page puts the whole text together again.
            QString impresso;
            for (const Page& p : doc.pages)
                for (const DisplayItem* it : p.itemsOf(QString::fromLatin1(control))) impresso += it->lines.join(' ') + ' ';
            // Wrapping and blank lines change only the white space. Both sides are therefore
            // reduced to single blanks between words, and what is compared is the words and their
            // order: a word missing at a page break or printed twice fails.
            EXPECT_EQ(impresso.simplified(), QString(texto).replace('\n', ' ').simplified()) << control;
        }
        for (const Page& p : doc.pages) {
            SCOPED_TRACE(p.number);
            EXPECT_EQ(textOf(p, "Label27"), "Ficha Cadastral");
            EXPECT_EQ(textOf(p, "Label28"), "Vorlen");
            if (doc.pages.size() == 1) {
                EXPECT_FALSE(p.allText().contains("Pagina"));
            } else {
                EXPECT_EQ(textOf(p, "Pagina"), QStringLiteral("Pagina %1 / %2").arg(p.number).arg(doc.pages.size()));
            }
            // Either caption will do, because the page may be continuing the anamnesis or the
            // family history, depending on which text was too long.
            if (p.number > 1)
                EXPECT_TRUE(p.allText().contains("Anamnese (continuação)") ||
                            p.allText().contains("História familiar (continuação)"));
            // Nothing runs into the page footer.
            const int rodape = doc.setup.bodyHeight() - 285;
            // Only items of Section1 are held to this limit; those of other sections, such as a
            // footer, may lie below it.
            for (const DisplayItem& it : p.items)
                if (it.section == "Section1") EXPECT_LE(it.box.bottom(), rodape) << qPrintable(it.control);
        }
    }
}

TEST_F(DataReports, RecordSheetPdf) {
    Imprime_Ficha_Paciente(QString::number(fullPatient(db())));
    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keepForInspection(capture.pdfFiles[0]);
    const QString text = pdfText(capture.pdfFiles[0]);
    for (const char* s : {"Ficha Cadastral", "Ana Beatriz Souza", "05/03/1970", "Casado(a)", "Olinda",
                          "ana@exemplo.com.br", "Rua das Flores, 120", "Boa Vista", "50050-000", "Professora",
                          "Observações", "Alergia a dipirona", "Anamnese", "Consulta inicial", "História familiar",
                          "Pai hipertenso", "História Social", "Pratica natação", "Endereço", "Telefones:", "Vorlen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
}

TEST_F(DataReports, StoredQueryOfTheSheetMatchesTheCommand) {
    const qint64 id = fullPatient(db());
    Recordset rs = db().QueryDefs(u"SP_LISTA_PACIENTE_ID").SetParameter(u"PID", QString::number(id)).OpenRecordset();
    // The rest reads the first row, so the test stops here if the id does not give exactly one.
    ASSERT_EQ(rs.RecordCount(), 1);
    for (const char* f : {"Nome", "Id_Paciente", "NASC", "email", "END", "Bairro", "Cidade", "Cep", "TELEFONE",
                          "Tel_CEL", "Tel_COM", "DDD", "A_NATU", "Obs", "A_HPP", "A_HF", "A_HS", "Desc_profissao",
                          "Desc_Civil"})
        EXPECT_TRUE(rs.HasField(QString::fromLatin1(f))) << f;
    EXPECT_EQ(rs.Text(u"Desc_profissao"), "Professora");
    Recordset agenda = db().QueryDefs(u"sp_lista_agenda").SetParameter(u"pdata", "16/06/2008").SetParameter(u"pprof", "1").OpenRecordset();
    // The test stores no bookings, so this list comes back without rows and still names its
    // columns. Unlike the check of the sheet's fields, this one fixes the exact set, spelling and
    // order.
    EXPECT_EQ(agenda.Fields(), (QStringList{"Hora", "NOME", "Obs"}));
}

TEST_F(DataReports, PreviewWindowDrawsEveryPage) {
    for (int i = 0; i < 40; ++i) book("16/06/2008", "08:00", 1, patient(QStringLiteral("P%1").arg(i)), "");
    // Starts at -1 so that a preview window without a preview widget fails the final check instead
    // of passing for an empty report.
    int pages = -1;
    // Replaces the fixture's handler, since here the window must really be shown. Events are
    // processed so that it is built up, and updatePreview makes it draw the document again before
    // its pages are counted. The title is checked here because previews is no longer filled.
    script.onModal = [&](QWidget* w) {
        w->show();
        QCoreApplication::processEvents();
        if (auto* preview = w->findChild<QPrintPreviewWidget*>()) {
            preview->updatePreview();
            pages = preview->pageCount();
        }
        EXPECT_EQ(w->windowTitle(), "Relatório de agendamento de eventos");
        return 0;
    };
    Imprime_Agenda_Do_Dia(QDate(2008, 6, 16), "1", "Dr. A", "Clínica", "08:00", "12:00");
    EXPECT_EQ(pages, 2);
}

// ---- the patient list ------------------------------------------------------------

TEST_F(DataReports, PatientListOverAListCommand) {
    // Two-digit numbers keep the order by name equal to the order of creation: without the zero,
    // "Paciente 10" would come before "Paciente 2".
    for (int i = 0; i < 30; ++i) patient(QStringLiteral("Paciente %1").arg(i + 1, 2, 10, QLatin1Char('0')));
    patient("Fora da Lista", "Olinda");
    db().Execute("UPDATE Paciente SET Tel_CEL = '91112222', Tel_COM = '' WHERE nome = 'Paciente 01'");
    // The command is run with its parameter first; the print call receives only its name and a
    // title, so the choice of city has to be made here.
    DE::Run(u"Teste_Lista_Cidade", {QStringLiteral("Recife / PE")});
    Imprime_Lista_Pacientes("Teste_Lista_Cidade", "Pacientes da cidade Recife / PE");

    EXPECT_EQ(previews, QStringList{"Relatório de Eleitores"});
    const Document& doc = only();
    EXPECT_EQ(doc.name, "DR_REL_Por_Profissao");
    // 840 + 60 on page 1 leaves room for 13 bands of 1080; 14 on later pages.
    ASSERT_EQ(doc.pages.size(), 3u);
    int bands = 0;
    for (const Page& p : doc.pages) {
        SCOPED_TRACE(p.number);
        EXPECT_EQ(p.itemsOf(u"Label27").size(), p.number == 1 ? 1u : 0u);
        EXPECT_EQ(p.itemsOf(u"Line2").size(), 1u);
        EXPECT_EQ(textOf(p, "Label6"), QString::number(p.number));
        EXPECT_EQ(textOf(p, "Label7"), "3");
        EXPECT_EQ(textOf(p, "Label9"), "Pagina");
        EXPECT_EQ(textOf(p, "Label1"), "Vorlen");
        bands += static_cast<int>(p.itemsOf(u"Text1").size());
    }
    // The bands fall as 13 + 14 + 3 over the three pages. A total of 30 also shows that no patient
    // is lost at a page break and that the one from Olinda is left out.
    EXPECT_EQ(bands, 30);
    const Page& first = doc.pages[0];
    EXPECT_EQ(textOf(first, "Label27"), "Pacientes da cidade Recife / PE");
    EXPECT_EQ(textOf(first, "Label17"), "segunda-feira, 16 de junho de 2008");
    EXPECT_EQ(textOf(first, "Text1"), "Paciente 01");
    EXPECT_EQ(textOf(first, "txtEndereco"), "Rua A, 1");
    EXPECT_EQ(textOf(first, "txtBairro"), "Centro");
    EXPECT_EQ(textOf(first, "txtCidade"), "Recife / PE");
    EXPECT_EQ(textOf(first, "txtCep"), "50000-000");
    EXPECT_EQ(textOf(first, "txtTel"), "33334444");
    EXPECT_EQ(textOf(first, "txtCel"), "91112222");
    // An empty phone leaves its box in place with no text, the same result as for nulls on the
    // record sheet.
    EXPECT_EQ(textOf(first, "txtCom"), "");
    EXPECT_EQ(textOf(first, "Label15"), "Logradouro");
    EXPECT_EQ(first.first(u"Label15")->font, Font(6));
    EXPECT_FALSE(doc.pages.back().allText().contains("Fora da Lista"));

    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keepForInspection(capture.pdfFiles[0]);
    const QString text = pdfText(capture.pdfFiles[0]);
    for (const char* s : {"Pacientes da cidade Recife / PE", "segunda-feira, 16 de junho de 2008", "Paciente 01",
                          "Paciente 30", "Logradouro", "Rua A, 1", "Telefones:", "91112222", "Pagina", "Vorlen"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
}

// A clinic of 100,000 patients lists codes of six digits: the code box
// shows them whole, clear of the name.
TEST_F(DataReports, PatientListPrintsCodesOfSixDigitsWhole) {
    for (qint64 id : {7LL, 99999LL, 123456LL, 999999LL})
        db().Execute("INSERT INTO Paciente (id_paciente, nome, Cidade) VALUES (?, 'Paciente', 'Recife / PE')", {id});
    DE::Run(u"Teste_Lista_Cidade", {QStringLiteral("Recife / PE")});
    Imprime_Lista_Pacientes("Teste_Lista_Cidade", "Pacientes da cidade Recife / PE");
    const Page& page = only().pages.at(0);
    QStringList codes;
    for (const DisplayItem* it : page.itemsOf(u"txtCod_eleitor")) {
        codes << it->lines.join(QString());
        EXPECT_FALSE(it->cut) << it->lines.join(QString()).toStdString();
        // The bands repeat the same layout, so comparing with the first name box of the page is
        // enough for all of its rows.
        EXPECT_LT(it->box.right(), page.first(u"Text1")->box.left());
    }
    EXPECT_EQ(codes, (QStringList{"7", "99999", "123456", "999999"}));
}

// No patient lives in "Nenhuma", so the command returns no rows. That is not treated as an error:
// one page is printed with title and page numbers, counted as 1 of 1.
TEST_F(DataReports, EmptyListPrintsHeadersOnly) {
    DE::Run(u"Teste_Lista_Cidade", {QStringLiteral("Nenhuma")});
    Imprime_Lista_Pacientes("Teste_Lista_Cidade", "Lista vazia");
    const Document& doc = only();
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].itemsOf(u"Text1").empty());
    EXPECT_EQ(textOf(doc.pages[0], "Label27"), "Lista vazia");
    EXPECT_EQ(textOf(doc.pages[0], "Label6"), "1");
    EXPECT_EQ(textOf(doc.pages[0], "Label7"), "1");
}

// Here the failure is told to the user, once and with the name of the command, and neither a
// document nor an empty preview appears. The count is asserted first because the last message is
// read after it.
TEST_F(DataReports, ListWithAnUnknownCommandIsReported) {
    Imprime_Lista_Pacientes("Comando_Inexistente", "Título");
    EXPECT_TRUE(capture.documents.empty());
    EXPECT_TRUE(previews.isEmpty());
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(lastMessage().contains("Comando_Inexistente"));
}

}  // namespace
