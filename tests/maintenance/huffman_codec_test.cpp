// The backup container, byte for byte: encoding, decoding, progress and
// damaged input.

#include "maintenance/HuffmanCodec.h"

#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

namespace {

// Takes ints so that byte values above 127 can be listed without a cast at each use; char(v) keeps
// the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b.append(char(v));
    return b;
}

// "abc" in compressed form, 19 bytes. Offsets 0-3 hold the identification, 4 the XOR of the input
// bytes (97^98^99 = 96), 5-8 the length and 9-10 the entry count, both low byte first. From 11
// come (value, code length) pairs, at 17 the code area, at 18 the data. The code area 13, read
// from the lowest bit, is 1,0,1,1,0: a = "10", b = "11", c = "0". The data repeat the same bits,
// hence the second 13. Several cases below patch or cut it at these offsets.
const QByteArray kAbc = bytes({72, 69, 51, 13, 96, 3, 0, 0, 0, 3, 0, 97, 2, 98, 2, 99, 1, 13, 13});

// Builds bit strings least significant bit first, the way the format packs them.
struct Bits {
    QByteArray out;
    // Starts as if a byte were full, so the first bit appends one and an empty string adds no byte
    // at all.
    int used = 8;
    void put(const std::string& code) {
        for (char c : code) {
            if (used == 8) {
                out.append('\0');
                used = 0;
            }
            if (c == '1') out[out.size() - 1] = char(out.back() | (1 << used));
            ++used;
        }
    }
};

// An "HE3" buffer from a table of (value, code) and the values to encode.
QByteArray handMade(const std::vector<std::pair<int, std::string>>& table,
                    const std::vector<int>& values, int storedLength = -1) {
    // Indexed by byte value, so every entry of `values` must lie in 0..255. A value missing from
    // the table has an empty code here and would silently add no data bits.
    std::string codes[256];
    QByteArray b = bytes({72, 69, 51, 13});
    int sum = 0;
    for (int v : values) sum ^= v;
    b.append(char(sum));
    // A caller can claim a length that differs from the number of values; -1 takes the real count.
    const qint32 len = storedLength >= 0 ? storedLength : qint32(values.size());
    for (int k = 0; k < 4; ++k) b.append(char(len >> (8 * k)));
    // Low byte first: 256 entries are written as 0, 1.
    b.append(char(table.size() & 255));
    b.append(char(table.size() >> 8));
    Bits area;
    for (const auto& [v, code] : table) {
        b.append(char(v));
        // The code length has a single byte, so a code can have at most 255 bits.
        b.append(char(code.size()));
        area.put(code);
        codes[v] = code;
    }
    // The data start in a fresh byte instead of continuing in the last, partly filled byte of the
    // code area; the two areas are padded separately.
    Bits data;
    for (int v : values) data.put(codes[v]);
    return b + area.out + data.out;
}

// Collects the percentages a codec emits, in order. The connection captures `this` and has no
// context object, so it lasts until the codec is destroyed: keep the recorder alive through the
// last codec call, and don't copy it, since a copy would receive nothing.
class Recorder {
public:
    explicit Recorder(HuffmanCodec& codec) {
        QObject::connect(&codec, &HuffmanCodec::Progress, [this](qint16 p) { events.push_back(p); });
    }
    std::vector<int> events;
};

// EncodeByte replaces the buffer it is given, so it works on a copy and the caller's input stays
// available for comparison. Each call uses a new codec, so nothing carries over between cases.
QByteArray encoded(const QByteArray& input) {
    HuffmanCodec codec;
    QByteArray b = input;
    codec.EncodeByte(b, b.size());
    return b;
}

// The counterpart of encoded(). A HuffmanError is not caught here, so refused input fails the
// calling test.
QByteArray decoded(const QByteArray& input) {
    HuffmanCodec codec;
    QByteArray b = input;
    codec.DecodeByte(b, b.size());
    return b;
}

// Text with a skewed distribution, the shape of a database's contents.
QByteArray skewed(qsizetype n, unsigned seed = 7) {
    // The fixed seed repeats the data from run to run, but the standard leaves the algorithm of
    // geometric_distribution to the library. Expected values should therefore not depend on the
    // exact bytes; the cases here check round trips and progress only.
    std::mt19937 rng(seed);
    std::geometric_distribution<int> dist(0.2);
    QByteArray b(n, Qt::Uninitialized);
    // Small values are the most frequent; the cap keeps rare large draws from wrapping round to
    // small bytes.
    for (auto& c : b) c = char(std::min(dist(rng), 255));
    return b;
}

// Close to evenly distributed bytes, so there is little for the codes to gain, unlike skewed().
QByteArray randomBytes(qsizetype n, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto& c : b) c = char(rng());
    return b;
}

// Pins both container forms in both directions. Input with fewer than two distinct bytes is stored
// as "HE0\r" plus the raw bytes, without checksum or length. In the candidate rule case the code
// area 25 gives a = "10", b = "0", c = "11", so "aabbbc" becomes the bits 10100001 1, which pack
// into 133 and 1. A different choice among candidates can give codes just as short but other
// bytes, which only an exact comparison notices.
TEST(HuffmanEncode, KnownForms) {
    struct Case {
        const char* name;
        QByteArray input;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"three distinct bytes", "abc", kAbc},
        {"one byte value", "aaaa", bytes({72, 69, 48, 13, 97, 97, 97, 97})},
        {"empty", QByteArray(), bytes({72, 69, 48, 13})},
        {"single byte", "x", bytes({72, 69, 48, 13, 120})},
        {"long run of one value", QByteArray(5000, 'z'), bytes({72, 69, 48, 13}) + QByteArray(5000, 'z')},
        // Weights a=2, b=3, c=1: the lighter newcomer replaces the lighter
        // candidate, so a stays the left child of the first inner node.
        {"candidate rule", "aabbbc",
         bytes({72, 69, 51, 13, 1, 6, 0, 0, 0, 3, 0, 97, 2, 98, 1, 99, 2, 25, 133, 1})},
        // Weights a=2, b=2, c=1: with equal candidates the newcomer replaces A.
        {"equal candidates", "aabbc", bytes({72, 69, 51, 13, 99, 5, 0, 0, 0, 3, 0, 97, 1, 98, 2, 99, 2, 14, 124})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.input), c.expected);
        EXPECT_EQ(decoded(c.expected), c.input);
    }
}

// Every byte value equally often (as in encrypted pages): equal weights pair
// off into a full tree, every code is 8 bits long, the value's own bits from
// the highest down, so each byte codes to one whole byte.
TEST(HuffmanEncode, EveryByteValueAsOftenCodesByteForByte) {
    std::vector<std::pair<int, std::string>> table;
    for (int v = 0; v < 256; ++v) {
        std::string code;
        // The highest bit comes first in the string but lands in the lowest bit of the packed
        // byte, so a coded byte is the mirror image of its value: 1 gives "00000001", packed as
        // 128.
        for (int k = 7; k >= 0; --k) code += char('0' + ((v >> k) & 1));
        table.push_back({v, code});
    }
    std::vector<int> values;
    QByteArray input;
    for (int round = 0; round < 40; ++round)
        for (int v = 0; v < 256; ++v) {
            // 167 is odd and so shares no factor with 256, which makes v * 167 run through all 256
            // values before repeating; `round` only shifts the sequence.
            const int value = (v * 167 + round) & 255;  // each value once a round, in a changing order
            values.push_back(value);
            input.append(char(value));
        }
    const QByteArray expected = handMade(table, values);
    EXPECT_EQ(encoded(input), expected);
    EXPECT_EQ(decoded(expected), input);
}

// The length argument decides, not the size of the buffer: the bytes after it are neither coded
// nor kept in the result.
TEST(HuffmanEncode, OnlyTheGivenLengthIsEncoded) {
    HuffmanCodec codec;
    QByteArray b = "abcXYZ";
    codec.EncodeByte(b, 3);
    EXPECT_EQ(b, kAbc);
}

TEST(HuffmanEncode, RoundTrips) {
    QByteArray all;
    // Value v occurs v + 1 times, so all 256 weights differ, from 1 to 256.
    for (int v = 0; v < 256; ++v) all += QByteArray(v + 1, char(v));
    struct Case {
        const char* name;
        QByteArray input;
    };
    std::vector<Case> cases = {
        {"all 256 values", all},
        {"all 256 values once", [] {
             QByteArray b;
             for (int v = 255; v >= 0; --v) b.append(char(v));
             return b;
         }()},
        {"two values", "abababababbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbba"},
        {"skewed, 1 MB", skewed(1 << 20)},
        {"skewed, odd length", skewed(99991, 3)},
    };
    // Sizes on both sides of byte boundaries, plus larger ones. The size doubles as the seed, so
    // each case is repeatable; the one-byte case ends up in the stored form.
    for (qsizetype n : {1, 2, 7, 8, 9, 15, 16, 17, 100, 65537, 300000})
        cases.push_back({"random", randomBytes(n, unsigned(n))});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.input.size()));
        const QByteArray e = encoded(c.input);
        ASSERT_GE(e.size(), 4);
        if (e.startsWith(bytes({72, 69, 51, 13}))) {
            // The shift binds tighter than the |, so this reads the count low byte first. There
            // must be one entry per distinct input byte.
            const int entries = uchar(e[9]) | uchar(e[10]) << 8;
            EXPECT_EQ(size_t(entries), std::set<char>(c.input.begin(), c.input.end()).size());
        } else {
            EXPECT_EQ(e.mid(4), c.input);
        }
        EXPECT_EQ(decoded(e), c.input);
    }
    // The entry count 256 is 0, 1 in the file; a count kept in one byte would read as 0.
    EXPECT_EQ(uchar(encoded(all)[10]), 1) << "256 table entries";
}

// Fibonacci weights make the deepest possible tree: 34 values give codes of
// 33 bits, past a 32-bit word.
TEST(HuffmanEncode, CodesLongerThan32Bits) {
    // The weights 1, 1, 2, 3, 5 and so on add up to 14,930,351 bytes. Each merged node is light
    // enough to be paired again with the next value, so the tree grows by one level per value and
    // the two lightest end at depth 33.
    QByteArray input;
    qint64 a = 1, b = 1;
    for (int v = 0; v < 34; ++v) {
        input += QByteArray(a, char('A' + v));
        const qint64 next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(input.begin(), input.end(), std::mt19937(11));
    const QByteArray e = encoded(input);
    ASSERT_TRUE(e.startsWith("HE3\r"));
    const int entries = uchar(e[9]) | uchar(e[10]) << 8;
    int longest = 0;
    // Table pairs start at offset 11, so the length byte of entry k is at 12 + 2k.
    for (int k = 0; k < entries; ++k) longest = std::max(longest, int(uchar(e[12 + 2 * k])));
    EXPECT_EQ(longest, 33);
    EXPECT_EQ(decoded(e), input);
}

// Codes of up to 255 bits, which only a damaged or foreign file carries, still
// decode: value k < 255 is k ones and a zero, 255 is 255 ones.
TEST(HuffmanDecode, CodesOf255Bits) {
    std::vector<std::pair<int, std::string>> table;
    // Value 0 is "0", 1 is "10", and 254 is 254 ones and a zero. No code is the start of another,
    // and the tree has 256 leaves and 255 inner nodes, 511 in all, just within the 512 above which
    // a table is refused.
    for (int v = 0; v < 255; ++v) table.push_back({v, std::string(v, '1') + "0"});
    table.push_back({255, std::string(255, '1')});
    const std::vector<int> values = {255, 254, 0, 100, 255, 1, 0, 0, 253, 255};
    QByteArray expected;
    for (int v : values) expected.append(char(v));
    EXPECT_EQ(decoded(handMade(table, values)), expected);
}

// The whole list is compared, so a repeated, missing or reordered percentage fails. The sizes sit
// on both sides of 1000 and 10000. In the 14080-byte case writing covers 12 to 100: 12 + 88 *
// 10000 / 14080 = 74.5, reported as 74. Input with a single value stops after counting and never
// reaches 12 or 100.
TEST(HuffmanProgress, Encoding) {
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<int> events;
    };
    const std::vector<Case> cases = {
        {"999 bytes", skewed(999), {7, 12, 100}},
        {"1000 bytes", skewed(1000), {7, 12, 100}},
        {"10000 bytes", skewed(10000), {1, 2, 3, 4, 5, 6, 7, 12, 100}},
        {"10001 bytes", skewed(10001), {1, 2, 3, 4, 5, 6, 7, 12, 100}},
        // Position 10000 of 14080 is 74.5 percent while writing: the even neighbour.
        {"14080 bytes, a half", skewed(14080), {1, 2, 3, 4, 5, 6, 7, 11, 12, 74, 100}},
        {"stored form, short", QByteArray(999, 'q'), {}},
        {"stored form after counting", QByteArray(10001, 'q'), {1, 2, 3, 4, 5, 6, 7}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HuffmanCodec codec;
        Recorder rec(codec);
        QByteArray b = c.input;
        codec.EncodeByte(b, b.size());
        EXPECT_EQ(rec.events, c.events);
    }
}

TEST(HuffmanProgress, Decoding) {
    // 'a' and 'b' alternating code as 0 and 1: 16 bytes of header, table and
    // code area, then one byte per eight input bytes; 159872 bytes give a
    // 20000-byte buffer, whose position 10000 is 44.5 percent.
    QByteArray alternating(159872, 'a');
    // Header 11, table 4 and code area 1 make the 16 bytes, and 159872 / 8 = 19984 data bytes
    // bring the total to 20000. Reading the buffer covers 0 to 89, so position 10000 is 89 / 2 =
    // 44.5, reported as 44.
    for (qsizetype i = 1; i < alternating.size(); i += 2) alternating[i] = 'b';
    const QByteArray big = encoded(alternating);
    // The expected events below hold only for this size, so a change in the encoding stops here
    // first.
    ASSERT_EQ(big.size(), 20000);

    struct Case {
        const char* name;
        QByteArray buffer;
        std::vector<int> events;
    };
    const std::vector<Case> cases = {
        {"short buffer", encoded(skewed(10001)), {89, 100}},
        {"from 999 bytes", encoded(skewed(999)), {89, 100}},
        {"stored form", encoded(QByteArray(10001, 'q')), {}},
        {"20000-byte buffer", big, {44, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HuffmanCodec codec;
        Recorder rec(codec);
        QByteArray b = c.buffer;
        codec.DecodeByte(b, b.size());
        EXPECT_EQ(rec.events, c.events);
    }
}

// Each damaged buffer is refused with the identification error and left as
// it was.
TEST(HuffmanDecode, DamagedInputIsRefused) {
    auto withByte = [](QByteArray b, int at, int value) {
        b[at] = char(value);
        return b;
    };
    // Overwrites the four length bytes at offset 5 and leaves the checksum and data as they were;
    // -1 becomes four bytes of 255.
    auto withLength = [](QByteArray b, qint32 len) {
        for (int k = 0; k < 4; ++k) b[5 + k] = char(len >> (8 * k));
        return b;
    };
    struct Case {
        std::string name;
        QByteArray buffer;
    };
    // For the missing child, a = "0" and b = "10" leave "11" without a node, and the data byte
    // 0xff at offset 16 walks there. Two 255-bit codes parting at the root need only 511 nodes, so
    // the node limit case has a third, for 765. The empty codes claim length 3 because a stored
    // length of 0 takes another path and is not refused.
    std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"three bytes", "HE3"},
        {"no identification", "hello world"},
        {"other third character", withByte(kAbc, 2, '1')},
        {"line feed for carriage return", withByte(kAbc, 3, 10)},
        {"entries 1", withByte(kAbc, 9, 1)},
        {"entries 0", withByte(kAbc, 9, 0)},
        {"entries 257", withByte(withByte(kAbc, 9, 1), 10, 1)},
        {"entries -1", withByte(withByte(kAbc, 9, 255), 10, 255)},
        {"negative length", withLength(kAbc, -1)},
        {"a code that prefixes another", handMade({{97, "0"}, {98, "01"}}, {97, 98})},
        {"a code prefixed by an earlier one", handMade({{97, "01"}, {98, "0"}}, {97, 98})},
        {"two equal codes", handMade({{97, "0"}, {98, "0"}}, {97, 97})},
        {"walk meets a missing child", withByte(handMade({{97, "0"}, {98, "10"}}, {97, 98, 97}), 16, 0xff)},
        {"more than 512 nodes",
         handMade({{0, std::string(255, '0')}, {1, "1" + std::string(254, '0')}, {2, "11" + std::string(253, '0')}},
                  {0, 1, 2})},
        {"only empty codes", handMade({{97, ""}, {98, ""}}, {}, 3)},
    };
    // Cut inside the header, the table or the code area (the data begin at 18).
    for (int cut = 4; cut < 18; ++cut)
        cases.push_back({"cut to " + std::to_string(cut) + " bytes", kAbc.left(cut)});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HuffmanCodec codec;
        QByteArray b = c.buffer;
        try {
            codec.DecodeByte(b, b.size());
            ADD_FAILURE() << "accepted";
        } catch (const HuffmanError& e) {
            EXPECT_EQ(e.number(), -2147221504);
            EXPECT_EQ(e.source(), "HuffmanDecode()");
            EXPECT_EQ(e.description(),
                      "The data either was not compressed with HE3 or is corrupt (identification string not found)");
        }
        // The buffer is decoded in place, so a refusal must come before anything is written back
        // to it.
        EXPECT_EQ(b, c.buffer);
    }
}

// A changed checksum or data byte, and data that end before the stored
// length is reached (a backup cut short), give the checksum error: the data
// may be corrupted.
TEST(HuffmanDecode, ChecksumMismatchOrDataEndingEarlyIsRefused) {
    auto withLength = [](QByteArray b, qint32 len) {
        for (int k = 0; k < 4; ++k) b[5 + k] = char(len >> (8 * k));
        return b;
    };
    QByteArray stored = kAbc;
    // The right checksum is 96.
    stored[4] = char(97);
    QByteArray data = kAbc;
    data[18] = 0;  // still 3 bytes: "ccc"
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i) big[i] = char("abcdefgh"[(i * 7 + i / 13) % 8]);
    HuffmanCodec enc;
    enc.EncodeByte(big, big.size());
    // Read from the lowest bit, the data byte 13 decodes as a, b, c and three more c from its zero
    // padding, six values in all. A length of 7 is thus the first that runs out of data. The
    // largest 32-bit length must end in the same error.
    for (const QByteArray& input : {stored, data, kAbc.left(18), withLength(kAbc, 7), withLength(kAbc, 100),
                                    withLength(kAbc, 0x7fffffff), big.left(big.size() - 1), big.left(big.size() / 2)}) {
        SCOPED_TRACE(input.size());
        HuffmanCodec codec;
        QByteArray b = input;
        try {
            codec.DecodeByte(b, b.size());
            ADD_FAILURE() << "accepted";
        } catch (const HuffmanError& e) {
            // The number is the same as for a bad identification; only source and description tell
            // the two errors apart.
            EXPECT_EQ(e.number(), -2147221504);
            EXPECT_EQ(e.source(), "HuffmanCodec.Decode()");
            EXPECT_EQ(e.description(), "The data might be corrupted (checksum did not match expected value)");
        }
        EXPECT_EQ(b, input);
    }
}

// The buffer comes back still in container form, not emptied, with no error and no progress. The
// nine bytes up to the end of the length field are enough for this, so the length is judged before
// the entry count is needed.
TEST(HuffmanDecode, StoredLengthZeroLeavesTheBufferAlone) {
    QByteArray b = kAbc;
    for (int k = 5; k < 9; ++k) b[k] = 0;
    const QByteArray before = b;
    HuffmanCodec codec;
    Recorder rec(codec);
    codec.DecodeByte(b, b.size());
    EXPECT_EQ(b, before);
    EXPECT_TRUE(rec.events.empty());
    QByteArray headerOnly = before.left(9);
    codec.DecodeByte(headerOnly, headerOnly.size());
    EXPECT_EQ(headerOnly, before.left(9));
}

// The stored length ends the decoding, so the rest of the buffer is not read as codes.
TEST(HuffmanDecode, TrailingBytesAfterTheDataAreIgnored) {
    EXPECT_EQ(decoded(kAbc + "garbage"), "abc");
}

// Strings are coded through their Windows-1252 bytes, one byte per character. Characters outside
// that set become "?", so such text does not come back as typed. 0x81 and 0x9d have no character
// in the code page and pass through under their own number.
TEST(HuffmanStrings, ThroughWindows1252) {
    struct Case {
        QString text;
        QByteArray cp1252;
    };
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {QString::fromUtf8("Ação é œuvre €5 – “ok”"),
         bytes({'A', 0xe7, 0xe3, 'o', ' ', 0xe9, ' ', 0x9c, 'u', 'v', 'r', 'e', ' ', 0x80, '5', ' ', 0x96, ' ', 0x93,
                'o', 'k', 0x94})},
        {QString::fromUtf8("Ā中"), "??"},
        {QString(QChar(0x81)) + QChar(0x9d), bytes({0x81, 0x9d})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(HuffmanCodec::toCp1252(c.text), c.cp1252);
        HuffmanCodec codec;
        const QString e = codec.EncodeString(c.text);
        EXPECT_EQ(HuffmanCodec::toCp1252(e), encoded(c.cp1252));
        EXPECT_EQ(codec.DecodeString(e), HuffmanCodec::fromCp1252(c.cp1252));
    }
    // A coded string can contain any byte value, so all 256 must survive the conversion in both
    // directions or DecodeString would receive damaged data.
    QByteArray every;
    for (int v = 0; v < 256; ++v) every.append(char(v));
    EXPECT_EQ(HuffmanCodec::toCp1252(HuffmanCodec::fromCp1252(every)), every);
    HuffmanCodec codec;
    EXPECT_EQ(HuffmanCodec::toCp1252(codec.EncodeString("abc")), kAbc);
}

TEST(HuffmanArguments, LengthOutsideTheBufferIsRefused) {
    HuffmanCodec codec;
    // One below the valid range and one above it for a three-byte buffer; both calls must refuse
    // before they touch the buffer.
    for (qint64 len : {qint64(-1), qint64(4)}) {
        QByteArray b = "abc";
        EXPECT_THROW(codec.EncodeByte(b, len), HuffmanError);
        EXPECT_THROW(codec.DecodeByte(b, len), HuffmanError);
        EXPECT_EQ(b, "abc");
    }
}

}  // namespace
