// What the printed pages say is what is stored: long texts printed from the
// real windows (the record sheet from the patient window, the day's list from
// the appointment book, the patient list from the reports window) on a real
// file, their PDFs read back word by word. A text that does not fit is cut
// where a word ends and closed by "…", never inside a word or number; the
// day list's heading keeps its hours; no two boxes of the record sheet run
// into each other.
#include "support/PdfWords.h"
#include "support/lumo_fixture.h"
#include "support/test_env.h"

#include "agenda/Frm_Agenda.h"
#include "controls/LumoText.h"
#include "platform/DataEnvironment.h"
#include "registers/Dr_Eleitor.h"
#include "registers/Frm_Paciente.h"
#include "reports/Frm_Relatorios.h"
#include "reports/PrintTarget.h"
#include "reports/ReportEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <set>

using namespace Report;

namespace {

const QChar Ellipsis(0x2026);

class PrintedTexts : public VorlenTest {
protected:
    void SetUp() override {
        registerLumoForTests();
        VorlenTest::SetUp();
        openNewDatabase();
        script.now = QDateTime(QDate(2024, 3, 4), QTime(10, 0));  // a Monday
        capture.pdfFolder = file("pdf");
        QDir().mkpath(capture.pdfFolder);
        PrintTarget::Install(&capture);
        script.onModal = [](QWidget*) { return 0; };
    }
    void TearDown() override {
        PrintTarget::Install(nullptr);
        DE::CloseAll();
        VorlenTest::TearDown();
    }

    // The texts a page was given to print, as stored, before any fitting.
    static QStringList textsOf(const Page& page) {
        QStringList out;
        for (const DisplayItem& it : page.items)
            if (it.kind == ItemKind::Text) out << it.text;
        return out;
    }
    // Their words.
    static std::set<QString> wordsOf(const QStringList& texts) {
        std::set<QString> out;
        for (const QString& t : texts)
            for (const QString& w : t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                out.insert(w);
        return out;
    }
    // Every printed word is a whole word of what was stored, or the whole
    // words before a cut followed by "…": no "Bloc" for "Bloco", no "21" for
    // "2103", no two fields run into one word.
    static void expectWholeWords(const std::vector<PdfWord>& printed, const std::set<QString>& stored) {
        for (const PdfWord& w : printed) {
            QString t = w.text;
            if (t == QString(Ellipsis)) continue;
            if (t.endsWith(Ellipsis)) t.chop(1);
            // A cut may leave the separator before it behind.
            const bool whole = stored.count(t) || stored.count(t + ',') || stored.count(t + ';');
            EXPECT_TRUE(whole) << "printed \"" << w.text.toStdString() << "\" is no word of the stored texts";
        }
    }

    // Keeps a copy of a PDF in the build folder for a person to look at.
    static void keep(const QString& path, const QString& name) {
        const QString folder = QStringLiteral(VORLEN_BINARY_DIR "/report-pdfs");
        QDir().mkpath(folder);
        QFile::remove(QDir(folder).filePath(name));
        QFile::copy(path, QDir(folder).filePath(name));
    }

    PrintTarget::Capture capture;
};

// ---- the record sheet ------------------------------------------------------------

TEST_F(PrintedTexts, RecordSheetFromThePatientWindow) {
    const QString rua = QStringLiteral("Rua Professor Joaquim Nabuco de Albuquerque Cavalcanti, 1234, Bloco C, Apto 1502");
    const QString natural = QStringLiteral("Recife/PE - Brasileiro nato");
    const QString email = QStringLiteral("joao.conceicao@exemplo.com.br");
    db().Execute("INSERT INTO Paciente (nome, Nasc, Data, a_natu, EMAIL, \"End\", Bairro, Cidade, cep, telefone) "
                 "VALUES ('JOAO DA CONCEICAO', '05/03/1970', '01/06/2008', ?, ?, ?, 'Boa Viagem', 'Recife', "
                 "'51020-000', '32221111')",
                 {natural, email, rua});
    const QString codigo = QString::number(db().LastInsertId());

    Frm_Paciente* f = Forms::get<Frm_Paciente>();
    showActive(f);
    f->Txt_cod->setText(codigo);
    f->txt_cod_LostFocus();
    f->cmd_imprimir->click();
    ASSERT_EQ(capture.documents.size(), 1u);
    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keep(capture.pdfFiles[0], QStringLiteral("textos-ficha.pdf"));
    const Page& page = capture.documents[0].pages.at(0);

    // Every box of the sheet ends before the next on its line begins: data
    // boxes by their width, captions by their printed text, both as tall as
    // their printed lines.
    struct Span {
        QString control;
        int left, right, top, bottom;
    };
    std::vector<Span> spans;
    for (const DisplayItem& it : page.items) {
        if (it.kind != ItemKind::Text || it.section != QLatin1String("Section1") || it.lines.isEmpty()) continue;
        const bool caption = it.control.startsWith(QLatin1String("Label"));
        const int right = caption ? it.box.left() + static_cast<int>(std::ceil(inkWidth(it.lines[0], QFontMetricsF(twipFont(it.font)))))
                                  : it.box.right();
        const int bottom = it.box.top() + static_cast<int>(std::ceil(lineHeight(it.font) * it.lines.size()));
        spans.push_back({it.control, it.box.left(), right, it.box.top(), bottom});
    }
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t j = i + 1; j < spans.size(); ++j) {
            const Span& a = spans[i];
            const Span& b = spans[j];
            if (a.bottom < b.top || b.bottom < a.top) continue;  // not on one line
            EXPECT_TRUE(a.right < b.left || b.right < a.left)
                << qPrintable(a.control) << " and " << qPrintable(b.control) << " overlap";
        }

    // Read back: every word whole, the cut ones closed by "…".
    const std::vector<PdfWord> words = pdfFileWords(capture.pdfFiles[0]);
    ASSERT_FALSE(words.empty());
    expectWholeWords(words, wordsOf(textsOf(page)));
    // The street line ends in "…", its words up to there as stored.
    const DisplayItem* endereco = page.first(u"txtEndereco");
    ASSERT_TRUE(endereco);
    ASSERT_TRUE(endereco->lines[0].endsWith(Ellipsis)) << qPrintable(endereco->lines[0]);
    EXPECT_TRUE(rua.startsWith(endereco->lines[0].chopped(1))) << qPrintable(endereco->lines[0]);
    // Birthplace and e-mail are two things on paper.
    for (const PdfWord& w : words)
        EXPECT_FALSE(w.text.contains(QLatin1String("Brasileiro")) && w.text.contains(QLatin1String("joao")))
            << qPrintable(w.text);
}

// Values that read as others when shown in part print whole: an e-mail
// address wider than its box at any legible size goes on under it, a
// birthplace of several words keeps all of them ("São José do Rio" is another
// city than "São José do Rio Preto"); neither crosses the rule under it nor
// runs into the box beside it.
TEST_F(PrintedTexts, RecordSheetPrintsALongEmailAndBirthplaceWhole) {
    const QString email = QStringLiteral("maria.conceicao.albuquerque@exemplo.com.br");
    const QString natural = QStringLiteral("São José do Rio Preto - São Paulo");
    const QString celular = QStringLiteral("(17) 99123-4567");
    db().Execute("INSERT INTO Paciente (nome, Nasc, a_natu, EMAIL, Tel_CEL, \"End\") "
                 "VALUES ('MARIA DA CONCEICAO ALBUQUERQUE', '05/03/1970', ?, ?, ?, 'Rua Voluntários, 10')",
                 {natural, email, celular});
    Imprime_Ficha_Paciente(QString::number(db().LastInsertId()));
    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keep(capture.pdfFiles[0], QStringLiteral("textos-ficha-email.pdf"));
    const Document& doc = capture.documents.at(0);
    const Page& page = doc.pages.at(0);

    // Points on paper of a place of the sheet's detail, in twips.
    const double left = doc.setup.margins.left(), top = doc.setup.margins.top() + 570;
    const auto x = [&](int twips) { return (left + twips) / TwipsPerPoint; };
    const auto y = [&](int twips) { return (top + twips) / TwipsPerPoint; };
    const double pen = RuleWidth / 2 / TwipsPerPoint;
    const std::vector<PdfWord> words = pdfFileWords(capture.pdfFiles[0]);
    // The words printed within a stretch of the line of birth date and e-mail,
    // down to the address's rule (at 1425), in reading order.
    const auto within = [&](int from, int to) {
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.page == 1 && w.x >= x(from) - 0.5 && w.x < x(to) && w.y >= y(880) && w.y < y(1425)) out.push_back(w);
        return out;
    };
    struct Caso {
        const char* control;
        QString value;
        int from, to;  // where its box starts, where the next thing on its line does
    } casos[] = {
        {"txtEmail", email, 4950, 8010},
        {"Text5", natural, 3180, 4950},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.control);
        std::vector<PdfWord> printed = within(c.from, c.to);
        std::sort(printed.begin(), printed.end(), [](const PdfWord& a, const PdfWord& b) {
            return std::abs(a.y - b.y) > 1 ? a.y < b.y : a.x < b.x;  // line by line
        });
        QStringList texts;
        for (const PdfWord& w : printed) {
            texts << w.text;
            EXPECT_LE(w.right, x(c.to) - pen) << qPrintable(w.text);
            EXPECT_LE(w.bottom, y(1425) - pen) << qPrintable(w.text);  // clear of the rule
        }
        // Every character in order, wherever the lines broke.
        EXPECT_EQ(texts.join(QString()), QString(c.value).remove(u' ')) << qPrintable(texts.join(u'|'));
        const DisplayItem* it = page.first(QString::fromLatin1(c.control));
        ASSERT_TRUE(it);
        EXPECT_FALSE(it->cut);
        EXPECT_GE(it->font.pointSize, SmallestDataPoints);
    }
    EXPECT_FALSE(pdfWordsAmong(words, {QStringLiteral("(17)")}).empty());
    EXPECT_FALSE(pdfWordsAmong(words, {QStringLiteral("99123-4567")}).empty());
    for (const PdfWord& w : words) EXPECT_FALSE(w.text.contains(Ellipsis)) << qPrintable(w.text);
}

// ---- the day's list ------------------------------------------------------------

// A remark longer than the two lines of its booking ends where a word ends,
// closed by "…", in the preview and on paper alike, and its second line stays
// above the dotted rule under the booking; a phone number in it prints whole
// or not at all, never as its area code alone.
TEST_F(PrintedTexts, DayListEndsALongRemarkInAnEllipsisAboveTheRule) {
    const QString obs = QStringLiteral(
        "Paciente pediu para confirmar o horário por telefone na véspera, trazer os exames de sangue, a "
        "receita anterior e o cartão do convênio (11) 98765-4321 para avisar se não puder vir porque vem de "
        "outra cidade de ônibus e depende do horário da linha");
    db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES ('Dr. Paulo', 'Paulo', 'Clínica')");
    const qint64 medico = db().LastInsertId();
    db().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                 "VALUES (?, 'seg', '08:00', '12:00', '00:30', '00:00', '00:00')",
                 {medico});
    db().Execute("INSERT INTO Paciente (nome) VALUES ('ANA LUCIA FERREIRA')");
    db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                 "VALUES ('04/03/2024', '08:30', ?, ?, ?, 1, 1, 0)",
                 {medico, db().LastInsertId(), obs});
    Frm_Agenda* f = Forms::get<Frm_Agenda>();
    showActive(f);
    f->cmd_imprimir->click();
    ASSERT_EQ(capture.documents.size(), 1u);
    ASSERT_EQ(capture.pdfFiles.size(), 1);
    keep(capture.pdfFiles[0], QStringLiteral("textos-agenda-obs.pdf"));
    const Document& doc = capture.documents[0];
    const DisplayItem* box = doc.pages.at(0).first(u"txtObs");
    const DisplayItem* rule = doc.pages.at(0).first(u"Line3");
    ASSERT_TRUE(box && rule);
    ASSERT_EQ(box->lines.size(), 2);
    EXPECT_TRUE(box->lines[1].endsWith(Ellipsis)) << qPrintable(box->lines[1]);

    const auto x = [&](double twips) { return (doc.setup.margins.left() + twips) / TwipsPerPoint; };
    const auto y = [&](double twips) { return (doc.setup.margins.top() + twips) / TwipsPerPoint; };
    const double ruleTop = y(rule->box.top() - RuleWidth / 2);
    std::vector<PdfWord> printed;
    for (const PdfWord& w : pdfFileWords(capture.pdfFiles[0]))
        if (w.page == 1 && w.x >= x(box->box.left()) - 0.5 && w.y >= y(box->box.top()) - 0.5 && w.y < ruleTop + 12)
            printed.push_back(w);
    ASSERT_FALSE(printed.empty());
    QStringList texts;
    for (const PdfWord& w : printed) {
        texts << w.text;
        EXPECT_LE(w.bottom, ruleTop) << qPrintable(w.text);
    }
    const QString read = texts.join(u' ');
    ASSERT_TRUE(read.endsWith(Ellipsis)) << qPrintable(read);
    EXPECT_TRUE(obs.startsWith(read.chopped(1) + u' ')) << qPrintable(read);  // whole words, as stored
    EXPECT_GT(read.size(), 100) << qPrintable(read);
    EXPECT_EQ(texts.contains(QStringLiteral("(11)")), texts.contains(QStringLiteral("98765-4321"))) << qPrintable(read);
    EXPECT_FALSE(read.endsWith(QStringLiteral("(11)…"))) << qPrintable(read);
}


TEST_F(PrintedTexts, DayListHeadingKeepsItsHoursWhenTheNameIsLong) {
    const struct {
        const char* name;
        const char* medico;
        const char* especialidade;
        bool cut;
    } cases[] = {
        {"short", "Dr. Paulo", "Pediatria", false},
        {"long name and specialty", "Dra. Maria Aparecida dos Santos Oliveira de Albuquerque Cavalcanti",
         "Ginecologia e Obstetrícia, Medicina Fetal e Reprodução Humana", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forms::unloadAll();
        db().Execute("DELETE FROM medico");
        db().Execute("DELETE FROM config_medico");
        db().Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES (?, 'Dra', ?)",
                     {QString::fromUtf8(c.medico), QString::fromUtf8(c.especialidade)});
        db().Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                     "VALUES (?, 'seg', '07:00', '18:00', '00:30', '00:00', '00:00')",
                     {db().LastInsertId()});
        capture.documents.clear();
        capture.pdfFiles.clear();
        Frm_Agenda* f = Forms::get<Frm_Agenda>();
        showActive(f);
        ASSERT_EQ(f->Cbo_medico->currentText(), QString::fromUtf8(c.medico));
        f->cmd_imprimir->click();
        ASSERT_EQ(capture.documents.size(), 1u);
        ASSERT_EQ(capture.pdfFiles.size(), 1);
        keep(capture.pdfFiles[0], QStringLiteral("textos-agenda-%1.pdf").arg(c.cut ? "longa" : "curta"));
        const DisplayItem* heading = capture.documents[0].pages.at(0).first(u"Label3");
        ASSERT_TRUE(heading);
        ASSERT_EQ(heading->lines.size(), 1);
        const QString line = heading->lines[0];
        EXPECT_TRUE(line.endsWith(QStringLiteral(" Horário: 07:00 as 18:00"))) << qPrintable(line);
        EXPECT_EQ(line.contains(Ellipsis), c.cut) << qPrintable(line);
        const QString whole = QStringLiteral("Profissional - %1 - %2").arg(QString::fromUtf8(c.medico),
                                                                          QString::fromUtf8(c.especialidade));
        EXPECT_TRUE(whole.startsWith(line.left(line.indexOf(c.cut ? QString(Ellipsis) : QStringLiteral(" Horário")))));

        // On paper the hours close the heading's line.
        const std::vector<PdfWord> words = pdfFileWords(capture.pdfFiles[0]);
        const std::vector<PdfWord> hours = pdfWordsAmong(words, {QStringLiteral("Horário:"), "07:00", "as", "18:00"});
        ASSERT_GE(hours.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(hours[i].y, hours[0].y, 1.0) << i;
        QStringList stored = textsOf(capture.documents[0].pages.at(0));
        stored.removeAll(heading->text);
        stored << whole + QStringLiteral(" Horário: 07:00 as 18:00");
        expectWholeWords(words, wordsOf(stored));
    }
}

// ---- the patient list ------------------------------------------------------------

TEST_F(PrintedTexts, PatientListFromTheReportsWindowCutsAddressesWhereAWordEnds) {
    const QStringList ruas = {
        QStringLiteral("Avenida Conselheiro Aguiar de Albuquerque Cavalcanti Filho, 4455, apartamento 2103"),
        QStringLiteral("Rua Doutor Joaquim Nabuco de Oliveira Cavalcanti, 1234, Bloco C, Apto 1502"),
        QStringLiteral("Rua A, 1"),
    };
    for (int i = 0; i < ruas.size(); ++i)
        db().Execute("INSERT INTO Paciente (nome, Cidade, Bairro, \"End\", cep, telefone) "
                     "VALUES (?, 'Jaboatão dos Guararapes', 'Piedade', ?, '54400-000', '34691111')",
                     {QStringLiteral("PACIENTE %1").arg(i + 1), ruas[i]});

    Frm_Relatorios* f = Forms::get<Frm_Relatorios>();
    showActive(f);
    f->Check9->click();
    f->Cbo_Cidade->hidePopup();
    const int cidade = f->Cbo_Cidade->findText(QStringLiteral("Jaboatão dos Guararapes"), Qt::MatchFixedString);
    ASSERT_GE(cidade, 0);
    f->Cbo_Cidade->setCurrentIndex(cidade);
    emit f->Cbo_Cidade->activated(cidade);
    for (QComboBox* c : f->findChildren<QComboBox*>()) c->hidePopup();
    f->Command6->click();
    ASSERT_EQ(capture.documents.size(), 1u);
    ASSERT_EQ(capture.pdfFiles.size(), 1);

    keep(capture.pdfFiles[0], QStringLiteral("textos-lista.pdf"));
    const Page& page = capture.documents[0].pages.at(0);
    const auto printed = page.itemsOf(u"txtEndereco");
    ASSERT_EQ(printed.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString line = printed[static_cast<std::size_t>(i)]->lines.value(0);
        if (i == 2) {
            EXPECT_EQ(line, ruas[i]);
            continue;
        }
        ASSERT_TRUE(line.endsWith(Ellipsis)) << qPrintable(line);
        const QString kept = line.chopped(1);
        EXPECT_TRUE(ruas[i].startsWith(kept + ' ') || ruas[i].startsWith(kept + ", ")) << qPrintable(line);
    }
    expectWholeWords(pdfFileWords(capture.pdfFiles[0]), wordsOf(textsOf(page)));
}

}  // namespace
