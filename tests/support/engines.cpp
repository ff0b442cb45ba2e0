/*
 * Opens each test's database on the engine its parameter names; SetUp must run first, because it
 * fills in the server that openNewEngineDatabase asks for an address.
 */
#include "engines.h"

void EngineTest::SetUp() {
    VorlenTest::SetUp();
    if (!onServer()) return;
    VORLEN_PG_SERVER(s);
    server = s;
}

void EngineTest::TearDown() {
    VorlenTest::TearDown();
    // Unset last, after the base teardown has closed the database.
    qunsetenv("VORLEN_DB_PASSWORD");
}

void EngineTest::openNewEngineDatabase() {
    if (!onServer()) {
        location = file(QStringLiteral("vorlen.mdb"));
        openNewDatabase();
        return;
    }
    location = server->address(server->createDatabase());
    openNewServerDatabase(location, server->password());
}

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Server ? "servidor" : "arquivo";
}
