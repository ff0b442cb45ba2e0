#pragma once
// The label-sheet settings file (".lws"): one section line and six keys, each
// line ended by CR LF, text in the Windows Western code page, so files move
// between clinics' machines unchanged.

#include "reports/LabelLayout.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace LabelSettingsFile {

// The seven lines, values exactly as given.
QByteArray Encode(const Labels::SheetLayout& values);
// Writes the file through a temporary file renamed over the target, so a
// failure leaves any old file as it was. False (and why) when it cannot.
bool Save(const QString& path, const Labels::SheetLayout& values, QString* error);

// What reading a file gives: the values to apply in file order, and why the
// reading stopped.
struct Assignment {
    Labels::SheetField field;
    QString text;  // the value as written
    int value = 0; // its whole number, within the field's scroll range
};
enum class Stop {
    EndOfFile,     // every line read
    EmptyLine,     // an empty line with more lines after it ends the settings
    MissingEquals, // a key of ours without "="
    BadValue,      // a value that is no whole number within its range
};
struct Reading {
    std::vector<Assignment> assignments;
    Stop stop = Stop::EndOfFile;
    int line = 0;  // the line that stopped the reading, from 1
};
// Lines end at CR LF, CR or LF: a file saved by an editor here reads as one
// written by the program. Only the six keys count, compared exactly; any other
// line with text is skipped; a key given twice ends with its last value. Empty
// lines at the end of the file are its end, not a stop.
Reading Decode(const QByteArray& bytes);

// Code page conversions of the file's text.
QByteArray ToCp1252(const QString& text);
QString FromCp1252(const QByteArray& bytes);

}  // namespace LabelSettingsFile
