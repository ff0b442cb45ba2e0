#include "maintenance/huffman_core.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace huffman {

namespace {

constexpr std::uint8_t kMagic0 = 72;   // 'H'
constexpr std::uint8_t kMagic1 = 69;   // 'E'
constexpr std::uint8_t kStored = 48;   // '0': bytes kept as they are
constexpr std::uint8_t kCoded = 51;    // '3': Huffman coded
constexpr std::uint8_t kCR = 13;
constexpr std::size_t kHeaderSize = 11;
constexpr int kMaxNodes = 512;

// Positions at which a percentage is worked out; in between the bar would
// not move anyway and the division costs more than the work itself.
constexpr std::size_t kCountStep = 1000;
constexpr std::size_t kStep = 10000;

// Decoding table: first-level lookup on this many bits; longer codes finish
// their walk in the tree.
constexpr unsigned kTableBits = 12;
constexpr unsigned kMaxSymbolsPerEntry = 3;

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline void store64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Raises a percentage only when it differs from the last one raised in the
// same call; every call starts at 0, so 0 itself is never raised.
class Reporter {
public:
    explicit Reporter(const ProgressFn& fn) : fn_(fn) {}
    void at(double percent) {
        const int p = roundHalfEven(percent);
        if (p != last_) {
            last_ = p;
            if (fn_) fn_(p);
        }
    }
    void done() {
        if (last_ != 100) {
            last_ = 100;
            if (fn_) fn_(100);
        }
    }

private:
    const ProgressFn& fn_;
    int last_ = 0;
};

// ---------------------------------------------------------------- encoding

struct Code {
    std::array<std::uint64_t, 4> bits{};  // first bit (next to the root) in bit 0
    unsigned length = 0;
};

struct Node {
    std::int64_t weight = 0;
    std::int16_t parent = -1;
    std::int16_t left = -1;
    std::int16_t right = -1;
    std::int16_t symbol = -1;
};

// Packs bits from the least significant position of each byte upwards.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* p) : p_(p) {}
    // nbits_ + length must stay within 64; after flush() nbits_ is at most 7.
    void put(std::uint64_t bits, unsigned length) {
        acc_ |= bits << nbits_;
        nbits_ += length;
    }
    // Writes 8 bytes (the caller leaves that much room) and keeps the partial byte.
    void flush() {
        store64(p_, acc_);
        const unsigned bytes = nbits_ >> 3;
        p_ += bytes;
        nbits_ &= 7;
        acc_ = (acc_ >> (bytes * 4)) >> (bytes * 4);
    }
    void putLong(const Code& c) {
        unsigned done = 0;
        while (done < c.length) {
            const unsigned take = std::min(56u, c.length - done);
            const unsigned word = done >> 6, shift = done & 63;
            std::uint64_t v = c.bits[word] >> shift;
            if (shift && word + 1 < c.bits.size()) v |= c.bits[word + 1] << (64 - shift);
            if (take < 64) v &= (std::uint64_t{1} << take) - 1;
            put(v, take);
            flush();
            done += take;
        }
    }
    // Where the next whole byte goes; moveTo() lets a caller that has taken
    // the whole bytes away go on in the same buffer (the partial byte is
    // kept in the accumulator, and written again by the next flush).
    std::uint8_t* position() const { return p_; }
    void moveTo(std::uint8_t* p) { p_ = p; }
    // Ends on a byte boundary, the unused high bits left at 0.
    std::uint8_t* finish() {
        flush();
        if (nbits_) {
            ++p_;
            nbits_ = 0;
            acc_ = 0;
        }
        return p_;
    }

private:
    std::uint8_t* p_;
    std::uint64_t acc_ = 0;
    unsigned nbits_ = 0;
};

void assignCodes(const std::array<Node, kMaxNodes>& nodes, int node, Code code,
                 std::array<Code, 256>& codes) {
    const Node& n = nodes[node];
    if (n.symbol >= 0) {
        codes[n.symbol] = code;
        return;
    }
    if (n.left != -1) {
        Code c = code;  // appending a 0 only lengthens the code
        ++c.length;
        assignCodes(nodes, n.left, c, codes);
    }
    if (n.right != -1) {
        Code c = code;
        c.bits[code.length >> 6] |= std::uint64_t{1} << (code.length & 63);
        ++c.length;
        assignCodes(nodes, n.right, c, codes);
    }
}

// The tie rule matters for byte-exact output: of two nodes of equal weight
// the one with the lower index stays a candidate, and the first candidate
// found becomes the left child.
void buildCodes(const std::uint64_t counts[256], std::array<Code, 256>& codes) {
    std::array<Node, kMaxNodes> nodes{};
    int total = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[v] == 0) continue;
        Node& leaf = nodes[total++];
        leaf.weight = static_cast<std::int64_t>(counts[v]);
        leaf.symbol = static_cast<std::int16_t>(v);
    }
    if (total == 0) return;
    int remaining = total;
    while (remaining >= 2) {
        int a = -1, b = -1;
        std::int64_t wa = 0, wb = 0;
        for (int i = 0; i < total; ++i) {
            if (nodes[i].parent != -1) continue;
            const std::int64_t w = nodes[i].weight;
            if (a < 0) {
                a = i, wa = w;
            } else if (b < 0) {
                b = i, wb = w;
            } else if (w < wa && w < wb) {
                if (wa >= wb)
                    a = i, wa = w;
                else
                    b = i, wb = w;
            } else if (w < wa) {
                a = i, wa = w;
            } else if (w < wb) {
                b = i, wb = w;
            }
        }
        Node& inner = nodes[total];
        inner.weight = wa + wb;
        inner.left = static_cast<std::int16_t>(a);
        inner.right = static_cast<std::int16_t>(b);
        nodes[a].parent = nodes[b].parent = static_cast<std::int16_t>(total);
        ++total;
        --remaining;
    }
    assignCodes(nodes, total - 1, Code{}, codes);
}

// Counts the byte values of the m bytes at data, which stand at offset of
// an input of n bytes, into counts, and returns their exclusive-or (the
// checksum) in the same pass.
std::uint8_t countBytes(const std::uint8_t* data, std::size_t m, std::uint64_t offset, std::uint64_t n,
                        std::uint64_t counts[256], Reporter& rep) {
    constexpr std::size_t kBlock = 64 * kCountStep;
    std::uint32_t c[4][256] = {};
    std::uint64_t x = 0;
    std::uint8_t tail = 0;
    std::uint64_t due = (offset + kCountStep - 1) / kCountStep * kCountStep;
    for (std::size_t start = 0; start < m; start += kBlock) {
        const std::size_t end = std::min(m, start + kBlock);
        for (; due < offset + end; due += kCountStep) rep.at(7.0 * double(due) / double(n));
        const std::uint8_t* p = data + start;
        std::size_t left = end - start;
        while (left >= 8) {
            const std::uint64_t w = load64(p);
            x ^= w;
            ++c[0][w & 255];
            ++c[1][(w >> 8) & 255];
            ++c[2][(w >> 16) & 255];
            ++c[3][(w >> 24) & 255];
            ++c[0][(w >> 32) & 255];
            ++c[1][(w >> 40) & 255];
            ++c[2][(w >> 48) & 255];
            ++c[3][w >> 56];
            p += 8;
            left -= 8;
        }
        while (left--) {
            tail ^= *p;
            ++c[0][*p++];
        }
    }
    for (int v = 0; v < 256; ++v) counts[v] += std::uint64_t{c[0][v]} + c[1][v] + c[2][v] + c[3][v];
    for (int k = 0; k < 8; ++k) tail ^= static_cast<std::uint8_t>(x >> (8 * k));
    return tail;
}

template <int PerFlush>
void packBlock(BitWriter& w, const std::uint8_t* p, std::size_t m, const std::uint64_t* code,
               const std::uint8_t* len) {
    std::size_t i = 0;
    for (; i + PerFlush <= m; i += PerFlush) {
        for (int k = 0; k < PerFlush; ++k) w.put(code[p[i + k]], len[p[i + k]]);
        w.flush();
    }
    for (; i < m; ++i) {
        w.put(code[p[i]], len[p[i]]);
        w.flush();
    }
}

// ---------------------------------------------------------------- decoding

struct Tree {
    std::int16_t child[kMaxNodes][2];
    std::int16_t symbol[kMaxNodes];
    int used = 1;
};

inline unsigned bitAt(const std::uint8_t* p, std::uint64_t pos) {
    return (p[pos >> 3] >> (pos & 7)) & 1u;
}

// Entries of the first-level table.
struct Single {
    std::int16_t value = 0;  // symbol, or node reached after kTableBits bits
    std::uint8_t length = 0;
    enum Kind : std::uint8_t { Missing, Symbol, Longer } kind = Missing;
};

// Where the decoder stands: the data area, the bits used so far and the
// output still to fill.
struct Stream {
    const std::uint8_t* d;
    const std::uint8_t* dend;
    std::uint64_t totalBits;
    std::uint64_t bitpos;
    std::uint8_t* o;
    std::uint8_t* oend;
};

// Walks the rest of a code bit by bit from node; kDataEnded when the data
// end first, kNoChild when the walk meets a missing child.
constexpr int kNoChild = -1;
constexpr int kDataEnded = -2;
[[gnu::noinline, gnu::cold]] int finishLong(const Tree& tree, Stream& st, int node) {
    while (tree.symbol[node] < 0) {
        if (st.bitpos >= st.totalBits) return kDataEnded;
        node = tree.child[node][bitAt(st.d, st.bitpos)];
        ++st.bitpos;
        if (node < 0) return kNoChild;
    }
    return tree.symbol[node];
}

// A walk that could not finish its code: damage, or data cut short.
inline Status walkFailure(int sym) { return sym == kDataEnded ? Status::Truncated : Status::Corrupt; }

// Byte positions (1-based, over the whole buffer) that are multiples of
// kStep raise a percentage once the walk has reached them.
class Checkpoints {
public:
    Checkpoints(std::uint64_t dataStart, std::uint64_t n, Reporter& rep) : start_(dataStart), n_(n), rep_(rep) {
        index_ = ((dataStart + 1 + kStep - 1) / kStep) * kStep - 1;
        bit_ = index_ < n ? 8 * (index_ - dataStart) : ~std::uint64_t{0};
    }
    // The bit after which the next percentage is due, counted from the
    // base (where the decoder's view of the data begins).
    std::uint64_t next() const { return bit_ == ~std::uint64_t{0} ? bit_ : bit_ - base_; }
    [[gnu::noinline]] void pass(std::uint64_t bitpos) {
        bitpos += base_;
        while (bitpos > bit_) {
            rep_.at(89.0 * double(index_ + 1) / double(n_));
            index_ += kStep;
            bit_ = index_ < n_ ? 8 * (index_ - start_) : ~std::uint64_t{0};
        }
    }

    // The data's first bit the decoder sees from now on (always at or
    // before the walk's position, which has passed every earlier point).
    void setBase(std::uint64_t bit) { base_ = bit; }

private:
    std::uint64_t start_, n_;
    Reporter& rep_;
    std::uint64_t index_, bit_;
    std::uint64_t base_ = 0;
};

// Lookup tables built from the tree.
//  Primary entry, indexed by the next tb bits: bits 0-5 bits used (where a
//  shift takes its count from, saving a mask on the critical path), 6-7
//  number of bytes decoded, 8-31 the bytes (up to three); small enough for
//  the table to stay in the first-level cache. With no byte, bits 8-27 give
//  the start of a second-level table and bits 28-31 its index width; a width
//  of 0 means the bits lead nowhere (damaged data).
//  Second-level entries decode the bits after the first tb.
struct DecodeTables {
    unsigned tb = 0;
    std::uint32_t primary[std::size_t{1} << kTableBits];
    std::vector<Single> sub;

    static unsigned height(const Tree& tree, int node) {
        if (node < 0 || tree.symbol[node] >= 0) return 0;
        return 1 + std::max(height(tree, tree.child[node][0]), height(tree, tree.child[node][1]));
    }

    static Single walk(const Tree& tree, int node, std::size_t bits, unsigned width) {
        for (unsigned k = 0; k < width; ++k) {
            node = tree.child[node][(bits >> k) & 1];
            if (node < 0) return {};
            if (tree.symbol[node] >= 0)
                return {tree.symbol[node], static_cast<std::uint8_t>(k + 1), Single::Symbol};
        }
        return {static_cast<std::int16_t>(node), static_cast<std::uint8_t>(width), Single::Longer};
    }

    void build(const Tree& tree, unsigned maxLen) {
        tb = std::min(kTableBits, maxLen);
        const std::size_t size = std::size_t{1} << tb;
        Single first[std::size_t{1} << kTableBits];
        for (std::size_t idx = 0; idx < size; ++idx) first[idx] = walk(tree, 0, idx, tb);
        for (std::size_t idx = 0; idx < size; ++idx) {
            const Single& f = first[idx];
            if (f.kind == Single::Missing) {
                primary[idx] = 0;
            } else if (f.kind == Single::Longer) {
                const unsigned width = std::min(8u, height(tree, f.value));
                const std::size_t offset = sub.size();
                for (std::size_t j = 0; j < (std::size_t{1} << width); ++j)
                    sub.push_back(walk(tree, f.value, j, width));
                primary[idx] = std::uint32_t(offset) << 8 | std::uint32_t(width) << 28;
            } else {
                unsigned used = f.length, count = 1;
                std::uint32_t syms = std::uint8_t(f.value);
                while (count < kMaxSymbolsPerEntry && used < tb) {
                    const Single& s = first[idx >> used];
                    if (s.kind != Single::Symbol || s.length > tb - used) break;
                    syms |= std::uint32_t(std::uint8_t(s.value)) << (8 * count);
                    used += s.length;
                    ++count;
                }
                primary[idx] = used | count << 6 | syms << 8;
            }
        }
    }
};

// The decoder's bit buffer: bits from position cnt upwards are either zero
// or the data's own next bits, so a refill may OR a whole word in.
struct Cursor {
    const std::uint8_t* ptr;
    std::uint64_t buf;
    unsigned cnt;
    std::uint8_t* o;
};

inline void refill(Cursor& c) {
    c.buf |= load64(c.ptr) << c.cnt;
    c.ptr += (63 - c.cnt) >> 3;
    c.cnt |= 56;
}

enum LongStep { StepDone, StepCorrupt, StepEnded, StepResync, StepTail };

// A code longer than the first-level table: the second-level table, and
// past that the tree, bit by bit.
[[gnu::noinline]] LongStep longStep(const DecodeTables& t, const Tree& tree, Stream& st, Cursor& c,
                                    std::uint32_t e) {
    const unsigned width = e >> 28;
    if (!width) return StepCorrupt;
    if (c.ptr + 8 > st.dend) {
        st.bitpos = 8 * std::uint64_t(c.ptr - st.d) - c.cnt;
        return StepTail;
    }
    c.buf >>= t.tb;
    c.cnt -= t.tb;
    refill(c);
    const Single& s = t.sub[((e >> 8) & 0xfffff) + (c.buf & ((1u << width) - 1))];
    if (s.kind == Single::Missing) return StepCorrupt;
    if (s.kind == Single::Symbol) {
        *c.o++ = static_cast<std::uint8_t>(s.value);
        c.buf >>= s.length;
        c.cnt -= s.length;
        return StepDone;
    }
    st.bitpos = 8 * std::uint64_t(c.ptr - st.d) - c.cnt + width;
    const int sym = finishLong(tree, st, s.value);
    if (sym < 0) return sym == kDataEnded ? StepEnded : StepCorrupt;
    *c.o++ = static_cast<std::uint8_t>(sym);
    return StepResync;
}

// The bulk of the data: a 64-bit bit buffer refilled a whole word at a time
// (the refill of "reading bits in far too many ways", variant 4), Steps
// first-level lookups of at most tb bits per refill. Stops near the end of
// the data or of the output; the caller finishes bit by bit.
// Refills stop once the read position passes stop (at most st.dend - 8).
template <int Steps>
[[gnu::noinline]] Status decodeFast(const DecodeTables& t, const Tree& tree, Stream& st, Checkpoints& cps,
                                    const std::uint8_t* stop) {
    const std::uint8_t* const d = st.d;
    if (st.dend - d < 8 || st.oend - st.o < 8 * Steps + 8) return Status::Ok;
    const std::uint8_t* const plimit = std::min(stop, st.dend - 8);
    std::uint8_t* const olimit = st.oend - (8 * Steps + 8);
    const std::uint32_t* const primary = t.primary;
    const std::uint64_t mask = (std::uint64_t{1} << t.tb) - 1;
    std::uint8_t* o = st.o;
    std::uint64_t bitpos = st.bitpos;

    while (d + (bitpos >> 3) <= plimit) {
        const std::uint8_t* ptr = d + (bitpos >> 3);
        std::uint64_t buf = load64(ptr) >> (bitpos & 7);
        unsigned cnt = 56 - unsigned(bitpos & 7);
        ptr += 7;
        LongStep how = StepDone;
        while (ptr <= plimit && o <= olimit) {
            buf |= load64(ptr) << cnt;
            ptr += (63 - cnt) >> 3;
            cnt |= 56;
            const std::uint64_t here = 8 * std::uint64_t(ptr - d) - cnt;
            if (here > cps.next()) [[unlikely]]
                cps.pass(here);
            for (int step = 0; step < Steps; ++step) {
                const std::uint32_t e = primary[buf & mask];
                if (e & 0xc0) [[likely]] {
                    store32(o, e >> 8);
                    o += (e >> 6) & 3;
                    buf >>= e & 63;
                    cnt -= e & 63;
                    continue;
                }
                Cursor c{ptr, buf, cnt, o};
                how = longStep(t, tree, st, c, e);
                ptr = c.ptr, buf = c.buf, cnt = c.cnt, o = c.o;
                if (how != StepDone) break;
            }
            if (how != StepDone) break;
        }
        if (how == StepCorrupt) return Status::Corrupt;
        if (how == StepEnded) return Status::Truncated;
        if (how == StepResync) {
            bitpos = st.bitpos;
            continue;
        }
        bitpos = how == StepTail ? st.bitpos : 8 * std::uint64_t(ptr - d) - cnt;
        break;
    }
    st.bitpos = bitpos;
    st.o = o;
    return Status::Ok;
}

// ------------------------------------------------ lanes over one stream
//
// One walk through the data is a chain of dependent table lookups, so the
// processor mostly waits. Further walks, started at byte boundaries further
// on, run in the gaps. Such a walk may start inside a code, but a prefix code
// falls back into step with the true walk after a few codes: once the true
// walk lands on a position a later walk passed through, everything that walk
// decoded from there on is the true output. The later walks only ever read
// inside the data and write into buffers of their own; anything odd (damage,
// a full buffer, the end of the data) just ends the round, and the true walk
// then covers the ground not taken over with every check in place.

constexpr int kLanes = 4;                                     // walks at once: the true one and three ahead
constexpr int kRefills = 2;                                   // refills per turn of the lanes
constexpr std::size_t kLaneChunk = std::size_t{4} << 10;     // input bytes per lane and round
constexpr std::size_t kLaneScratch = std::size_t{128} << 10;  // output buffer of each lane ahead
constexpr int kSyncPoints = 2048;                             // positions of a lane ahead kept
constexpr int kMaxSyncSteps = 4096;                           // codes the true walk may take to meet them

// Where a lane ahead stood at each refill, in the order it got there.
struct SyncPoints {
    std::uint64_t bit[kSyncPoints];
    const std::uint8_t* o[kSyncPoints];
    int n = 0;
};

// A lane's place: the bit it stands at and where its next byte goes. Its
// bit buffer is loaded afresh from the bit position at every refill, so a
// lane keeps only three values in registers and several fit at once.
struct LanePos {
    std::uint64_t pos;
    std::uint8_t* o;
};

// A code longer than the first-level table, finished in the second-level
// table and, past that, in the tree bit by bit. False, with the lane
// untouched, when the bits lead nowhere or the data end too near; otherwise
// buf is reloaded and holds at least 57 bits, enough for the lookups left in
// this refill.
[[gnu::noinline]] bool laneLong(const DecodeTables& t, const Tree& tree, const std::uint8_t* d,
                                std::uint64_t totalBits, LanePos& lane, std::uint64_t& buf, std::uint32_t e) {
    const unsigned width = e >> 28;
    if (!width) return false;
    std::uint64_t pos = lane.pos + t.tb;
    if (pos + 64 > totalBits) return false;
    const std::uint64_t bits = load64(d + (pos >> 3)) >> (pos & 7);
    const Single& s = t.sub[((e >> 8) & 0xfffff) + (bits & ((1u << width) - 1))];
    if (s.kind == Single::Missing) return false;
    int sym = s.value;
    if (s.kind == Single::Symbol) {
        pos += s.length;
    } else {
        pos += width;
        int node = s.value;
        while (tree.symbol[node] < 0) {
            if (pos >= totalBits) return false;
            node = tree.child[node][bitAt(d, pos)];
            ++pos;
            if (node < 0) return false;
        }
        sym = tree.symbol[node];
    }
    // A long code may carry the lane past the limit its turn allows for, so
    // the refills still left in the turn must find their 8 bytes here too.
    if (pos + 64 * kRefills > totalBits) return false;
    *lane.o++ = static_cast<std::uint8_t>(sym);
    lane.pos = pos;
    buf = load64(d + (pos >> 3)) >> (pos & 7);
    return true;
}

// Runs all lanes, kRefills refills of Steps lookups each per turn, until any
// passes its read or write limit (plimit in bits) or meets anything its quick
// step does not handle. Lane 0 is the true walk. Every lane stays consistent
// at every exit.
template <int Steps>
[[gnu::noinline]] void decodeRound(const DecodeTables& t, const Tree& tree, const std::uint8_t* d,
                                   std::uint64_t totalBits, LanePos (&lane)[kLanes],
                                   const std::uint64_t (&plimit)[kLanes], std::uint8_t* const (&olimit)[kLanes],
                                   Checkpoints& cps, SyncPoints* sync) {
    // Locals whose address never leaves this function, so the byte stores
    // of the output cannot be taken to alias them.
    const std::uint32_t* const primary = t.primary;
    const std::uint64_t mask = (std::uint64_t{1} << t.tb) - 1;
    std::uint64_t pos[kLanes], buf[kLanes], pmax[kLanes];
    std::uint8_t* o[kLanes];
    std::uint8_t* omax[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        pos[k] = lane[k].pos;
        o[k] = lane[k].o;
        pmax[k] = plimit[k];
        omax[k] = olimit[k];
    }
    std::uint64_t due = cps.next();
    int n = 0;
    for (;;) {
        bool stop = false;
        for (int k = 0; k < kLanes; ++k) stop |= (pos[k] > pmax[k]) | (o[k] > omax[k]);
        if (stop) [[unlikely]]
            break;
        if (pos[0] > due) [[unlikely]] {
            cps.pass(pos[0]);
            due = cps.next();
        }
        if (n < kSyncPoints) [[likely]] {
            for (int k = 1; k < kLanes; ++k) {
                sync[k].bit[n] = pos[k];
                sync[k].o[n] = o[k];
            }
            ++n;
        }
        // The limits, the percentages and the sync points are a good share
        // of the work per refill; they are seen to once per turn, and the
        // turn's later refills are allowed for in the limits.
        for (int r = 0; r < kRefills; ++r) {
            for (int k = 0; k < kLanes; ++k) buf[k] = load64(d + (pos[k] >> 3)) >> (pos[k] & 7);
            for (int step = 0; step < Steps; ++step)
                for (int k = 0; k < kLanes; ++k) {
                    const std::uint32_t e = primary[buf[k] & mask];
                    if (e & 0xc0) [[likely]] {
                        store32(o[k], e >> 8);
                        o[k] += (e >> 6) & 3;
                        buf[k] >>= e & 63;
                        pos[k] += e & 63;
                    } else {
                        LanePos here{pos[k], o[k]};
                        std::uint64_t bits = buf[k];
                        if (!laneLong(t, tree, d, totalBits, here, bits, e)) [[unlikely]]
                            goto out;
                        pos[k] = here.pos;
                        o[k] = here.o;
                        buf[k] = bits;
                    }
                }
        }
    }
out:
    for (int k = 1; k < kLanes; ++k) sync[k].n = n;
    for (int k = 0; k < kLanes; ++k) lane[k] = LanePos{pos[k], o[k]};
}

inline std::uint64_t xorWords(const std::uint8_t* p, std::size_t n, std::uint64_t x) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) x ^= load64(p + i);
    for (; i < n; ++i) x ^= p[i];
    return x;
}

// The bulk of the data in rounds: the true walk over one chunk while the
// other lanes decode the chunks after it; then, lane by lane, the true walk
// goes on alone to where that lane began, steps code by code until it meets
// the lane and takes over its output. What is left at the end goes through
// the single lane. The exclusive-or of the output is taken round by round,
// while the bytes are still in cache; check holds it and checked tells how
// far it reaches.
template <int Steps>
Status decodeLanes(const DecodeTables& t, const Tree& tree, Stream& st, Checkpoints& cps, std::uint64_t& check,
                   std::uint8_t*& checked) {
    constexpr std::size_t kSlack = kRefills * 8 * Steps + 8;
    const std::size_t dataBytes = static_cast<std::size_t>(st.dend - st.d);
    std::unique_ptr<std::uint8_t[]> scratch;
    std::unique_ptr<SyncPoints[]> sync;
    for (;;) {
        const std::uint64_t startBit = st.bitpos;
        const std::size_t aByte = static_cast<std::size_t>(startBit >> 3);
        if (aByte + kLanes * kLaneChunk + 16 > dataBytes || std::size_t(st.oend - st.o) < kSlack + 64) break;
        if (!scratch) {
            scratch.reset(new std::uint8_t[(kLanes - 1) * kLaneScratch]);
            sync.reset(new SyncPoints[kLanes]);
        }

        LanePos lane[kLanes];
        std::uint64_t plimit[kLanes];
        std::uint8_t* olimit[kLanes];
        std::size_t laneByte[kLanes];
        // Every refill reads 8 bytes at a lane's byte position and a turn
        // moves a lane at most 8 bytes per refill past its limit, so none
        // reads past the end of the data.
        lane[0] = LanePos{startBit, st.o};
        plimit[0] = 8 * std::uint64_t(aByte + kLaneChunk);
        olimit[0] = st.oend - kSlack;
        laneByte[0] = aByte;
        for (int k = 1; k < kLanes; ++k) {
            laneByte[k] = aByte + k * kLaneChunk;
            std::uint8_t* const buf = scratch.get() + (k - 1) * kLaneScratch;
            lane[k] = LanePos{8 * std::uint64_t(laneByte[k]), buf};
            plimit[k] = 8 * std::uint64_t(dataBytes - 8 * kRefills);
            olimit[k] = buf + kLaneScratch - kSlack;
        }
        decodeRound<Steps>(t, tree, st.d, st.totalBits, lane, plimit, olimit, cps, sync.get());
        st.bitpos = lane[0].pos;
        st.o = lane[0].o;

        for (int k = 1; k < kLanes; ++k) {
            const SyncPoints& sp = sync[k];
            // The true walk alone up to where this lane began.
            if (st.bitpos < 8 * std::uint64_t(laneByte[k])) {
                const Status s = decodeFast<Steps>(t, tree, st, cps, st.d + laneByte[k]);
                if (s != Status::Ok) return s;
            }
            // Code by code, every read checked, until it stands where the
            // lane stood.
            int j = 0;
            bool met = false;
            for (int steps = 0; st.o < st.oend && steps < kMaxSyncSteps; ++steps) {
                while (j < sp.n && sp.bit[j] < st.bitpos) ++j;
                if (j == sp.n) break;
                if (sp.bit[j] == st.bitpos) {
                    met = true;
                    break;
                }
                cps.pass(st.bitpos);
                const int sym = finishLong(tree, st, 0);
                if (sym < 0) return walkFailure(sym);
                *st.o++ = static_cast<std::uint8_t>(sym);
            }
            if (met) {
                const std::size_t count = static_cast<std::size_t>(lane[k].o - sp.o[j]);
                // Past the stored length the lane read padding, not codes.
                if (count <= std::size_t(st.oend - st.o)) {
                    std::memcpy(st.o, sp.o[j], count);
                    st.o += count;
                    st.bitpos = lane[k].pos;
                }
            }
        }
        check = xorWords(checked, std::size_t(st.o - checked), check);
        checked = st.o;
        if (st.bitpos == startBit) break;
    }
    return decodeFast<Steps>(t, tree, st, cps, st.dend - 8);
}

}  // namespace

std::uint8_t* ByteBuffer::reserve(std::size_t capacity) {
    if (capacity > capacity_ || !data_) {
        data_.reset(new std::uint8_t[std::max<std::size_t>(capacity, 1)]);
        capacity_ = capacity;
    }
    size_ = 0;
    return data_.get();
}

int roundHalfEven(double value) {
    const double f = std::floor(value);
    const double d = value - f;
    double r = f;
    if (d > 0.5 || (d == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
    return static_cast<int>(r);
}

namespace {

void writeStoredHeader(std::uint8_t* o) { o[0] = kMagic0, o[1] = kMagic1, o[2] = kStored, o[3] = kCR; }

// What the counts decide: the codes, the sizes, and whether the input is
// stored as it is.
struct Plan {
    std::array<Code, 256> codes{};
    std::uint64_t code[256];
    std::uint8_t len[256];
    std::uint64_t dataBytes = 0;
    std::size_t head = 0;  // header, table and code area
    unsigned maxLen = 0;
    int entries = 0;
    bool stored = false;
    // Every byte value has an 8-bit code: each byte codes to one whole byte.
    bool bytewise = false;
};

void makePlan(const std::uint64_t counts[256], std::uint64_t n, Plan& plan) {
    buildCodes(counts, plan.codes);
    std::uint64_t dataBits = 0, tableBits = 0;
    for (int v = 0; v < 256; ++v) {
        plan.code[v] = plan.codes[v].bits[0];
        plan.len[v] = static_cast<std::uint8_t>(plan.codes[v].length);
        if (plan.codes[v].length == 0) continue;
        dataBits += counts[v] * plan.codes[v].length;
        tableBits += plan.codes[v].length;
        plan.maxLen = std::max(plan.maxLen, plan.codes[v].length);
        ++plan.entries;
    }
    plan.dataBytes = (dataBits + 7) / 8;
    plan.bytewise = plan.entries == 256 && std::all_of(plan.len, plan.len + 256, [](std::uint8_t l) { return l == 8; });
    plan.stored = plan.dataBytes == 0 || plan.dataBytes > n;
    plan.head = kHeaderSize + 2 * std::size_t(plan.entries) + static_cast<std::size_t>((tableBits + 7) / 8);
}

// The header, the table and the code area; o has room for plan.head + 8.
void writeHead(const Plan& plan, std::uint8_t checksum, std::uint64_t n, std::uint8_t* o) {
    o[0] = kMagic0, o[1] = kMagic1, o[2] = kCoded, o[3] = kCR;
    o[4] = checksum;
    for (int k = 0; k < 4; ++k) o[5 + k] = static_cast<std::uint8_t>(n >> (8 * k));
    o[9] = static_cast<std::uint8_t>(plan.entries);
    o[10] = static_cast<std::uint8_t>(plan.entries >> 8);
    std::uint8_t* p = o + kHeaderSize;
    for (int v = 0; v < 256; ++v) {
        if (plan.codes[v].length == 0) continue;
        *p++ = static_cast<std::uint8_t>(v);
        *p++ = static_cast<std::uint8_t>(plan.codes[v].length);
    }
    BitWriter table(p);
    for (int v = 0; v < 256; ++v)
        if (plan.codes[v].length) table.putLong(plan.codes[v]);
    table.finish();
}

// The checksum was taken while counting; its percentages still follow the
// counting's, so the bar moves as it always has.
void checksumProgress(std::uint64_t n, Reporter& rep) {
    for (std::uint64_t i = 0; i < n; i += kStep) rep.at(7.0 + 5.0 * double(i) / double(n));
}

// Codes the m bytes at src, which stand at offset (a multiple of kStep) of
// an input of n bytes.
void codeBytes(BitWriter& w, const std::uint8_t* src, std::size_t m, std::uint64_t offset, std::uint64_t n,
               const Plan& plan, Reporter& rep) {
    for (std::size_t start = 0; start < m; start += kStep) {
        rep.at(12.0 + 88.0 * double(offset + start) / double(n));
        const std::size_t k = std::min(kStep, m - start);
        const std::uint8_t* p = src + start;
        if (plan.bytewise) {
            // The writer stays on a byte boundary throughout.
            std::uint8_t* o = w.position();
            for (std::size_t i = 0; i < k; ++i) o[i] = static_cast<std::uint8_t>(plan.code[p[i]]);
            w.moveTo(o + k);
        } else if (plan.maxLen <= 19) {
            packBlock<3>(w, p, k, plan.code, plan.len);
        } else if (plan.maxLen <= 28) {
            packBlock<2>(w, p, k, plan.code, plan.len);
        } else if (plan.maxLen <= 56) {
            packBlock<1>(w, p, k, plan.code, plan.len);
        } else {
            for (std::size_t i = 0; i < k; ++i) w.putLong(plan.codes[p[i]]);
        }
    }
}

// Pieces of the streamed calls: a multiple of both progress steps.
constexpr std::size_t kPiece = 100 * kStep;

}  // namespace

Status encode(const std::uint8_t* data, std::size_t n, Output& out, const ProgressFn& progress) {
    Reporter rep(progress);
    if (n == 0) {
        writeStoredHeader(out.reserve(4));
        out.finish(4);
        return Status::Ok;
    }
    if (n > kMaxInput) return Status::TooLong;

    std::uint64_t counts[256] = {};
    const std::uint8_t checksum = countBytes(data, n, 0, n, counts, rep);
    Plan plan;
    makePlan(counts, n, plan);
    if (plan.stored) {
        std::uint8_t* o = out.reserve(n + 4);
        writeStoredHeader(o);
        std::memcpy(o + 4, data, n);
        out.finish(n + 4);
        return Status::Ok;
    }
    checksumProgress(n, rep);
    std::uint8_t* o = out.reserve(plan.head + plan.dataBytes + 8);
    writeHead(plan, checksum, n, o);
    BitWriter w(o + plan.head);
    codeBytes(w, data, n, 0, n, plan, rep);
    const std::uint8_t* p = w.finish();
    out.finish(static_cast<std::size_t>(p - o));
    rep.done();
    return Status::Ok;
}

Status encode(Source& in, std::uint64_t n, Sink& out, const ProgressFn& progress) {
    Reporter rep(progress);
    std::uint8_t small[8 + 2 * 256 + 8192 + 8];
    if (n == 0) {
        writeStoredHeader(small);
        out.write(small, 4);
        return Status::Ok;
    }
    if (n > kMaxInput) return Status::TooLong;

    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, kPiece));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[piece]);
    std::uint64_t counts[256] = {};
    std::uint8_t checksum = 0;
    for (std::uint64_t at = 0; at < n; at += piece) {
        const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(piece, n - at));
        in.read(at, buffer.get(), m);
        checksum ^= countBytes(buffer.get(), m, at, n, counts, rep);
    }
    Plan plan;
    makePlan(counts, n, plan);
    if (plan.stored) {
        writeStoredHeader(small);
        out.write(small, 4);
        for (std::uint64_t at = 0; at < n; at += piece) {
            const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(piece, n - at));
            in.read(at, buffer.get(), m);
            out.write(buffer.get(), m);
        }
        return Status::Ok;
    }
    checksumProgress(n, rep);
    writeHead(plan, checksum, n, small);
    out.write(small, plan.head);

    // A piece of input never codes to more than maxLen bits a byte.
    const std::size_t room = piece / 8 * plan.maxLen + plan.maxLen + 64;
    std::unique_ptr<std::uint8_t[]> coded(new std::uint8_t[room]);
    BitWriter w(coded.get());
    for (std::uint64_t at = 0; at < n; at += piece) {
        const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(piece, n - at));
        in.read(at, buffer.get(), m);
        codeBytes(w, buffer.get(), m, at, n, plan, rep);
        out.write(coded.get(), static_cast<std::size_t>(w.position() - coded.get()));
        w.moveTo(coded.get());
    }
    const std::uint8_t* p = w.finish();
    out.write(coded.get(), static_cast<std::size_t>(p - coded.get()));
    rep.done();
    return Status::Ok;
}

namespace {

// Where a decoding puts its result: in one piece (a buffer) or in windows
// handed on as they fill (a file).
class Target {
public:
    virtual ~Target() = default;
    // The stored ("HE0") form's bytes, whole.
    virtual void stored(const std::uint8_t* data, std::size_t size) = 0;
    // Room for the next size bytes (at most left), with 8 more writable.
    virtual std::uint8_t* room(std::uint64_t left, std::size_t& size) = 0;
    virtual void filled(const std::uint8_t* data, std::size_t size) = 0;
    // All L bytes are in and the checksum holds.
    virtual void done(std::uint64_t size) = 0;
};

class OutputTarget final : public Target {
public:
    explicit OutputTarget(Output& out) : out_(out) {}
    void stored(const std::uint8_t* data, std::size_t size) override {
        std::uint8_t* o = out_.reserve(size);
        if (size) std::memcpy(o, data, size);
        out_.finish(size);
    }
    std::uint8_t* room(std::uint64_t left, std::size_t& size) override {
        size = static_cast<std::size_t>(left);
        return out_.reserve(size + 8);
    }
    void filled(const std::uint8_t*, std::size_t) override {}
    void done(std::uint64_t size) override { out_.finish(static_cast<std::size_t>(size)); }

private:
    Output& out_;
};

class SinkTarget final : public Target {
public:
    explicit SinkTarget(Sink& out) : out_(out) {}
    void stored(const std::uint8_t* data, std::size_t size) override { out_.write(data, size); }
    std::uint8_t* room(std::uint64_t left, std::size_t& size) override {
        if (!window_) window_.reset(new std::uint8_t[kWindow + 8]);
        size = static_cast<std::size_t>(std::min<std::uint64_t>(left, kWindow));
        return window_.get();
    }
    void filled(const std::uint8_t* data, std::size_t size) override { out_.write(data, size); }
    void done(std::uint64_t) override {}

private:
    static constexpr std::size_t kWindow = std::size_t{4} << 20;
    Sink& out_;
    std::unique_ptr<std::uint8_t[]> window_;
};

// The compressed input as the decoder sees it: the bytes from some point
// on, all of them (a buffer) or a window that moves along (a file).
class Input {
public:
    virtual ~Input() = default;
    virtual const std::uint8_t* data() const = 0;
    virtual std::size_t size() const = 0;
    // Whether data() reaches the input's end.
    virtual bool whole() const = 0;
    // Leaves the first `bytes` bytes behind (at most size()).
    virtual void advance(std::size_t bytes) = 0;
};

class BufferInput final : public Input {
public:
    BufferInput(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    const std::uint8_t* data() const override { return p_; }
    std::size_t size() const override { return n_; }
    bool whole() const override { return true; }
    void advance(std::size_t bytes) override { p_ += bytes, n_ -= bytes; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
};

// A window of a file's bytes: the memory taken does not grow with the file.
class WindowInput final : public Input {
public:
    WindowInput(Source& src, std::uint64_t n) : src_(src), n_(n), buf_(new std::uint8_t[kWindow]) { fill(); }
    const std::uint8_t* data() const override { return buf_.get(); }
    std::size_t size() const override { return have_; }
    bool whole() const override { return start_ + have_ == n_; }
    void advance(std::size_t bytes) override {
        start_ += bytes;
        have_ -= bytes;
        if (bytes && have_) std::memmove(buf_.get(), buf_.get() + bytes, have_);
        fill();
    }

private:
    // Far more than the longest header, so the header always lies whole in
    // the first window.
    static constexpr std::size_t kWindow = std::size_t{4} << 20;
    void fill() {
        while (have_ < kWindow && start_ + have_ < n_) {
            const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow - have_, n_ - start_ - have_));
            src_.read(start_ + have_, buf_.get() + have_, m);
            have_ += m;
        }
    }
    Source& src_;
    std::uint64_t n_;
    std::unique_ptr<std::uint8_t[]> buf_;
    std::uint64_t start_ = 0;
    std::size_t have_ = 0;
};

// Outputs decoded in one round at least, when the input is a window: fewer
// left in it and the window moves on first.
constexpr std::uint64_t kMinRound = std::uint64_t{1} << 16;

Status decodeTo(Input& input, std::uint64_t n, Target& out, const ProgressFn& progress) {
    const std::uint8_t* const in = input.data();
    if (n < 4 || in[0] != kMagic0 || in[1] != kMagic1 || in[3] != kCR) return Status::Corrupt;
    if (in[2] == kStored) {
        input.advance(4);
        for (;;) {
            out.stored(input.data(), input.size());
            if (input.whole()) break;
            input.advance(input.size());
        }
        return Status::Ok;
    }
    if (in[2] != kCoded) return Status::Corrupt;
    if (n < 9) return Status::Corrupt;

    const std::uint8_t storedChecksum = in[4];
    const std::int32_t length = static_cast<std::int32_t>(
        std::uint32_t{in[5]} | std::uint32_t{in[6]} << 8 | std::uint32_t{in[7]} << 16 |
        std::uint32_t{in[8]} << 24);
    if (length == 0) return Status::Unchanged;
    if (length < 0 || n < kHeaderSize) return Status::Corrupt;
    const std::int16_t entries = static_cast<std::int16_t>(in[9] | in[10] << 8);
    if (entries < 2 || entries > 256) return Status::Corrupt;
    std::uint64_t pos = kHeaderSize;
    if (n - pos < 2 * std::uint64_t(entries)) return Status::Corrupt;

    std::uint8_t lengths[256] = {};
    for (int k = 0; k < entries; ++k, pos += 2) lengths[in[pos]] = in[pos + 1];
    std::uint64_t tableBits = 0;
    unsigned minLen = 256, maxLen = 0;
    for (int v = 0; v < 256; ++v) {
        if (!lengths[v]) continue;
        tableBits += lengths[v];
        minLen = std::min<unsigned>(minLen, lengths[v]);
        maxLen = std::max<unsigned>(maxLen, lengths[v]);
    }
    const std::uint64_t codeArea = (tableBits + 7) / 8;
    if (n - pos < codeArea) return Status::Corrupt;
    if (maxLen == 0) return Status::Corrupt;  // no code at all: the first bit has nowhere to go

    // The decoding tree, from the code area. A code that runs through
    // another one's leaf, or ends on an existing node, is not a prefix code.
    Tree tree;
    tree.child[0][0] = tree.child[0][1] = -1;
    tree.symbol[0] = -1;
    {
        const std::uint8_t* area = in + pos;
        std::uint64_t bit = 0;
        for (int v = 0; v < 256; ++v) {
            if (!lengths[v]) continue;
            int node = 0;
            bool created = false;
            for (unsigned k = 0; k < lengths[v]; ++k) {
                if (tree.symbol[node] >= 0) return Status::Corrupt;
                const unsigned b = bitAt(area, bit++);
                int next = tree.child[node][b];
                created = next < 0;
                if (created) {
                    if (tree.used == kMaxNodes) return Status::Corrupt;
                    next = tree.used++;
                    tree.child[next][0] = tree.child[next][1] = -1;
                    tree.symbol[next] = -1;
                    tree.child[node][b] = static_cast<std::int16_t>(next);
                }
                node = next;
            }
            if (!created) return Status::Corrupt;
            tree.symbol[node] = static_cast<std::int16_t>(v);
        }
    }
    pos += codeArea;

    const std::uint64_t dataBytes = n - pos;
    const std::uint64_t totalBits = std::uint64_t{8} * dataBytes;
    const std::uint64_t L = static_cast<std::uint64_t>(length);
    // Every byte takes at least the shortest code: data too short for the
    // length are refused before anything that large is allocated.
    if (L * minLen > totalBits) return Status::Truncated;
    input.advance(static_cast<std::size_t>(pos));

    Reporter rep(progress);
    Checkpoints cps(pos, n, rep);
    std::uint64_t check = 0;
    std::uint64_t bitpos = 0;  // from the start of input.data()
    std::uint64_t dropped = 0;  // data bytes the input has left behind
    if (std::all_of(lengths, lengths + 256, [](std::uint8_t l) { return l == 8; })) {
        // Every byte value has an 8-bit code (input with no byte value much
        // more frequent than another, such as encrypted pages): each data
        // byte is one whole code, and decoding is a translation byte by byte.
        std::uint8_t symbolOf[256];
        for (unsigned b = 0; b < 256; ++b) {
            int node = 0;
            for (unsigned k = 0; k < 8; ++k) node = tree.child[node][(b >> k) & 1];
            symbolOf[b] = static_cast<std::uint8_t>(tree.symbol[node]);
        }
        for (std::uint64_t produced = 0; produced < L;) {
            std::size_t size = 0;
            std::uint8_t* const o0 = out.room(std::min<std::uint64_t>(L - produced, input.size()), size);
            const std::uint8_t* src = input.data();
            for (std::size_t i = 0; i < size; ++i) o0[i] = symbolOf[src[i]];
            check = xorWords(o0, size, check);
            produced += size;
            cps.pass(8 * produced);
            out.filled(o0, size);
            if (produced < L) input.advance(size);
        }
        bitpos = 8 * L;
    }

    DecodeTables tables;
    if (bitpos == 0) tables.build(tree, maxLen);
    for (std::uint64_t produced = bitpos ? L : 0; produced < L;) {
        std::uint64_t want = L - produced;
        if (!input.whole()) {
            // Each code takes at most maxLen bits: the round ends before
            // the window does.
            std::uint64_t fits = (8 * std::uint64_t(input.size()) - bitpos) / maxLen;
            if ((fits < kMinRound || (bitpos >> 3) >= input.size() / 2) && (bitpos >> 3) > 0) {
                const std::size_t drop = static_cast<std::size_t>(bitpos >> 3);
                input.advance(drop);
                dropped += drop;
                bitpos &= 7;
                cps.setBase(8 * dropped);
                continue;
            }
            want = std::min(want, std::max<std::uint64_t>(fits, 1));
        }
        const std::uint8_t* const d = input.data();
        std::size_t size = 0;
        std::uint8_t* const o0 = out.room(want, size);
        Stream st{d, d + input.size(), 8 * std::uint64_t(input.size()), bitpos, o0, o0 + size};
        std::uint8_t* checked = o0;
        const Status status = tables.tb * 5 <= 56 ? decodeLanes<5>(tables, tree, st, cps, check, checked)
                                                  : decodeLanes<4>(tables, tree, st, cps, check, checked);
        if (status != Status::Ok) return status;
        // The last few bytes of the window, read one bit at a time with
        // every read checked.
        while (st.o < st.oend) {
            cps.pass(st.bitpos);
            const int sym = finishLong(tree, st, 0);
            if (sym < 0) return walkFailure(sym);
            *st.o++ = static_cast<std::uint8_t>(sym);
        }
        // Most of the checksum was taken round by round during the decoding.
        check = xorWords(checked, std::size_t(st.oend - checked), check);
        bitpos = st.bitpos;
        out.filled(o0, size);
        produced += size;
        cps.pass(bitpos);
    }
    cps.pass(bitpos);

    // The checksum's percentages still follow the decoding's, so the bar
    // moves as it always has.
    std::uint8_t sum = 0;
    for (int k = 0; k < 8; ++k) sum ^= static_cast<std::uint8_t>(check >> (8 * k));
    for (std::uint64_t i = 0; i < L; i += kStep) rep.at(89.0 + 11.0 * double(i) / double(L));
    if (sum != storedChecksum) return Status::Checksum;
    rep.done();
    out.done(L);
    return Status::Ok;
}

}  // namespace

Status decode(const std::uint8_t* in, std::size_t n, Output& out, const ProgressFn& progress) {
    OutputTarget target(out);
    BufferInput input(in, n);
    return decodeTo(input, n, target, progress);
}

Status decode(const std::uint8_t* in, std::size_t n, Sink& out, const ProgressFn& progress) {
    SinkTarget target(out);
    BufferInput input(in, n);
    return decodeTo(input, n, target, progress);
}

Status decode(Source& in, std::uint64_t n, Sink& out, const ProgressFn& progress) {
    if (n == 0) return Status::Corrupt;
    SinkTarget target(out);
    WindowInput input(in, n);
    return decodeTo(input, n, target, progress);
}

}  // namespace huffman
