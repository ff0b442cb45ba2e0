#include "platform/TextCompare.h"

#include <QHash>
#include <algorithm>
#include <iterator>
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

namespace {

// Code points one at a time, from UTF-8 or from UTF-16.
struct Utf8Cursor {
    const unsigned char* p;
    const unsigned char* e;
    bool done() const { return p >= e; }
    char32_t next() {
        const unsigned char c = *p++;
        if (c < 0x80) return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = c & (0x3F >> extra);
        for (; extra > 0 && p < e && (*p & 0xC0) == 0x80; --extra) cp = (cp << 6) | (*p++ & 0x3F);
        return cp;
    }
};
struct Utf16Cursor {
    const QChar* p;
    const QChar* e;
    bool done() const { return p >= e; }
    char32_t next() {
        const char16_t c = (p++)->unicode();
        if (QChar::isHighSurrogate(c) && p < e && p->isLowSurrogate()) return QChar::surrogateToUcs4(c, (p++)->unicode());
        return c;
    }
};

// The weight of a character in alphabetical order, as a reader of Portuguese
// sorts: an accented letter, in either case, weighs as its base letter (É and
// e beside E); blanks come first, then the other signs, then digits, then
// letters; letters of other scripts after the Latin ones. The same order as
// the database server's collation gives at its first level.
constexpr char32_t LetterBase = 0x300;
constexpr char32_t DigitBase = 0x200;
constexpr char32_t OtherScripts = 0x10000;
constexpr char32_t TableSize = 0x2000;

char32_t asciiWeight(char32_t c) {
    if (c >= 'A' && c <= 'Z') return LetterBase + (c - 'A');
    if (c >= 'a' && c <= 'z') return LetterBase + (c - 'a');
    if (c >= '0' && c <= '9') return DigitBase + (c - '0');
    if (c <= ' ') return c;  // blanks first
    // Signs in the order the server's collation gives them.
    static constexpr char signs[] = "_-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
    for (std::size_t i = 0; i + 1 < sizeof signs; ++i)
        if (static_cast<char32_t>(signs[i]) == c) return 0x21 + static_cast<char32_t>(i);
    return 0x21 + sizeof signs + c;
}

const std::vector<char32_t>& weightTable() {
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t(TableSize);
        for (char32_t c = 0; c < TableSize; ++c) {
            // Case variants weigh the same: the weight is that of the folded letter.
            char32_t base = QChar::toCaseFolded(c);
            // The first character of the decomposition, to the bottom: "É"
            // is "E" and an acute accent, "ǖ" is "ü" and so "u".
            for (int depth = 0; depth < 4 && base >= 0x80; ++depth) {
                const QString d = QChar::decomposition(base);
                if (d.isEmpty()) break;
                const char32_t first = d.at(0).isHighSurrogate() && d.size() > 1
                                           ? QChar::surrogateToUcs4(d.at(0), d.at(1))
                                           : d.at(0).unicode();
                if (first == base) break;
                base = first;
            }
            base = QChar::toCaseFolded(base);
            t[c] = base < 0x80 ? asciiWeight(base) : OtherScripts + base;
        }
        return t;
    }();
    return table;
}

char32_t weight(char32_t c) {
    if (c < 0x80) return asciiWeight(c);
    if (c < TableSize) return weightTable()[c];
    const char32_t f = QChar::toCaseFolded(c);
    return f < TableSize ? weight(f) : OtherScripts + f;
}

// First the letters without their accents or case; only texts equal that
// way are told apart by their accents (JOSE before JOSÉ), and texts that
// differ only in case are equal.
template <typename Cursor>
int compareTexts(Cursor a, Cursor b) {
    const Cursor a0 = a, b0 = b;
    for (;;) {
        if (a.done() || b.done()) {
            if (a.done() && b.done()) break;
            return a.done() ? -1 : 1;
        }
        const char32_t ca = a.next(), cb = b.next();
        if (ca == cb) continue;
        const char32_t wa = weight(ca), wb = weight(cb);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    a = a0;
    b = b0;
    while (!a.done() && !b.done()) {
        const char32_t ca = a.next(), cb = b.next();
        if (ca == cb) continue;
        const char32_t fa = QChar::toCaseFolded(ca), fb = QChar::toCaseFolded(cb);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    if (a.done() && b.done()) return 0;
    return a.done() ? -1 : 1;
}

}  // namespace

int compareUtf8(const char* a, int la, const char* b, int lb) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    return compareTexts(Utf8Cursor{pa, pa + la}, Utf8Cursor{pb, pb + lb});
}

int compare(const QString& a, const QString& b) {
    return compareTexts(Utf16Cursor{a.constData(), a.constData() + a.size()},
                        Utf16Cursor{b.constData(), b.constData() + b.size()});
}

quint64 sortKey(const QString& text) {
    // Seven bits a character for nine characters: the blank, each listed
    // sign, digit and Latin letter its own rank, in the order of their
    // weights. Any other character shares a rank with others, so what
    // follows it cannot be told apart here: the key ends there. A text that
    // ends sooner has zeros where the other has characters (all ranks > 0).
    constexpr int Chars = 9;
    constexpr char32_t FirstSign = 0x20, LastSign = 0x20 + 34;  // the blank and the listed signs
    Utf16Cursor t{text.constData(), text.constData() + text.size()};
    quint64 key = 0;
    bool ended = false;
    for (int i = 0; i < Chars; ++i) {
        quint64 r = 0;
        if (!ended && !t.done()) {
            const char32_t w = weight(t.next());
            bool exact = true;
            if (w < FirstSign) r = 1, exact = false;
            else if (w < LastSign) r = 2 + (w - FirstSign);                // 2..35
            else if (w < DigitBase) r = 36, exact = false;
            else if (w < LetterBase) r = 37 + (w - DigitBase);             // 37..46
            else if (w < LetterBase + 26) r = 47 + (w - LetterBase);       // 47..72
            else r = 127, exact = false;
            ended = !exact;
        } else {
            ended = true;
        }
        key = (key << 7) | r;
    }
    return key;
}

int comparePrefix(const QString& text, const QString& prefix) {
    Utf16Cursor t{text.constData(), text.constData() + text.size()};
    Utf16Cursor p{prefix.constData(), prefix.constData() + prefix.size()};
    while (!p.done()) {
        if (t.done()) return -1;
        const char32_t ct = t.next(), cp = p.next();
        if (ct == cp) continue;
        const char32_t wt = weight(ct), wp = weight(cp);
        if (wt != wp) return wt < wp ? -1 : 1;
    }
    return 0;
}

bool startsWith(const QString& text, const QString& prefix) {
    Utf16Cursor t{text.constData(), text.constData() + text.size()};
    Utf16Cursor p{prefix.constData(), prefix.constData() + prefix.size()};
    while (!p.done()) {
        if (t.done()) return false;
        const char32_t ct = t.next(), cp = p.next();
        if (ct != cp && QChar::toCaseFolded(ct) != QChar::toCaseFolded(cp)) return false;
    }
    return true;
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

namespace {
// Texts of blanks, digits and ASCII letters alone are ordered alike by the
// NOCASE index and by compare(), and told apart alike.
bool orderedAsIndex(const QString& s) {
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u <= 0x20 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    });
}
}  // namespace

std::vector<QString> groupIndexValues(std::vector<QString> values) {
    const auto less = [](const QString& a, const QString& b) { return compare(a, b) < 0; };
    // Most values keep the index's order and are all told apart by it: only
    // the others are sorted, put in their places, and grouped with what
    // they equal.
    std::vector<QString> kept, others;
    for (QString& v : values) (orderedAsIndex(v) ? kept : others).push_back(std::move(v));
    const auto asciiLess = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    if (std::adjacent_find(kept.begin(), kept.end(), [&](const QString& a, const QString& b) { return !asciiLess(a, b); }) !=
        kept.end()) {
        std::stable_sort(kept.begin(), kept.end(), asciiLess);
        kept.erase(std::unique(kept.begin(), kept.end(), [&](const QString& a, const QString& b) { return !asciiLess(a, b); }),
                   kept.end());
    }
    std::stable_sort(others.begin(), others.end(), less);
    std::vector<QString> out;
    out.reserve(kept.size() + others.size());
    auto k = kept.begin();
    for (auto o = others.begin(); o != others.end();) {
        const auto at = std::lower_bound(k, kept.end(), *o, less);
        out.insert(out.end(), std::make_move_iterator(k), std::make_move_iterator(at));
        k = at;
        // Its group: the other values equal to it, and the one kept value
        // that may be (every kept value before `at` is less).
        QString* least = &*o;
        auto e = o + 1;
        for (; e != others.end() && compare(*o, *e) == 0; ++e)
            if (e->toUcs4() < least->toUcs4()) least = &*e;
        if (k != kept.end() && compare(*k, *o) == 0) {
            if (k->toUcs4() < least->toUcs4()) least = &*k;
            ++k;
        }
        out.push_back(std::move(*least));
        o = e;
    }
    out.insert(out.end(), std::make_move_iterator(k), std::make_move_iterator(kept.end()));
    return out;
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
