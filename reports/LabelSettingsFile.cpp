/*
 * Turns the six sheet layout texts into a small key=value file in the Windows Western code page
 * and reads such a file back. Saving builds the whole text, converts it to bytes and hands them to
 * the atomic writer. Reading converts the bytes back, then takes one line at a time and gathers an
 * assignment for each recognised key. The first line it cannot accept ends the reading with a
 * reason and a line number, and the assignments gathered before it stay in the result.
 */
#include "reports/LabelSettingsFile.h"

#include "platform/AppPaths.h"

namespace LabelSettingsFile {

namespace {

// Characters 0x80..0x9F of the Windows Western code page; 0 where it has none.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// Works on UTF-16 units, one byte for each, so a character outside the basic plane comes out as
// two question marks.
QByteArray ToCp1252(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = static_cast<char>(u);
        } else {
            // The index in the table gives the byte: U+2013 stands at index 22, so it becomes 0x80
            // + 22 = 0x96.
            for (int i = 0; i < 32; ++i)
                if (kHigh[i] == u && u != 0) byte = static_cast<char>(0x80 + i);
        }
        out.append(byte);
    }
    return out;
}

// A byte without a character becomes U+FFFD, which ToCp1252 would write back as a question mark.
QString FromCp1252(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            out.append(kHigh[b - 0x80] ? QChar(kHigh[b - 0x80]) : QChar(0xFFFD));
        else
            out.append(QChar(b));
    }
    return out;
}

// The texts go out as they stand; numbers and ranges are checked only in Decode.
QByteArray Encode(const Labels::SheetLayout& v) {
    const QString text = QStringLiteral("[LABEL WIZARD SETTINGS]\r\n") +
                         QStringLiteral("columns=") + v.columns + QStringLiteral("\r\n") +
                         QStringLiteral("rows=") + v.rows + QStringLiteral("\r\n") +
                         QStringLiteral("columnspacing=") + v.columnspacing + QStringLiteral("\r\n") +
                         QStringLiteral("rowspacing=") + v.rowspacing + QStringLiteral("\r\n") +
                         QStringLiteral("topmargin=") + v.pagemargintop + QStringLiteral("\r\n") +
                         QStringLiteral("leftmargin=") + v.pagemarginleft + QStringLiteral("\r\n");
    return ToCp1252(text);
}

bool Save(const QString& path, const Labels::SheetLayout& values, QString* error) {
    return AppPaths::writeFileAtomically(path, Encode(values), error, SafeFile::Access::Kept);
}

Reading Decode(const QByteArray& bytes) {
    Reading r;
    const QString text = FromCp1252(bytes);
    const qsizetype n = text.size();
    qsizetype start = 0;
    int number = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) ++end;
        const QString line = text.mid(start, end - start);
        start = end + 1;
        // CR LF counts as one line end, as does a lone CR or LF; otherwise every CR LF would leave
        // an empty line and stop the reading.
        if (end < n && text.at(end) == QLatin1Char('\r') && start < n && text.at(start) == QLatin1Char('\n')) ++start;
        ++number;

        if (line.isEmpty()) {
            // Nothing but line ends after it: the file simply ends here.
            bool more = false;
            for (qsizetype i = end; i < n && !more; ++i)
                more = text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n');
            if (!more) return r;
            r.stop = Stop::EmptyLine;
            r.line = number;
            return r;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq);
        const Labels::SheetFieldInfo* info = nullptr;
        for (const Labels::SheetFieldInfo& f : Labels::SheetFields())
            if (key == QLatin1String(f.fileKey)) info = &f;
        // Unknown keys are skipped before the equals sign is required, so a heading line does no
        // harm.
        if (!info) continue;
        if (eq < 0) {
            r.stop = Stop::MissingEquals;
            r.line = number;
            return r;
        }
        // The value ends at a second equals sign: "rows=5=x" gives "5".
        const qsizetype second = line.indexOf(QLatin1Char('='), eq + 1);
        const QString value = line.mid(eq + 1, second < 0 ? -1 : second - eq - 1);
        const std::optional<int> whole = Labels::ReadWhole(value);
        // The range applies to the rounded number, while the assignment keeps the text as well.
        if (!whole || *whole < info->min || *whole > info->max) {
            r.stop = Stop::BadValue;
            r.line = number;
            return r;
        }
        // A repeated key adds another assignment, in file order.
        r.assignments.push_back({info->field, value, *whole});
    }
    return r;
}

}  // namespace LabelSettingsFile
