#pragma once
// The words of a printed PDF with where their ink starts, as poppler's
// pdftotext measures them: for tests that read a printed page back.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <vector>

struct PdfWord {
    int page = 0;  // from 1
    QString text;
    double x = 0, y = 0;            // points from the page's top left corner
    double right = 0, bottom = 0;   // where the word's box ends
};

// pdftotext's page of boxes: each page's size and each word's box.
inline QString pdfBoxes(const QByteArray& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-"), QStringLiteral("-")});
    p.write(pdf);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline std::vector<PdfWord> pdfWords(const QByteArray& pdf) {
    const QString html = pdfBoxes(pdf);
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<PdfWord> out;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        out.push_back({page, m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                       m.captured(4).toDouble()});
    }
    return out;
}

// The size of each page, in points.
inline std::vector<QSizeF> pdfPageSizes(const QByteArray& pdf) {
    static const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    std::vector<QSizeF> out;
    for (auto it = page.globalMatch(pdfBoxes(pdf)); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

inline std::vector<PdfWord> pdfFileWords(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? pdfWords(f.readAll()) : std::vector<PdfWord>{};
}

// The words that are one of `texts`, in the order printed.
inline std::vector<PdfWord> pdfWordsAmong(const std::vector<PdfWord>& words, const QStringList& texts) {
    std::vector<PdfWord> out;
    for (const PdfWord& w : words)
        if (texts.contains(w.text)) out.push_back(w);
    return out;
}
