#include "platform/DefaultKey.h"

#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"

namespace DefaultKey {

QString value() { return QStringLiteral("620931784ZUK"); }

bool inUse() { return Senha_Base() == value(); }

QString warning(const QString& feito) {
    return QStringLiteral("%1 com a chave padrão do programa, que é pública: não protege os dados dos pacientes.\n"
                          "Para dar à clínica uma chave própria, ponha sob [Banco] em %2 (legível só pela conta "
                          "da clínica: chmod 600) a linha:\n"
                          "Senha=<uma senha longa, só da clínica>\n"
                          "(veja no README \"Backups and the password\").")
        .arg(feito, AppPaths::programFile(QStringLiteral("vorlen.conf")));
}

}  // namespace DefaultKey
