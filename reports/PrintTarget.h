#pragma once
// Where laid-out documents go: the preview window, the printer, or, while a
// test has a capture installed, a record of every document (and optionally a
// PDF of each in a folder) instead of a real printer.

#include "reports/ReportEngine.h"

#include <QStringList>
#include <vector>

class QWidget;

namespace PrintTarget {

struct Capture {
    QString pdfFolder;                        // set: each document is also written there as NAME.pdf
    std::vector<Report::Document> documents;  // every document previewed or printed, in order
    QStringList pdfFiles;                     // the files written into pdfFolder
    int printed = 0;                          // documents sent to the printer (not previewed)
};

// Installs a capture (tests); nullptr returns to the real preview and printer.
void Install(Capture* capture);
Capture* Installed();

// Shows the document in the preview window (caption = the document's caption),
// modally through Seams::ShowModal; the user prints from there.
void Preview(const Report::Document& doc);
// Sends the document to a printer the user picks in the print dialog. False
// when the user cancels or the printer refuses the job.
bool Print(const Report::Document& doc);

// The preview window of a document, not yet shown (what Preview shows).
QWidget* makePreviewWindow(const Report::Document& doc);

}  // namespace PrintTarget
