// Registration records, creation by ProgID and CLSID through the registry,
// the library's entry points, and the program's independence from it.

#include "lumo_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

// Points the registry at a folder of the test's own, then back.
class RegistryFolder {
public:
    // The initialiser saves the old value before the body overwrites the variable, and dir is
    // already built because it is declared before m_old.
    RegistryFolder() : m_old(qgetenv("VORLEN_CONTROLS")) { qputenv("VORLEN_CONTROLS", QFile::encodeName(dir.path())); }
    ~RegistryFolder() { qputenv("VORLEN_CONTROLS", m_old); }
    QString path() const { return dir.path(); }
    // The file is closed when f goes out of scope, so the record is complete on disk once this
    // returns. A failed ASSERT ends only this function, not the test that called it.
    void write(const QString& name, const QString& text) const {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // As the registration writes it, whatever the umask.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    QTemporaryDir dir;

private:
    QByteArray m_old;
};

// Runs the registration tool as a process of its own, with the registry folder passed in its
// environment, so the folder need not be the one this process points at. Returns the exit code, or
// -1 when the tool did not start or ran past 30 seconds; out is then left as it was. Otherwise out
// holds the standard output followed by the error output.
int regsvr(const QStringList& args, const QString& folder, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORLEN_CONTROLS", folder);
    p.setProcessEnvironment(env);
    p.start(VORLEN_LUMO_REGSVR, args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode();
}

// Asks first for the copy already in the process, so the entry points see the same counts as the
// controls the tests create. The handle is never closed, so function pointers taken from it stay
// valid for the rest of the run.
void* lumoLibrary() {
    void* h = dlopen(VORLEN_LUMO_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    return h ? h : dlopen(VORLEN_LUMO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

// The cast is unchecked: Fn has to match the real signature of the function called name. A name
// the library does not export gives null.
template <class Fn>
Fn entry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(lumoLibrary(), name));
}

// Absolute and with links resolved, the form in which the registration stores the path. Empty when
// the file does not exist.
QString canonicalLibrary() { return QFileInfo(VORLEN_LUMO_LIBRARY).canonicalFilePath(); }

class LumoRegistration : public LumoBoxTest {};

// Follows one registration through its life: refused while the folder is empty, created by either
// identifier once registered, refused again after -u. Whether a box can be made has to depend on
// the record in the current folder, not on what the process loaded earlier.
TEST_F(LumoRegistration, RegisterCreateByProgIdAndClsidUnregisterThenRefused) {
    RegistryFolder folder;
    try {
        ControlRegistry::createLumoText(window.get());
        // FAIL returns from the test and throws nothing, so the catch below sees only what
        // createLumoText throws.
        FAIL() << "created without a registration";
    } catch (const ControlError& e) {
        EXPECT_TRUE(e.message().contains("Lumo.Lumo_Text")) << e.message().toStdString();
    }

    QString out;
    ASSERT_EQ(regsvr({VORLEN_LUMO_LIBRARY}, folder.path(), &out), 0) << out.toStdString();
    const auto rec = ControlRegistry::find("Lumo.Lumo_Text");
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->library, canonicalLibrary());

    // Four spellings of one class: the ProgID as registered and in capitals, the class id in
    // braces and capitals, and the class id bare in lower case. The lookup must ignore both case
    // and braces.
    for (const QString& id : {QStringLiteral("Lumo.Lumo_Text"), QStringLiteral("LUMO.LUMO_TEXT"),
                              QStringLiteral("{8A843966-3032-425C-8372-6A765118F1F9}"),
                              QStringLiteral("8a843966-3032-425c-8372-6a765118f1f9")}) {
        Lumo::_Lumo_Text* c = ControlRegistry::createLumoText(window.get(), id);
        ASSERT_NE(c, nullptr) << id.toStdString();
        EXPECT_STREQ(c->widget()->metaObject()->className(), "Lumo_Text");
        EXPECT_EQ(c->widget()->parentWidget(), window.get());
        // Deleting the widget ends the control with it, so c must not be used afterwards. Each
        // round starts again without the previous box.
        delete c->widget();
    }

    ASSERT_EQ(regsvr({"-u", VORLEN_LUMO_LIBRARY}, folder.path(), &out), 0) << out.toStdString();
    // Unregistering has to delete the record file itself; the folder may stay.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    for (const QString& id : {QStringLiteral("Lumo.Lumo_Text"), QStringLiteral("{8A843966-3032-425C-8372-6A765118F1F9}")}) {
        try {
            ControlRegistry::createLumoText(window.get(), id);
            FAIL() << "created after unregistering";
        } catch (const ControlError& e) {
            // The message must carry the identifier that was asked for, so a failed class id
            // lookup has to name the class id and not the ProgID.
            EXPECT_TRUE(e.message().contains(id)) << e.message().toStdString();
        }
    }
    // What a window meets at load: a clear error, no box half-made.
    EXPECT_THROW(LumoText::create(window.get(), "Txt_Nome2", {}), ControlError);
    EXPECT_EQ(window->findChild<QWidget*>("Txt_Nome2"), nullptr);
}

TEST_F(LumoRegistration, RecordCarriesTheClassIdentity) {
    RegistryFolder folder;
    ASSERT_EQ(regsvr({"-s", VORLEN_LUMO_LIBRARY}, folder.path()), 0);
    const auto rec = ControlRegistry::find(Lumo::CLSID_Lumo_Text);
    ASSERT_TRUE(rec.has_value());
    // The expected values from here on are written out, not taken from the header, so a constant
    // changed there by mistake fails here even when the record follows it.
    EXPECT_EQ(rec->progId, "Lumo.Lumo_Text");
    EXPECT_EQ(rec->className, "Lumo_Text");
    EXPECT_EQ(rec->clsid, "{8A843966-3032-425C-8372-6A765118F1F9}");
    EXPECT_EQ(rec->threadingModel, "Apartment");
    EXPECT_EQ(rec->miscStatus, 0x20191u);
    EXPECT_TRUE(rec->control);
    EXPECT_EQ(rec->typeLib, "{02E2F137-2190-4520-95A5-C0818C1D762D}");
    EXPECT_EQ(rec->typeLibVersion, "1.0");
    EXPECT_TRUE(QFileInfo(rec->library).isAbsolute());
}

// QPluginLoader reads the metadata embedded in the file, and nothing here calls load(), so no
// library code has to run for it. The expected values come from the header, which keeps the two
// copies of the class identity from drifting apart. A missing key reads as an empty string, 0 or
// false.
TEST_F(LumoRegistration, LibraryMetadataIsReadableBeforeLoadingAndMatchesTheHeader) {
    QPluginLoader probe(VORLEN_LUMO_LIBRARY);
    const QJsonObject md = probe.metaData().value("MetaData").toObject();
    EXPECT_EQ(md.value("CLSID").toString(), Lumo::CLSID_Lumo_Text);
    EXPECT_EQ(md.value("ProgID").toString(), Lumo::ProgID);
    EXPECT_EQ(md.value("ClassName").toString(), Lumo::ClassName);
    EXPECT_EQ(md.value("DefaultInterface").toString(), Lumo::IID__Lumo_Text);
    EXPECT_EQ(md.value("SourceInterface").toString(), Lumo::IID___Lumo_Text);
    EXPECT_EQ(md.value("FileVersion").toString(), Lumo::FileVersion);
    EXPECT_EQ(md.value("ThreadingModel").toString(), Lumo::ThreadingModel);
    EXPECT_EQ(md.value("MiscStatus").toInt(), int(Lumo::MiscStatus));
    EXPECT_EQ(md.value("InterfaceRevision").toInt(), Lumo::InterfaceRevision);
    EXPECT_TRUE(md.value("OLESelfRegister").toBool());
    const QJsonObject tl = md.value("TypeLib").toObject();
    EXPECT_EQ(tl.value("LIBID").toString(), Lumo::LIBID_Lumo);
    EXPECT_EQ(tl.value("Name").toString(), Lumo::TypeLibName);
    EXPECT_EQ(tl.value("Version").toString(), Lumo::TypeLibVersion);
    EXPECT_EQ(tl.value("Locale").toInt(), int(Lumo::TypeLibLocale));
}

TEST_F(LumoRegistration, BrokenRecordsAreRefusedWithTheProgIdNamed) {
    const QString lib = canonicalLibrary();
    struct Case {
        const char* name;
        QString progId;
        QString clsid;
        QString library;
    };
    // The first three libraries are no absolute path, the fourth is absolute but does not exist,
    // and the fifth exists but is no control library. The last names the real library with a class
    // it does not serve, so the refusal there cannot come from the path.
    const std::vector<Case> cases = {
        {"RelativePath", "Lumo.Lumo_Text", Lumo::CLSID_Lumo_Text, "libLumo.so"},
        {"DotPath", "Lumo.Lumo_Text", Lumo::CLSID_Lumo_Text, "./" + QFileInfo(lib).fileName()},
        {"EmptyPath", "Lumo.Lumo_Text", Lumo::CLSID_Lumo_Text, ""},
        {"MissingFile", "Lumo.Lumo_Text", Lumo::CLSID_Lumo_Text, "/nonexistent/libLumo.so"},
        {"OtherProgramFile", "Lumo.Lumo_Text", Lumo::CLSID_Lumo_Text, VORLEN_EXECUTABLE},
        {"ClassNotInLibrary", "Lumo.Outro", "{11111111-2222-3333-4444-555555555555}", lib},
    };
    for (const auto& c : cases) {
        RegistryFolder folder;
        // The file is named after the class id because the lookup goes by that name. The
        // three-argument arg() fills all places in one pass, so a percent sign inside a path is
        // not taken for another place.
        folder.write(c.clsid + ".control", QStringLiteral("[Class]\nCLSID=%1\nProgID=%2\nInprocServer=%3\n")
                                                  .arg(c.clsid, c.progId, c.library));
        try {
            ControlRegistry::createLumoText(window.get(), c.progId);
            // Not fatal, unlike FAIL, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": created";
        } catch (const ControlError& e) {
            EXPECT_TRUE(e.message().contains(c.progId)) << c.name << ": " << e.message().toStdString();
        }
    }
}

// The record is well formed and names the real library, and it lies in the current directory while
// the registry folder is empty. Finding it would mean that the search also looks where the program
// was started.
TEST_F(LumoRegistration, RecordsOutsideTheRegistryFolderAreNotRead) {
    RegistryFolder folder;
    QTemporaryDir elsewhere;
    QFile f(elsewhere.filePath(QStringLiteral("%1.control").arg(Lumo::CLSID_Lumo_Text)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[Class]\nCLSID=%1\nProgID=Lumo.Lumo_Text\nInprocServer=%2\n")
                .arg(Lumo::CLSID_Lumo_Text, canonicalLibrary()).toUtf8());
    // Closed by hand so that the text is on disk before the lookups; the destructor would do it
    // too late.
    f.close();
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    EXPECT_FALSE(ControlRegistry::find("Lumo.Lumo_Text").has_value());
    EXPECT_THROW(ControlRegistry::createLumoText(window.get()), ControlError);
    // Only EXPECT checks stand between the two setCurrent calls, so a failed check cannot return
    // early and leave later tests in a folder that has been deleted.
    QDir::setCurrent(cwd);
}

// The stranger's library copied into a folder of its own (a new path loads
// afresh, so its code would run again), with a record for it.
struct PlantedLibrary {
    // Folder and library both end at 0755, writable by their owner alone, which is the state the
    // loader accepts; each test spoils it from there. The chmod follows the copy because
    // QFile::copy carries over the permissions of the source.
    PlantedLibrary() {
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        QFile::copy(VORLEN_PLANTED_LIBRARY, path);
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
    static QString record(const QString& clsid, const QString& progId, const QString& library) {
        return QStringLiteral("[Class]\nCLSID=%1\nProgID=%2\nInprocServer=%3\n").arg(clsid, progId, library);
    }
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it.
    QString path = dir.filePath("libplanted.so");
};

// The planted library leaves this variable in the process when its code runs. It stays set
// afterwards, so a test must unset it before each attempt it wants to judge.
bool plantedCodeRan() { return qEnvironmentVariableIsSet("VORLEN_PLANTED_CODE_RAN"); }

// A record planted beside the real one, sorting first or claiming the
// ProgID under a class id of its own, is never read for the control.
TEST_F(LumoRegistration, OnlyTheRecordNamedAfterTheClassIdIsRead) {
    RegistryFolder folder;
    ASSERT_EQ(regsvr({"-s", VORLEN_LUMO_LIBRARY}, folder.path()), 0);
    PlantedLibrary planted;
    // Carries the real class id and ProgID, so its file name is what has to rule it out.
    folder.write("0000.control", PlantedLibrary::record(Lumo::CLSID_Lumo_Text, Lumo::ProgID, planted.path));
    // Here the file name does match the class id inside, and only the claim to the ProgID is
    // false. A search that took the first record with the right ProgID could end up here.
    folder.write("{00000000-0000-0000-0000-000000000001}.control",
                 PlantedLibrary::record("{00000000-0000-0000-0000-000000000001}", Lumo::ProgID, planted.path));
    qunsetenv("VORLEN_PLANTED_CODE_RAN");
    // Both ways in are tried, since the ProgID and the class id could each lead to a different
    // record.
    for (const QString& id : {QString::fromLatin1(Lumo::ProgID), QString::fromLatin1(Lumo::CLSID_Lumo_Text)}) {
        SCOPED_TRACE(id.toStdString());
        const auto rec = ControlRegistry::find(id);
        ASSERT_TRUE(rec.has_value());
        EXPECT_EQ(rec->library, canonicalLibrary());
        Lumo::_Lumo_Text* c = ControlRegistry::createLumoText(window.get(), id);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->widget()->metaObject()->className(), "Lumo_Text");
        delete c->widget();
    }
    // The variable was unset once before the loop, so this covers both rounds: a load in either
    // would show.
    EXPECT_FALSE(plantedCodeRan());
}

// Whoever else can change the record, its folder or the library, or owns
// one of them, could run code in the program: refused before loading, with
// the place named.
TEST_F(LumoRegistration, RecordFolderOrLibraryOthersCanChangeIsRefusedBeforeItsCodeRuns) {
    const bool root = ::geteuid() == 0;
    // spoil receives the registry folder, the record file and the library file, loosens one of
    // them and returns the path the refusal must name.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<QString(const QString& folder, const QString& record, const QString& lib)> spoil;  // what to name
    };
    // Returns the path it changed, so a case can change a mode and name the culprit in one
    // expression.
    auto mode = [](const QString& path, mode_t m) {
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), m), 0);
        return path;
    };
    // Gives the path to another user and group, which only root may do; hence needsRoot on the
    // cases that use it.
    auto owner = [](const QString& path) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        return path;
    };
    // Record and library cases add one write bit to an accepted mode: 0664 is 0644 plus the
    // group's, 0646 is 0644 plus the others', and 0775 and 0757 do the same to 0755. The registry
    // folder starts at 0700 as QTemporaryDir makes it, and 0770 or 0707 opens it to one class of
    // users.
    const std::vector<Case> cases = {
        {"record writable by group", false, [&](auto&, auto& r, auto&) { return mode(r, 0664); }},
        {"record writable by others", false, [&](auto&, auto& r, auto&) { return mode(r, 0646); }},
        {"registry folder writable by group", false, [&](auto& f, auto&, auto&) { return mode(f, 0770); }},
        {"registry folder writable by others", false, [&](auto& f, auto&, auto&) { return mode(f, 0707); }},
        {"library writable by group", false, [&](auto&, auto&, auto& l) { return mode(l, 0775); }},
        {"library writable by others", false, [&](auto&, auto&, auto& l) { return mode(l, 0757); }},
        {"library's folder writable by group", false,
         [&](auto&, auto&, auto& l) { return mode(QFileInfo(l).absolutePath(), 0775); }},
        {"record owned by another user", true, [&](auto&, auto& r, auto&) { return owner(r); }},
        {"registry folder owned by another user", true, [&](auto& f, auto&, auto&) { return owner(f); }},
        {"library owned by another user", true, [&](auto&, auto&, auto& l) { return owner(l); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root) continue;  // only root can give a file away
        RegistryFolder folder;
        PlantedLibrary planted;
        const QString record = folder.path() + "/" + Lumo::CLSID_Lumo_Text + ".control";
        folder.write(QFileInfo(record).fileName(), PlantedLibrary::record(Lumo::CLSID_Lumo_Text, Lumo::ProgID, planted.path));
        // Spoiled only after the record is written, because write() sets the permissions itself
        // and would undo a looser mode on the record.
        const QString named = c.spoil(folder.path(), record, planted.path);
        qunsetenv("VORLEN_PLANTED_CODE_RAN");
        try {
            ControlRegistry::createLumoText(window.get());
            ADD_FAILURE() << "created";
        } catch (const ControlError& e) {
            EXPECT_TRUE(e.message().contains(Lumo::ProgID)) << e.message().toStdString();
            // Naming the ProgID is not enough: the message has to hold the exact path that was
            // loosened, so that a person knows what to correct.
            EXPECT_TRUE(e.message().contains(named)) << e.message().toStdString();
        }
        EXPECT_FALSE(plantedCodeRan());
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }
    // The same library, record and folder kept to their owner are loaded: the
    // refusals above come from who may change them, nothing else.
    RegistryFolder folder;
    PlantedLibrary planted;
    folder.write(QStringLiteral("%1.control").arg(Lumo::CLSID_Lumo_Text),
                 PlantedLibrary::record(Lumo::CLSID_Lumo_Text, Lumo::ProgID, planted.path));
    qunsetenv("VORLEN_PLANTED_CODE_RAN");
    EXPECT_THROW(ControlRegistry::createLumoText(window.get()), ControlError);  // it makes no control
    // The exception alone would look like one more refusal. The variable tells them apart, and it
    // also proves that the check in the loop above can fail at all.
    EXPECT_TRUE(plantedCodeRan());
}

// Records are readable by all but changed only by their owner, also under a
// permissive umask; a registry folder made by the registration likewise.
TEST_F(LumoRegistration, RecordAndNewFolderAreWritableByTheirOwnerOnly) {
    QTemporaryDir base;
    // Does not exist yet, so the tool has to create it and choose its mode.
    const QString folder = base.filePath("controles");
    // The child process inherits this umask, and 0 masks nothing, so the modes found below are the
    // ones the tool itself asks for. Under the common 022 a file created with 0666 would come out
    // as 0644 and hide the mistake.
    const mode_t old = ::umask(0);
    QString out;
    const int rc = regsvr({"-s", VORLEN_LUMO_LIBRARY}, folder, &out);
    ::umask(old);
    // Checked only after the umask is back, since a failed ASSERT returns at once and would leave
    // 0 in force for later tests.
    ASSERT_EQ(rc, 0) << out.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type: a folder's 040755 becomes 0755.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/" + Lumo::CLSID_Lumo_Text + ".control").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The library may go only when no control, no held factory and no server lock is left. The test
// starts from none, so the fixture's own window has to be destroyed first, and then adds and
// removes each kind in turn.
TEST_F(LumoRegistration, CanUnloadNowOnlyWithoutInstancesOrLocks) {
    auto canUnload = entry<LumoDllCanUnloadNow>("DllCanUnloadNow");
    auto getClass = entry<LumoDllGetClassObject>("DllGetClassObject");
    ASSERT_TRUE(canUnload && getClass);
    window.reset();  // the fixture's box goes
    box = nullptr;
    EXPECT_EQ(canUnload(), Lumo::StatusOk);

    auto w = std::make_unique<QWidget>();
    // Two boxes, so the first deletion still leaves one and the answer must stay StatusFalse; it
    // turns to StatusOk with the second.
    LumoText* a = LumoText::create(w.get(), "Txt_A");
    LumoText* b = LumoText::create(w.get(), "Txt_B");
    EXPECT_EQ(canUnload(), Lumo::StatusFalse);
    delete a->widget();
    EXPECT_EQ(canUnload(), Lumo::StatusFalse);
    delete b->widget();
    EXPECT_EQ(canUnload(), Lumo::StatusOk);

    void* obj = nullptr;
    // The factory comes back with a reference held for the caller, which alone is enough to keep
    // the library in use.
    ASSERT_EQ(getClass(Lumo::CLSID_Lumo_Text, Lumo::IID_ClassFactory, &obj), Lumo::StatusOk);
    auto* factory = static_cast<Lumo::ClassFactory*>(obj);
    EXPECT_EQ(canUnload(), Lumo::StatusFalse);  // the factory is held
    factory->LockServer(true);
    factory->Release();
    EXPECT_EQ(canUnload(), Lumo::StatusFalse);  // and locked
    factory->LockServer(false);
    EXPECT_EQ(canUnload(), Lumo::StatusOk);
    w.reset();
}

TEST_F(LumoRegistration, ClassObjectAnswersOnlyForItsClassAndInterfaces) {
    auto getClass = entry<LumoDllGetClassObject>("DllGetClassObject");
    // Starts as a non-null value that is never dereferenced, so the null found below proves that
    // the failing call cleared it.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClass("{11111111-2222-3333-4444-555555555555}", Lumo::IID_ClassFactory, &obj), Lumo::ErrClassNotAvailable);
    EXPECT_EQ(obj, nullptr);
    // The class is right this time and only the interface is unknown, so a different error is due.
    EXPECT_EQ(getClass(Lumo::CLSID_Lumo_Text, "IUnknown", &obj), Lumo::ErrNoInterface);
    ASSERT_EQ(getClass(Lumo::CLSID_Lumo_Text, Lumo::IID_ClassFactory, &obj), Lumo::StatusOk);
    auto* factory = static_cast<Lumo::ClassFactory*>(obj);
    void* c = nullptr;
    // The metadata test lists this id as the source interface, the one for events; it cannot be
    // asked for when creating a control.
    EXPECT_EQ(factory->CreateInstance(window.get(), Lumo::IID___Lumo_Text, &c), Lumo::ErrNoInterface);
    EXPECT_EQ(c, nullptr);
    // Apartment threading: never created off the GUI thread.
    Lumo::Status fromThread = Lumo::StatusOk;
    // The null parent keeps the worker thread away from the window, which belongs to the GUI
    // thread. The results are read only after join(), so the two threads never touch them at once.
    std::thread t([&] { fromThread = factory->CreateInstance(nullptr, Lumo::IID__Lumo_Text, &c); });
    t.join();
    EXPECT_EQ(fromThread, Lumo::ErrWrongThread);
    EXPECT_EQ(c, nullptr);
    // Without this the reference would outlive the test, and DllCanUnloadNow would keep answering
    // StatusFalse in the same process.
    factory->Release();
}

TEST_F(LumoRegistration, RegsvrReportsUsageAndUnloadableLibraries) {
    RegistryFolder folder;
    QString out;
    // Without arguments the tool must fail and print a text that names itself.
    EXPECT_NE(regsvr({}, folder.path(), &out), 0);
    EXPECT_TRUE(out.contains("lumo-regsvr")) << out.toStdString();
    EXPECT_NE(regsvr({"/nonexistent/libLumo.so"}, folder.path(), &out), 0);
    // This file exists but is not a control library, so a check for existence alone would let it
    // through.
    EXPECT_NE(regsvr({VORLEN_EXECUTABLE}, folder.path(), &out), 0);
    // Covers all three failed runs: none may leave a record behind.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST(LumoLinkage, ProgramDoesNotLinkTheControlLibrary) {
    QProcess p;
    p.start("readelf", {"-d", VORLEN_EXECUTABLE});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString dyn = QString::fromUtf8(p.readAllStandardOutput());
    QStringList needed;
    // A line ending in [libQt6Widgets.so.6] is cut after the first opening bracket and before the
    // closing one, which leaves libQt6Widgets.so.6.
    for (const QString& line : dyn.split('\n'))
        if (line.contains("(NEEDED)")) needed << line.section('[', 1).section(']', 0, 0);
    // With an empty list the loop at the end would pass without checking anything. This and the Qt
    // library that must be present show that the output was really understood.
    ASSERT_FALSE(needed.isEmpty()) << dyn.toStdString();
    EXPECT_TRUE(needed.join(' ').contains("libQt6Widgets")) << needed.join(' ').toStdString();
    for (const QString& lib : needed) EXPECT_FALSE(lib.contains("Lumo", Qt::CaseInsensitive)) << lib.toStdString();
}

// Reads the dynamic symbol table in both directions: the four entry points must be there, and no
// other global name may be exported besides those of Qt's plugin interface.
TEST(LumoLinkage, LibraryExportsTheFourEntryPointsByName) {
    QProcess p;
    p.start("readelf", {"--dyn-syms", "-W", VORLEN_LUMO_LIBRARY});
    ASSERT_TRUE(p.waitForFinished(30000));
    QStringList defined;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // simplified() shrinks the padding to single spaces, so the columns sit at fixed places: 4
        // is the binding, 6 the section and 7 the name. UND in the section marks a symbol the
        // library imports, and headings fail the tests on size or binding.
        const QStringList f = line.simplified().split(' ');
        if (f.size() >= 8 && f.at(4) == "GLOBAL" && f.at(6) != "UND") defined << f.at(7);
    }
    for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_TRUE(defined.contains(name)) << name;
    // The reverse check: a helper that became visible by accident turns up here with its name.
    for (const QString& s : defined)
        EXPECT_TRUE(s.startsWith("Dll") || s.startsWith("qt_plugin_")) << s.toStdString();
}

}  // namespace
