/*
 * Finds the program's files whatever the case of their names, and replaces files by way of a
 * temporary one. programFile is fileInFolder applied to programFolder, and writeFileAtomically is
 * replaceFileAtomically with a writer that stores a byte array. The new content takes the target's
 * place only at commit, which is reached when the writer returns true.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppPaths {

QString programFolder() {
    const QByteArray env = qgetenv("VORLEN_HOME");
    if (!env.isEmpty()) return QDir(QString::fromLocal8Bit(env)).absolutePath();
    // applicationDirPath needs the application object; before it exists the current folder stands
    // in.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString fileInFolder(const QString& folder, const QString& name) {
    QDir dir(folder);
    const QString exact = dir.filePath(name);
    // The exact spelling wins over entries that differ from it only in case.
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return exact;
}

QString programFile(const QString& name) { return fileInFolder(programFolder(), name); }

bool replaceFileAtomically(const QString& path, const std::function<bool(const QString&)>& writer, QString* error,
                           SafeFile::Access access) {
    try {
        SafeFile::Replacement out(path, access);
        if (!writer(out.tempPath())) {
            // Fills in a general reason only if the writer left none.
            if (error && error->isEmpty()) *error = QStringLiteral("Falha ao gravar %1").arg(path);
            return false;
        }
        out.commit();
        return true;
    } catch (const SafeFile::Error& e) {
        if (error) *error = e.text();
        return false;
    }
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, SafeFile::Access access) {
    return replaceFileAtomically(
        path,
        [&](const QString& tmpPath) {
            QFile f(tmpPath);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                if (error) *error = f.errorString();
                return false;
            }
            // Buffered bytes may fail only when flushed, so both results count before commit.
            if (f.write(bytes) != bytes.size() || !f.flush()) {
                if (error) *error = f.errorString();
                return false;
            }
            return true;
        },
        error, access);
}

}  // namespace AppPaths
