#pragma once
// How the program's values (QVariant) meet each engine: bound to the file
// engine's statements and read from its columns, sent to the server as its
// parameters and read from the text form the server answers in. Every path
// that moves values between the program and an engine, or between the two
// engines (ServerSnapshot), follows these rules, so a value reads the same
// whichever engine holds it.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdlib>
#include <cstring>
#include <vector>

struct sqlite3_stmt;

namespace SqlValues {

// ---------------------------------------------------------------- file engine

// Binds the value to parameter `idx` (from 1); the engine's result code.
// Null and invalid go as Null, yes/no as 1 and 0.
int bind(sqlite3_stmt* st, int idx, const QVariant& v);
// Column `i` of the current row; Null stays an invalid QVariant.
QVariant column(sqlite3_stmt* st, int i);

// ---------------------------------------------------------------- server

// How a server column's values are read and written.
enum class ServerKind { Integer, Real, Numeric, Bool, Bytes, Text };

// By the type's number (as libpq gives it) or by its name (as the server's
// catalogue spells it: int4, float8, bytea…); every other type is text.
ServerKind kindOfType(unsigned int type);
ServerKind kindOfTypeName(QStringView name);
// The type a parameter takes when the text gives it none (SELECT :x).
unsigned int typeOfValue(const QVariant& v);

// The server's text form of a value, read as the file engine would give it.
inline qint64 integerOf(const char* text) { return std::strtoll(text, nullptr, 10); }
// Yes/no values read as the file engine gives them: 1 and 0.
inline qint64 boolOf(const char* text) { return text[0] == 't' ? 1 : 0; }
// A numeric without fraction or exponent reads as a whole number.
inline bool numericIsWhole(const char* text) { return !std::strpbrk(text, ".eEN"); }
inline double realOf(const char* text) { return std::strtod(text, nullptr); }
// Bytes in the server's hex form ("\x" and two digits a byte); false when
// the text is not in that form.
bool bytesOfHex(const char* p, const char* end, QByteArray& out);
// A whole value in the server's text form (terminated) as a QVariant.
QVariant fromServer(ServerKind kind, const char* text, int length);

// A text given where the server expects a number: the number it holds, or
// none, when it holds none or (for a whole-number column) a fraction. None
// goes as Null, as such a text matches nothing on the file engine either.
struct TextNumber {
    enum { None, Whole, Real } form = None;
    qlonglong whole = 0;
    double real = 0;
};
TextNumber numberOfText(const QString& text, bool wholeColumn);

// The values as the server reads them, each in the form its parameter's
// type takes: parameter i takes values[from[i]], typed types[i] (0 unknown).
struct ServerParams {
    std::vector<QByteArray> data;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
};
ServerParams toServer(const std::vector<QVariant>& values, const std::vector<int>& from,
                      const std::vector<unsigned int>& types);

}  // namespace SqlValues
