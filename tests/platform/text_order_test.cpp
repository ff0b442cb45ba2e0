// Text without regard to case, in memory and on file: the comparison itself,
// prefix searches as index ranges, files that any stock tool of the engine can
// check and write, and the one-time rebuild of files written before.
#include "engines.h"
#include "test_env.h"

#include "controls/TypeAhead.h"
#include "platform/DataEnvironment.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/QueryCatalog.h"
#include "platform/TextCompare.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// A connection as a stock tool makes it: the key, and none of our functions.
struct StockConnection {
    explicit StockConnection(const QString& path, bool registerOldFold = false) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        const QByteArray k = Senha_Base().toUtf8();
        sqlite3_key(db, k.constData(), static_cast<int>(k.size()));
        if (registerOldFold)
            // How files used to be written: the engine's name over a Unicode fold.
            sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, [](void*, int la, const void* a, int lb, const void* b) {
                return QString::fromUtf8(static_cast<const char*>(a), la).toCaseFolded().compare(
                    QString::fromUtf8(static_cast<const char*>(b), lb).toCaseFolded());
            });
    }
    ~StockConnection() { sqlite3_close_v2(db); }
    QStringList rows(const char* sql) {
        QStringList out;
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, [](void* o, int n, char** v, char**) {
            QStringList cells;
            for (int i = 0; i < n; ++i) cells << QString::fromUtf8(v[i] ? v[i] : "NULL");
            *static_cast<QStringList*>(o) << cells.join(u'|');
            return 0;
        }, &out, &err);
        if (rc != SQLITE_OK) out << QStringLiteral("error: ") + QString::fromUtf8(err);
        sqlite3_free(err);
        return out;
    }
    sqlite3* db = nullptr;
};

QStringList search(const QString& prefix) {
    QStringList names;
    Recordset& rs = DE::Run(u"ClientePesquisa", {prefix});
    for (; !rs.IsEOF(); rs.MoveNext()) names << rs.Text(u"nome");
    return names;
}
void addPatient(Database& db, const char* nome, const char* cidade) {
    db.Execute("INSERT INTO Paciente (nome, Cidade) VALUES (?, ?)", {QString::fromUtf8(nome), QString::fromUtf8(cidade)});
}

// Overwrites 64 bytes of the file at `offset` (inside a page, past its
// header) and returns the whole file as the damage left it.
QByteArray damageAt(const QString& path, qint64 offset) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return {};
    f.seek(offset);
    f.write(QByteArray(64, '\x5a'));
    f.close();
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

class TextOrderTest : public VorlenTest {
protected:
    void addPatient(const char* nome, const char* cidade) { ::addPatient(db(), nome, cidade); }
    // The refused upgrade left the file byte for byte as `before` and no journal.
    void expectLeftAsItWas(const QByteArray& before) {
        QFile f(file("vorlen.mdb"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == before) << "the file changed";
        EXPECT_FALSE(QFileInfo::exists(file("vorlen.mdb-journal")));
    }
    void makeOlderFile(const std::function<void(StockConnection&)>& more = {});
};

class TextOrderEngineTest : public EngineTest {};
VORLEN_BOTH_ENGINES(TextOrderEngineTest);

TEST(TextCompare, FoldsLikeTheListsInMemory) {
    const char* texts[] = {"", "a", "A", "ab", "Ab ", "álvaro", "ÁLVARO", "alvaro", "ÉRICA", "érica", "Erica", "MARIA SILVA",
                           "MARIA SILVANA", "MARIA SILVÂNIA", "MARIA SILVA ", "MARIA-SILVA", "MARIA1", "Ω", "ω b", "Ж",
                           "zeca", "Zé", "ZÉ MARIA", "K", "\u212Aelvin", "ſilva", "SILVA", "100%", "jos_e", "ÇA", "ça"};
    for (const char* a : texts)
        for (const char* b : texts) {
            SCOPED_TRACE(std::string(a) + " / " + b);
            const QString qa = QString::fromUtf8(a), qb = QString::fromUtf8(b);
            const int folded = qa.toCaseFolded().compare(qb.toCaseFolded());
            const int fast = TextCompare::compareUtf8(a, int(strlen(a)), b, int(strlen(b)));
            const int reverse = TextCompare::compareUtf8(b, int(strlen(b)), a, int(strlen(a)));
            EXPECT_EQ(folded == 0, fast == 0) << "equal exactly when equal folded";
            EXPECT_EQ(fast < 0, reverse > 0);
            EXPECT_EQ(fast, TextCompare::compare(qa, qb)) << "the same order in memory";
            if (fast < 0) EXPECT_LE(TextCompare::sortKey(qa), TextCompare::sortKey(qb));
            EXPECT_EQ(qa.toCaseFolded().startsWith(qb.toCaseFolded()),
                      TextCompare::startsWithUtf8(a, int(strlen(a)), b, int(strlen(b))));
        }
}

// Names in alphabetical order as a reader of Portuguese expects: an accented
// letter beside its base letter, case ignored, accents telling apart only
// names otherwise equal; the same in memory, on the file and on the server.
TEST_P(TextOrderEngineTest, NamesAreInTheOrderAReaderExpects) {
    openNewEngineDatabase();
    const QStringList expected = {
        "ÂNGELA",  "ANTÔNIO",   "Beatriz",  "Cecília",   "CÉLIA",     "CONCEIÇÃO", "ÉRICA",    "ERNESTO",
        "HÉLIO",   "HORÁCIO",   "ÍTALO",    "IVONE",     "JOÃO",      "JOAO PAULO", "JOAQUIM", "JOSE",
        "JOSÉ",    "josé maria", "JOSEFA",  "ÚRSULA",    "URSULINO",  "ZÉLIA",     "ZULMIRA"};
    QStringList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    std::swap(shuffled[3], shuffled[11]);
    for (const QString& n : shuffled) addPatient(db(), qPrintable(n), "");

    QStringList inMemory = shuffled;
    std::sort(inMemory.begin(), inMemory.end(), [](const QString& a, const QString& b) { return TextCompare::compare(a, b) < 0; });
    EXPECT_EQ(inMemory, expected);

    // The every-patient list, as the reports and envelopes read it.
    QStringList listed;
    Recordset rs = db().QueryDefs(u"Rel_POR_TODOS").OpenRecordset();
    for (int i = 0; i < rs.Size(); ++i) listed << rs.Row(i)[1].toString();
    EXPECT_EQ(listed, expected);

    // The names the type-ahead offers, in the order it offers them.
    Carrega_Nomes_Pacientes();
    QStringList offered = HiddenLists::List1().Items();
    offered.removeFirst();
    EXPECT_EQ(offered, expected);
}

// Every name that begins with a prefix lies in one of its index ranges, in
// the engine's NOCASE order (on the server, its folded index), whatever
// letters the prefix begins with.
TEST_P(TextOrderEngineTest, PrefixSearchesFindEveryCaseOfEveryLetterThroughTheIndex) {
    openNewEngineDatabase();
    const char* names[] = {"ÁLVARO", "álvaro", "Alvaro", "ÉRICA SILVA", "érica", "JOSÉ", "josé maria", "JOS_E",
                           "ſilvano", "SILVA", "\u212Aatia", "KÁTIA", "ÇANDIDO", "çandido", "100% JOSE", "Zé"};
    for (const char* n : names) addPatient(db(), n, "");
    const struct {
        const char* prefix;
        QStringList expected;
    } cases[] = {
        {"ÁL", {"ÁLVARO", "álvaro"}},
        {"al", {"Alvaro"}},
        {"érica", {"ÉRICA SILVA", "érica"}},
        {"JOSÉ", {"JOSÉ", "josé maria"}},
        {"jos", {"JOSÉ", "josé maria", "JOS_E"}},
        {"JOS_", {"JOS_E"}},
        {"SIL", {"ſilvano", "SILVA"}},
        {"KA", {"\u212Aatia"}},
        {"KÁ", {"KÁTIA"}},
        {"Ç", {"ÇANDIDO", "çandido"}},
        {"100%", {"100% JOSE"}},
        {"1%", {}},
        {"zÉ", {"Zé"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(search(QString::fromUtf8(c.prefix)), c.expected);
    }
    if (onServer()) {
        // Planned as it runs: with the typed text, on a table of some size.
        for (int i = 0; i < 2000; ++i) addPatient(db(), qPrintable(QStringLiteral("Paciente %1").arg(i)), "");
        db().Execute("ANALYZE Paciente");
        Recordset plan = db().OpenRecordset(
            "EXPLAIN SELECT nome FROM Paciente WHERE " VORLEN_STARTS_WITH("nome", "?1"), {QStringLiteral("ÁL")});
        QStringList steps;
        for (int i = 0; i < plan.Size(); ++i) steps << plan.Row(i).front().toString();
        EXPECT_TRUE(steps.join(u'\n').contains(QStringLiteral("ix_paciente_nome"))) << steps.join(u'\n').toStdString();
        return;
    }
    Recordset plan = db().OpenRecordset(
        "EXPLAIN QUERY PLAN SELECT nome FROM Paciente WHERE " VORLEN_STARTS_WITH("nome", "?1"), {QStringLiteral("ÁL")});
    QStringList steps;
    for (int i = 0; i < plan.Size(); ++i) steps << plan.Row(i).back().toString();
    EXPECT_TRUE(steps.join(u'\n').contains(QStringLiteral("INDEX ix_paciente_nome (nome>"))) << steps.join(u'\n').toStdString();
}

// A file the program wrote passes the integrity check of a stock tool, which
// may add rows to it; the program then finds those rows through its indexes.
TEST_F(TextOrderTest, StockToolsCheckAndWriteTheFileAndTheProgramFindsTheirRows) {
    openNewDatabase();
    for (const char* n : {"ÉRICA", "érica maria", "Zeca", "ÁLVARO", "álvaro"}) addPatient(n, "São Paulo");
    addPatient("Otávio", "SÃO PAULO");
    Fecha_Base();
    {
        StockConnection stock(file("vorlen.mdb"));
        EXPECT_EQ(stock.rows("PRAGMA integrity_check"), QStringList{"ok"});
        EXPECT_EQ(stock.rows("INSERT INTO Paciente (nome, Cidade) VALUES ('Érico', 'Santos')"), QStringList());
        EXPECT_EQ(stock.rows("INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) VALUES ('01/02/2026', '08:00', 1, 1, 'Última')"),
                  QStringList());
        EXPECT_EQ(stock.rows("PRAGMA integrity_check"), QStringList{"ok"});
        // No index of the program's tables is ordered by a collation only the
        // program knows.
        for (const QString& ix : stock.rows("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"))
            for (const QString& col : stock.rows(QByteArray("PRAGMA index_xinfo(\"" + ix.toUtf8() + "\")").constData()))
                EXPECT_FALSE(col.contains(TextCompare::Collation)) << ix.toStdString() << ": " << col.toStdString();
        // A comparison it cannot make is refused, never answered wrongly.
        EXPECT_TRUE(stock.rows("SELECT count(*) FROM Paciente WHERE nome = 'érica'").value(0).contains("no such collation"));
    }
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(search(QStringLiteral("éRI")), (QStringList{"ÉRICA", "érica maria", "Érico"}));
    Carrega_Cidades();
    Carrega_Obs_Agenda();
    EXPECT_EQ(HiddenLists::List2().Items(), (QStringList{"", "Santos", "SÃO PAULO"}))
        << "one city whatever the case of its accented letters";
    EXPECT_EQ(HiddenLists::List5().Items(), (QStringList{"", "Última"}));
    EXPECT_TRUE(db().IntegrityOk());
}

// A file as an older version of the program wrote it: its text columns
// under the engine's name, their indexes in a Unicode order that stock tools
// call corrupt.
void TextOrderTest::makeOlderFile(const std::function<void(StockConnection&)>& more) {
    openNewDatabase();
    Fecha_Base();
    {
        StockConnection old(file("vorlen.mdb"), true);
        QStringList steps = old.rows("SELECT name FROM sqlite_master WHERE type='index' AND sql LIKE '%COLLATE NOCASE%'");
        for (const QString& ix : steps) old.rows(QByteArray("DROP INDEX " + ix.toUtf8()).constData());
        old.rows("PRAGMA writable_schema=ON");
        old.rows("UPDATE sqlite_master SET sql = replace(sql, 'COLLATE UNOCASE', 'COLLATE NOCASE') WHERE type='table'");
        const int cookie = old.rows("PRAGMA schema_version").value(0).toInt();
        old.rows(QByteArray("PRAGMA schema_version=" + QByteArray::number(cookie + 1)).constData());
        old.rows("PRAGMA writable_schema=OFF");
    }
    {
        StockConnection old(file("vorlen.mdb"), true);
        old.rows("CREATE INDEX ix_paciente_nome ON Paciente (nome)");
        old.rows("CREATE INDEX ix_medico_nome ON medico (NOME_MEDICO)");
        for (const char* n : {"zeca", "Érica", "ÉRICA", "álvaro", "ÁLVARO", "Alvaro", "bruno"})
            old.rows(QByteArray("INSERT INTO Paciente (nome) VALUES ('") .append(n).append("')").constData());
        if (more) more(old);
        old.rows("PRAGMA user_version=1");
    }
}

// Opened once, an older file is rebuilt under a window that says so, recorded
// as done, gets the planner's statistics, and checks whole with a stock tool.
TEST_F(TextOrderTest, OlderFileIsRebuiltOnceAndThenChecksWhole) {
    makeOlderFile();
    {
        StockConnection stock(file("vorlen.mdb"));
        EXPECT_NE(stock.rows("PRAGMA integrity_check"), QStringList{"ok"}) << "the old file is what stock tools call corrupt";
    }
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    ASSERT_EQ(script.progressShown.size(), 1u);
    EXPECT_TRUE(script.progressShown[0].startsWith(QStringLiteral("Atualizando a base de dados"))) << script.progressShown[0].toStdString();
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM sqlite_stat1 WHERE idx = 'ix_paciente_nome'").Row(0)[0].toInt(), 1);
    EXPECT_EQ(db().SchemaVersion(), SchemaCatalog::Version);
    EXPECT_EQ(search(QStringLiteral("ál")), (QStringList{"álvaro", "ÁLVARO"}));
    EXPECT_EQ(search(QStringLiteral("ÉR")), (QStringList{"Érica", "ÉRICA"}));
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Paciente WHERE nome = 'érica'").Row(0)[0].toInt(), 2);
    Fecha_Base();
    {
        StockConnection stock(file("vorlen.mdb"));
        EXPECT_EQ(stock.rows("PRAGMA integrity_check"), QStringList{"ok"});
        const QStringList tables = stock.rows("SELECT sql FROM sqlite_master WHERE name = 'Paciente'");
        EXPECT_TRUE(tables.value(0).contains("nome TEXT COLLATE UNOCASE")) << tables.value(0).toStdString();
    }
    // The second opening finds nothing left to do.
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_TRUE(db().IntegrityOk());
    EXPECT_EQ(script.progressShown.size(), 1u);
}

// An older file whose rebuild fails (here a damaged page of a table the
// rebuild reads) is left byte for byte as it was, and the message says so.
TEST_F(TextOrderTest, OlderFileWhoseRebuildFailsIsLeftAsItWas) {
    makeOlderFile([](StockConnection& old) {
        old.rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) "
                 "SELECT '05/01/2026', '08:00', 1, 1, 'observação ' || i || ' ' || hex(randomblob(40)) FROM n");
        old.rows("VACUUM");
    });
    const qint64 page = 1024;
    const qint64 middle = (QFileInfo(file("vorlen.mdb")).size() / page / 2) * page;
    const QByteArray before = damageAt(file("vorlen.mdb"), middle + 100);
    ASSERT_FALSE(before.isEmpty());

    Abre_Base();
    EXPECT_FALSE(Banco_Dados);
    ASSERT_EQ(script.progressShown.size(), 1u);
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().front().contains(QStringLiteral("não foi concluída"))) << messages().front().toStdString();
    EXPECT_TRUE(messages().front().contains(QStringLiteral("O arquivo ficou como estava."))) << messages().front().toStdString();
    Fecha_Base();
    expectLeftAsItWas(before);
}

// An older index the program would build as it is (its text named NOCASE in
// its own definition) stays only where its entries already stand in the
// engine's order; one whose entries the old fold ordered otherwise (accented
// capitals beside small letters) is built anew. Either way every stock tool
// then finds each row in each index.
TEST_F(TextOrderTest, OlderIndexesStayOnlyWhereAlreadyInTheEnginesOrder) {
    makeOlderFile([](StockConnection& old) {
        old.rows("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299) "
                 "INSERT INTO Paciente (nome, Cidade, Bairro) SELECT 'P' || i, "
                 "CASE i % 5 WHEN 0 THEN 'São Paulo' WHEN 1 THEN 'SÃO PAULO' WHEN 2 THEN 'são paulo' "
                 "WHEN 3 THEN 'Brasília' ELSE 'BRASÍLIA' END || ' ' || (i % 7), "
                 "CASE i % 3 WHEN 0 THEN 'Centro' WHEN 1 THEN 'centro' ELSE 'Vila Nova' END FROM n");
        old.rows("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
                 "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs) "
                 "SELECT '05/01/2026', '08:00', 1, 1 + i % 300, CASE i % 4 WHEN 0 THEN 'retorno' WHEN 1 THEN 'Retorno' "
                 "WHEN 2 THEN NULL ELSE 'exame ' || (i % 9) END FROM n");
        // Text of the same definitions this program gives them.
        for (const char* sql : {"CREATE INDEX ix_paciente_cidade ON Paciente (Cidade COLLATE NOCASE)",
                                "CREATE INDEX ix_paciente_bairro ON Paciente (Bairro COLLATE NOCASE)",
                                "CREATE INDEX ix_paciente_cidade_bairro ON Paciente (Cidade COLLATE NOCASE, Bairro COLLATE NOCASE)",
                                "CREATE INDEX ix_agenda_obs ON Agenda (obs COLLATE NOCASE)"})
            EXPECT_EQ(old.rows(sql), QStringList()) << sql;
    });
    {
        StockConnection stock(file("vorlen.mdb"));
        EXPECT_NE(stock.rows("PRAGMA integrity_check"), QStringList{"ok"});
    }
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Paciente WHERE Cidade = 'SAO PAULO 1'").Row(0)[0].toInt(), 0);
    EXPECT_EQ(db().OpenRecordset("SELECT count(*) FROM Paciente WHERE Cidade = 'são paulo 1'").Row(0)[0].toInt(), 26);
    Fecha_Base();
    StockConnection stock(file("vorlen.mdb"));
    EXPECT_EQ(stock.rows("PRAGMA integrity_check"), QStringList{"ok"});
    // Each index read in its stored order is in the engine's order.
    for (const char* sql : {"SELECT group_concat(Cidade, '|') FROM Paciente INDEXED BY ix_paciente_cidade",
                            "SELECT group_concat(Cidade || '/' || Bairro, '|') FROM Paciente INDEXED BY ix_paciente_cidade_bairro",
                            "SELECT group_concat(Bairro, '|') FROM Paciente INDEXED BY ix_paciente_bairro",
                            "SELECT group_concat(ifnull(obs, '-'), '|') FROM Agenda INDEXED BY ix_agenda_obs"}) {
        QStringList stored = stock.rows(sql).value(0).split(u'|');
        QStringList ordered = stored;
        std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
            const QByteArray x = a.toUtf8(), y = b.toUtf8();
            const int r = sqlite3_strnicmp(x.constData(), y.constData(), static_cast<int>(std::min(x.size(), y.size())));
            return r != 0 ? r < 0 : x.size() < y.size();
        });
        EXPECT_EQ(stored, ordered) << sql;
    }
}

// A damaged page that nothing of the rebuild reads (the long value of a
// table the program does not know) is found by the check: the file is
// refused and left as it was.
TEST_F(TextOrderTest, OlderFileWithADamagedPageTheRebuildDoesNotReadIsRefused) {
    makeOlderFile([](StockConnection& old) {
        old.rows("VACUUM");
        old.rows("CREATE TABLE anexo (dados BLOB)");
        old.rows("INSERT INTO anexo VALUES (randomblob(200000))");
    });
    const qint64 page = 1024;
    // Among the last pages: those of the long value, written last.
    const QByteArray before = damageAt(file("vorlen.mdb"), QFileInfo(file("vorlen.mdb")).size() - 20 * page + 300);
    ASSERT_FALSE(before.isEmpty());

    Abre_Base();
    EXPECT_FALSE(Banco_Dados);
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().front().contains(QStringLiteral("O arquivo ficou como estava."))) << messages().front().toStdString();
    Fecha_Base();
    expectLeftAsItWas(before);
}

}  // namespace

namespace {

// The engine's plan of a stored command for one typed text, one line a step.
QString planOf(Database& db, const char* sql, const QString& prefix) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = QByteArray("EXPLAIN QUERY PLAN ") + sql;
    if (sqlite3_prepare_v2(db.Handle(), text.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db.Handle()));
    const QByteArray p = prefix.toUtf8();
    for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i)
        sqlite3_bind_text(st, i, p.constData(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    QStringList steps;
    while (sqlite3_step(st) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return steps.join(u'\n');
}

}  // namespace

// A clinic's file has no statistics for the engine's planner unless the
// program gathered them: the finder and the search window still read the
// name index for whatever prefix is typed, never the whole of a table.
TEST_F(TextOrderTest, PrefixLookupsReadTheNameIndexOnAFileWithoutStatistics) {
    openNewDatabase();
    db().Execute("INSERT INTO medico (NOME_MEDICO) VALUES ('Dra. ANA')");
    for (const char* n : {"MARIA SILVA", "ZÉLIA CONCEIÇÃO", "ÁLVARO", "maria souza"}) addPatient(n, "Recife");
    db().Execute("INSERT INTO Agenda (Data, Hora, Medico, Paciente) SELECT '05/01/2026', '08:00', 1, id_paciente FROM Paciente");
    db().Execute("DROP TABLE IF EXISTS sqlite_stat1");
    Fecha_Base();
    Abre_Base();
    ASSERT_TRUE(Banco_Dados);
    ASSERT_TRUE(db().OpenRecordset("SELECT name FROM sqlite_master WHERE name = 'sqlite_stat1'").IsEOF());
    const struct {
        const char* command;
        const char* nameIndex;
        const char* neverScanned;
    } lookups[] = {
        {"Consulta_agenda", "USING (COVERING )?INDEX ix_paciente_nome \\(nome>\\? AND nome<\\?\\)", "SCAN (TABLE )?Agenda"},
        {"ClientePesquisa", "USING (COVERING )?INDEX ix_paciente_nome \\(nome>\\? AND nome<\\?\\)", "SCAN (TABLE )?Paciente USING"},
        {"MedicoPesquisa", "USING (COVERING )?INDEX ix_medico_nome \\(NOME_MEDICO>\\? AND NOME_MEDICO<\\?\\)", "SCAN (TABLE )?medico USING"},
    };
    for (const auto& l : lookups)
        for (const char* prefix : {"M", "MARIA S", "maria silva", "ZÉLIA CONCEIÇÃO", "ÁL", "XAVIER"}) {
            SCOPED_TRACE(std::string(l.command) + " / " + prefix);
            const DeCommand* c = DE::Find(QString::fromUtf8(l.command));
            ASSERT_TRUE(c);
            const QString plan = planOf(db(), c->sql, QString::fromUtf8(prefix));
            EXPECT_TRUE(plan.contains(QRegularExpression(QString::fromUtf8(l.nameIndex)))) << plan.toStdString();
            EXPECT_FALSE(plan.contains(QRegularExpression(QString::fromUtf8(l.neverScanned),
                                                          QRegularExpression::CaseInsensitiveOption)))
                << plan.toStdString();
        }
    EXPECT_EQ(search(QStringLiteral("maria s")), (QStringList{"MARIA SILVA", "maria souza"}));
}
