#include "controls/MaskedEdit.h"

namespace {
bool isPlaceholder(QChar c) { return c == u'#' || c == u'9' || c == u'A' || c == u'a' || c == u'?' || c == u'&' || c == u'C'; }
}  // namespace

MaskedEdit::MaskedEdit(const QString& mask, QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &MaskedEdit::Change);
    if (!mask.isEmpty()) setMask(mask);
}

void MaskedEdit::setMask(const QString& mask) {
    m_mask = mask;
    QString qt;
    for (QChar c : mask) {
        switch (c.unicode()) {
        case '#': case '9': qt += u'9'; break;
        case 'A': case 'a': qt += u'N'; break;
        case '?': qt += u'A'; break;
        case '&': case 'C': qt += u'X'; break;
        default:
            if (QStringLiteral("AaNnXx90DdHhBb><!\\[]{};").contains(c)) qt += u'\\';
            qt += c;
        }
    }
    qt += u';';
    qt += m_prompt;
    setInputMask(qt);
    setMaxLength(static_cast<int>(mask.size()));
}

void MaskedEdit::setPromptChar(QChar c) {
    m_prompt = c;
    if (!m_mask.isEmpty()) setMask(m_mask);
}

QString MaskedEdit::EmptyText() const {
    QString out;
    for (QChar c : m_mask) out += isPlaceholder(c) ? m_prompt : c;
    return out;
}

QString MaskedEdit::Text() const {
    if (m_mask.isEmpty()) return QLineEdit::text();
    return displayText();
}

void MaskedEdit::setText(const QString& text) {
    if (m_mask.isEmpty()) {
        QLineEdit::setText(text);
        return;
    }
    // Prompt characters mark empty positions: hand them over as blanks.
    QString t = text;
    t.replace(m_prompt, u' ');
    QLineEdit::setText(t);
}

void MaskedEdit::setFontBold(bool b) {
    QFont f = font();
    f.setBold(b);
    setFont(f);
}
