#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace AppPaths {

QString programFolder() {
    const QByteArray env = qgetenv("VORLEN_HOME");
    if (!env.isEmpty()) return QDir(QString::fromLocal8Bit(env)).absolutePath();
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString fileInFolder(const QString& folder, const QString& name) {
    QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(e);
    return exact;
}

QString programFile(const QString& name) { return fileInFolder(programFolder(), name); }

bool replaceFileAtomically(const QString& path, const std::function<bool(const QString&)>& writer, QString* error) {
    const QFileInfo target(path);
    QTemporaryFile tmp(target.absolutePath() + "/." + target.fileName() + ".XXXXXX");
    tmp.setAutoRemove(true);
    if (!tmp.open()) {
        if (error) *error = tmp.errorString();
        return false;
    }
    const QString tmpPath = tmp.fileName();
    tmp.close();
    if (!writer(tmpPath)) {
        if (error && error->isEmpty()) *error = QStringLiteral("Falha ao gravar %1").arg(path);
        return false;
    }
    {
        // A disk that fills up may only say so when the data is forced out:
        // the old file is replaced only once the new one is really there.
        QFile f(tmpPath);
        if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) {
            if (error) *error = f.isOpen() ? QString::fromLocal8Bit(strerror(errno)) : f.errorString();
            return false;
        }
    }
    if (target.exists()) QFile::setPermissions(tmpPath, QFile::permissions(path));
    if (::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    return replaceFileAtomically(
        path,
        [&](const QString& tmpPath) {
            QFile f(tmpPath);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                if (error) *error = f.errorString();
                return false;
            }
            if (f.write(bytes) != bytes.size() || !f.flush()) {
                if (error) *error = f.errorString();
                return false;
            }
            return true;
        },
        error);
}

}  // namespace AppPaths
