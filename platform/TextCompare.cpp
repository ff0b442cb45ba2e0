#include "platform/TextCompare.h"

#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace TextCompare {

namespace {

inline unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

QString foldedTail(const char* s, int n) { return QString::fromUtf8(s, n).toCaseFolded(); }

// Folding maps one code point to one code point. A few non-ASCII letters
// fold to ASCII ones (the long s, the Kelvin sign), so an ASCII letter of a
// prefix does not always match ASCII in the text: those letters end the part
// of a prefix that an index range can serve alone.
struct FoldTables {
    bool asciiShared[128] = {};
    QHash<char32_t, std::vector<char32_t>> variants;  // folded → every code point folding to it
};

const FoldTables& tables() {
    static const FoldTables t = [] {
        FoldTables f;
        for (char32_t c = 0; c < 0x20000; ++c) {
            if (c >= 0xD800 && c < 0xE000) continue;
            const char32_t k = QChar::toCaseFolded(c);
            f.variants[k].push_back(c);
            if (c >= 0x80 && k < 0x80) {
                f.asciiShared[k] = true;
                f.asciiShared[QChar::toUpper(k)] = true;
            }
        }
        return f;
    }();
    return t;
}

// The smallest text above every text that begins with `b`, in NOCASE order
// (ASCII letters compare as lower case there).
QByteArray after(QByteArray b) {
    while (!b.isEmpty()) {
        const auto last = static_cast<unsigned char>(b.back());
        if (last < 0xFF) {
            b.back() = static_cast<char>(last + 1);
            return b;
        }
        b.chop(1);
    }
    return b;  // empty: no upper bound
}

bool plainAscii(char32_t c) { return c < 0x80 && !tables().asciiShared[c]; }

QByteArray lowered(const QString& s) {
    QByteArray b = s.toUtf8();
    for (char& c : b) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    return b;
}

QString argText(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

int collate(void*, int la, const void* a, int lb, const void* b) {
    return compareUtf8(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

// ustarts(text, prefix): the text begins with the prefix, without regard to
// case; no character of the prefix is a wildcard.
void fnStarts(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int lt = sqlite3_value_bytes(argv[0]);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int lp = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, startsWithUtf8(t, lt, p, lp));
}

// ufold(text): the case-folded text, for grouping and ordering.
void fnFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray b = argText(argv[0]).toCaseFolded().toUtf8();
    sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

// ulo(prefix, k) / uhi(prefix, k): bounds of the k-th index range of a prefix
// search; Null when the prefix needs fewer ranges. An open upper bound is an
// empty blob, above every text.
void fnBound(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const bool upper = sqlite3_user_data(ctx) != nullptr;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const int k = sqlite3_value_int(argv[1]);
    const std::vector<Range> ranges = prefixRanges(argText(argv[0]));
    if (k < 0 || k >= static_cast<int>(ranges.size())) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray& b = upper ? ranges[static_cast<std::size_t>(k)].hi : ranges[static_cast<std::size_t>(k)].lo;
    if (upper && b.isEmpty())
        sqlite3_result_zeroblob(ctx, 0);
    else
        sqlite3_result_text(ctx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

}  // namespace

int compareUtf8(const char* a, int la, const char* b, int lb) {
    const int n = std::min(la, lb);
    for (int i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if ((ca | cb) & 0x80) {
            // Everything before is ASCII, so both tails start on a character.
            return foldedTail(a + i, la - i).compare(foldedTail(b + i, lb - i));
        }
        const unsigned char fa = lowerAscii(ca), fb = lowerAscii(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (la == lb) return 0;
    // A non-ASCII tail may fold to nothing shorter, but it still sorts after.
    return la < lb ? -1 : 1;
}

bool startsWithUtf8(const char* t, int lt, const char* p, int lp) {
    for (int i = 0; i < lp; ++i) {
        if (i >= lt) return false;
        const auto ct = static_cast<unsigned char>(t[i]);
        const auto cp = static_cast<unsigned char>(p[i]);
        if ((ct | cp) & 0x80) return foldedTail(t + i, lt - i).startsWith(foldedTail(p + i, lp - i));
        if (lowerAscii(ct) != lowerAscii(cp)) return false;
    }
    return true;
}

std::vector<Range> prefixRanges(const QString& prefix) {
    const std::vector<char32_t> cps = [&] {
        const QList<uint> u = prefix.toUcs4();
        return std::vector<char32_t>(u.begin(), u.end());
    }();
    // The leading plain ASCII is one range.
    std::size_t run = 0;
    while (run < cps.size() && plainAscii(cps[run])) ++run;
    auto plainFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < cps.size() && plainAscii(cps[end])) ++end;
        return QString::fromUcs4(cps.data() + from, static_cast<qsizetype>(end - from));
    };
    if (run > 0 || cps.empty()) {
        const QByteArray lo = lowered(plainFrom(0));
        return {{lo, lo.isEmpty() ? QByteArray() : after(lo)}};
    }
    // The first character has case variants: one range for each.
    const char32_t first = cps[0];
    const char32_t key = QChar::toCaseFolded(first);
    const auto it = tables().variants.constFind(key);
    std::vector<char32_t> variants = it == tables().variants.cend() ? std::vector<char32_t>{first} : *it;
    const QByteArray rest = lowered(plainFrom(1));
    std::vector<Range> out;
    for (char32_t v : variants) {
        QByteArray lo = lowered(QString::fromUcs4(&v, 1)) + rest;
        if (std::any_of(out.begin(), out.end(), [&](const Range& r) { return r.lo == lo; })) continue;
        out.push_back({lo, after(lo)});
    }
    if (static_cast<int>(out.size()) > MaxRanges) return {{QByteArray(), QByteArray()}};
    return out;
}

void registerOn(sqlite3* db) {
    sqlite3_create_collation(db, Collation, SQLITE_UTF8, nullptr, collate);
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "ustarts", 2, det, nullptr, fnStarts, nullptr, nullptr);
    sqlite3_create_function(db, "ufold", 1, det, nullptr, fnFold, nullptr, nullptr);
    static int upperTag = 1;
    sqlite3_create_function(db, "ulo", 2, det, nullptr, fnBound, nullptr, nullptr);
    sqlite3_create_function(db, "uhi", 2, det, &upperTag, fnBound, nullptr, nullptr);
}

}  // namespace TextCompare
