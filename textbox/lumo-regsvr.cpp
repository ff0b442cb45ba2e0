// lumo-regsvr [-u] [-s] LIBRARY
// Registers a control library (calls its DllRegisterServer) or, with -u,
// unregisters it (DllUnregisterServer). -s: no output on success.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "Lumo_Text_Interface.h"

namespace {

// Returns 1 so that main can end with it directly; the later failures use 2 (load), 3 (entry point
// not found) and 4 (the call failed).
int usage() {
    std::fprintf(stderr, "uso: lumo-regsvr [-u] [-s] BIBLIOTECA\n"
                         "  registra a biblioteca de controles (ou, com -u, remove o registro)\n"
                         "  na pasta de registro: $VORLEN_CONTROLS ou a pasta de dados do usuário\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool unregister = false, silent = false;
    const char* library = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Options may stand before or after the library. An unknown dash word or a second library
        // name ends in the usage text.
        if (std::strcmp(argv[i], "-u") == 0) unregister = true;
        else if (std::strcmp(argv[i], "-s") == 0) silent = true;
        else if (argv[i][0] == '-' || library) return usage();
        else library = argv[i];
    }
    if (!library) return usage();

    // The record names the library by its full path, so load it by one.
    const QString path = QFileInfo(QFile::decodeName(library)).absoluteFilePath();
    // RTLD_NOW makes an unresolved function fail here, where dlerror can explain it, instead of in
    // the middle of registration.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::fprintf(stderr, "lumo-regsvr: não foi possível carregar %s: %s\n", qPrintable(path), why ? why : "");
        return 2;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both entry points take nothing and return a Status, so one pointer type serves for either
    // name.
    auto fn = reinterpret_cast<LumoDllRegisterServer>(dlsym(handle, entry));
    if (!fn) {
        std::fprintf(stderr, "lumo-regsvr: %s não exporta %s\n", qPrintable(path), entry);
        return 3;
    }
    const Lumo::Status st = fn();
    // Only negative results count as failures: StatusFalse (1) still passes as success. The cast
    // below prints ErrRegistration, for instance, as 0x80040201.
    if (Lumo::Failed(st)) {
        std::fprintf(stderr, "lumo-regsvr: %s em %s falhou (código 0x%08X); pasta de registro: %s\n", entry,
                     qPrintable(path), static_cast<unsigned>(st), qPrintable(QDir::toNativeSeparators(Lumo::registryFolder())));
        return 4;
    }
    if (!silent)
        std::printf("%s em %s: concluído (pasta de registro: %s)\n", entry, qPrintable(path),
                    qPrintable(Lumo::registryFolder()));
    return 0;
}
