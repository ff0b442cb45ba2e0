#pragma once
// Where laid-out documents go: the preview window, the printer, or, while a
// test has a capture installed, a record of every document (and optionally a
// PDF of each in a folder) instead of a real printer.

#include "reports/ReportEngine.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <vector>

class QComboBox;
class QWidget;

namespace PrintTarget {

struct Capture {
    QString pdfFolder;                        // set: each document is also written there as NAME.pdf
    std::vector<Report::Document> documents;  // every document previewed or printed, in order
    QStringList pdfFiles;                     // the files written into pdfFolder
    int printed = 0;                          // documents sent to the printer (not previewed)
    // Documents sent straight to the current printer (PrintOn): the printer's
    // name and the print quality of each, in order.
    QStringList printers;
    std::vector<int> qualities;
    QStringList installed;                    // the printers the system offers
    QPageSize paper{QPageSize::A4};           // their paper
    QMarginsF unprintableCm;                  // the border of it they cannot print, portrait
    bool turnsRight = false;                  // how they turn a landscape page (see Paper)
    bool refuse = false;                      // set: the printer cannot start a document
    QStringList savedPdfs;                    // the files of SavePdf, in order
    int failAfter = -1;                       // >= 0: the printer stops after taking that many jobs of a run
};

// Installs a capture (tests); nullptr returns to the real preview and printer.
void Install(Capture* capture);
Capture* Installed();

// Shows the document in the preview window (caption = the document's caption),
// modally through Seams::ShowModal, laid out on the paper of the printer the
// print dialog offers first (OnPrinterPaper); the user prints from there.
void Preview(const Report::Document& doc);
// Sends the document to a printer the user picks in the print dialog, laid
// out on that printer's paper (OnPrinterPaper) at the document's own margins.
// False when the user cancels, the printer refuses the job or does not print it.
bool Print(const Report::Document& doc);

// Print quality as the printer settings take it: a negative draft-to-high
// grade, or dots per inch when positive.
enum Quality { Draft = -1, Low = -2, Medium = -3, High = -4 };

// The printers the system offers, and the program's current printer: the
// system's default until a window chooses another; it stays chosen for the
// rest of the run.
QStringList Printers();
QString CurrentPrinter();
void SetCurrentPrinter(const QString& name);
// Fills a window's printer list anew: the printers, then PdfFile(); the
// current printer chosen, or PdfFile() when it is not installed.
void FillPrinterList(QComboBox* list);
// The entry of the printer lists of the envelope window and the print
// manager that saves the run as one PDF file instead of printing it, as the
// print dialog of the other reports offers.
const QString& PdfFile();
// A printer that is no longer installed (or none at all: an empty name),
// told for the user naming it; empty when the name is installed or PdfFile().
QString NotInstalled(const QString& printer);

// The paper a printer prints on unless told otherwise, and the part of it
// the printer cannot reach.
struct Paper {
    QPageSize size{QPageSize::A4};
    QMarginsF borderCm;       // portrait: left, top, right, bottom
    // The print system puts a landscape page on the sheet turned a quarter
    // counter-clockwise (its left edge on the sheet's foot), or, for a
    // printer that says so, clockwise (its left edge on the sheet's top).
    bool turnsRight = false;
    bool known = true;        // false: the printer cannot tell (A4 assumed, no border known)
};
// That printer's paper (A4 without a border for PdfFile()).
Paper PaperOf(const QString& printer);
// The part of the page, laid out in that orientation, that the printer
// reaches, in centimetres from the page's top left corner; empty when the
// printer cannot tell.
QRectF PrintableArea(const Paper& paper, QPageLayout::Orientation orientation);
// The same for a printer by name: where PrintOn puts a document laid out on
// that printer's paper (the whole A4 sheet for PdfFile()).
QRectF PrintableAreaCm(const QString& printer, QPageLayout::Orientation orientation);
// The document as it prints on that printer: a report whose pages as laid
// out do not fit the printer's paper (another paper, or a border reaching
// into its margins) laid out again on that paper, more pages on a shorter
// sheet; otherwise the document itself.
Report::Document OnPrinterPaper(const Report::Document& doc, const QString& printer);
// Sends the document to the current printer without asking, in the
// document's orientation and paper (which should be the printer's own, as
// PaperOf tells), with its origin at the paper's corner. True only when the print system took the job: a printer
// no longer installed, one that refuses jobs or a print system that does not
// answer is false, with `problem` (when given) telling the user why, naming
// the printer.
bool PrintOn(const Report::Document& doc, int quality = 0, QString* problem = nullptr, int* job = nullptr);
// How long the jobs of a run are watched after the last was sent.
constexpr int WatchMilliseconds = 4000;
// Watches the jobs PrintOn sent to that printer until each has ended, the
// printer stops or holds one, or WatchMilliseconds pass (jobs still waiting
// or printing then are under way). False, with `problem` for the user and
// `lost` the jobs of the run that did not or will not print (each counted by
// its own state), when the printer aborted or cancelled any, held one or
// stopped; the jobs of the run a stopped printer still holds, and a held one,
// are cancelled, so that none comes out after the user printed them again.
bool WatchJobs(const QString& printer, const std::vector<int>& jobs, QString* problem = nullptr, int* lost = nullptr);
// Writes the documents as the pages of one PDF file, each page at its
// document's paper size and orientation with the origin at its corner, as
// PrintOn prints them; false when the file cannot be written (nothing is
// left under its name then), with the cause in *why when one is known (a
// target that is a device or a pipe, a full disk).
bool SavePdf(const std::vector<Report::Document>& docs, const QString& path, QString* why = nullptr);
// Asks where to save a run as PDF ("" when the user gives up), offering
// NAME.pdf in the user's documents folder, as the print dialog names its file.
QString ChoosePdfFile(const QString& name);
// The question asked instead of printing when no printer is installed and
// the run can only be saved as a PDF file; `what` is what would be printed
// ("as etiquetas").
QString NoPrinterQuestion(const QString& what);

// The preview window of a document, not yet shown (what Preview shows), on
// the paper of the printer it offers first.
QWidget* makePreviewWindow(const Report::Document& doc);

}  // namespace PrintTarget
