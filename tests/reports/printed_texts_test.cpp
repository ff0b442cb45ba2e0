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

// ---- the day's list ------------------------------------------------------------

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
