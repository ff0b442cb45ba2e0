// Vorlen: the clinic's appointment book and registers.
#include "platform/AppPaths.h"
#include "shell/Frm_Principal.h"
#include "shell/Frm_Senha.h"
#include "platform/Database.h"
#include "platform/DefaultKey.h"
#include "platform/Forms.h"
#include "controls/Rotinas_Formulario.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {
int novaBase(const QString& path) {
    // The system user's first password has to fit the login's box, or
    // nobody could log in as that user.
    const qsizetype senhaAdmin = qEnvironmentVariable("VORLEN_ADMIN_PASSWORD").size();
    if (senhaAdmin > Frm_Senha::Tamanho_Senha) {
        std::fprintf(stderr,
                     "VORLEN_ADMIN_PASSWORD tem %lld caracteres, e a tela de entrada aceita no máximo %d. "
                     "Escolha uma senha menor. A base não foi criada.\n",
                     static_cast<long long>(senhaAdmin), Frm_Senha::Tamanho_Senha);
        return 1;
    }
    try {
        Database::SetNetworkFolderAllowed(Pasta_Rede_Permitida());
        Database::Create(path, Senha_Base());
        std::printf("Base criada: %s\n", qPrintable(Database::ShownPath(path)));
        std::fflush(stdout);
        if (DefaultKey::inUse()) {
            QString aviso = QStringLiteral("\nAtenção: ") +
                            DefaultKey::warning(QStringLiteral("a base foi criada"), Database::ShownPath(path));
            // A new file holds nothing yet: made again under the clinic's key
            // it loses nothing.
            if (!Database::IsServerAddress(path))
                aviso += QStringLiteral("\nEsta base ainda está vazia: basta pôr a linha Senha=, apagar %1 e "
                                        "criar a base de novo.")
                             .arg(path);
            std::fprintf(stderr, "%s\n\n", qPrintable(aviso));
        }
        return 0;
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
}
}  // namespace

int main(int argc, char** argv) {
    // Creating a database needs no window system.
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--nova-base")) {
            QCoreApplication core(argc, argv);
            return novaBase(QString::fromLocal8Bit(argv[i + 1]));
        }

    VorlenApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    app.setQuitOnLastWindowClosed(true);

    // The main window's load step runs the whole start-up.
    Frm_Principal* principal = Forms::get<Frm_Principal>();
    if (!principal) {
        std::fprintf(stderr, "Frm_Principal indisponível\n");
        return 1;
    }
    principal->show();
    // A program that launches this one to time its start (the benchmark)
    // learns when the main window answers: at the first turn of the event
    // loop, after the window has been shown and painted.
    if (qEnvironmentVariableIsSet("VORLEN_AVISA_PRONTO"))
        QTimer::singleShot(0, principal, [] {
            std::fputs("pronto\n", stdout);
            std::fflush(stdout);
        });
    return app.exec();
}
