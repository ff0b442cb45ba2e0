/*
 * Makes a temporary registry folder, points VORLEN_CONTROLS at it and only then calls the
 * library's own registration, so the record lands in that folder. A failure on the way aborts the
 * whole test program. Apart from that it supplies a table of key events for tests to send to a
 * text box.
 */
#include "lumo_fixture.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "Lumo_Text_Interface.h"

namespace {
// Also the guard against a second registration: null before the first call and again once the exit
// handler has run.
QTemporaryDir* g_folder = nullptr;
}

void registerLumoForTests() {
    if (g_folder) return;
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/vorlen-controls-XXXXXX"));
    if (!g_folder->isValid()) {
        std::fprintf(stderr, "registerLumoForTests: no temporary folder\n");
        std::abort();
    }
    qputenv("VORLEN_CONTROLS", QFile::encodeName(g_folder->path()));
    // What lumo-regsvr does: load the library and call its DllRegisterServer.
    void* lib = dlopen(VORLEN_LUMO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto reg = lib ? reinterpret_cast<LumoDllRegisterServer>(dlsym(lib, "DllRegisterServer")) : nullptr;
    // The null check comes first, so a library or symbol that was not found is never called.
    if (!reg || Lumo::Failed(reg())) {
        std::fprintf(stderr, "registerLumoForTests: cannot register %s: %s\n", VORLEN_LUMO_LIBRARY,
                     lib ? "DllRegisterServer failed" : dlerror());
        std::abort();
    }
    // The library stays loaded for the whole run; the host loads it again
    // through the registry and gets the same copy.
    std::atexit([] {
        // Deleting the object is what removes the folder from disk.
        delete g_folder;
        g_folder = nullptr;
    });
}

QString lumoTestRegistryFolder() { return g_folder ? g_folder->path() : QString(); }

const std::vector<KeyThatChangesNothing>& keysThatChangeNothing() {
    static const std::vector<KeyThatChangesNothing> keys{
        {"apostrophe", [](QWidget* box) { QTest::keyClick(box, '\''); }},
        {"copy", [](QWidget* box) { QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier); }},
        {"apostrophe of an input method",
         [](QWidget* box) {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("'"));
             QApplication::sendEvent(box, &commit);
         }},
    };
    return keys;
}
