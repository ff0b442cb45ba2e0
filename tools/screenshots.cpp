// Pictures of the windows a receptionist spends the day in, filled with a
// clinic's kind of data, for a person to look at: the appointment book, the
// patient window, the printed day list and record sheet (their previews and
// their first pages, with a remark, an e-mail and a birthplace longer than
// their boxes), then the manager's backup, restore, history and spreadsheet
// windows, the database-location window, and the marking list with the
// envelope window, the label designer, its sheet dialog and the print manager. Run by scripts/screenshots on a
// 1366x768 screen; writes one picture per window into the folder.
#include "agenda/DayGrid.h"
#include "agenda/Dr_Agenda_1.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Agenda_Inclui.h"
#include "controls/Rotinas_Formulario.h"
#include "platform/Database.h"
#include "platform/Forms.h"
#include "platform/Seams.h"
#include "registers/Dr_Eleitor.h"
#include "registers/Frm_Paciente.h"
#include "maintenance/Frm_Back_UP.h"
#include "maintenance/Frm_Historico1.h"
#include "maintenance/Frm_Restore.h"
#include "maintenance/Frm_exp_excel.h"
#include "shell/Frm_Base_Dados.h"
#include "controls/FlexGrid.h"
#include "reports/Frm_Aniversariantes.h"
#include "reports/Frm_Envelope.h"
#include "reports/Frm_Etiqueta_CFG.h"
#include "reports/LabelWizard.h"
#include "reports/PatientLists.h"
#include "reports/PrintManager.h"
#include "reports/PrintTarget.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QToolButton>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace {

// Handling one event can post others, as a show leads to layout and paint, so the queue is worked
// through several times. The fixed count keeps a window with a running timer from holding the
// program here.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Pictures one widget by rendering it, so neither its frame nor a window lying over it appears.
// The window must already be shown by the caller. A failed write is printed and returned, and the
// callers gather it in their ok flag and go on.
bool save(QWidget* w, const QString& path) {
    w->raise();
    w->activateWindow();
    settle();
    const bool ok = w->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "could not write", qPrintable(path), w->width(), w->height());
    return ok;
}

// A printed document as the preview window shows it on the screen, filling
// the page's width, and its first page at 120 dpi on white paper.
bool shootDocument(const Report::Document& doc, const QString& out, const QString& name) {
    // The preview lives only in the block below, so its window is gone before the page is painted.
    bool ok = true;
    {
        std::unique_ptr<QWidget> preview(PrintTarget::makePreviewWindow(doc));
        preview->resize(1366, 740);
        preview->show();
        // Fit-to-width is worked out from the size of the view, so the window gets its final
        // layout before the zoom is set.
        settle();
        if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) pages->setZoomMode(QPrintPreviewWidget::FitToWidth);
        // &= evaluates its right side even when ok is already false, so one failed picture does
        // not stop the next; && would skip it.
        ok &= save(preview.get(), out + QLatin1Char('/') + name + QStringLiteral("-previa.png"));
    }
    const double dpi = 120;
    // Twips are 1440 to the inch. Letter paper, 12240 x 15840 twips, gives 12240 * 120 / 1440 =
    // 1020 by 1320 pixels.
    const QSizeF paper = doc.setup.paperTwips();
    QImage img(qRound(paper.width() * dpi / 1440), qRound(paper.height() * dpi / 1440), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the paper has to be painted white first.
    img.fill(Qt::white);
    {
        // The painter sits in its own block because it must finish before the image is saved.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the corner inside the margins; a left margin of 720 twips shifts it
        // by 60 pixels.
        p.translate(doc.setup.margins.left() * dpi / 1440, doc.setup.margins.top() * dpi / 1440);
        Report::paintPage(p, doc.pages.at(0), dpi);
    }
    const QString path = out + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = img.save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return ok && saved;
}

// Fills a newly created database with one doctor, her hours, four patients and the day's bookings,
// and returns the first patient's id, which main uses for the patient window and the record sheet.
// Each LastInsertId is read before the next insert, which would replace it.
qint64 seed(Database& db) {
    // The date comes from Seams and not from the system clock, so the script must be installed
    // before this runs. The weekday of the doctor's hours and the date of the bookings both derive
    // from it and have to agree.
    const QDate dia = Seams::Today();
    db.Execute("INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade) VALUES (?, ?, ?)",
               {QStringLiteral("Dra. Ana Beatriz Cavalcanti"), QStringLiteral("Dra. Ana"), QStringLiteral("Pediatria")});
    const qint64 medico = db.LastInsertId();
    // The bookings and the block below fit this row: 08:00, 08:20, 09:00, 11:20 and 11:40 lie
    // between 08:00 and 12:00, at whole steps of 20 minutes, and clear of 10:00 to 10:20.
    db.Execute("INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
               "VALUES (?, ?, '08:00', '12:00', '00:20', '10:00', '10:20')",
               {medico, DayGrid::weekdayKey(dia)});
    db.Execute("INSERT INTO Profissao (Desc_profissao) VALUES ('Engenheira agrônoma')");
    const qint64 prof = db.LastInsertId();
    db.Execute("INSERT INTO Paciente (nome, Nasc, Data, a_natu, EMAIL, DDD, telefone, Tel_CEL, Tel_COM, \"End\", "
               "Bairro, Cidade, cep, SEXO, \"profissão\", obs, A_HPP, rg) VALUES "
               "('MARIA DA CONCEIÇÃO APARECIDA DOS SANTOS', '14/07/1978', '02/03/2024', 'São José do Rio Preto - São Paulo', "
               "'maria.conceicao.albuquerque@exemplo.com.br', '31', '33334444', '987654321', '32105566', "
               "'Rua Professor Antônio Aleixo, 1250 apto 302', 'Jardim América', 'Belo Horizonte/MG', "
               "'01430-001', 'F', ?, 'Alergia a dipirona', '02/03/24 - Consulta inicial', 'MG-12.345.678')",
               {prof});
    const qint64 maria = db.LastInsertId();
    const char* outros[] = {"JOÃO PEDRO ALBUQUERQUE", "ANA LÚCIA FERREIRA", "CARLOS EDUARDO MONTEIRO"};
    // The position in this list is what the bookings refer to: 0 is Maria, and 1 to 3 follow the
    // order of outros. Reordering the names moves the bookings to other patients.
    QList<qint64> ids{maria};
    for (const char* n : outros) {
        db.Execute("INSERT INTO Paciente (nome) VALUES (?)", {QString::fromUtf8(n)});
        ids << db.LastInsertId();
    }
    // One booking. paciente is an index into ids, not a database id; it is translated when the row
    // is inserted.
    struct Marca {
        const char* hora;
        int paciente;
        const char* obs;
        int atendido;
    } marcas[] = {{"08:00", 0,
                   "trazer exames de sangue e raio-x; confirmar o horário na véspera pelo telefone (31) 98765-4321 "
                   "porque vem de outra cidade de ônibus e depende do horário da linha; avisar a recepção se atrasar",
                   1},
                  {"08:20", 1, "retorno", 0},
                  {"09:00", 2, "primeira consulta, encaminhada pelo Dr. Paulo", 0},
                  {"11:20", 3, "", 0}};
    for (const Marca& m : marcas)
        db.Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                   "VALUES (?, ?, ?, ?, ?, 1, 1, ?)",
                   {DayGrid::dayText(dia), QString::fromLatin1(m.hora), medico, ids[m.paciente],
                    QString::fromUtf8(m.obs), m.atendido});
    db.Execute("INSERT INTO bloqueio (Data_bloq, hora_bloq, Medico_bloq) VALUES (?, '11:40', ?)",
               {DayGrid::dayText(dia), medico});
    return maria;
}

// The envelope and label windows over the marking list of every patient,
// two of them marked; the label designer's dialogs are pictured while they
// are up, the designer under them.
bool shootPrinting(Database& db, Seams::Script& script, PrintTarget::Capture& capture, const QString& out) {
    // These two patients join the four from seed, so the list below has addresses to show besides
    // Maria's. One city is left empty on purpose of variety in the data.
    db.Execute("INSERT INTO Paciente (nome, \"End\", Bairro, Cidade, cep) VALUES "
               "('BEATRIZ SOUZA LIMA', 'Rua das Flores, 45', 'Boa Viagem', 'Recife/PE', '51020-000'), "
               "('RAFAEL NUNES', 'Av. Caxangá, 3200 bloco B', 'Madalena', '', '50720-000')");
    capture.installed = {QStringLiteral("Laser-Recepcao"), QStringLiteral("Etiquetas-Balcao")};
    bool ok = true;
    // Takes the whole screen, unlike save, so the picture shows how the windows lie over one
    // another. It settles first so that pending paints are on the screen.
    const auto screen = [&](const char* name) {
        settle();
        const QString path = out + QLatin1Char('/') + QLatin1String(name);
        const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        std::printf("%s %s (screen)\n", saved ? "wrote" : "could not write", qPrintable(path));
        ok &= saved;
    };
    Rs_Geral = PatientLists::Abre_Lista(PatientLists::Todos());
    Frm_Aniversariantes* lista = Forms::get<Frm_Aniversariantes>();
    lista->show();
    // Starts at row 1, leaving row 0 out. Of the six patients only MARIA DA CONCEIÇÃO and BEATRIZ
    // SOUZA LIMA match; the comparison is case-sensitive, and the names were inserted in capitals.
    for (int r = 1; r < lista->grid1->Rows(); ++r) {
        const QString nome = lista->grid1->TextMatrix(r, 1);
        if (nome.startsWith(QStringLiteral("MARIA")) || nome.startsWith(QStringLiteral("BEATRIZ"))) lista->grid1_Click(r);
    }
    ok &= save(lista, out + QStringLiteral("/lista-marcacao.png"));

    Frm_Envelope* envelope = Forms::get<Frm_Envelope>();
    envelope->show();
    ok &= save(envelope, out + QStringLiteral("/envelopes.png"));
    screen("envelopes-tela.png");
    // Unloaded and settled before the designer opens, so the envelope window does not show up in
    // the later screen pictures.
    envelope->Unload();
    settle();

    Frm_Etiqueta_CFG* designer = Forms::get<Frm_Etiqueta_CFG>();
    designer->show();
    ok &= save(designer, out + QStringLiteral("/etiquetas.png"));
    // Called with each modal window in place of waiting for it, so it must show the window itself
    // and hide it again before returning. The first file is named after the window's objectName;
    // the second tells the sheet dialog from any other window.
    script.onModal = [&](QWidget* w) {
        w->show();
        ok &= save(w, out + QLatin1Char('/') + w->objectName() + QStringLiteral(".png"));
        screen(w->objectName() == QLatin1String("LabelWizard") ? "etiquetas-folha-tela.png" : "gerenciador-tela.png");
        w->hide();
        return 0;
    };
    // click() runs the button's handler before it returns, so the dialog is pictured by the time
    // the next line runs.
    designer->Command3->click();  // the sheet dialog
    designer->Command1->click();  // the print manager
    // The handler only hid the dialog. Unloading it makes the later click build a new one under
    // the Letter settings; ifLoaded avoids creating one just to close it.
    if (auto* wizard = Forms::ifLoaded<LabelWizard>()) wizard->Unload();
    // The sheet dialog on a Letter printer, with a business-card sheet made
    // for Letter: 19,05 mm free at either side of the two columns.
    capture.installed = {QStringLiteral("Laser-Carta")};
    capture.paper = QPageSize(QPageSize::Letter);
    PrintTarget::SetCurrentPrinter(QStringLiteral("Laser-Carta"));
    // Label sizes are in centimetres, the margins below in millimetres. Letter is 21.59 x 27.94
    // cm: two columns take 17.78 and leave 3.81, or 19.05 mm a side; five rows take 25.4 and leave
    // 2.54, or 12.7 mm above and below.
    designer->setLabelSize(8.89, 5.08);
    designer->setSheetLayout({"2", "5", "0", "0", "12,7", "19,05"});
    // Uses a fixed file name, because naming by objectName would overwrite the sheet dialog's
    // first picture.
    script.onModal = [&](QWidget* w) {
        w->show();
        ok &= save(w, out + QStringLiteral("/LabelWizard-carta.png"));
        screen("etiquetas-folha-carta-tela.png");
        w->hide();
        return 0;
    };
    designer->Command3->click();
    // The script belongs to main and outlives this function, while the handler refers to ok and
    // screen, which end here. It must be cleared before returning.
    script.onModal = {};
    if (auto* wizard = Forms::ifLoaded<LabelWizard>()) wizard->Unload();
    if (auto* pm = Forms::ifLoaded<PrintManager>()) pm->Unload();
    designer->Unload();
    lista->Unload();
    settle();
    return ok;
}

}  // namespace

// Exits with 2 when the folder or VORLEN_HOME is not given, 1 when a picture, a document or the
// database fails, and 0 when everything was written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qt;
    if (qt.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                QStringLiteral("/usr/share/qt6/translations")))
        app.installTranslator(&qt);
    // Checked after QApplication is built, since that removes Qt's own options, such as -platform,
    // from argc.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorlen-screenshots FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QString home = qEnvironmentVariable("VORLEN_HOME");
    if (home.isEmpty()) {
        std::fprintf(stderr, "VORLEN_HOME must name a scratch program folder\n");
        return 2;
    }

    // Nothing blocks: messages are answered, modal windows are not waited for.
    Seams::Script script;
    // Set before seed runs and before a window is created, so that data and windows share the same
    // day.
    script.now = QDateTime(QDate(2024, 3, 4), QTime(8, 5));  // a Monday morning
    Seams::Install(&script);
    PrintTarget::Capture capture;
    PrintTarget::Install(&capture);

    const QString base = home + QStringLiteral("/vorlen.mdb");
    // Deletes the base left by an earlier run, so every run starts from the same rows. This is why
    // VORLEN_HOME must not name a folder with real data.
    QFile::remove(base);
    try {
        Database::Create(base, Senha_Base());
        Abre_Base();
        // Turns an open that only left the pointer null into a DbError, so it ends in the same
        // handler as the other database failures.
        if (!Banco_Dados) throw DbError(0, QStringLiteral("a base nova não abriu"));
        const qint64 maria = seed(*Banco_Dados);

        bool ok = true;
        // The same text as the NOME_MEDICO that seed inserts, set before the appointment book is
        // created; change both together.
        Ultimo_Profissional = QStringLiteral("Dra. Ana Beatriz Cavalcanti");
        Frm_Agenda* agenda = Forms::get<Frm_Agenda>();
        agenda->show();
        agenda->Grid_Agenda->userSelect(3);
        ok &= save(agenda, out + QStringLiteral("/agenda.png"));
        // The booking window, opened on a booked slot as a double click opens it.
        agenda->Grid_Agenda->userSelect(2);
        // Pictures the booking window while the click that opened it is still running. Other modal
        // windows just get the answer 0.
        script.onModal = [&](QWidget* w) {
            if (auto* inclui = qobject_cast<Frm_Agenda_Inclui*>(w)) {
                inclui->show();
                ok &= save(inclui, out + QStringLiteral("/agendamento.png"));
            }
            return 0;
        };
        agenda->CMD_Atualizar_Click();
        script.onModal = nullptr;
        // The handler left the booking window loaded, so it is closed here, before the day list is
        // printed.
        if (VForm* inclui = Forms::ifLoaded(QStringLiteral("Frm_Agenda_Inclui"))) Forms::unload(inclui);
        settle();
        agenda->cmd_imprimir->click();
        // back() on an empty list is undefined, so a print that produced no document ends the run
        // here.
        if (capture.documents.empty()) {
            std::fprintf(stderr, "no day list was laid out\n");
            return 1;
        }
        ok &= shootDocument(capture.documents.back(), out, QStringLiteral("agenda-lista"));
        agenda->Unload();
        settle();

        Frm_Paciente* paciente = Forms::get<Frm_Paciente>();
        paciente->show();
        // Setting the text from code moves no focus, so the lost-focus handler is called by name.
        // The direct connection makes it finish before the picture is taken.
        Define_Texto(paciente->findChild<QWidget*>(QStringLiteral("Txt_cod")), QString::number(maria));
        QMetaObject::invokeMethod(paciente, "txt_cod_LostFocus", Qt::DirectConnection);
        ok &= save(paciente, out + QStringLiteral("/paciente.png"));

        Imprime_Ficha_Paciente(QString::number(maria));
        if (capture.documents.empty()) {
            std::fprintf(stderr, "no record sheet was laid out\n");
            return 1;
        }
        ok &= shootDocument(capture.documents.back(), out, QStringLiteral("ficha"));
        paciente->Unload();
        settle();

        const char* backups[][3] = {{"26/02/2024", "18:02:11", "/home/recepcao/Backups da clínica"},
                                    {"01/03/2024", "18:15:40", "/media/recepcao/PENDRIVE/Vorlen"}};
        for (const auto& b : backups)
            Banco_Dados->Execute("INSERT INTO Hist_Backup (Data, Hora, \"User\", caminho) VALUES (?, ?, ?, ?)",
                                 {QString::fromUtf8(b[0]), QString::fromUtf8(b[1]), QStringLiteral("GERENTE"),
                                  QString::fromUtf8(b[2])});
        // A generic lambda, so each window's Unload is called on its own type. Every window is
        // closed before the next call creates another.
        const auto shoot = [&](auto* w, const char* name) {
            w->show();
            ok &= save(w, out + QLatin1Char('/') + QLatin1String(name));
            w->Unload();
            settle();
        };
        shoot(Forms::get<Frm_Back_UP>(), "backup.png");
        shoot(Forms::get<Frm_Historico1>(), "historico.png");
        shoot(Forms::get<Frm_Restore>(), "restore.png");
        shoot(Forms::get<Frm_exp_excel>(), "exportar.png");
        shoot(Forms::get<Frm_Base_Dados>(), "base_dados.png");
        // Comes last because it adds patients and replaces the list of printers, which would
        // otherwise carry over into the other pictures.
        ok &= shootPrinting(*Banco_Dados, script, capture, out);
        return ok ? 0 : 1;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
}
