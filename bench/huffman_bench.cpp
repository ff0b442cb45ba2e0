// Backup codec against zlib on the same bytes, in one run:
//  - "dbpages": 64 MB of a compacted SQLite file shaped like the clinic's
//    database (patients, bookings, their indexes), written without a key;
//  - "text": 64 MB of plain text found on the system (licences, read-mes).
// Prints encode/decode throughput as ratios to zlib's compress2 level 1 and
// uncompress, and the backup size against the order-0 entropy bound.

#include "maintenance/huffman_core.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds two in-memory inputs, encodes each once with both codecs, then times four operations on
// each and turns the best times into ratios. main fills the list of data sets first, because the
// registered benchmarks keep pointers into it and read the packed copies that prepare() leaves
// there. The timed functions write into buffers allocated before their loops, and RatioReporter
// collects their times under names that main builds again when it prints the table. A benchmark
// that did not run has no time there, and its row then reads as not met.
constexpr std::size_t kSize = 64u << 20;
constexpr int kRepetitions = 7;

// Takes the result of open, exec, prepare and step alike, so the two codes that a successful step
// returns pass as well as SQLITE_OK. Any other code ends the program with status 1.
void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> databasePages() {
    static const char* first[] = {"Maria", "José", "Ana", "João", "Antônio", "Francisca", "Carlos", "Paulo",
                                  "Adriana", "Lucas", "Juliana", "Márcia", "Fernanda", "Pedro", "Patrícia",
                                  "Aline", "Sandra", "Luiz", "Gabriel", "Rafael", "Letícia", "Bruno", "Camila"};
    static const char* last[] = {"Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves",
                                 "Pereira", "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho",
                                 "Almeida", "Lopes", "Soares", "Fernandes", "Vieira", "Barbosa", "Rocha"};
    static const char* street[] = {"Rua das Flores", "Av. Brasil", "Rua Sete de Setembro", "Rua XV de Novembro",
                                   "Av. Paulista", "Rua da Consolação", "Rua Augusta", "Travessa do Comércio"};
    static const char* district[] = {"Centro", "Jardim América", "Vila Nova", "Boa Vista", "Santa Cecília",
                                     "Bela Vista", "Liberdade", "Moema", "Pinheiros", "Tatuapé"};
    static const char* note[] = {"", "", "", "Retorno em 30 dias", "Trazer exames", "Primeira consulta",
                                 "Paciente com alergia a dipirona", "Remarcado a pedido do paciente",
                                 "Confirmar por telefone"};
    static const char* kind[] = {"Consulta", "Retorno", "Exame", "Procedimento"};

    // The process id in the folder name keeps two runs at the same time from writing to one
    // database.
    const fs::path dir = fs::temp_directory_path() / ("huffman_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "bench.db";
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db, "open");
    auto exec = [&](const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); };
    // Without a journal or syncs a crash could ruin the file, which costs nothing here: it is read
    // once and deleted.
    exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    exec("CREATE TABLE Paciente(Codigo INTEGER PRIMARY KEY, Nome TEXT, Endereco TEXT, Bairro TEXT,"
         " Cidade TEXT, UF TEXT, CEP TEXT, Telefone TEXT, Nascimento TEXT, Profissao INTEGER,"
         " Convenio INTEGER, Obs TEXT)");
    exec("CREATE TABLE Agenda(Codigo INTEGER PRIMARY KEY, Data TEXT, Hora TEXT, Profissional INTEGER,"
         " Paciente INTEGER, Nome TEXT, Tipo TEXT, Obs TEXT, Confirmado INTEGER)");
    exec("CREATE INDEX Paciente_Nome ON Paciente(Nome)");
    exec("CREATE INDEX Agenda_Dia ON Agenda(Profissional, Data, Hora)");

    // The fixed seed gives the same sequence of draws on each run, so sizes and ratios can be
    // compared between runs.
    std::mt19937 rng(2008);
    // The list comes in by reference so that it stays an array and std::size can count it; a
    // pointer would not compile. Repeated entries weigh the draw: three of the nine notes are
    // empty, so about a third of the rows carry no note.
    auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char('0' + rng() % 10);
        return s;
    };
    auto date = [&](int fromYear, int years) {
        char b[16];
        std::snprintf(b, sizeof b, "%02u/%02u/%04u", 1 + rng() % 28, 1 + rng() % 12, fromYear + rng() % years);
        return std::string(b);
    };

    sqlite3_stmt* p = nullptr;
    sqlite3_stmt* a = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Paciente VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &p, nullptr), db, "p");
    check(sqlite3_prepare_v2(db, "INSERT INTO Agenda VALUES(?,?,?,?,?,?,?,?,?)", -1, &a, nullptr), db, "a");
    int patients = 0, bookings = 0;
    // SQLITE_TRANSIENT makes SQLite copy the text at once. Many callers pass a temporary string
    // that is gone before the step runs, so a static binding would leave a dangling pointer.
    auto bindText = [](sqlite3_stmt* s, int i, const std::string& t) {
        sqlite3_bind_text(s, i, t.c_str(), int(t.size()), SQLITE_TRANSIENT);
    };
    for (;;) {
        exec("BEGIN");
        // One transaction holds 20,000 patients and their 80,000 bookings, which spares a commit
        // for each row.
        for (int k = 0; k < 20000; ++k) {
            const std::string name = std::string(pick(first)) + " " + pick(last) + " " + pick(last);
            sqlite3_bind_int(p, 1, ++patients);
            bindText(p, 2, name);
            bindText(p, 3, std::string(pick(street)) + ", " + std::to_string(1 + rng() % 2000));
            bindText(p, 4, pick(district));
            bindText(p, 5, "São Paulo");
            bindText(p, 6, "SP");
            bindText(p, 7, digits(5) + "-" + digits(3));
            bindText(p, 8, "(11) " + digits(4) + "-" + digits(4));
            bindText(p, 9, date(1930, 80));
            sqlite3_bind_int(p, 10, int(rng() % 60));
            sqlite3_bind_int(p, 11, int(rng() % 12));
            bindText(p, 12, pick(note));
            check(sqlite3_step(p), db, "step p");
            // A statement must be reset before it can be bound again. Reset keeps the old
            // bindings, so a column left unbound in the next round would repeat the previous row's
            // value.
            sqlite3_reset(p);
            for (int b = 0; b < 4; ++b) {
                char hour[8];
                std::snprintf(hour, sizeof hour, "%02u:%02u", 8 + rng() % 10, (rng() % 4) * 15);
                sqlite3_bind_int(a, 1, ++bookings);
                bindText(a, 2, date(2005, 4));
                bindText(a, 3, hour);
                sqlite3_bind_int(a, 4, int(1 + rng() % 25));
                sqlite3_bind_int(a, 5, patients);
                // The booking repeats the patient's name, so the same text turns up in both tables
                // and in the name index.
                bindText(a, 6, name);
                bindText(a, 7, pick(kind));
                bindText(a, 8, pick(note));
                sqlite3_bind_int(a, 9, int(rng() % 2));
                check(sqlite3_step(a), db, "step a");
                sqlite3_reset(a);
            }
        }
        exec("COMMIT");
        // The size is read after the commit, when the changed pages have been written to the file.
        // The loop goes on until the file passes the wanted size by an eighth (64 MB + 8 MB = 72
        // MB), which leaves room for VACUUM to shrink it. The patient limit ends the loop after
        // 100 rounds at the latest.
        const auto bytes = fs::file_size(file);
        if (bytes > kSize + kSize / 8 || patients >= 2000000) break;
    }
    // Both statements have to be finalized before the close, since sqlite3_close refuses a
    // connection that still has some.
    sqlite3_finalize(p);
    sqlite3_finalize(a);
    exec("VACUUM");  // the backup compacts the database first
    sqlite3_close(db);
    std::vector<std::uint8_t> pages = readFile(file);
    fs::remove_all(dir);
    // Cuts the file to the wanted size, or keeps it whole if it came out smaller; it is never
    // padded.
    pages.resize(std::min(pages.size(), kSize));
    return pages;
}

std::vector<std::uint8_t> textCorpus() {
    std::vector<fs::path> files;
    for (const char* root : {"/usr/share/common-licenses", "/usr/share/doc"}) {
        std::error_code ec;
        // With an error code instead of exceptions, a root that does not exist gives no files, and
        // an error while advancing ends the walk of that root only.
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const auto name = it->path().filename().string();
            if (name == "copyright" || it->path().extension() == ".txt" || fs::path(root).filename() == "common-licenses")
                files.push_back(it->path());
        }
    }
    // Directory order is unspecified, so sorting is what makes the corpus the same on each run
    // over the same files.
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> text;
    // Goes through the list again from the start as often as needed: 10 MB of files would be read
    // seven times, the last time in part. With no files the loop is skipped and the resize below
    // yields zero bytes alone.
    while (text.size() < kSize && !files.empty()) {
        for (const auto& f : files) {
            const auto b = readFile(f);
            text.insert(text.end(), b.begin(), b.end());
            if (text.size() >= kSize) break;
        }
    }
    text.resize(kSize);
    return text;
}

// One input with what prepare() derives from it. Only the name and raw bytes are set at creation;
// the other fields stay empty or zero until prepare() has run.
struct Dataset {
    std::string name;
    std::vector<std::uint8_t> raw;
    huffman::ByteBuffer packed;
    std::vector<std::uint8_t> zpacked;
    double entropyBytes = 0;
    std::size_t headerBytes = 0;
};

std::vector<Dataset>& datasets() {
    static std::vector<Dataset> sets;
    return sets;
}

void prepare(Dataset& d) {
    huffman::encode(d.raw.data(), d.raw.size(), d.packed);
    // zlen goes in as the room available and comes back as the length written, hence the second
    // resize that trims the vector to the real size.
    uLongf zlen = compressBound(uLong(d.raw.size()));
    d.zpacked.resize(zlen);
    compress2(d.zpacked.data(), &zlen, d.raw.data(), uLong(d.raw.size()), 1);
    d.zpacked.resize(zlen);

    std::array<std::uint64_t, 256> counts{};
    for (auto b : d.raw) ++counts[b];
    // Sums -c * log2(c / n) over the byte values that occur; a count of zero is left out because
    // its logarithm is infinite. Four bytes made of two values, twice each, give 4 bits, which
    // rounds up to 1 byte.
    double bits = 0;
    for (auto c : counts)
        if (c) bits -= double(c) * std::log2(double(c) / double(d.raw.size()));
    d.entropyBytes = std::ceil(bits / 8);
    const std::uint8_t* p = d.packed.data();
    // Reads the header back from the packed bytes: a 16-bit entry count, low byte first, at offset
    // 9, then two bytes per entry from offset 11. The second byte of each pair is added up as a
    // number of bits. Three entries with 1, 2 and 2 there give 5 bits, so 11 + 6 + 1 = 18 header
    // bytes.
    const int entries = p[9] | p[10] << 8;
    std::uint64_t tableBits = 0;
    for (int k = 0; k < entries; ++k) tableBits += p[12 + 2 * k];
    d.headerBytes = 11 + 2 * std::size_t(entries) + std::size_t((tableBits + 7) / 8);
}

// Output for the timed loops: the room is allocated and written once before
// timing starts, as zlib's output vectors are, so neither side pays for page
// faults inside the measurement. Growing inside the timed loop would defeat
// that, so it is reported as an error instead.
class PrefaultedOutput final : public huffman::Output {
public:
    explicit PrefaultedOutput(std::size_t capacity) : buf_(capacity, 0) {}
    // The buffer never shrinks, and grew_ stays set once a request exceeded it, so one check after
    // the loop covers all iterations. The size is zero until finish() reports the bytes written.
    std::uint8_t* reserve(std::size_t capacity) override {
        if (capacity > buf_.size()) {
            grew_ = true;
            buf_.assign(capacity, 0);
        }
        size_ = 0;
        return buf_.data();
    }
    void finish(std::size_t size) override { size_ = size; }
    const std::uint8_t* data() const { return buf_.data(); }
    std::size_t size() const { return size_; }
    bool grew() const { return grew_; }

private:
    std::vector<std::uint8_t> buf_;
    std::size_t size_ = 0;
    bool grew_ = false;
};

// The codec asks for at most the packed size plus 8 bytes of slack for its
// 64-bit stores (or input + 4 when it stores bytes as they are).
std::size_t encodeRoom(const Dataset& d) { return std::max(d.packed.size() + 8, d.raw.size() + 4); }

void encodeHuffman(benchmark::State& state, Dataset* d) {
    PrefaultedOutput out(encodeRoom(*d));
    for (auto _ : state) {
        huffman::encode(d->raw.data(), d->raw.size(), out);
        // Together with the clobber below, this makes the compiler treat the output as used, so it
        // cannot drop the work being timed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out.grew()) state.SkipWithError("encode output grew inside the timed loop");
    // Throughput is counted in raw bytes in all four benchmarks, for decoding too, so their
    // figures compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->raw.size()));
}

void decodeHuffman(benchmark::State& state, Dataset* d) {
    PrefaultedOutput out(d->raw.size() + 64);
    for (auto _ : state) {
        if (huffman::decode(d->packed.data(), d->packed.size(), out) != huffman::Status::Ok ||
            out.size() != d->raw.size())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out.grew()) state.SkipWithError("decode output grew inside the timed loop");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->raw.size()));
}

void compressZlib(benchmark::State& state, Dataset* d) {
    std::vector<std::uint8_t> out(compressBound(uLong(d->raw.size())));
    for (auto _ : state) {
        // compress2 overwrites len with the compressed length, so the full room has to be given
        // again on each pass.
        uLongf len = uLongf(out.size());
        compress2(out.data(), &len, d->raw.data(), uLong(d->raw.size()), 1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->raw.size()));
}

void uncompressZlib(benchmark::State& state, Dataset* d) {
    std::vector<std::uint8_t> out(d->raw.size());
    for (auto _ : state) {
        uLongf len = uLongf(out.size());
        if (uncompress(out.data(), &len, d->zpacked.data(), uLong(d->zpacked.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d->raw.size()));
}

// Keeps the best CPU time per iteration of each benchmark over its
// repetitions, so the ratios come from this run and a busy machine disturbs
// them as little as it can.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // Skips the aggregate rows (mean, median and the like) that repetitions add, which
            // would otherwise compete with the measured times.
            if (r.run_type != Run::RT_Iteration) continue;
            // The function name leaves out the suffix for repetitions, so it equals the name given
            // at registration, such as "huffman_encode/text", which main looks up.
            const std::string name = r.run_name.function_name;
            const double t = r.GetAdjustedCPUTime();
            auto it = seconds.find(name);
            if (it == seconds.end() || t < it->second) seconds[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Values are in the unit each benchmark was registered with, milliseconds here. They serve
    // only in quotients, where the unit cancels out.
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    // The host's speed drifts over seconds (other guests, clock changes); run
    // the repetitions of all benchmarks in shuffled order so both sides of a
    // ratio sample the same conditions instead of one side catching a slow
    // spell. A flag given on the command line still wins, as it comes later.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes right after the program name, ahead of the user's flags. With one user flag argc is 2
    // and the list becomes program, interleaving flag, user flag, null; the count passed on is 3,
    // as the closing null is not counted.
    args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    args.push_back(nullptr);
    int count = argc + 1;
    benchmark::Initialize(&count, args.data());
    auto& sets = datasets();
    sets.push_back({"dbpages", databasePages()});
    sets.push_back({"text", textCorpus()});
    // Both sets are in the vector before any address is taken. A later push_back could move the
    // elements and leave the registered benchmarks with dangling pointers.
    for (auto& d : sets) {
        prepare(d);
        benchmark::RegisterBenchmark(("huffman_encode/" + d.name).c_str(), encodeHuffman, &d)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(("zlib1_compress/" + d.name).c_str(), compressZlib, &d)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(("huffman_decode/" + d.name).c_str(), decodeHuffman, &d)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(("zlib_uncompress/" + d.name).c_str(), uncompressZlib, &d)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-8s %12s %12s %12s %10s %10s %10s %10s\n", "data", "input", "backup", "zlib-1", "enc/zlib",
                "dec/infl", "size/H0+h", "target");
    for (const auto& d : sets) {
        // NAN stands for a benchmark that did not run, for instance because of a filter. It
        // carries through the division, and its comparisons with the targets are false.
        auto t = [&](const char* what) {
            auto it = reporter.seconds.find(std::string(what) + "/" + d.name);
            return it == reporter.seconds.end() ? NAN : it->second;
        };
        // zlib's time goes on top, so a higher ratio means a faster codec: 500 ms against 80 ms
        // gives 6.25x.
        const double enc = t("zlib1_compress") / t("huffman_encode");
        const double dec = t("zlib_uncompress") / t("huffman_decode");
        // Here lower is better. A backup of 1,005 bytes against 990 of entropy and 15 of header
        // gives exactly 1.
        const double size = double(d.packed.size()) / (d.entropyBytes + double(d.headerBytes));
        std::printf("%-8s %12zu %12zu %12zu %9.2fx %9.2fx %10.4f %s\n", d.name.c_str(), d.raw.size(),
                    d.packed.size(), d.zpacked.size(), enc, dec, size,
                    (enc >= 5 && dec >= 2 && size <= 1.01) ? "met" : "NOT met");
    }
    std::printf("targets: encode >= 5x zlib level 1, decode >= 2x inflate, size <= 1.01 x (entropy + header)\n");
    benchmark::Shutdown();
    return 0;
}
