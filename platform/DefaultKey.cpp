#include "platform/DefaultKey.h"

#include "platform/AppPaths.h"
#include "platform/Funcoes_Gerais.h"

namespace DefaultKey {

QString value() { return QStringLiteral("620931784ZUK"); }

bool inUse() { return Senha_Base() == value(); }

QString warning(const QString& feito, const QString& base) {
    // A restore takes a backup made under the built-in key without asking
    // for it and puts its content under the key then set: that is how data
    // already stored change keys.
    return QStringLiteral("%1 com a chave padrão do programa, que é pública: não protege os dados dos pacientes.\n"
                          "Para dar à clínica uma chave própria, ponha sob [Banco] em %2 (legível só pela conta "
                          "da clínica: chmod 600) a linha:\n"
                          "Senha=<uma senha longa, só da clínica>\n"
                          "Essa linha sozinha só serve antes de a base ser criada: uma base já criada com outra "
                          "chave não abre com ela. Para pôr sob a chave própria os dados que a base já tem:\n"
                          "1. faça um backup (Criar Backup);\n"
                          "2. feche o Vorlen e ponha a linha Senha= em %2;\n"
                          "3. guarde a base atual com outro nome e crie uma nova no lugar dela: "
                          "Vorlen --nova-base %3\n"
                          "4. abra o Vorlen e restaure o backup (Restaurar): os dados passam para a chave própria.\n"
                          "(veja no README \"Backups and the password\").")
        .arg(feito, AppPaths::programFile(QStringLiteral("vorlen.conf")), base);
}

}  // namespace DefaultKey
