#include "reports/PrintTarget.h"

#include "platform/AppPaths.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QComboBox>
#include <QChildEvent>
#include <QPointer>
#include <QPrintEngine>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QScreen>
#include <QElapsedTimer>
#include <QThread>
#include <optional>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

namespace PrintTarget {
namespace {

Capture* g_capture = nullptr;
QString g_current;  // empty: the system's default

void record(const Report::Document& doc) {
    g_capture->documents.push_back(doc);
    if (g_capture->pdfFolder.isEmpty()) return;
    QDir folder(g_capture->pdfFolder);
    const QString base = doc.name.isEmpty() ? QStringLiteral("documento") : doc.name;
    QString path = folder.filePath(base + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n) path = folder.filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(n));
    if (Report::writePdf(doc, path)) g_capture->pdfFiles << path;
}

// The printer takes the document's paper and orientation, its origin at the
// paper's corner: the document places its body at its own margins, whatever
// margins the printer or its print dialog would keep.
void setUp(QPrinter& printer, const Report::Document& doc) {
    printer.setPageSize(doc.setup.size);
    printer.setPageOrientation(doc.setup.orientation);
    printer.setFullPage(true);
    printer.setDocName(doc.caption);
}

// The print system's own words may come in English: the program says why
// first, in its words, and quotes them after.
QString quoted(const QString& words) {
    return words.isEmpty() ? QString() : QStringLiteral("\n(Resposta do sistema de impressão: %1)").arg(words);
}

QString systemWords() { return quoted(QString::fromUtf8(cupsLastErrorString()).trimmed()); }

QString refusal(const QString& name) {
    QString why;
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        why = QStringLiteral("ela está recusando trabalhos no sistema de impressão");
        break;
    case IPP_STATUS_ERROR_NOT_FOUND:
        why = QStringLiteral("ela não existe mais no sistema de impressão");
        break;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        why = QStringLiteral("o sistema de impressão não permite que este usuário imprima nela");
        break;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
    case IPP_STATUS_ERROR_TIMEOUT:
        why = QStringLiteral("o sistema de impressão não respondeu");
        break;
    default: why = QStringLiteral("o sistema de impressão recusou o trabalho"); break;
    }
    return QStringLiteral("A impressora \"%1\" não aceitou o trabalho: %2.").arg(name, why) + systemWords();
}

// Paints the document through the printer's own engine into a job file (a
// name not ending in ".pdf" keeps the printer's engine, its paper and
// resolution) and hands the file to the print system with the options Qt
// would give it: QPainter::end() does not tell when the print system refuses
// a job, cupsPrintFile does.
bool submit(QPrinter& printer, const Report::Document& doc, QString* problem, int* jobId = nullptr) {
    const QString name = printer.printerName();
    const auto fail = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vorlen-impressao-XXXXXX"));
    if (!folder.isValid()) return fail(QStringLiteral("Não foi possível preparar a impressão em \"%1\".").arg(name));
    const QString job = folder.filePath(QStringLiteral("trabalho.prn"));
    printer.setOutputFileName(job);
    const bool painted = Report::paintDocument(doc, printer, printer.resolution());
    // The printer goes back to printing for whoever uses it next.
    printer.setOutputFileName(QString());
    if (!painted || QFileInfo(job).size() == 0)
        return fail(QStringLiteral("Não foi possível preparar a impressão em \"%1\".").arg(name));
    std::vector<std::pair<QByteArray, QByteArray>> chosen;
    chosen.emplace_back("media", printer.pageLayout().pageSize().key().toUtf8());
    if (printer.copyCount() > 1) {
        chosen.emplace_back("copies", QByteArray::number(printer.copyCount()));
        if (printer.collateCopies()) chosen.emplace_back("Collate", "True");
    }
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: chosen.emplace_back("sides", "one-sided"); break;
    case QPrinter::DuplexLongSide: chosen.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: chosen.emplace_back("sides", "two-sided-short-edge"); break;
    case QPrinter::DuplexAuto:
        chosen.emplace_back("sides", printer.pageLayout().orientation() == QPageLayout::Portrait
                                         ? "two-sided-long-edge" : "two-sided-short-edge");
        break;
    }
    if (printer.pageLayout().orientation() == QPageLayout::Landscape) chosen.emplace_back("landscape", "");
    // What the print dialog's options page set (pages per sheet, page set...),
    // kept by the CUPS engine as name and value pairs.
    const QStringList extra = printer.printEngine()->property(QPrintEngine::PrintEnginePropertyKey(0xfe00)).toStringList();
    for (int i = 0; i + 1 < extra.size(); i += 2) chosen.emplace_back(extra[i].toUtf8(), extra[i + 1].toUtf8());
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [key, value] : chosen) count = cupsAddOption(key.constData(), value.constData(), count, &options);
    // A printer's instance ("Fila/copia") prints on its queue.
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
    const int id = cupsPrintFile(queue.constData(), QFile::encodeName(job).constData(), doc.caption.toUtf8().constData(),
                                 count, options);
    cupsFreeOptions(count, options);
    if (id <= 0) return fail(refusal(name));
    if (jobId) *jobId = id;
    return true;
}

// Which way the print system turns a landscape page onto the sheet: its
// PDF filter follows the printer's description (LandscapeOrientation), and
// without one turns it counter-clockwise.
bool landscapeTurnsRight(const QString& name) {
    const QByteArray queue = name.section(QLatin1Char('/'), 0, 0).toUtf8();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char* file = cupsGetPPD(queue.constData());
    if (!file) return false;
    const QByteArray path(file);
    bool right = false;
    if (ppd_file_t* ppd = ppdOpenFile(path.constData())) {
        right = ppd->landscape < 0;
        ppdClose(ppd);
    }
#pragma GCC diagnostic pop
    ::unlink(path.constData());
    return right;
}

// A printer of the print system, not Qt's PDF file output.
bool systemPrinter(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty();
}

// The print dialog's PDF file: written whole and, holding patient data,
// given no access for others, as every PDF the program writes.
bool paintToFile(QPrinter& printer, const Report::Document& doc) {
    const QString target = printer.outputFileName();
    if (target.isEmpty()) return Report::paintDocument(doc, printer, printer.resolution());
    QString causa;
    const bool ok = QFileInfo(target).absoluteDir().exists() &&
                    AppPaths::replaceFileAtomically(
                        target,
                        [&](const QString& temp) {
                            printer.setOutputFileName(temp);
                            return Report::paintDocument(doc, printer, printer.resolution());
                        },
                        &causa);
    printer.setOutputFileName(target);
    if (!ok)
        Seams::MsgBox(QStringLiteral("Não foi possível gravar o arquivo \"%1\".%2")
                          .arg(target, causa.isEmpty() ? QString() : u'\n' + causa),
                      Seams::Buttons::Ok, Seams::Icon::Critical);
    return ok;
}

// Prints the document on the printer the print dialog left chosen: on a
// printer of the system laid out again on its paper when the pages as shown
// do not fit it, and watched until the print system says it printed; into
// the dialog's PDF file as shown. False, after telling the user, when it did
// not print.
bool printChosen(QPrinter& printer, const Report::Document& doc) {
    if (!systemPrinter(printer)) {
        setUp(printer, doc);
        return paintToFile(printer, doc);
    }
    const Report::Document onPaper = OnPrinterPaper(doc, printer.printerName());
    setUp(printer, onPaper);
    QString problem;
    int job = 0;
    if (submit(printer, onPaper, &problem, &job) && WatchJobs(printer.printerName(), {job}, &problem)) return true;
    Seams::MsgBox(problem, Seams::Buttons::Ok, Seams::Icon::Critical);
    return false;
}

// The preview keeps its printer alive as long as the window lives.
class PreviewWindow : public QPrintPreviewDialog {
public:
    PreviewWindow(std::unique_ptr<QPrinter> printer, Report::Document doc)
        : QPrintPreviewDialog(printer.get(), QApplication::activeWindow()),
          m_printer(std::move(printer)),
          m_doc(std::move(doc)) {
        connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
            if (!m_printing) {
                Report::paintDocument(m_doc, *p, p->resolution());
                return;
            }
            m_printing = false;
            printChosen(*p, m_doc);
        });
    }
    const Report::Document& document() const { return m_doc; }

protected:
    // The preview's print button asks in a print dialog of its own and then
    // paints on the printer: that painting is the job, checked like every other.
    void childEvent(QChildEvent* e) override {
        QPrintPreviewDialog::childEvent(e);
        if (e->type() != QEvent::ChildPolished) return;
        if (auto* dialog = qobject_cast<QPrintDialog*>(e->child()); dialog && !m_watched.contains(dialog)) {
            m_watched << dialog;
            connect(dialog, &QDialog::accepted, this, [this] { m_printing = true; });
            connect(dialog, &QDialog::rejected, this, [this] { m_printing = false; });
        }
    }

private:
    bool m_printing = false;
    QList<QPointer<QPrintDialog>> m_watched;
    std::unique_ptr<QPrinter> m_printer;
    Report::Document m_doc;
};

}  // namespace

void Install(Capture* capture) {
    g_capture = capture;
    g_current.clear();
}
Capture* Installed() { return g_capture; }

QWidget* makePreviewWindow(const Report::Document& doc) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Shown as it prints on the printer the print dialog will offer first:
    // the one chosen in this run, else the system's default.
    if (!g_capture && !g_current.isEmpty() && Printers().contains(g_current)) printer->setPrinterName(g_current);
    Report::Document shown = OnPrinterPaper(doc, g_capture ? CurrentPrinter() : printer->printerName());
    setUp(*printer, shown);
    auto* w = new PreviewWindow(std::move(printer), std::move(shown));
    w->setObjectName(doc.name);
    w->setWindowTitle(doc.caption);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // 15240 by 11010 twips on the screen.
    const double dpi = QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInch() : 96.0;
    w->resize(qRound(15240 * dpi / Report::TwipsPerInch), qRound(11010 * dpi / Report::TwipsPerInch));
    return w;
}

void Preview(const Report::Document& doc) {
    std::unique_ptr<QWidget> w(makePreviewWindow(doc));
    if (g_capture) record(static_cast<PreviewWindow*>(w.get())->document());
    Seams::ShowModal(w.get());
}

bool Print(const Report::Document& doc) {
    if (g_capture) {
        record(doc);
        ++g_capture->printed;
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer, doc);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("Dialogo_Impressao"));
    if (Seams::ShowModal(&dialog) != QDialog::Accepted) return false;
    return printChosen(printer, doc);
}

}  // namespace PrintTarget

namespace PrintTarget {

QStringList Printers() {
    if (g_capture) return g_capture->installed;
    return QPrinterInfo::availablePrinterNames();
}

QString CurrentPrinter() {
    if (!g_current.isEmpty()) return g_current;
    if (g_capture) return g_capture->installed.value(0);
    return QPrinterInfo::defaultPrinterName();
}

void SetCurrentPrinter(const QString& name) { g_current = name; }

void FillPrinterList(QComboBox* list) {
    const QStringList printers = Printers();
    list->clear();
    list->addItems(printers);
    list->addItem(PdfFile());
    const QString current = CurrentPrinter();
    list->setCurrentIndex(!current.isEmpty() && printers.contains(current) ? static_cast<int>(printers.indexOf(current))
                                                                          : list->count() - 1);
}

QString NoPrinterQuestion(const QString& what) {
    return QStringLiteral("Nenhuma impressora está instalada neste computador.\n"
                          "Deseja salvar %1 num arquivo PDF, para imprimir depois?")
        .arg(what);
}

const QString& PdfFile() {
    static const QString name = QStringLiteral("Imprimir para arquivo (PDF)");
    return name;
}

QString NotInstalled(const QString& name) {
    if (name == PdfFile()) return {};
    if (name.isEmpty()) return QStringLiteral("Nenhuma impressora está instalada neste computador.");
    // Qt takes any name and prints on another queue: the list is asked anew.
    if (!Printers().contains(name))
        return QStringLiteral("A impressora \"%1\" não está mais instalada neste computador.\n"
                              "Escolha outra impressora.")
            .arg(name);
    return {};
}

Paper PaperOf(const QString& name) {
    Paper paper;
    if (name == PdfFile()) return paper;
    if (g_capture) {
        paper.size = g_capture->paper;
        paper.borderCm = g_capture->unprintableCm;
        paper.turnsRight = g_capture->turnsRight;
        return paper;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    const QPageSize size = info.defaultPageSize();
    if (name.isEmpty() || info.isNull() || !size.isValid()) {
        paper.known = false;
        return paper;
    }
    paper.size = size;
    // The border Qt reads from the printer's description, for its own paper;
    // Qt keeps it for the portrait sheet whatever the orientation.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    printer.setPageSize(size);
    printer.setPageOrientation(QPageLayout::Portrait);
    paper.borderCm = printer.pageLayout().minimumMargins();
    switch (printer.pageLayout().units()) {
    case QPageLayout::Millimeter: paper.borderCm /= 10.0; break;
    case QPageLayout::Point: paper.borderCm *= 2.54 / 72.0; break;
    case QPageLayout::Inch: paper.borderCm *= 2.54; break;
    case QPageLayout::Pica: paper.borderCm *= 2.54 / 6.0; break;
    case QPageLayout::Didot: paper.borderCm *= 0.0376065; break;
    case QPageLayout::Cicero: paper.borderCm *= 0.4512780; break;
    }
    paper.turnsRight = landscapeTurnsRight(name);
    return paper;
}

QRectF PrintableArea(const Paper& paper, QPageLayout::Orientation orientation) {
    if (!paper.known) return {};
    QSizeF size = paper.size.size(QPageSize::Millimeter) / 10.0;
    QMarginsF m = paper.borderCm;
    if (orientation == QPageLayout::Landscape) {
        size.transpose();
        m = paper.turnsRight ? QMarginsF(m.top(), m.right(), m.bottom(), m.left())
                             : QMarginsF(m.bottom(), m.left(), m.top(), m.right());
    }
    return QRectF(QPointF(0, 0), size).marginsRemoved(m);
}

QRectF PrintableAreaCm(const QString& name, QPageLayout::Orientation orientation) {
    return PrintableArea(PaperOf(name), orientation);
}

Report::Document OnPrinterPaper(const Report::Document& doc, const QString& printer) {
    if (!doc.relayout) return doc;
    const Paper paper = PaperOf(printer);
    if (!paper.known) return doc;
    const QRectF area = PrintableArea(paper, doc.setup.orientation);
    QSizeF size = paper.size.size(QPageSize::Millimeter) / 10.0;
    if (doc.setup.orientation == QPageLayout::Landscape) size.transpose();
    constexpr double TwipsPerCm = Report::TwipsPerInch / 2.54;
    const QMarginsF border =
        QMarginsF(area.left(), area.top(), size.width() - area.right(), size.height() - area.bottom()) * TwipsPerCm;
    // Pages that fit this paper print as they were shown.
    const QMarginsF& m = doc.setup.margins;
    if (paper.size.isEquivalentTo(doc.setup.size) && border.left() <= m.left() && border.top() <= m.top() &&
        border.right() <= m.right() && border.bottom() <= m.bottom())
        return doc;
    return doc.relayout(paper.size, border);
}

bool PrintOn(const Report::Document& doc, int quality, QString* problem, int* job) {
    const QString name = CurrentPrinter();
    const auto fail = [&](const QString& why) {
        if (problem) *problem = why;
        return false;
    };
    if (const QString missing = NotInstalled(name); !missing.isEmpty()) return fail(missing);
    if (g_capture) {
        if (g_capture->refuse)
            return fail(QStringLiteral("A impressora \"%1\" não aceitou o trabalho.").arg(name));
        record(doc);
        ++g_capture->printed;
        g_capture->printers << CurrentPrinter();
        g_capture->qualities.push_back(quality);
        if (job) *job = g_capture->printed;
        return true;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    if (!printer.isValid()) return fail(QStringLiteral("A impressora \"%1\" não pôde ser aberta.").arg(name));
    // Draft and low grades print at a coarse resolution, as the old driver
    // settings did; a positive value is the resolution itself.
    if (quality > 0) printer.setResolution(quality);
    else if (quality == Draft || quality == Low) printer.setResolution(150);
    else if (quality == Medium) printer.setResolution(300);
    // Qt keeps the paper of the last printer (A4) on one that has another:
    // the job goes out on the document's paper, named as the printer names it.
    printer.setPageSize(doc.setup.size);
    printer.setPageOrientation(doc.setup.orientation);
    // Places count from the paper's corner, not from Qt's default margin.
    printer.setFullPage(true);
    printer.setDocName(doc.caption);
    return submit(printer, doc, problem, job);
}

namespace {

struct JobState {
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    QString message;  // what the printer said of it
};

QString textOf(ipp_t* response, const char* attribute) {
    ipp_attribute_t* a = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
    return a ? QString::fromUtf8(ippGetString(a, 0, nullptr)).trimmed() : QString();
}

// Asked of the print system by IPP; nothing when it does not answer (the
// job is then taken as under way: its refusal would have come at once).
std::optional<JobState> jobState(int id) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return std::nullopt;
    std::optional<JobState> out;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        out = JobState{static_cast<ipp_jstate_t>(ippGetInteger(a, 0)), textOf(response, "job-printer-state-message")};
    ippDelete(response);
    return out;
}

// A queue stopped (paused by someone, or stopped by the print system after a
// failure) prints nothing until it is started again; with what it says.
std::optional<QString> queueStopped(const QByteArray& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.constData());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response) return std::nullopt;
    std::optional<QString> out;
    ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
    if (a && ippGetInteger(a, 0) == IPP_PSTATE_STOPPED) out = textOf(response, "printer-state-message");
    ippDelete(response);
    return out;
}

// Cancels the jobs of the run that are not done yet; how many.
int cancelUnfinished(const QByteArray& queue, const std::vector<int>& jobs) {
    int cancelled = 0;
    for (const int id : jobs) {
        const std::optional<JobState> job = jobState(id);
        if (job && job->state < IPP_JSTATE_CANCELED) {
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 0);
            ++cancelled;
        }
    }
    return cancelled;
}

}  // namespace

bool WatchJobs(const QString& printer, const std::vector<int>& jobs, QString* problem, int* lost) {
    const auto failed = [&](const QString& why, int count) {
        if (problem) *problem = why;
        if (lost) *lost = count;
        return false;
    };
    if (lost) *lost = 0;
    if (jobs.empty()) return true;
    if (g_capture) {
        if (g_capture->failAfter < 0 || g_capture->failAfter >= static_cast<int>(jobs.size())) return true;
        return failed(QStringLiteral("A impressora \"%1\" parou e não imprimiu o trabalho.").arg(printer),
                      static_cast<int>(jobs.size()) - g_capture->failAfter);
    }
    const QByteArray queue = printer.section(QLatin1Char('/'), 0, 0).toUtf8();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Each job counts by its own state: a queue that aborts every job
        // aborts the later ones of the run too, and one that prints the
        // later ones prints them whatever became of the first.
        int unfinished = 0, ended = 0;
        QString endedSaid, heldSaid;
        bool held = false, stoppedJob = false;
        for (const int id : jobs) {
            const std::optional<JobState> job = jobState(id);
            if (!job) continue;
            switch (job->state) {
            case IPP_JSTATE_ABORTED:
            case IPP_JSTATE_CANCELED:
                if (ended++ == 0) endedSaid = job->message;
                break;
            case IPP_JSTATE_HELD:
                // Held after its device failed (the print system's retry
                // policy), or held until someone releases it: it is not
                // printing, and would come out later, after the user printed
                // the run again.
                if (!held && !stoppedJob) heldSaid = job->message;
                held = true;
                break;
            case IPP_JSTATE_STOPPED:
                if (!held && !stoppedJob) heldSaid = job->message;
                stoppedJob = true;
                break;
            case IPP_JSTATE_COMPLETED: break;
            default: ++unfinished; break;
            }
        }
        if (held || stoppedJob) {
            // Nothing more comes out of it: what is left of the run is
            // cancelled, so that it does not come out later.
            const int left = cancelUnfinished(queue, jobs);
            const QString why = stoppedJob
                                    ? QStringLiteral("A impressora \"%1\" parou e não imprimiu o trabalho, que foi cancelado.")
                                    : QStringLiteral("A impressora \"%1\" não conseguiu imprimir o trabalho, que o sistema de "
                                                     "impressão reteve; ele foi cancelado.");
            return failed(why.arg(printer) + quoted(heldSaid), ended + std::max(left, 1));
        }
        const auto aborted = [&] {
            return failed(QStringLiteral("A impressora \"%1\" interrompeu o trabalho, que não foi impresso.").arg(printer) +
                              quoted(endedSaid),
                          ended);
        };
        if (unfinished == 0) return ended == 0 ? true : aborted();
        if (const std::optional<QString> stopped = queueStopped(queue)) {
            const int left = cancelUnfinished(queue, jobs);
            if (left == 0 && ended == 0) return true;  // all done meanwhile
            if (left == 0) return aborted();
            return failed(QStringLiteral("A impressora \"%1\" está parada e não imprimiu o trabalho, que foi cancelado.")
                                  .arg(printer) + quoted(*stopped),
                          ended + left);
        }
        // Jobs still waiting or printing when the time is up are under way.
        if (clock.elapsed() >= WatchMilliseconds) return ended == 0 ? true : aborted();
        QThread::msleep(100);
    }
}

bool SavePdf(const std::vector<Report::Document>& docs, const QString& path, QString* why) {
    if (docs.empty()) return false;
    if (g_capture) {
        for (const Report::Document& d : docs) g_capture->documents.push_back(d);
    }
    // Written whole as every file the program replaces (a failed write never
    // leaves half a file under the name asked for); it holds patient names,
    // so others get no access.
    if (!QFileInfo(path).absoluteDir().exists()) return false;
    QString erro;
    const bool ok = AppPaths::replaceFileAtomically(path, [&](const QString& temp) {
        QFile file(temp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(docs.front().caption);
        writer.setCreator(QStringLiteral("Vorlen"));
        const auto layoutOf = [](const Report::Document& d) {
            return QPageLayout(d.setup.size, d.setup.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        };
        writer.setPageLayout(layoutOf(docs.front()));
        QPainter painter;
        bool written = painter.begin(&writer);
        bool first = true;
        for (const Report::Document& d : docs) {
            for (const Report::Page& page : d.pages) {
                if (!written) break;
                if (!first) {
                    writer.setPageLayout(layoutOf(d));
                    written = writer.newPage();
                }
                first = false;
                if (written) Report::paintPage(painter, page, writer.resolution());
            }
        }
        written = painter.end() && written;
        file.close();
        if (file.error() != QFileDevice::NoError) erro = file.errorString();
        return written && file.error() == QFileDevice::NoError;
    }, &erro);
    if (!ok && why) *why = erro;
    if (ok && g_capture) g_capture->savedPdfs << path;
    return ok;
}

QString ChoosePdfFile(const QString& name) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    QString path = Seams::ChooseSaveFile(QStringLiteral("Salvar como"),
                                         QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                         QStringLiteral("Arquivos PDF (*.pdf)"));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) path += QStringLiteral(".pdf");
    return path;
}

}  // namespace PrintTarget
