#pragma once
// Where the program keeps its files, and how it writes over them.

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace AppPaths {
// $VORLEN_HOME when set, otherwise the executable's folder.
QString programFolder();
// A file of the program folder by name, matched without regard to case: an
// existing "Vorlen.mdb" answers for "vorlen.mdb". A name not found comes back
// with the spelling asked for.
QString programFile(const QString& name);
// Resolves `name` inside `folder` without regard to case (same rules).
QString fileInFolder(const QString& folder, const QString& name);

// Writes the bytes whole through SafeFile::Replacement: a failure leaves the
// old file as it was. Returns false (and the reason in *error) on any failure.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         SafeFile::Access access = SafeFile::Access::Shared);
// Same, for a file produced by a writer callback that fills the temporary
// path (writing into that file, not putting another in its place).
bool replaceFileAtomically(const QString& path, const std::function<bool(const QString& tempPath)>& writer,
                           QString* error = nullptr, SafeFile::Access access = SafeFile::Access::Shared);
}  // namespace AppPaths
