/*
 * Converts values between QVariant and the two engines, SQLite and PostgreSQL. On the SQLite side
 * a value is bound by its own type and read back by the type stored in the row. On the server side
 * the parameter's or column's type number is first reduced to a kind, which then decides the text
 * or binary form sent and how an answer is parsed. Both readers yield the same few types (64-bit
 * integer, double, bytes, text), so yes/no values come back as 1 or 0 from the server too.
 */
#include "platform/SqlValues.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace SqlValues {

QVariant column(sqlite3_stmt* st, int i) {
    // The stored type is asked before any value is read, because SQLite leaves it undefined after
    // a conversion.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                          sqlite3_column_bytes(st, i)));
    }
}

int bind(sqlite3_stmt* st, int idx, const QVariant& v) {
    if (v.isNull() || !v.isValid()) return sqlite3_bind_null(st, idx);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::UChar:
        return sqlite3_bind_int64(st, idx, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, idx, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now; the local array is gone before the
        // statement runs.
        return sqlite3_bind_blob(st, idx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    // Types not listed above, dates among them, are stored in the text form QVariant gives them.
    default: {
        const QByteArray b = v.toString().toUtf8();
        return sqlite3_bind_text(st, idx, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    }
}

// ---------------------------------------------------------------- server

namespace {
// Type numbers of the server's built-in types that change how a value is read
// or sent.
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, TextOid = 25, OidOid = 26,
              Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;

int hexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
}  // namespace

// Type 0, which toServer uses for a parameter of unknown type, falls to Text. The cases must agree
// with kindOfTypeName, or one column would read differently depending on how its type was looked
// up.
ServerKind kindOfType(unsigned int type) {
    switch (type) {
    case Int8Oid: case Int2Oid: case Int4Oid: case OidOid: return ServerKind::Integer;
    case Float4Oid: case Float8Oid: return ServerKind::Real;
    case NumericOid: return ServerKind::Numeric;
    case BoolOid: return ServerKind::Bool;
    case ByteaOid: return ServerKind::Bytes;
    default: return ServerKind::Text;
    }
}

ServerKind kindOfTypeName(QStringView type) {
    if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8") ||
        type == QLatin1String("oid"))
        return ServerKind::Integer;
    if (type == QLatin1String("float4") || type == QLatin1String("float8")) return ServerKind::Real;
    if (type == QLatin1String("numeric")) return ServerKind::Numeric;
    if (type == QLatin1String("bool")) return ServerKind::Bool;
    if (type == QLatin1String("bytea")) return ServerKind::Bytes;
    return ServerKind::Text;
}

// Integers of each listed width go as int8, and so does Bool: toServer then writes it as 1 or 0,
// the form the file engine stores.
unsigned int typeOfValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Bool:
        return Int8Oid;
    case QMetaType::Double: case QMetaType::Float:
        return Float8Oid;
    case QMetaType::QByteArray:
        return ByteaOid;
    default:
        return TextOid;
    }
}

// "\x4a6F" gives the two bytes 4a and 6f, and "\x" alone gives an empty array and true. A bad
// digit is found only after `out` has been resized and partly filled, so its content counts only
// when the result is true.
bool bytesOfHex(const char* p, const char* end, QByteArray& out) {
    if (end - p < 2 || p[0] != '\\' || p[1] != 'x' || (end - p) % 2) return false;
    out = QByteArray((end - p - 2) / 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < out.size(); ++k) {
        const int hi = hexValue(p[2 + 2 * k]), lo = hexValue(p[3 + 2 * k]);
        if (hi < 0 || lo < 0) return false;
        out[k] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

QVariant fromServer(ServerKind kind, const char* v, int len) {
    switch (kind) {
    case ServerKind::Integer: return QVariant(static_cast<qlonglong>(integerOf(v)));
    case ServerKind::Bool: return QVariant(static_cast<qlonglong>(boolOf(v)));
    case ServerKind::Numeric:
        // "12" becomes the integer 12, while "12.50" falls through and becomes the double 12.5.
        if (numericIsWhole(v)) return QVariant(static_cast<qlonglong>(integerOf(v)));
        [[fallthrough]];
    case ServerKind::Real: return QVariant(realOf(v));
    case ServerKind::Bytes: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        // The bytes are copied out first, because the buffer belongs to libpq and must be released
        // with PQfreemem.
        QByteArray out(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(n));
        PQfreemem(raw);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(v, len));
    }
}

TextNumber numberOfText(const QString& text, bool wholeColumn) {
    const QString s = text.trimmed();
    TextNumber n;
    bool ok = false;
    // The integer reading comes first so that long numbers keep every digit; a double is exact
    // only up to 2^53.
    const qlonglong whole = s.toLongLong(&ok);
    if (ok) {
        n.form = TextNumber::Whole;
        n.whole = whole;
        return n;
    }
    const double r = s.toDouble(&ok);
    // For a whole-number column "12.0" passes and becomes 12, but "12.5" leaves the form at None;
    // for other columns "12.5" becomes Real.
    if (!ok || (wholeColumn && r != static_cast<double>(static_cast<qlonglong>(r)))) return n;
    if (wholeColumn) {
        n.form = TextNumber::Whole;
        n.whole = static_cast<qlonglong>(r);
    } else {
        n.form = TextNumber::Real;
        n.real = r;
    }
    return n;
}

// The result's `values` point into its own `data`, so the byte arrays must stay alive and
// unchanged until the query has been sent. Entries of `from` are used as indexes unchecked and may
// repeat: {0, 1, 0} feeds three parameters from two values.
ServerParams toServer(const std::vector<QVariant>& values, const std::vector<int>& from,
                      const std::vector<unsigned int>& types) {
    ServerParams b;
    const std::size_t n = from.size();
    b.data.resize(n);
    b.values.assign(n, nullptr);
    b.lengths.assign(n, 0);
    b.formats.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const QVariant& v = values[static_cast<std::size_t>(from[i])];
        const ServerKind t = kindOfType(i < types.size() ? types[i] : 0);
        // The pointer stays null, which libpq sends as Null; an empty text gets a non-null pointer
        // and length 0, so the two stay distinct.
        if (v.isNull() || !v.isValid()) continue;
        QByteArray& d = b.data[i];
        const auto kind = v.typeId();
        const bool number = kind == QMetaType::Int || kind == QMetaType::UInt || kind == QMetaType::LongLong ||
                            kind == QMetaType::ULongLong || kind == QMetaType::Long || kind == QMetaType::Short ||
                            kind == QMetaType::UShort || kind == QMetaType::Char || kind == QMetaType::UChar;
        const bool real = kind == QMetaType::Double || kind == QMetaType::Float;
        if (t == ServerKind::Bool) {
            d = v.toBool() ? "t" : "f";
        } else if (t == ServerKind::Integer || t == ServerKind::Real || t == ServerKind::Numeric) {
            if (kind == QMetaType::Bool) {
                d = v.toBool() ? "1" : "0";
            } else if (number) {
                d = QByteArray::number(v.toLongLong());
            } else if (real) {
                // Seventeen significant digits are enough for a double to be read back exactly.
                d = QByteArray::number(v.toDouble(), 'g', 17);
            } else {
                const TextNumber num = numberOfText(v.toString(), t == ServerKind::Integer);
                // Skipping here leaves the null pointer in place, so a text that holds no fitting
                // number goes as Null instead of making the server reject the query.
                if (num.form == TextNumber::None) continue;
                d = num.form == TextNumber::Whole ? QByteArray::number(num.whole) : QByteArray::number(num.real, 'g', 17);
            }
        } else if (t == ServerKind::Bytes || kind == QMetaType::QByteArray) {
            d = v.toByteArray();
            // Format 1 is libpq's binary form: the bytes go as they are, zeros included, and the
            // length below is what delimits them. Text parameters end at their terminator instead.
            b.formats[i] = 1;
        } else if (kind == QMetaType::Bool) {
            d = v.toBool() ? "1" : "0";
        } else if (real) {
            d = QByteArray::number(v.toDouble(), 'g', 17);
        } else {
            d = v.toString().toUtf8();
        }
        // Taken only once `d` has its final content, since assigning to it again could move the
        // bytes.
        b.values[i] = d.constData();
        b.lengths[i] = static_cast<int>(d.size());
    }
    return b;
}

}  // namespace SqlValues
