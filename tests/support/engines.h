#pragma once
// The two engines the database layer speaks: each test of this fixture runs
// once on a new encrypted file and once on a new database of the test
// program's own server, reached as the program reaches a clinic's server
// (rede.ini's address, the password setting).
#include "PgServer.h"
#include "test_env.h"

enum class Engine { File, Server };

class EngineTest : public VorlenTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool onServer() const { return GetParam() == Engine::Server; }
    // A new database of this test's engine, opened as the program opens it.
    void openNewEngineDatabase();
    // Where the new database lives: the file's path or the server's address.
    QString location;
    PgServer* server = nullptr;
};

// What only the server has: its connection, its error codes, its logins.
class ServerEngineTest : public EngineTest {
protected:
    bool onServer() const override { return true; }
};

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

#define VORLEN_BOTH_ENGINES(suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::File, Engine::Server), engineName)
