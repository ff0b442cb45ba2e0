#include "reports/PrintTarget.h"

#include "platform/Seams.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <memory>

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

void setUp(QPrinter& printer, const Report::Document& doc) {
    const QMarginsF m = doc.setup.margins / Report::TwipsPerPoint;
    printer.setPageLayout(QPageLayout(doc.setup.size, doc.setup.orientation, m, QPageLayout::Point));
    printer.setDocName(doc.caption);
}

// The preview keeps its printer alive as long as the window lives.
class PreviewWindow : public QPrintPreviewDialog {
public:
    PreviewWindow(std::unique_ptr<QPrinter> printer, Report::Document doc)
        : QPrintPreviewDialog(printer.get(), QApplication::activeWindow()),
          m_printer(std::move(printer)),
          m_doc(std::move(doc)) {
        connect(this, &QPrintPreviewDialog::paintRequested, this,
                [this](QPrinter* p) { Report::paintDocument(m_doc, *p, p->resolution()); });
    }

private:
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
    setUp(*printer, doc);
    auto* w = new PreviewWindow(std::move(printer), doc);
    w->setObjectName(doc.name);
    w->setWindowTitle(doc.caption);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // 15240 by 11010 twips on the screen.
    const double dpi = QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInch() : 96.0;
    w->resize(qRound(15240 * dpi / Report::TwipsPerInch), qRound(11010 * dpi / Report::TwipsPerInch));
    return w;
}

void Preview(const Report::Document& doc) {
    if (g_capture) record(doc);
    std::unique_ptr<QWidget> w(makePreviewWindow(doc));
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
    return Report::paintDocument(doc, printer, printer.resolution());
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

QSizeF PrintableCm(const QString& name, QPageLayout::Orientation orientation) {
    if (g_capture) {
        const QSizeF p = g_capture->printableCm;
        return orientation == QPageLayout::Landscape ? p.transposed() : p;
    }
    if (name.isEmpty()) return {};
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    if (!printer.isValid()) return {};
    printer.setPageOrientation(orientation);
    return printer.pageLayout().paintRect(QPageLayout::Millimeter).size() / 10.0;
}

bool PrintOn(const Report::Document& doc, int quality) {
    if (g_capture) {
        if (g_capture->refuse) return false;
        record(doc);
        ++g_capture->printed;
        g_capture->printers << CurrentPrinter();
        g_capture->qualities.push_back(quality);
        return true;
    }
    const QString name = CurrentPrinter();
    if (name.isEmpty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    if (!printer.isValid()) return false;
    // Draft and low grades print at a coarse resolution, as the old driver
    // settings did; a positive value is the resolution itself.
    if (quality > 0) printer.setResolution(quality);
    else if (quality == Draft || quality == Low) printer.setResolution(150);
    else if (quality == Medium) printer.setResolution(300);
    printer.setPageOrientation(doc.setup.orientation);
    printer.setDocName(doc.caption);
    return Report::paintDocument(doc, printer, printer.resolution());
}

}  // namespace PrintTarget
