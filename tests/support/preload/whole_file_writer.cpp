// Writes one file whole the way the program writes every file it replaces:
//   whole-file-writer PATH TEXT
// Ends with 0 when the file was written.
#include "platform/AppPaths.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: whole-file-writer ARQUIVO TEXTO\n");
        return 2;
    }
    QString erro;
    if (!AppPaths::writeFileAtomically(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]), &erro)) {
        std::fprintf(stderr, "%s\n", erro.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
