#include "controls/MaskedEdit.h"

#include "platform/Seams.h"

#include <QKeyEvent>
#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

namespace {
bool isPlaceholder(QChar c) { return c == u'#' || c == u'9' || c == u'A' || c == u'a' || c == u'?' || c == u'&' || c == u'C'; }

QString digitsOf(const QString& t) {
    QString out;
    for (QChar c : t)
        if (c.isDigit()) out += c;
    return out;
}

// The mask with its places filled in order from the digits, `empty` where
// the digits run out.
QString fillMask(const QString& mask, const QString& digits, QChar empty) {
    QString out;
    int i = 0;
    for (QChar c : mask) out += isPlaceholder(c) ? (i < digits.size() ? digits.at(i++) : empty) : c;
    return out;
}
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

QString MaskedEdit::EmptyText() const { return fillMask(m_mask, QString(), m_prompt); }

QString MaskedEdit::Text() const {
    if (m_mask.isEmpty()) return QLineEdit::text();
    const QString shown = displayText();
    if (!m_longMask.isEmpty() && m_mask == m_longMask) {
        // A long box holding only a short number, typed from the start,
        // reads as the short one.
        const QString digits = digitsOf(shown);
        const int typed = static_cast<int>(digitsOf(shown.left(firstEmpty())).size());
        if (digits.isEmpty() || (digits.size() == placeholders(m_shortMask) && typed == digits.size()))
            return fillMask(m_shortMask, digits, m_prompt);
    }
    return shown;
}

int MaskedEdit::placeholders(const QString& mask) const {
    return static_cast<int>(std::count_if(mask.begin(), mask.end(), isPlaceholder));
}

void MaskedEdit::setTwoLengths(const QString& shortMask, const QString& longMask) {
    m_shortMask = shortMask;
    m_longMask = longMask;
    setMask(shortMask);
}

void MaskedEdit::setText(const QString& text) {
    if (m_mask.isEmpty()) {
        QLineEdit::setText(text);
        return;
    }
    if (!m_longMask.isEmpty()) {
        const QString digits = digitsOf(text);
        const QString& want = digits.size() > placeholders(m_shortMask) ? m_longMask : m_shortMask;
        if (m_mask != want) setMask(want);
        if (m_mask == m_longMask) {
            // The digits go into the places in order, whatever the spelling
            // ("912345678", "91234-5678", a short number and one digit more).
            QLineEdit::setText(fillMask(m_longMask, digits, u' '));
            return;
        }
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

int MaskedEdit::firstEmpty() const {
    const QString shown = displayText();
    for (int i = 0; i < m_mask.size() && i < shown.size(); ++i)
        if (isPlaceholder(m_mask.at(i)) && shown.at(i) == m_prompt) return i;
    return static_cast<int>(shown.size());
}

void MaskedEdit::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    // A click past the typed part would leave holes, or put the caret where
    // nothing more can be typed: the caret goes to the first empty place.
    if (m_mask.isEmpty() || hasSelectedText()) return;
    const int first = firstEmpty();
    if (cursorPosition() > first) setCursorPosition(first);
}

void MaskedEdit::keyPressEvent(QKeyEvent* e) {
    const QString typed = e->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (m_mask.isEmpty() || !printable) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (!hasSelectedText() && cursorPosition() > firstEmpty()) setCursorPosition(firstEmpty());
    if (!m_longMask.isEmpty() && m_mask == m_shortMask && typed.at(0).isDigit() && !hasSelectedText() &&
        firstEmpty() >= static_cast<int>(displayText().size()) && cursorPosition() >= firstEmpty()) {
        // One digit more than the short number holds: the long mask takes it.
        setText(Text() + typed.at(0));
        setCursorPosition(static_cast<int>(displayText().size()));
        return;
    }
    const QString before = displayText();
    const int at = cursorPosition();
    QLineEdit::keyPressEvent(e);
    // A character the box cannot take (full box, or a letter where a digit
    // goes) is refused aloud, never dropped without a sound.
    if (displayText() == before && cursorPosition() == at) Seams::Beep();
}

QSize MaskedEdit::minimumSizeHint() const {
    QSize s = QLineEdit::minimumSizeHint();
    const QString& mask = m_longMask.isEmpty() ? m_mask : m_longMask;
    if (mask.isEmpty()) return s;
    QFont bold = font();
    bold.setBold(true);
    const QString sample = fillMask(mask, QString(), u'0');
    const QMargins tm = textMargins();
    s.setWidth(std::max(s.width(), QFontMetrics(bold).horizontalAdvance(sample) + tm.left() + tm.right() + 12));
    return s;
}

QSize MaskedEdit::sizeHint() const {
    QSize s = QLineEdit::sizeHint();
    // The same in bold and in the regular font, so the focus look moves nothing.
    if (!m_mask.isEmpty()) s.setWidth(minimumSizeHint().width() + 8);
    return s;
}
