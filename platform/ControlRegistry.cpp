#include "platform/ControlRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTextStream>
#include <QUuid>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

ControlError::ControlError(const QString& progId, const QString& message)
    : std::runtime_error(message.toStdString()), m_progId(progId), m_message(message) {}

namespace {

QString canonicalClsid(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{'))) t = QLatin1Char('{') + t + QLatin1Char('}');
    const QUuid id(t);
    return id.isNull() ? QString() : id.toString(QUuid::WithBraces).toUpper();
}

// A record is a small INI text: [Section] lines and key=value lines; keys are
// compared without regard to case. Returns "section/key" (lower case) -> value.
QHash<QString, QString> parseRecord(const QString& path) {
    QHash<QString, QString> values;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    QTextStream in(&f);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        values.insert(section + QLatin1Char('/') + line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return values;
}

std::optional<ControlRecord> readRecord(const QString& path) {
    const auto v = parseRecord(path);
    ControlRecord r;
    r.file = path;
    r.clsid = canonicalClsid(v.value(QStringLiteral("class/clsid")));
    if (r.clsid.isEmpty()) return std::nullopt;
    r.progId = v.value(QStringLiteral("class/progid"));
    r.className = v.value(QStringLiteral("class/name"));
    r.library = v.value(QStringLiteral("class/inprocserver"));
    r.threadingModel = v.value(QStringLiteral("class/threadingmodel"));
    r.typeLib = v.value(QStringLiteral("class/typelib"));
    r.typeLibVersion = v.value(QStringLiteral("class/version"));
    r.miscStatus = v.value(QStringLiteral("class/miscstatus")).toUInt();
    r.control = v.value(QStringLiteral("class/control")) == QLatin1String("1");
    return r;
}

// Whether someone other than this user (or root) could have put `path` there
// or changed it: owned by another user, or writable by group or others.
// Returns the reason for the user, empty when the file or folder is sound.
QString untrusted(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};  // missing: reported on its own
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return QStringLiteral("%1 pertence a outro usuário").arg(path);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("%1 pode ser alterado por outros usuários").arg(path);
    return {};
}

// The record of a class is the file named after its class id, and nothing
// else: a file of another name cannot stand in for it.
QString recordPath(const QString& clsid) {
    return ControlRegistry::folder() + QLatin1Char('/') + clsid + QLatin1String(Lumo::RecordSuffix);
}

// Libraries already loaded, by absolute path. They are never unloaded.
QHash<QString, void*>& loadedLibraries() {
    static QHash<QString, void*> libs;
    return libs;
}

}  // namespace

std::vector<ControlRecord> ControlRegistry::records() {
    std::vector<ControlRecord> out;
    const QDir dir(folder());
    if (!dir.exists()) return out;
    const auto files = dir.entryInfoList({QStringLiteral("*") + QLatin1String(Lumo::RecordSuffix)},
                                         QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& fi : files)
        if (auto r = readRecord(fi.absoluteFilePath()); r && fi.absoluteFilePath() == recordPath(r->clsid))
            out.push_back(*r);
    return out;
}

std::optional<ControlRecord> ControlRegistry::find(const QString& progIdOrClsid) {
    const QString key = progIdOrClsid.trimmed();
    QString clsid = canonicalClsid(key);
    if (clsid.isEmpty()) {
        // The program knows the class id of its own control: no record can
        // point its ProgID at another class.
        if (key.compare(QLatin1String(Lumo::ProgID), Qt::CaseInsensitive) == 0) {
            clsid = canonicalClsid(QString::fromLatin1(Lumo::CLSID_Lumo_Text));
        } else {
            for (const auto& r : records()) {
                if (r.progId.compare(key, Qt::CaseInsensitive) != 0) continue;
                if (!clsid.isEmpty() && clsid != r.clsid) return std::nullopt;  // claimed twice: neither
                clsid = r.clsid;
            }
        }
        if (clsid.isEmpty()) return std::nullopt;
    }
    auto r = readRecord(recordPath(clsid));
    if (!r || r->clsid != clsid) return std::nullopt;
    return r;
}

void ControlRegistry::createInstance(const QString& progIdOrClsid, const char* iid, QWidget* parent, void** object) {
    *object = nullptr;
    const auto rec = find(progIdOrClsid);
    if (!rec)
        throw ControlError(progIdOrClsid,
                           QStringLiteral("O controle \"%1\" não está registrado (pasta de registro: %2). "
                                          "Registre a biblioteca do controle com lumo-regsvr.")
                               .arg(progIdOrClsid, folder()));
    const QString name = rec->progId.isEmpty() ? progIdOrClsid : rec->progId;
    const QString& lib = rec->library;
    // A relative path would be resolved against whatever folder the program
    // runs in: only a library named by its full path is loaded.
    if (lib.isEmpty() || !QDir::isAbsolutePath(lib) || !lib.startsWith(QLatin1Char('/')))
        throw ControlError(name, QStringLiteral("O registro do controle \"%1\" não indica a biblioteca por um caminho "
                                                "absoluto (\"%2\"). Registre a biblioteca novamente com lumo-regsvr.")
                                     .arg(name, lib));
    if (!QFileInfo(lib).isFile())
        throw ControlError(name, QStringLiteral("A biblioteca do controle \"%1\" não foi encontrada: %2. "
                                                "Registre a biblioteca novamente com lumo-regsvr.")
                                     .arg(name, lib));
    // Loading a library runs its code in the program: the record, its folder,
    // the library and the library's folder must be beyond other users' reach.
    const QString real = QFileInfo(lib).canonicalFilePath();
    for (const QString& place : {folder(), rec->file, QFileInfo(lib).absolutePath(), QFileInfo(real).absolutePath(), lib}) {
        const QString why = untrusted(place);
        if (!why.isEmpty())
            throw ControlError(name, QStringLiteral("O controle \"%1\" não foi carregado: %2. Somente o dono (ou o "
                                                    "administrador) pode gravar no registro do controle, na sua pasta "
                                                    "e na biblioteca.")
                                         .arg(name, why));
    }

    void* handle = loadedLibraries().value(lib);
    if (!handle) {
        // Check what the file says it is before running any of its code.
        QPluginLoader probe(lib);
        const QJsonObject meta = probe.metaData().value(QStringLiteral("MetaData")).toObject();
        const QString metaClsid = canonicalClsid(meta.value(QStringLiteral("CLSID")).toString());
        bool ok = !metaClsid.isEmpty() && metaClsid == rec->clsid;
        if (ok && rec->clsid == canonicalClsid(QString::fromLatin1(Lumo::CLSID_Lumo_Text)))
            ok = meta.value(QStringLiteral("InterfaceRevision")).toInt() == Lumo::InterfaceRevision;
        if (!ok)
            throw ControlError(name, QStringLiteral("A biblioteca %2 não corresponde ao registro do controle \"%1\" "
                                                    "(identificação da classe ou versão da interface diferente).")
                                         .arg(name, lib));
        dlerror();
        handle = dlopen(QFile::encodeName(lib).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            throw ControlError(name, QStringLiteral("Não foi possível carregar a biblioteca do controle \"%1\" (%2): %3")
                                         .arg(name, lib, QString::fromLocal8Bit(why ? why : "")));
        }
        loadedLibraries().insert(lib, handle);
    }
    auto getClassObject = reinterpret_cast<LumoDllGetClassObject>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject)
        throw ControlError(name, QStringLiteral("A biblioteca %2 não oferece a criação do controle \"%1\".").arg(name, lib));

    void* factoryPtr = nullptr;
    const QByteArray clsid = rec->clsid.toLatin1();
    Lumo::Status st = getClassObject(clsid.constData(), Lumo::IID_ClassFactory, &factoryPtr);
    if (Lumo::Failed(st) || !factoryPtr)
        throw ControlError(name, QStringLiteral("A biblioteca %2 não fornece o controle \"%1\" (código 0x%3).")
                                     .arg(name, lib, QString::number(quint32(st), 16).toUpper()));
    auto* factory = static_cast<Lumo::ClassFactory*>(factoryPtr);
    st = factory->CreateInstance(parent, iid, object);
    factory->Release();
    if (Lumo::Failed(st) || !*object) {
        *object = nullptr;
        throw ControlError(name, QStringLiteral("Não foi possível criar o controle \"%1\" (código 0x%2).")
                                     .arg(name, QString::number(quint32(st), 16).toUpper()));
    }
}

Lumo::_Lumo_Text* ControlRegistry::createLumoText(QWidget* parent, const QString& progIdOrClsid) {
    void* obj = nullptr;
    createInstance(progIdOrClsid, Lumo::IID__Lumo_Text, parent, &obj);
    return static_cast<Lumo::_Lumo_Text*>(obj);
}

bool ControlRegistry::canUnloadNow(const QString& library) {
    void* handle = loadedLibraries().value(library);
    if (!handle) return true;
    auto fn = reinterpret_cast<LumoDllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
    return fn && fn() == Lumo::StatusOk;
}
