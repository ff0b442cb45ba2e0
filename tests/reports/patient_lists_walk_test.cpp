// A receptionist's run through the patient lists, end to end on a real file:
// the patients of one city, the report previewed, the marking list opened,
// two patients marked and their envelopes printed to PDF, whose text names
// them. The PDFs and pictures of the windows are kept in the build folder.
#include "patient_lists_fixture.h"
#include "support/lumo_fixture.h"

#include "controls/FlexGrid.h"
#include "platform/DataEnvironment.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Envelope.h"
#include "reports/Frm_Relatorios.h"
#include "reports/PrintTarget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace {

// Runs the external pdftotext, where the last argument "-" sends the text to standard output. If
// the program cannot be started or takes longer than 30 seconds the result is empty, and the
// checks for names that must be present then fail.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QString Kept = QStringLiteral(VORLEN_BINARY_DIR "/report-pdfs");

void keep(const QString& path) {
    QDir().mkpath(Kept);
    const QString target = QDir(Kept).filePath(QStringLiteral("listas-") + QFileInfo(path).fileName());
    // QFile::copy does not overwrite an existing file, so a PDF kept from an earlier run has to go
    // first.
    QFile::remove(target);
    QFile::copy(path, target);
}

// A picture of the window as shown on a 1366x768 desk.
void picture(QWidget* w, const char* name) {
    QDir().mkpath(Kept);
    w->grab().save(QDir(Kept).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    EXPECT_LE(w->frameGeometry().width(), 1366) << name;
    EXPECT_LE(w->frameGeometry().height(), 768) << name;
}

class PatientListsWalk : public VorlenTest {
protected:
    void SetUp() override {
        registerLumoForTests();
        VorlenTest::SetUp();
        openNewDatabase();
        seedPatientLists(db());
        capture.pdfFolder = file("pdf");
        capture.installed = QStringList{"Recepcao"};
        QDir().mkpath(capture.pdfFolder);
        PrintTarget::Install(&capture);
    }
    // Install was given a pointer to this fixture's own capture, so it is withdrawn before the
    // fixture is destroyed. The commands the lists opened are closed ahead of the base class's
    // tear-down.
    void TearDown() override {
        PrintTarget::Install(nullptr);
        DE::CloseAll();
        VorlenTest::TearDown();
    }
    PrintTarget::Capture capture;
};

TEST_F(PatientListsWalk, OneCitysPatientsFromTheReportToTwoEnvelopesInPdf) {
    QStringList steps;
    // This handler is entered again while it is still running: clicking cmd_imprimir in the
    // marking list shows the envelope window modally, and the second branch deals with it before
    // that click returns. A window of another class, such as the report preview, just has its
    // title recorded.
    script.onModal = [&](QWidget* w) {
        steps << w->windowTitle();
        if (auto* lista = qobject_cast<Frm_Aniversariantes*>(w)) {
            lista->resize(lista->size());
            showActive(lista);
            picture(lista, "marking-list");
            // Rows count from 1. The list for Boa Viagem in Recife holds ANA SILVA, DANIEL ELIAS
            // and IARA JUCA, so marking 1 and 3 leaves DANIEL ELIAS without an envelope.
            lista->grid1_Click(1);  // ANA SILVA
            lista->grid1_Click(3);  // IARA JUCA
            lista->cmd_imprimir->click();
            lista->Unload();
        } else if (auto* env = qobject_cast<Frm_Envelope*>(w)) {
            showActive(env);
            picture(env, "envelope-window");
            env->SSCommand1->click();
            env->Unload();
        }
        return 0;
    };
    auto* f = Forms::get<Frm_Relatorios>();
    showActive(f);
    f->Check9->click();
    f->Cbo_Cidade->hidePopup();
    const int olinda = f->Cbo_Cidade->findText("Olinda");
    f->Cbo_Cidade->setCurrentIndex(olinda);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand to let the window react as to a real pick.
    emit f->Cbo_Cidade->activated(olinda);
    f->Cbo_bairro->hidePopup();
    picture(f, "report-selection");

    f->Command6->click();
    ASSERT_EQ(capture.pdfFiles.size(), 1u);
    const QString report = pdfText(capture.pdfFiles[0]);
    keep(capture.pdfFiles[0]);
    EXPECT_TRUE(report.contains("Pacientes da cidade: Olinda"));
    EXPECT_TRUE(report.contains("CARLA DIAS"));
    EXPECT_TRUE(report.contains("EVA FARIA"));
    EXPECT_FALSE(report.contains("ANA SILVA"));

    // The same criterion, with a district now: Recife's Boa Viagem.
    const int recife = f->Cbo_Cidade->findText("Recife");
    f->Cbo_Cidade->setCurrentIndex(recife);
    emit f->Cbo_Cidade->activated(recife);
    f->Cbo_bairro->hidePopup();
    // MatchFixedString ignores letter case by default, which matters because the district is
    // stored both as Boa Viagem and as boa viagem, and either may be the one offered.
    f->Cbo_bairro->setCurrentIndex(f->Cbo_bairro->findText("Boa Viagem", Qt::MatchFixedString));
    f->cmd_Envelope->click();

    // One report and two envelopes make three files. The modal windows are worked through inside
    // the click above, so the envelopes are already printed here.
    ASSERT_EQ(capture.pdfFiles.size(), 3u) << steps.join(" | ").toStdString();
    QStringList envelopes;
    for (int i = 1; i < 3; ++i) {
        keep(capture.pdfFiles[i]);
        // The line breaks and runs of spaces in the laid-out text become single spaces, so name
        // and address can be compared as one line.
        envelopes << pdfText(capture.pdfFiles[i]).simplified();
    }
    EXPECT_TRUE(envelopes[0].startsWith("ANA SILVA Rua A, 1 , Boa Viagem - Recife 50000-000")) << envelopes[0].toStdString();
    EXPECT_TRUE(envelopes[1].startsWith("IARA JUCA Rua I, 9 ,")) << envelopes[1].toStdString();
    EXPECT_EQ(steps, (QStringList{"Relatório de Eleitores", "Pacientes do bairro Boa Viagem / Recife",
                                  "Configuração da impressão"}));
    EXPECT_EQ(lastMessage(), "Aguarde sua Impressão ?");
}

}  // namespace
