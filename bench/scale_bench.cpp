// A clinic's size, every window the staff wait for: 100,000 patients, 200
// professionals with weekly hours, 1,000,000 bookings and 10,000 blocked
// slots, in an encrypted file made by the program and filled from a fixed
// seed, so every run measures the same data.
//
// The file is measured exactly as the program leaves it: the benchmark
// gathers no planner statistics of its own.
//
// Each action is timed as the window runs it (the window shown and painted
// where the action paints) and printed beside a reference measured in the
// same run, with the ratio and the target:
//   start-up             the program launched as a separate process until its
//                        main window answers, beside the same on an empty
//                        database
//   older file           the first open of a file an older version wrote
//                        (its one-time upgrade), and when its window shows
//   booking window       the same notes sought through the index, nothing
//                        built from them
//   finder, search       for each of the prefixes people type (one letter
//                        included, and one that finds nobody), the same rows
//                        read through the index alone
//   every patient        a plain grid filled with the same texts, rows set once
//   type-ahead           a plain pass over names folded beforehand
//   in-use checks        one EXISTS probe of the index
//   day list to PDF      the same pages drawn straight, without the engine
//   day grid             one indexed lookup of a slot
#include "agenda/DayGrid.h"
#include "agenda/Dr_Agenda_1.h"
#include "agenda/Frm_Agenda.h"
#include "agenda/Frm_Localiza_Agenda.h"
#include "controls/FlexGrid.h"
#include "controls/Rotinas_Formulario.h"
#include "controls/TypeAhead.h"
#include "platform/Database.h"
#include "platform/Forms.h"
#include "platform/Funcoes_Gerais.h"
#include "platform/Seams.h"
#include "platform/TextCompare.h"
#include "maintenance/BackupCore.h"
#include "maintenance/HuffmanCodec.h"
#include "maintenance/ServerSnapshot.h"
#include "registers/Frm_Pesquisar.h"
#include "reports/ReportEngine.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include "Lumo_Text_Interface.h"
#include "PgServer.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <random>
#include <sqlite3.h>

namespace {

constexpr int Patients = 100000;
constexpr int Professionals = 200;
constexpr int Bookings = 1000000;
constexpr int Blocks = 10000;
constexpr int PerDay = 20;
constexpr int Days = Bookings / Professionals / PerDay;  // 250
const QDate FirstDay(2025, 1, 6);

// ---------------------------------------------------------------- the data

const char* const FirstNames[] = {
    "MARIA", "JOSÉ", "ANA", "JOÃO", "ANTÔNIO", "FRANCISCA", "CARLOS", "PAULO", "PEDRO", "LUCAS", "LUIZ", "MARCOS",
    "LUÍS", "GABRIEL", "RAFAEL", "DANIEL", "MARCELO", "BRUNO", "EDUARDO", "FELIPE", "RAIMUNDO", "RODRIGO", "MANOEL",
    "ÂNGELA", "ÉRICA", "ÁLVARO", "ÍTALO", "ÚRSULA", "OTÁVIO", "JULIANA", "PATRÍCIA", "ALINE", "SANDRA", "CAMILA",
    "AMANDA", "BRUNA", "JÉSSICA", "LETÍCIA", "JÚLIA", "LUCIANA", "VANESSA", "MÁRCIA", "FERNANDA", "ADRIANA",
    "SEBASTIÃO", "KÁTIA", "SIMONE", "TÂNIA", "RENATA", "CLÁUDIA", "GUSTAVO", "VITÓRIA", "ISABEL", "HELENA",
    "Beatriz", "Cecília", "Otávio", "Heitor", "Théo", "Sérgio", "ZÉLIA", "CÉLIA", "HÉLIO", "HORÁCIO"};
const char* const LastNames[] = {
    "SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES", "PEREIRA", "LIMA", "GOMES", "COSTA",
    "RIBEIRO", "MARTINS", "CARVALHO", "ALMEIDA", "LOPES", "SOARES", "FERNANDES", "VIEIRA", "BARBOSA", "ROCHA",
    "DIAS", "NASCIMENTO", "ANDRADE", "MOREIRA", "NUNES", "MARQUES", "MACHADO", "MENDES", "FREITAS", "CARDOSO",
    "RAMOS", "GONÇALVES", "SANTANA", "TEIXEIRA", "ARAÚJO", "CONCEIÇÃO", "ASSUNÇÃO", "BRANDÃO", "GUIMARÃES",
    "Magalhães", "Falcão", "Simões", "Conceição", "Romão", "Antunes", "Pinto", "Moura", "Cavalcanti", "Monteiro"};
const char* const Places[] = {
    "Centro", "São José", "Santa Maria", "Boa Vista", "Esperança", "Liberdade", "Primavera", "Bela Vista", "Aurora",
    "das Flores", "Nova Esperança", "São Cristóvão", "Santo Antônio", "Ipiranga", "Industrial", "Alvorada",
    "Jardim América", "Morumbi", "Planalto", "Cidade Nova", "São Francisco", "Santa Luzia", "Vitória", "Paraíso",
    "Tijuca", "Graças", "Aeroporto", "Bom Retiro", "Floresta", "Ouro Preto"};
const char* const PlaceKinds[] = {"", "Vila ", "Jardim ", "Parque ", "Conjunto ", "Residencial ", "Alto ",
                                  "Recanto ", "Nova ", "Chácara "};
const char* const Cities[] = {
    "São Paulo", "Rio de Janeiro", "Belo Horizonte", "Salvador", "Fortaleza", "Recife", "Curitiba", "Porto Alegre",
    "Goiânia", "Belém", "Manaus", "São Luís", "Maceió", "Natal", "Teresina", "João Pessoa", "Aracaju", "Cuiabá",
    "Campo Grande", "Florianópolis", "Vitória", "Niterói", "Campinas", "Santos", "Guarulhos", "Osasco",
    "Ribeirão Preto", "Uberlândia", "Juiz de Fora", "Londrina", "Maringá", "Joinville", "Caxias do Sul",
    "Feira de Santana", "Sorocaba", "Jundiaí", "Petrópolis", "Anápolis", "Caruaru", "Mossoró"};
const char* const Notes[] = {
    "retorno", "Retorno", "primeira consulta", "trazer exames", "encaixe", "reavaliação", "pós-operatório",
    "confirmar por telefone", "paciente pediu manhã", "convênio a confirmar", "levar receita", "acompanhante",
    "jejum de 8 horas", "Urgência", "revisão", "curativo", "sessão", "avaliação inicial", "troca de receita",
    "laudo", "atestado", "vacina", "Exame de rotina", "controle de pressão", "ÚLTIMA SESSÃO"};

template <std::size_t N>
const char* pick(std::mt19937& rng, const char* const (&list)[N]) {
    return list[rng() % N];
}

struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Statement() { sqlite3_finalize(st); }
    Statement& text(int i, const QByteArray& v) {
        sqlite3_bind_text(st, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& num(int i, qint64 v) {
        sqlite3_bind_int64(st, i, v);
        return *this;
    }
    Statement& null(int i) {
        sqlite3_bind_null(st, i);
        return *this;
    }
    void run() {
        if (sqlite3_step(st) != SQLITE_DONE) std::fprintf(stderr, "insert failed\n");
        sqlite3_reset(st);
    }
    sqlite3_stmt* st = nullptr;
};

QByteArray dayText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")).toUtf8(); }

void fill(Database& db) {
    std::mt19937 rng(20261217);
    sqlite3* h = db.Handle();
    Transaction t(db);
    for (int i = 1; i <= 11; ++i)
        db.Execute("INSERT INTO convenio (convenio) VALUES (?)", {QStringLiteral("Plano %1").arg(i)});
    for (const char* k : {"Retorno", "Exame", "Procedimento", "Sessão", "Avaliação"})
        db.Execute("INSERT INTO tipo_atendimento (descr) VALUES (?)", {QString::fromUtf8(k)});
    for (int i = 1; i <= 80; ++i)
        db.Execute("INSERT INTO Profissao (Desc_profissao) VALUES (?)", {QStringLiteral("Profissão %1").arg(i)});
    {
        Statement m(h, "INSERT INTO medico (NOME_MEDICO, nome_abre, Especialidade, crm) VALUES (?, ?, ?, ?)");
        Statement c(h, "INSERT INTO config_medico (Id_medico, dia, HORA_INI, hora_fin, INTERVALO, inter_ini, INTER_FIN) "
                       "VALUES (?, ?, '08:00', '18:00', '00:30', '12:00', '12:30')");
        for (int i = 1; i <= Professionals; ++i) {
            const QByteArray nome = QStringLiteral("Dr(a). %1 %2 %3")
                                        .arg(QString::fromUtf8(pick(rng, FirstNames)),
                                             QString::fromUtf8(pick(rng, LastNames)))
                                        .arg(i)
                                        .toUtf8();
            m.text(1, nome).text(2, nome.left(20)).text(3, "Clínica geral").text(4, QByteArray::number(10000 + i)).run();
            for (const char* dia : {"seg", "ter", "qua", "qui", "sex", "sáb"}) c.num(1, i).text(2, dia).run();
        }
    }
    {
        Statement p(h, "INSERT INTO Paciente (nome, Nasc, Data, rg, a_natu, EMAIL, DDD, telefone, Tel_CEL, \"End\", "
                       "Bairro, Cidade, cep, SEXO, a_esci, \"profissão\", a_CONV, obs) "
                       "VALUES (?, ?, '02/01/2024', ?, ?, ?, '11', ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)");
        for (int i = 1; i <= Patients; ++i) {
            QString nome = QString::fromUtf8(pick(rng, FirstNames));
            if (rng() % 3 == 0) nome += QLatin1Char(' ') + QString::fromUtf8(pick(rng, FirstNames));
            nome += QLatin1Char(' ') + QString::fromUtf8(pick(rng, LastNames));
            nome += QLatin1Char(' ') + QString::fromUtf8(pick(rng, LastNames));
            const QString bairro = QString::fromUtf8(pick(rng, PlaceKinds)) + QString::fromUtf8(pick(rng, Places));
            const QByteArray nasc = dayText(QDate(1940, 1, 1).addDays(static_cast<int>(rng() % 29000)));
            p.text(1, nome.toUtf8())
                .text(2, nasc)
                .text(3, QByteArray::number(1000000 + rng() % 9000000))
                .text(4, pick(rng, Cities))
                .text(5, QByteArray("paciente") + QByteArray::number(i) + "@exemplo.com.br")
                .text(6, QByteArray::number(30000000 + rng() % 9999999))
                .text(7, QByteArray::number(900000000 + rng() % 99999999))
                .text(8, QByteArray("Rua ") + pick(rng, Places) + ", " + QByteArray::number(rng() % 3000))
                .text(9, bairro.toUtf8())
                .text(10, pick(rng, Cities))
                .text(11, QByteArray::number(10000 + rng() % 89999) + "-" + QByteArray::number(100 + rng() % 899))
                .text(12, rng() % 2 ? "M" : "F")
                .num(13, 1 + rng() % 80)
                .num(14, 1 + rng() % 12)
                .text(15, rng() % 4 == 0 ? QByteArray("alergia a dipirona") : QByteArray())
                .run();
        }
    }
    {
        // Professional n works its 20 slots a day on every working day.
        Statement a(h, "INSERT INTO Agenda (Data, Hora, Medico, Paciente, obs, TP_convenio, Tp_Atend, atendido) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        int n = 0;
        for (int d = 0; n < Bookings; ++d) {
            const QDate day = FirstDay.addDays(d);
            if (day.dayOfWeek() == 7) continue;
            const QByteArray dt = dayText(day);
            for (int m = 1; m <= Professionals && n < Bookings; ++m)
                for (int s = 0; s < PerDay && n < Bookings; ++s, ++n) {
                    const int min = 8 * 60 + s * 30 + (s >= 8 ? 30 : 0);
                    const QByteArray hora = QStringLiteral("%1:%2").arg(min / 60, 2, 10, QLatin1Char('0'))
                                                .arg(min % 60, 2, 10, QLatin1Char('0')).toUtf8();
                    a.text(1, dt).text(2, hora).num(3, m).num(4, 1 + rng() % Patients);
                    const unsigned r = rng() % 100;
                    if (r < 25)
                        a.text(5, pick(rng, Notes));
                    else if (r < 27)
                        a.text(5, QByteArray("retorno ") + QByteArray::number(rng() % 4000));
                    else if (r < 60)
                        a.text(5, QByteArray());
                    else
                        a.null(5);
                    a.num(6, 1 + rng() % 12).num(7, 1 + rng() % 6).num(8, day < FirstDay.addDays(150) ? 1 : 0).run();
                }
        }
    }
    {
        Statement b(h, "INSERT INTO bloqueio (Data_bloq, hora_bloq, Medico_bloq) VALUES (?, ?, ?)");
        for (int i = 0; i < Blocks; ++i)
            b.text(1, dayText(FirstDay.addDays(static_cast<int>(rng() % (Days * 7 / 6)))))
                .text(2, "17:30")
                .num(3, 1 + rng() % Professionals)
                .run();
    }
    t.Commit();
}

// ---------------------------------------------------------------- timing

using Clock = std::function<void()>;

double ms(const Clock& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Stats {
    double median = 0, max = 0;
};
Stats repeat(int n, const Clock& f, const Clock& before = {}, std::vector<double>* each = nullptr) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) {
        if (before) before();
        v.push_back(ms(f));
    }
    if (each) *each = v;
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

struct Row {
    QString action;
    double now;
    QString nowNote;
    double reference;  // < 0: none
    QString referenceWhat;
    double target;
};
std::vector<Row> table;
// The same actions with the data on the server, by action.
bool onServer = false;
// The booking window's openings alone ("--booking-window-only").
bool bookingOnly = false;
std::map<QString, Row> onTheServer;

void report(const Row& r) {
    if (onServer) onTheServer[r.action] = r;
    else table.push_back(r);
    std::fprintf(stderr, "  %s%s: %.2f ms\n", onServer ? "server, " : "", qPrintable(r.action), r.now);
}

QString fmt(double v) {
    return v >= 1000 ? QStringLiteral("%1 s").arg(v / 1000.0, 0, 'f', 2) : QStringLiteral("%1 ms").arg(v, 0, 'f', 2);
}

void setHome(const QString& dir) { qputenv("VORLEN_HOME", QFile::encodeName(dir)); }

// ---------------------------------------------------------------- actions

// The program launched as a user launches it, with the program folder
// `home`, until its main window answers (the program says so on its output
// when asked to); -1 when it never did.
double launch(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLEN_HOME"), home);
    env.insert(QStringLiteral("VORLEN_AVISA_PRONTO"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProgram(QStringLiteral(VORLEN_BINARY_DIR "/Vorlen"));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    p.start();
    while (!out.contains("pronto\n") && t.elapsed() < 60000) {
        if (p.state() == QProcess::NotRunning) break;
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    const double took = static_cast<double>(t.nsecsElapsed()) / 1e6;
    p.kill();
    p.waitForFinished();
    if (!out.contains("pronto\n")) {
        std::fprintf(stderr, "the program in %s never answered: %s\n", qPrintable(home), p.readAllStandardError().constData());
        return -1;
    }
    return took;
}

// The rows of a select read through the engine at its best: each row
// stepped and its texts touched, nothing kept.
int readRows(sqlite3* h, const char* sql, const QString& prefix) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "reference: %s\n", sqlite3_errmsg(h));
        return -1;
    }
    const QByteArray p = prefix.toUtf8();
    sqlite3_bind_text(st, 1, p.constData(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
    int n = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            sqlite3_column_text(st, c);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
        }
        ++n;
    }
    sqlite3_finalize(st);
    static volatile std::size_t sink;
    sink = bytes;
    return n;
}

// What people type in the finder and the search window: one letter, a first
// name, part of a surname, a whole name in lower case, accented letters, and
// a name nobody has.
const char* const Prefixes[] = {"M", "MARIA", "MARIA S", "maria silva", "ZÉLIA CONCEIÇÃO", "XAVIER"};

// Within 5 times the reference, or within 20 ms of it where that is more (a
// window has to paint).
double prefixTarget(double reference) { return std::max(5 * reference, reference + 20); }

int sqlCount(Database& db, FixedSql sql, const QVariantList& v = {}) {
    Recordset rs = db.OpenRecordset(sql, v);
    return rs.Size();
}

// Every action on the database the program folder `home` opens; on the file
// also its reference, and the start-up of `emptyHome` beside it.
void measure(const QString& home, const QString& emptyHome, bool onFile) {
    onServer = !onFile;
    // Start-up, on the big file and on the empty one, in turns.
    if (!bookingOnly) {
        Forms::unloadAll();
        Fecha_Base();
        std::vector<double> a, b;
        launch(home);  // the file's pages in the system's cache, as on a desk every morning
        if (onFile) launch(emptyHome);
        for (int i = 0; i < 5; ++i) {
            a.push_back(launch(home));
            if (onFile) b.push_back(launch(emptyHome));
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        // The reference is the server's own empty-database start when there
        // is no file beside it: the file's is kept for the table.
        static double emptyStart = -1;
        if (onFile) emptyStart = b[2];
        report({"start-up, launch until the main window answers", a[2], QStringLiteral("max %1").arg(fmt(a.back())),
                emptyStart, "same launch, empty database", emptyStart + 250});
    }
    Forms::unloadAll();
    setHome(home);
    Fecha_Base();
    Abre_Base();
    Database& db = *Banco_Dados;
    // The lists as the main window leaves them.
    Carrega_Listas_Pacientes();
    Atualiza_Obs_Agenda();

    // Booking window, reached as the receptionist reaches it: from the
    // appointment book, shown first. Every opening looks whether a note was
    // written since the notes list was read; the slowest counts, the first
    // one after the book included. Then the worst case: before each opening
    // another workstation gives a booking a note nobody used, so that each
    // opening reads the list again (the booking's note is put back after).
    {
        Frm_Agenda* book = Forms::get<Frm_Agenda>();
        book->show();
        book->grab();
        const auto open = [] {
            VForm* f = Forms::get(QStringLiteral("Frm_Agenda_Inclui"));
            f->show();
            f->grab();
        };
        const auto close = [] {
            if (VForm* f = Forms::ifLoaded(QStringLiteral("Frm_Agenda_Inclui"))) Forms::unload(f);
        };
        std::vector<double> each;
        const Stats s = repeat(5, open, close, &each);
        close();
        std::unique_ptr<Database> other = Database::Open(Caminho_Base, Senha_Base());
        const QVariant nota = other->OpenRecordset("SELECT obs FROM Agenda WHERE id = 1").Row(0)[0];
        int n = 0;
        const Stats novas = repeat(5, open, [&] {
            close();
            other->Execute("UPDATE Agenda SET obs = ? WHERE id = 1", {QStringLiteral("nota nova %1").arg(++n)});
        });
        close();
        other->Execute("UPDATE Agenda SET obs = ? WHERE id = 1", {nota});
        other.reset();
        Forms::unload(book);
        sqlite3* h = db.Handle();
        const Stats r = !onFile ? Stats{} : repeat(3, [h] {
            sqlite3_exec(h, VORLEN_FILE_INDEX_VALUES("Agenda", "obs"), nullptr, nullptr, nullptr);
        });
        report({"opening the booking window (slowest of 5)", s.max,
                QStringLiteral("%1 notes, first after the book %2, median %3")
                    .arg(HiddenLists::List5().ListCount())
                    .arg(fmt(each.front()), fmt(s.median)),
                r.median, "the same notes sought through the index", 20});
        report({"booking window after a new note elsewhere (slowest of 5)", novas.max,
                QStringLiteral("median %1").arg(fmt(novas.median)), r.median,
                "the same notes sought through the index", 20});
    }
    if (bookingOnly) return;

    // A window that looks names up as they are typed, for each prefix,
    // beside the same rows read through the index.
    const auto eachPrefix = [&](auto* f, const char* what, const char* rowsAre, const char* reference) {
        for (const char* typed : Prefixes) {
            const QString prefix = QString::fromUtf8(typed);
            int rows = 0;
            const Stats s = repeat(5, [&] {
                f->txtnome->setText(prefix);
                f->Timer1_Timer();
                f->msgrid->viewport()->repaint();
                rows = f->msgrid->Rows() - 1;
            });
            const Stats r = !onFile ? Stats{} : repeat(5, [&] { readRows(db.Handle(), reference, prefix); });
            report({QStringLiteral("%1, \"%2\"").arg(QLatin1String(what), prefix), s.median,
                    QStringLiteral("%1 %2").arg(rows).arg(QLatin1String(rowsAre)), r.median,
                    QStringLiteral("the same %1 read through the index").arg(QLatin1String(rowsAre)),
                    prefixTarget(r.median)});
        }
    };

    // Finder, for each prefix.
    {
        auto* f = Forms::get<Frm_Localiza_Agenda>();
        f->show();
        eachPrefix(f, "appointment finder", "bookings",
                   "SELECT p.nome, m.NOME_MEDICO, a.Data, a.Hora, m.Id_medico FROM Paciente p INDEXED BY ix_paciente_nome "
                   "CROSS JOIN Agenda a INDEXED BY ix_agenda_paciente ON a.Paciente = p.id_paciente "
                   "CROSS JOIN medico m ON a.Medico = m.Id_medico "
                   "WHERE " VORLEN_FILE_STARTS_WITH("p.nome", "?1") " ORDER BY a.id");
        Forms::unload(f);
    }

    // Search window, for each prefix.
    Origem_Pesquisa = QStringLiteral("A");
    {
        auto* f = Forms::get<Frm_Pesquisar>();
        f->show();
        eachPrefix(f, "search window", "patients",
                   "SELECT nome, id_paciente, Nasc FROM Paciente INDEXED BY ix_paciente_nome "
                   "WHERE " VORLEN_FILE_STARTS_WITH("nome", "?1") " ORDER BY id_paciente");

        const Stats all = repeat(3, [&] { f->cmd_pesquisar_Click(); });
        const int rows = f->msgrid->Rows() - 1;
        // The reference fills a plain grid with the same texts and colours.
        Recordset rs = db.OpenRecordset("SELECT nome, id_paciente, Nasc FROM Paciente ORDER BY id_paciente");
        QTableWidget plain;
        plain.resize(f->msgrid->size());
        plain.show();
        const Stats ref = !onFile ? Stats{} : repeat(3, [&] {
            plain.clearContents();
            plain.setColumnCount(3);
            plain.setRowCount(1 + rs.Size());
            for (int i = 0; i < rs.Size(); ++i)
                for (int c = 0; c < 3; ++c) {
                    auto* it = new QTableWidgetItem(c == 1 ? QStringLiteral("%1").arg(rs.Row(i)[1].toLongLong(), 5, 10, QLatin1Char('0'))
                                                           : c == 0 ? rs.Row(i)[0].toString() : QString());
                    it->setBackground(QColor(i % 2 ? 0xFFFFFF : 0xC0FFFF));
                    plain.setItem(i + 1, c, it);
                }
        });
        Forms::unload(f);
        report({"search window, every patient", all.median, QStringLiteral("%1 patients").arg(rows), ref.median,
                "a plain grid, same texts, rows set once", 1500});
    }

    // Type-ahead on the patient names, one key on the loaded list (no
    // database work timed: measured once, on the file).
    if (onFile) {
        Carrega_Nomes_Pacientes();
        TypeAheadList& names = HiddenLists::List1();
        std::mt19937 rng(7);
        std::vector<QString> keys;
        for (int i = 0; i < 200; ++i) {
            const QString n = names.List(1 + static_cast<int>(rng() % (names.ListCount() - 1)));
            keys.push_back(n.left(1 + static_cast<int>(rng() % 6)));
        }
        QLineEdit box;
        std::size_t k = 0;
        const Stats s = repeat(200, [&] {
            box.setText(keys[k % keys.size()]);
            box.setCursorPosition(static_cast<int>(keys[k % keys.size()].size()));
            TypeAhead::Completa(completionBoxOf(&box), names, false);
            ++k;
        });
        std::vector<QString> folded;
        for (const QString& n : names.Items()) folded.push_back(n.toCaseFolded());
        k = 0;
        int found = 0;
        const Stats ref = repeat(200, [&] {
            const QString p = keys[k++ % keys.size()].toCaseFolded();
            for (std::size_t i = 0; i < folded.size(); ++i)
                if (folded[i].startsWith(p)) {
                    found += static_cast<int>(i);
                    break;
                }
        });
        report({"type-ahead, one key on 100,000 names", s.median, QStringLiteral("max %1").arg(fmt(s.max)), ref.median,
                "a plain pass over names folded beforehand", 2});
    }

    // In-use checks of a plan and of a kind of appointment: one in use, one not.
    {
        const int unused = db.OpenRecordset("SELECT max(Id_Conv) + 1 FROM convenio").Row(0)[0].toInt();
        const QString used = QStringLiteral("3");
        std::vector<double> v;
        for (int i = 0; i < 20; ++i) {
            for (const auto& [q, p] : {std::pair{"SP_CONSULTA_Convenio", "pprofissao"}, std::pair{"SP_VERIFICA_TP_ATEND", "pcod"}})
                for (const QString& code : {used, QString::number(unused)})
                    v.push_back(ms([&] { db.QueryDefs(q).SetParameter(p, code).OpenRecordset(); }));
        }
        std::sort(v.begin(), v.end());
        const Stats ref = !onFile ? Stats{} : repeat(40, [&] {
            sqlCount(db, "SELECT 1 WHERE EXISTS (SELECT 1 FROM Agenda WHERE Tp_Atend = ?)", {unused});
        });
        report({"deleting a plan or a kind (in-use check)", v[v.size() / 2], QStringLiteral("max %1").arg(fmt(v.back())),
                ref.median, "one EXISTS probe of an index", 5});
    }

    // The day list of 10,000 patients, laid out and written to PDF (no
    // database work timed: measured once, on the file).
    if (onFile) {
        Recordset rows = db.OpenRecordset(
            "SELECT printf('%02d:%02d', 8 + (id_paciente / 60) % 10, id_paciente % 60) AS Hora, nome AS NOME, "
            "CASE WHEN id_paciente % 3 = 0 THEN 'trazer exames e a receita anterior' END AS Obs "
            "FROM Paciente ORDER BY id_paciente LIMIT 10000");
        Dr_Agenda_1 rel;
        const QString pdf = QDir(home).filePath(QStringLiteral("lista.pdf"));
        Report::Document doc;
        const Stats s = repeat(3, [&] {
            doc = rel.Layout(rows, QDate(2026, 12, 17));
            Report::writePdf(doc, pdf);
        });
        // The same pages drawn straight: every line of text at its place, in
        // its font, with no engine in between.
        const QString straight = QDir(home).filePath(QStringLiteral("direto.pdf"));
        const Stats ref = repeat(3, [&] {
            QPdfWriter w(straight);
            w.setResolution(1200);
            QPainter p(&w);
            p.scale(1200.0 / Report::TwipsPerInch, 1200.0 / Report::TwipsPerInch);
            QFont fonts[2] = {Report::twipFont(Report::Font(9.75)), Report::twipFont(Report::Font(8.25, true))};
            for (std::size_t i = 0; i < doc.pages.size(); ++i) {
                if (i > 0) w.newPage();
                for (const auto& it : doc.pages[i].items) {
                    if (it.kind != Report::ItemKind::Text) {
                        p.drawLine(it.box.left(), it.box.top(), it.box.right(), it.box.top());
                        continue;
                    }
                    p.setFont(fonts[it.font.bold ? 1 : 0]);
                    for (int l = 0; l < it.lines.size(); ++l)
                        p.drawText(QPointF(it.box.left(), it.box.top() + 200 + l * 230), it.lines[l]);
                }
            }
        });
        report({"day list of 10,000 patients to PDF", s.median, QStringLiteral("%1 pages").arg(doc.pages.size()),
                ref.median, "the same pages drawn straight", 3000});
    }

    // The day grid of the appointment book, built and painted on the shown window.
    {
        Frm_Agenda* f = Forms::get<Frm_Agenda>();
        f->show();
        std::mt19937 rng(42);
        std::vector<std::pair<int, QDate>> picks;
        for (int i = 0; i < 200; ++i)
            picks.emplace_back(1 + static_cast<int>(rng() % Professionals), FirstDay.addDays(static_cast<int>(rng() % 200)));
        std::size_t i = 0;
        const Stats s = repeat(static_cast<int>(picks.size()), [&] {
            f->Monta_Grid();
            f->Grid_Agenda->viewport()->repaint();
        }, [&] {
            const auto& [m, d] = picks[i++];
            const QSignalBlocker q1(f->Calendario);
            f->Calendario->setSelectedDate(d);
            const QSignalBlocker q2(f->Cbo_medico);
            f->Cbo_medico->setCurrentIndex(f->Cbo_medico->findData(m));
        });
        i = 0;
        const Stats ref = !onFile ? Stats{} : repeat(static_cast<int>(picks.size()), [&] {
            const auto& [m, d] = picks[i++];
            db.QueryDefs(u"sp_aGENDA_cONSULTA_hora")
                .SetParameter(u"pdata", DayGrid::dayText(d))
                .SetParameter(u"PHora", QStringLiteral("10:00"))
                .SetParameter(u"Pmedico", m)
                .OpenRecordset();
        });
        report({"day grid, Monta_Grid and a real paint", s.median, QStringLiteral("max %1").arg(fmt(s.max)), ref.median,
                "one indexed lookup of a slot", 5});

        // The refresh tick when nothing changed elsewhere: the day's and the
        // professional list's signatures read and compared, and the type-ahead
        // lists' values looked at, nothing read again. One tick first takes
        // in what the benchmark itself wrote before (the booking's note put
        // back).
        f->Timer1_Timer();
        i = 0;
        const Stats tick = repeat(static_cast<int>(picks.size()), [&] { f->Timer1_Timer(); }, [&] {
            const auto& [m, d] = picks[i++];
            f->mostraDia(d, m, QString());
            f->Monta_Grid();
        });
        report({"refresh tick, nothing changed", tick.median, QStringLiteral("max %1").arg(fmt(tick.max)), ref.median,
                "one indexed lookup of a slot", 1});

        // The tick after another workstation renamed a patient: the four
        // type-ahead lists read again. The name's case is flipped and put
        // back on alternate ticks, so the kept file ends as it began.
        std::unique_ptr<Database> other = Database::Open(Caminho_Base, Senha_Base());
        QString nome;
        int paciente = 0;
        int n = 0;
        const Stats renamed = repeat(10, [&] { f->Timer1_Timer(); }, [&] {
            if (n++ % 2 == 0) {
                paciente = 1 + static_cast<int>(rng() % Patients);
                nome = other->OpenRecordset("SELECT nome FROM Paciente WHERE id_paciente = ?", {paciente}).Row(0)[0].toString();
                other->Execute("UPDATE Paciente SET nome = ? WHERE id_paciente = ?", {nome.toLower(), paciente});
            } else {
                other->Execute("UPDATE Paciente SET nome = ? WHERE id_paciente = ?", {nome, paciente});
            }
        });
        other.reset();
        const Stats names = !onFile ? Stats{} : repeat(3, [&] {
            sqlite3_exec(db.Handle(), "SELECT nome FROM Paciente INDEXED BY ix_paciente_nome", nullptr, nullptr, nullptr);
        });
        report({"refresh tick, a patient renamed elsewhere", renamed.median,
                QStringLiteral("%1 names, max %2").arg(HiddenLists::List1().ListCount()).arg(fmt(renamed.max)), names.median,
                "the names read through their index alone", 250});
    }
    Forms::unloadAll();
    Fecha_Base();

}

// The first open of a file of this size as an older version wrote it: text
// columns under the engine's own name and their indexes in the Unicode order
// that version gave that name. Made once from the big file (kept beside it),
// then copied for each open.
void measureOlderOpen(const QString& bigFile, const QString& keepDir) {
    const QString model = QDir(keepDir).filePath(QStringLiteral("versao-anterior.mdb"));
    if (!QFileInfo::exists(model)) {
        QElapsedTimer t;
        t.start();
        QFile::copy(bigFile, model + QStringLiteral(".tmp"));
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(model + QStringLiteral(".tmp")).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        const QByteArray k = Senha_Base().toUtf8();
        sqlite3_key(h, k.constData(), static_cast<int>(k.size()));
        sqlite3_create_collation(h, "NOCASE", SQLITE_UTF8, nullptr, [](void*, int la, const void* a, int lb, const void* b) {
            return QString::fromUtf8(static_cast<const char*>(a), la).toCaseFolded().compare(
                QString::fromUtf8(static_cast<const char*>(b), lb).toCaseFolded());
        });
        auto run = [h](const QByteArray& sql) {
            char* err = nullptr;
            if (sqlite3_exec(h, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) std::fprintf(stderr, "older file: %s\n", err);
            sqlite3_free(err);
        };
        QList<QByteArray> indexes;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql LIKE '%COLLATE NOCASE%'", -1, &st, nullptr);
        QList<QByteArray> names;
        while (sqlite3_step(st) == SQLITE_ROW) {
            names << reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            indexes << reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        }
        sqlite3_finalize(st);
        run("BEGIN");
        for (const QByteArray& n : names) run("DROP INDEX \"" + n + "\"");
        run("PRAGMA writable_schema=ON");
        run("UPDATE sqlite_master SET sql = replace(sql, 'COLLATE UNOCASE', 'COLLATE NOCASE') WHERE type='table'");
        sqlite3_prepare_v2(h, "PRAGMA schema_version", -1, &st, nullptr);
        sqlite3_step(st);
        const int cookie = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        run("PRAGMA schema_version=" + QByteArray::number(cookie + 1));
        run("PRAGMA writable_schema=OFF");
        run("COMMIT");
        sqlite3_close_v2(h);
        sqlite3_open_v2(QFile::encodeName(model + QStringLiteral(".tmp")).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(h, k.constData(), static_cast<int>(k.size()));
        sqlite3_create_collation(h, "NOCASE", SQLITE_UTF8, nullptr, [](void*, int la, const void* a, int lb, const void* b) {
            return QString::fromUtf8(static_cast<const char*>(a), la).toCaseFolded().compare(
                QString::fromUtf8(static_cast<const char*>(b), lb).toCaseFolded());
        });
        run("BEGIN");
        for (const QByteArray& sql : indexes) run(sql);
        run("DROP TABLE IF EXISTS sqlite_stat1");
        run("PRAGMA user_version=1");
        run("COMMIT");
        sqlite3_close_v2(h);
        QFile::rename(model + QStringLiteral(".tmp"), model);
        std::fprintf(stderr, "older file made in %.1f s\n", t.elapsed() / 1000.0);
    }
    Forms::unloadAll();
    Fecha_Base();
    std::vector<double> total, shown;
    for (int i = 0; i < 3; ++i) {
        QTemporaryDir home;
        const QString target = QDir(home.path()).filePath(QStringLiteral("vorlen.mdb"));
        QFile::copy(model, target);
        {
            // The file's pages in the system's cache, as after a copy.
            QFile f(target);
            f.open(QIODevice::ReadOnly);
            while (!f.read(1 << 20).isEmpty()) {
            }
        }
        setHome(home.path());
        QElapsedTimer t;
        double shownAt = -1;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (shownAt >= 0) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("Janela_Progresso") && w->isVisible())
                    shownAt = static_cast<double>(t.nsecsElapsed()) / 1e6;
        });
        poll.start();
        t.start();
        Abre_Base();
        total.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        shown.push_back(shownAt);
        poll.stop();
        if (!Banco_Dados) std::fprintf(stderr, "the older file did not open\n");
        Fecha_Base();
    }
    std::sort(total.begin(), total.end());
    std::sort(shown.begin(), shown.end());
    report({"first open of an older file (its upgrade)", total[1],
            QStringLiteral("its window shown after %1 at the latest").arg(fmt(shown.back())), -1, "", 5000});
}

// ---------------------------------------------------------------- server backup and restore

// The server's own dump and restore programs, of the newest version installed.
QString serverProgram(const QString& name) {
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto v = versions.crbegin(); v != versions.crend(); ++v) {
        const QString path = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(*v, name);
        if (QFileInfo(path).isExecutable()) return path;
    }
    return name;
}

// Runs a server program with the password in its environment, never on its
// command line; false (and why on stderr) when it fails.
bool runServerProgram(const QString& program, const QStringList& args, const QString& password) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d)\n", qPrintable(program), p.exitCode());
        return false;
    }
    return true;
}

// The program's backup of the server and its restore onto the server, each
// beside the server's own tools doing the same work on the same database in
// this run: the backup beside pg_dump -Fc, the restore beside pg_restore of
// that dump into an empty database (`emptyAddress`; with none, the dump
// replaces the same database with --clean). Target: within twice the tool.
void serverBackupAndRestore(const QString& address, const QString& password, const QString& emptyAddress) {
    QTemporaryDir work;
    const QString bk = QDir(work.path()).filePath(QStringLiteral("Vorlen_Backup.bk"));
    const QString dump = QDir(work.path()).filePath(QStringLiteral("vorlen.dump"));
    HuffmanCodec codec;
    // The password setting is the server's password, as on a workstation.
    const QByteArray fileKey = qgetenv("VORLEN_DB_PASSWORD");
    qputenv("VORLEN_DB_PASSWORD", password.toUtf8());
    std::unique_ptr<Database> server = Database::Open(address, password);

    bool ok = true;
    const double backup = ms([&] { ok = BackupCore::Faz_Backup(*server, codec, bk) && ok; });
    const double pgDump = ms([&] {
        ok = runServerProgram(serverProgram(QStringLiteral("pg_dump")),
                              {QStringLiteral("-Fc"), QStringLiteral("-f"), dump, QStringLiteral("-d"), address}, password) && ok;
    });
    double restore = 0;
    try {
        restore = ms([&] { BackupCore::Restaura(codec, bk, server.get(), address, password); });
    } catch (const BackupCore::Falha& f) {
        std::fprintf(stderr, "restore failed: %lld %s\n", static_cast<long long>(f.numero()), qPrintable(f.texto()));
        ok = false;
    }
    QStringList restoreArgs{QStringLiteral("--no-owner"), QStringLiteral("-d"), emptyAddress.isEmpty() ? address : emptyAddress, dump};
    if (emptyAddress.isEmpty()) restoreArgs.prepend(QStringLiteral("--clean"));
    const double pgRestore = ms([&] { ok = runServerProgram(serverProgram(QStringLiteral("pg_restore")), restoreArgs, password) && ok; });
    const qint64 patients = server->OpenRecordset("SELECT count(*) FROM Paciente").Row(0)[0].toLongLong();
    const qint64 bookings = server->OpenRecordset("SELECT count(*) FROM Agenda").Row(0)[0].toLongLong();
    server.reset();
    if (fileKey.isNull()) qunsetenv("VORLEN_DB_PASSWORD");
    else qputenv("VORLEN_DB_PASSWORD", fileKey);

    std::printf("\nserver backup and restore (%lld patients, %lld bookings; backup file %.1f MB, dump %.1f MB)%s\n",
                static_cast<long long>(patients), static_cast<long long>(bookings),
                static_cast<double>(QFileInfo(bk).size()) / 1e6, static_cast<double>(QFileInfo(dump).size()) / 1e6,
                ok ? "" : "  FAILED");
    std::printf("%-44s %12s %12s %8s %10s  %s\n", "action", "now", "reference", "ratio", "target", "reference is");
    std::printf("%-44s %12s %12s %8.2f %10s %s  %s\n", "server backup", qPrintable(fmt(backup)), qPrintable(fmt(pgDump)),
                backup / pgDump, "< 2x", backup <= 2 * pgDump ? "ok" : "SLOW", "pg_dump -Fc of the same database");
    std::printf("%-44s %12s %12s %8.2f %10s %s  %s\n", "restore onto the server", qPrintable(fmt(restore)),
                qPrintable(fmt(pgRestore)), restore / pgRestore, "< 2x", restore <= 2 * pgRestore ? "ok" : "SLOW",
                emptyAddress.isEmpty() ? "pg_restore --clean of that dump" : "pg_restore of that dump into an empty database");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's single-instance check looks for its lock in the user's
    // runtime folder: the benchmark and the programs it launches keep theirs
    // apart, so a Vorlen running on this machine neither stops them nor is
    // stopped by them.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    VorlenApplication app(argc, argv);
    Seams::Script script;
    script.onModal = [](QWidget*) { return 0; };
    Seams::Install(&script);

    // The labelled boxes' library, registered as lumo-regsvr does, in a
    // registry folder of this run.
    QTemporaryDir controls;
    qputenv("VORLEN_CONTROLS", QFile::encodeName(controls.path()));
    void* lumo = dlopen(VORLEN_LUMO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto registerLumo = lumo ? reinterpret_cast<LumoDllRegisterServer>(dlsym(lumo, "DllRegisterServer")) : nullptr;
    if (!registerLumo || Lumo::Failed(registerLumo())) {
        std::fprintf(stderr, "cannot register %s\n", VORLEN_LUMO_LIBRARY);
        return 1;
    }

    // "--keep FOLDER" keeps the seeded database there and uses it again on
    // the next run (the seed makes the same data anyway).
    QTemporaryDir bigTemp, empty;
    QString bigDir = bigTemp.path();
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--keep") bigDir = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
    // "--server" measures the same actions on a PostgreSQL server too: a
    // private one started for this run, or the one at "--server ADDRESS"
    // (its password in $VORLEN_DB_PASSWORD), which is filled when empty.
    QString serverAddress, serverPassword, emptyServerAddress;
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--server") {
            if (i + 1 < argc && Database::IsServerAddress(QString::fromLocal8Bit(argv[i + 1]))) {
                serverAddress = QString::fromLocal8Bit(argv[i + 1]);
                serverPassword = qEnvironmentVariable("VORLEN_DB_PASSWORD");
            } else if (PgServer* server = PgServer::shared()) {
                serverAddress = server->address(server->createDatabase());
                serverPassword = server->password();
                emptyServerAddress = server->address(server->createDatabase());
            } else {
                std::fprintf(stderr, "%s\n", qPrintable(PgServer::unavailableReason()));
                return 1;
            }
        }
    QDir().mkpath(bigDir);
    struct {
        QString path() const { return dir; }
        QString dir;
    } big{bigDir};
    const QString bigFile = QDir(big.path()).filePath(QStringLiteral("vorlen.mdb"));
    const QString emptyFile = QDir(empty.path()).filePath(QStringLiteral("vorlen.mdb"));
    Database::Create(emptyFile, Senha_Base());
    if (!QFileInfo::exists(bigFile)) {
        Database::Create(bigFile, Senha_Base());
        QElapsedTimer t;
        t.start();
        auto db = Database::Open(bigFile, Senha_Base());
        fill(*db);
        std::fprintf(stderr, "seeded %d patients and %d bookings in %.1f s\n", Patients, Bookings, t.elapsed() / 1000.0);
    }
    if (!serverAddress.isEmpty()) {
        // The server gets the same rows as the file, copied as a restore copies them.
        if (Database::OpenAsIs(serverAddress, serverPassword)->SchemaVersion() <= 0)
            Database::Create(serverAddress, serverPassword);
        auto server = Database::Open(serverAddress, serverPassword);
        if (server->OpenRecordset("SELECT count(*) FROM Paciente").Row(0)[0].toInt() != Patients) {
            QElapsedTimer t;
            t.start();
            ServerSnapshot::PutFrom(*Database::Open(bigFile, Senha_Base()), *server);
            std::fprintf(stderr, "copied to the server in %.1f s\n", t.elapsed() / 1000.0);
        }
    }
    if (!serverAddress.isEmpty()) serverBackupAndRestore(serverAddress, serverPassword, emptyServerAddress);
    // "--backup-only": the server's backup and restore alone.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--backup-only") return 0;

    // "--booking-window-only": the booking window's openings alone, on the
    // file and on the server when one is named.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--booking-window-only") bookingOnly = true;
    measure(big.path(), empty.path(), true);
    if (!bookingOnly) measureOlderOpen(bigFile, big.path());
    if (!serverAddress.isEmpty()) {
        // The same actions with the data on the server: the program folder
        // names it in rede.ini, the password setting is the server's password.
        QTemporaryDir serverHome;
        Grava_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"), serverAddress,
                  QDir(serverHome.path()).filePath(QStringLiteral("rede.ini")));
        const QByteArray fileKey = qgetenv("VORLEN_DB_PASSWORD");
        qputenv("VORLEN_DB_PASSWORD", serverPassword.toUtf8());
        measure(serverHome.path(), QString(), false);
        if (fileKey.isNull()) qunsetenv("VORLEN_DB_PASSWORD");
        else qputenv("VORLEN_DB_PASSWORD", fileKey);
    }

    // The server's column only when it ran; its targets are the same.
    const bool withServer = !onTheServer.empty();
    std::printf("\n%-44s %12s %12s %12s %8s %10s  %s\n", "action", "now", withServer ? "on server" : "", "reference",
                "ratio", "target", "reference is");
    // The slower of the two engines is held to the target.
    auto worst = [](const Row& r) {
        const auto server = onTheServer.find(r.action);
        return server == onTheServer.end() ? r.now : std::max(r.now, server->second.now);
    };
    bool allMet = true;
    const Row* slowest = nullptr;
    for (const Row& r : table) {
        const auto server = onTheServer.find(r.action);
        const bool ranOnServer = server != onTheServer.end();
        const bool met = worst(r) < r.target;
        allMet = allMet && met;
        if (!slowest || worst(r) / r.target > worst(*slowest) / slowest->target) slowest = &r;
        QString note = r.nowNote;
        if (ranOnServer && !server->second.nowNote.isEmpty() && server->second.nowNote != r.nowNote)
            note += QStringLiteral("; on server ") + server->second.nowNote;
        // An action with nothing to compare with (the older file's upgrade)
        // has a target only.
        const bool compared = r.reference > 0;
        std::printf("%-44s %12s %12s %12s %8s %8s %s  %s%s\n", qPrintable(r.action), qPrintable(fmt(r.now)),
                    ranOnServer ? qPrintable(fmt(server->second.now)) : (withServer ? "(same)" : ""),
                    compared ? qPrintable(fmt(r.reference)) : "-",
                    compared ? qPrintable(QString::number(r.now / r.reference, 'f', 2)) : "-",
                    qPrintable("< " + fmt(r.target)),
                    met ? "ok" : "SLOW", qPrintable(r.referenceWhat), note.isEmpty() ? "" : qPrintable(" (" + note + ")"));
    }
    std::printf("\nevery target met%s: %s; closest to its target: %s (%.0f%% of it)\n", withServer ? " on both" : "",
                allMet ? "yes" : "no", qPrintable(slowest->action), 100.0 * worst(*slowest) / slowest->target);
    Seams::Install(nullptr);
    return 0;
}
