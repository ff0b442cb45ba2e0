// The library's entry points: class factory, unload check, and writing and
// removing the registration record.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>

#include "Lumo_Text.h"
#include "Lumo_Text_Interface.h"

namespace {

// These three counts cover live controls, references handed out on the factory, and server locks.
// DllCanUnloadNow reads them together, so a caller that forgets its Release or its unlock keeps
// the library loaded.
std::atomic<int> g_instances{0};
std::atomic<int> g_factoryRefs{0};
std::atomic<int> g_locks{0};

// One static instance serves every caller, so Release only lowers the count and never deletes the
// object.
class Factory final : public Lumo::ClassFactory {
public:
    Lumo::Status CreateInstance(QWidget* parent, const char* iid, void** object) override {
        if (!object) return Lumo::ErrInvalidArgument;
        *object = nullptr;
        // The interface id must match exactly, including case and braces, unlike the class id,
        // which sameClsid compares by value.
        if (!iid || std::strcmp(iid, Lumo::IID__Lumo_Text) != 0) return Lumo::ErrNoInterface;
        // The control is apartment-threaded: it lives on the GUI thread only.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
            return Lumo::ErrWrongThread;
        // The Lumo_Text constructor raises g_instances itself, so nothing is counted here. The
        // cast to the interface comes before the pointer turns into void*, because a base class
        // may sit at another address than the whole object and the caller can only cast back to
        // the interface it asked for.
        auto* c = new Lumo_Text(parent);
        *object = static_cast<Lumo::_Lumo_Text*>(c);
        return Lumo::StatusOk;
    }
    Lumo::Status LockServer(bool lock) override {
        // An unlock at zero is ignored; a negative count would never pass the == 0 test in
        // DllCanUnloadNow.
        if (lock) ++g_locks;
        else if (g_locks > 0) --g_locks;
        return Lumo::StatusOk;
    }
    void AddRef() override { ++g_factoryRefs; }
    void Release() override {
        if (g_factoryRefs > 0) --g_factoryRefs;
    }
};

Factory g_factory;

// Registering and unregistering both take the path from here, so they act on the same file.
QString recordPath() {
    return Lumo::registryFolder() + QLatin1Char('/') + QLatin1String(Lumo::CLSID_Lumo_Text) +
           QLatin1String(Lumo::RecordSuffix);
}

// This library's own file, by its full path.
QString libraryPath() {
    Dl_info info{};
    // dladdr reports which loaded file contains the given address; any function of this library
    // would do. An empty result makes DllRegisterServer fail.
    if (!dladdr(reinterpret_cast<void*>(&recordPath), &info) || !info.dli_fname) return {};
    const QFileInfo fi(QFile::decodeName(info.dli_fname));
    const QString canonical = fi.canonicalFilePath();
    // The canonical path has its symbolic links resolved, but is empty when the file can't be
    // found on disk; the absolute path then stands in.
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
}

// Compares the ids as UUID values, so letter case, outer blanks and missing braces make no
// difference. Text that doesn't parse gives a null UUID and matches nothing.
bool sameClsid(const char* a, const char* b) {
    if (!a) return false;
    QString t = QString::fromLatin1(a).trimmed();
    if (!t.startsWith(QLatin1Char('{'))) t = QLatin1Char('{') + t + QLatin1Char('}');
    const QUuid ua(t);
    return !ua.isNull() && ua == QUuid(QString::fromLatin1(b));
}

}  // namespace

namespace LumoServer {
void instanceCreated() { ++g_instances; }
void instanceDestroyed() { --g_instances; }
}  // namespace LumoServer

// Lets a host read the library's identity from the file before loading it.
class LumoLibrary : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.vorlen.Lumo/1.0" FILE "Lumo.json")
};

// C linkage keeps the names unmangled, so a host can look them up by name, and default visibility
// exports them even in a build that hides symbols.
#define LUMO_EXPORT extern "C" __attribute__((visibility("default")))

LUMO_EXPORT Lumo::Status DllCanUnloadNow() {
    return (g_instances == 0 && g_factoryRefs == 0 && g_locks == 0) ? Lumo::StatusOk : Lumo::StatusFalse;
}

LUMO_EXPORT Lumo::Status DllGetClassObject(const char* clsid, const char* iid, void** object) {
    if (!object) return Lumo::ErrInvalidArgument;
    *object = nullptr;
    if (!sameClsid(clsid, Lumo::CLSID_Lumo_Text)) return Lumo::ErrClassNotAvailable;
    if (!iid || std::strcmp(iid, Lumo::IID_ClassFactory) != 0) return Lumo::ErrNoInterface;
    // This reference belongs to the caller, who must Release it.
    g_factory.AddRef();
    *object = static_cast<Lumo::ClassFactory*>(&g_factory);
    return Lumo::StatusOk;
}

LUMO_EXPORT Lumo::Status DllRegisterServer() {
    const QString lib = libraryPath();
    // A relative path would depend on the working directory of whichever program reads the record.
    if (lib.isEmpty() || !QDir::isAbsolutePath(lib)) return Lumo::ErrRegistration;
    const QString folder = Lumo::registryFolder();
    // The program loads only what its owner alone can change: a folder made
    // here, and the record, are writable by their owner only.
    const bool existed = QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) return Lumo::ErrRegistration;
    // mkpath is subject to the umask, so the mode is set explicitly; a folder that was already
    // there keeps its own.
    if (!existed) ::chmod(QFile::encodeName(folder).constData(), 0755);
    QString r;
    auto line = [&r](const QString& k, const QString& v) { r += k + QLatin1Char('=') + v + QLatin1Char('\n'); };
    r += QStringLiteral("; Registration record of the control class Lumo_Text (written by DllRegisterServer)\n");
    r += QStringLiteral("[Class]\n");
    line(QStringLiteral("CLSID"), QLatin1String(Lumo::CLSID_Lumo_Text));
    line(QStringLiteral("ProgID"), QLatin1String(Lumo::ProgID));
    line(QStringLiteral("Name"), QLatin1String(Lumo::ClassName));
    line(QStringLiteral("InprocServer"), lib);
    line(QStringLiteral("ThreadingModel"), QLatin1String(Lumo::ThreadingModel));
    line(QStringLiteral("Control"), QStringLiteral("1"));
    line(QStringLiteral("MiscStatus"), QString::number(Lumo::MiscStatus));
    line(QStringLiteral("ToolboxBitmap"), lib + QLatin1Char(',') + QString::number(Lumo::ToolboxBitmap));
    line(QStringLiteral("TypeLib"), QLatin1String(Lumo::LIBID_Lumo));
    line(QStringLiteral("Version"), QLatin1String(Lumo::TypeLibVersion));
    line(QStringLiteral("DefaultInterface"), QLatin1String(Lumo::IID__Lumo_Text));
    line(QStringLiteral("SourceInterface"), QLatin1String(Lumo::IID___Lumo_Text));
    r += QStringLiteral("[TypeLib]\n");
    line(QStringLiteral("LIBID"), QLatin1String(Lumo::LIBID_Lumo));
    line(QStringLiteral("Name"), QLatin1String(Lumo::TypeLibName));
    line(QStringLiteral("HelpString"), QLatin1String(Lumo::TypeLibHelpString));
    line(QStringLiteral("Version"), QLatin1String(Lumo::TypeLibVersion));
    // Written in base 16 without padding: 1046 would give 0x416.
    line(QStringLiteral("Locale"), QStringLiteral("0x") + QString::number(Lumo::TypeLibLocale, 16));
    line(QStringLiteral("Flags"), QStringLiteral("Control"));
    line(QStringLiteral("Path"), lib);
    line(QStringLiteral("FileVersion"), QLatin1String(Lumo::FileVersion));

    // Written whole or not at all.
    QSaveFile f(recordPath());
    // The mode is set on the temporary file, before commit renames it into place, so the record
    // never appears under its name with other permissions.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text) || ::fchmod(f.handle(), 0644) != 0)
        return Lumo::ErrRegistration;
    const QByteArray bytes = r.toUtf8();
    // Sizes are compared in UTF-8 bytes, not characters. Returning without a commit discards the
    // temporary file and leaves an earlier record as it was.
    if (f.write(bytes) != bytes.size() || !f.commit()) return Lumo::ErrRegistration;
    return Lumo::StatusOk;
}

LUMO_EXPORT Lumo::Status DllUnregisterServer() {
    QFile f(recordPath());
    // A missing record counts as success, so unregistering twice is harmless.
    if (!f.exists()) return Lumo::StatusOk;
    return f.remove() ? Lumo::StatusOk : Lumo::ErrRegistration;
}

#include "LumoServer.moc"
