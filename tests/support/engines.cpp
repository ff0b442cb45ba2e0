#include "engines.h"

#include "platform/Funcoes_Gerais.h"

void EngineTest::SetUp() {
    VorlenTest::SetUp();
    if (!onServer()) return;
    VORLEN_PG_SERVER(s);
    server = s;
}

void EngineTest::TearDown() {
    VorlenTest::TearDown();
    qunsetenv("VORLEN_DB_PASSWORD");
}

void EngineTest::openNewEngineDatabase() {
    if (!onServer()) {
        location = file(QStringLiteral("vorlen.mdb"));
        openNewDatabase();
        return;
    }
    location = server->address(server->createDatabase());
    qputenv("VORLEN_DB_PASSWORD", server->password().toUtf8());
    ASSERT_TRUE(Grava_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), location, file(QStringLiteral("rede.ini"))));
    Database::Create(location, Senha_Base());
    Abre_Base();
    ASSERT_TRUE(Banco_Dados) << "the new database did not open";
    ASSERT_TRUE(Banco_Dados->IsServer());
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Server ? "servidor" : "arquivo";
}
