#include "Lumo_Text.h"

#include "KeyCodes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Design geometry of the two children, in twips.
constexpr int TextTop = 225;
constexpr int TextHeight = 285;
constexpr int TextRightGap = 5;  // the text box is 5 twips narrower than the control
constexpr int LabelHeight = 195;
constexpr int DesignMaxLength = 50;
constexpr int NoLimit = 32767;  // the text box's own ceiling when MaxLength is 0

constexpr Lumo::OleColor White = 0xFFFFFF;
constexpr Lumo::OleColor FocusYellow = 0x80FFFF;
constexpr Lumo::OleColor DisabledGrey = 0x808080;
constexpr char DefaultCaption[] = "Nome_label";

QColor toQColor(Lumo::OleColor c, const QPalette& pal) {
    if (c & 0x80000000U) {
        switch (c & 0xFF) {
        case 1: return pal.color(QPalette::Window);           // desktop / background
        case 4: return pal.color(QPalette::Window);           // menu
        case 5: return pal.color(QPalette::Base);             // window
        case 7: return pal.color(QPalette::WindowText);       // menu text
        case 8: return pal.color(QPalette::Text);             // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);           // button face
        case 16: return pal.color(QPalette::Mid);              // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);  // grey text
        case 18: return pal.color(QPalette::ButtonText);
        case 23: return pal.color(QPalette::ToolTipText);
        case 24: return pal.color(QPalette::ToolTipBase);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

bool validColour(Lumo::OleColor c) {
    // Either &H00BBGGRR or a system colour index &H800000nn.
    return (c & 0xFF000000U) == 0 || ((c & 0xFFFFFF00U) == 0x80000000U && (c & 0xFF) <= 30);
}

// The key codes hosts compare KeyCode with, the same table as the program's.
std::int16_t keyCodeOf(int key) { return std::int16_t(KeyCodes::fromQtKey(key)); }

int qtKeyOf(std::int16_t code) { return KeyCodes::toQtKey(code); }

std::int16_t shiftOf(Qt::KeyboardModifiers m) {
    return std::int16_t(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
                        ((m & Qt::AltModifier) ? 4 : 0));
}

Qt::KeyboardModifiers modifiersOf(std::int16_t shift) {
    Qt::KeyboardModifiers m;
    if (shift & 1) m |= Qt::ShiftModifier;
    if (shift & 2) m |= Qt::ControlModifier;
    if (shift & 4) m |= Qt::AltModifier;
    return m;
}

std::int16_t buttonsOf(Qt::MouseButtons b) {
    return std::int16_t(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                        ((b & Qt::MiddleButton) ? 4 : 0));
}

// The character code a key press carries, as a typed character or a control
// code (Backspace 8, Enter 13, Esc 27, Ctrl+letter 1..26); none for keys that
// type nothing (arrows, Delete, function keys).
bool keyAsciiOf(const QKeyEvent* e, std::int16_t& code) {
    const int key = e->key();
    const auto mods = e->modifiers();
    if (key == Qt::Key_Backspace) { code = 8; return true; }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) { code = 13; return true; }
    if (key == Qt::Key_Escape) { code = 27; return true; }
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) { code = std::int16_t(key - Qt::Key_A + 1); return true; }
        return false;
    }
    if ((mods & Qt::AltModifier)) return false;
    const QString t = e->text();
    if (t.isEmpty()) return false;
    const char16_t u = t.at(0).unicode();
    if (u < 32 || u == 127) return false;
    code = std::int16_t(u);
    return true;
}

}  // namespace

// ------------------------------------------------------------ Lumo_TextBox

Lumo_TextBox::Lumo_TextBox(Lumo_Text* owner) : QLineEdit(owner), m_owner(owner) {
    setMouseTracking(true);
}

void Lumo_TextBox::keyPressEvent(QKeyEvent* e) { m_owner->boxKeyPress(e); }
void Lumo_TextBox::keyReleaseEvent(QKeyEvent* e) { m_owner->boxKeyRelease(e); }
void Lumo_TextBox::inputMethodEvent(QInputMethodEvent* e) { m_owner->boxInputMethod(e); }

// Focus that leaves for another window (a message box, another program, a
// popup menu) and comes back is no exit from the box: its look stays and no
// blank is removed, as the user has not left the field.
void Lumo_TextBox::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (m_owner->m_away) {
        m_owner->m_away = false;
        return;
    }
    m_owner->boxFocusIn();
}

void Lumo_TextBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) {
        m_owner->m_away = true;
        return;
    }
    m_owner->boxFocusOut();
}

void Lumo_TextBox::mousePressEvent(QMouseEvent* e) {
    m_owner->boxMouse(Lumo::DISPID_MouseDown, e);
    QLineEdit::mousePressEvent(e);
}

void Lumo_TextBox::mouseMoveEvent(QMouseEvent* e) {
    m_owner->boxMouse(Lumo::DISPID_MouseMove, e);
    QLineEdit::mouseMoveEvent(e);
}

void Lumo_TextBox::mouseReleaseEvent(QMouseEvent* e) {
    QLineEdit::mouseReleaseEvent(e);
    m_owner->boxMouse(Lumo::DISPID_MouseUp, e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_owner->boxClick();
}

void Lumo_TextBox::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    m_owner->boxDblClick();
}

// ------------------------------------------------------------ Lumo_Text

Lumo_Text::Lumo_Text(QWidget* parent) : QWidget(parent), m_box(new Lumo_TextBox(this)), m_label(new QLabel(this)) {
    m_box->setObjectName(QStringLiteral("Text3"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    QFont captionFont(QStringLiteral("MS Sans Serif"), 8);
    captionFont.setStyleHint(QFont::SansSerif);
    m_label->setFont(captionFont);
    m_label->setText(QString::fromLatin1(DefaultCaption));
    m_box->setMaxLength(DesignMaxLength);
    m_box->setFrame(true);
    // The text box is the only child that takes the focus; the caption does not.
    m_label->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_box);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_box, &QLineEdit::textChanged, this, &Lumo_Text::onTextChanged);
    // Focus given to another control of the window while the window was in
    // the background: the box was left after all.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_away && now && now != m_box && now->window() == window()) {
            m_away = false;
            boxFocusOut();
        }
    });
    applyColours();
    layoutChildren();
    LumoServer::instanceCreated();
}

Lumo_Text::~Lumo_Text() {
    m_sink = nullptr;
    // Nothing may reach the host once it has been told the instance is gone.
    disconnect(m_box, nullptr, this, nullptr);
    if (auto* site = std::exchange(m_site, nullptr)) site->OnClose();
    LumoServer::instanceDestroyed();
}

double Lumo_Text::twipsPerPixel() const {
    const int dpi = logicalDpiX();
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

int Lumo_Text::toPixels(int twips) const { return int(std::lround(twips / twipsPerPixel())); }

int Lumo_Text::labelWidthTwips() const {
    // The caption sizes itself to its text, on one line.
    const int px = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
    return int(std::lround(px * twipsPerPixel()));
}

void Lumo_Text::layoutChildren() {
    const int textWidth = std::max(0, m_extent.width() - TextRightGap);
    m_box->setGeometry(0, toPixels(TextTop), toPixels(textWidth), toPixels(TextHeight));
    m_label->setGeometry(0, 0, toPixels(labelWidthTwips()), toPixels(LabelHeight));
}

QRect Lumo_Text::ChildRect(const QString& childName) {
    if (childName.compare(QLatin1String("Text3"), Qt::CaseInsensitive) == 0)
        return QRect(0, TextTop, std::max(0, m_extent.width() - TextRightGap), TextHeight);
    if (childName.compare(QLatin1String("Label1"), Qt::CaseInsensitive) == 0)
        return QRect(0, 0, labelWidthTwips(), LabelHeight);
    return {};
}

Lumo::Status Lumo_Text::SetExtent(std::int32_t widthTwips, std::int32_t heightTwips) {
    if (widthTwips < 0 || heightTwips < 0) return Lumo::ErrInvalidArgument;
    m_extent = QSize(widthTwips, heightTwips);
    m_extentPixels = QSize(toPixels(widthTwips), toPixels(heightTwips));
    updateGeometry();
    resize(m_extentPixels);
    layoutChildren();
    return Lumo::StatusOk;
}

void Lumo_Text::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A size given in pixels (by a layout) becomes the twip size; a size set
    // in twips keeps its exact value.
    if (e->size() != m_extentPixels) {
        const double tpp = twipsPerPixel();
        m_extent = QSize(int(std::lround(e->size().width() * tpp)), int(std::lround(e->size().height() * tpp)));
        m_extentPixels = e->size();
    }
    layoutChildren();
}

QSize Lumo_Text::sizeHint() const {
    return m_extentPixels.isValid() ? m_extentPixels
                                    : QSize(int(std::lround(m_extent.width() / 15.0)), int(std::lround(m_extent.height() / 15.0)));
}

QSize Lumo_Text::minimumSizeHint() const { return QSize(toPixels(300), sizeHint().height()); }

void Lumo_Text::applyColours() {
    QPalette pal = m_box->palette();
    const QPalette base = QApplication::palette(m_box);
    const QColor back = toQColor(m_backColor, base);
    const QColor fore = toQColor(m_foreColor, base);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) pal.setColor(group, QPalette::Base, back);
    for (auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, QPalette::Text, fore);
    m_box->setPalette(pal);
}

void Lumo_Text::notify(const char* name) {
    m_dirty = true;
    if (m_site) m_site->OnChanged(name);
}

// ---- text and length limit

// The text box keeps a text set by code whole, even when it is longer than
// MaxLength (the limit only stops typing): Qt's own limit would cut it, and a
// record read into a box and saved again would lose its end. So the box's
// working limit is MaxLength, raised to the length of such a text.
void Lumo_Text::applyLimit() {
    const int wanted = std::max<int>(m_maxLength == 0 ? NoLimit : std::min<std::int32_t>(m_maxLength, NoLimit),
                                     int(m_box->text().size()));
    if (m_box->maxLength() == wanted) return;
    const int cursor = m_box->cursorPosition();
    const int selStart = m_box->selectionStart();
    const int selLen = m_box->selectionLength();
    const bool backwards = selStart >= 0 && cursor == selStart;
    {
        const QSignalBlocker block(m_box);
        m_box->setMaxLength(wanted);
    }
    if (selStart >= 0 && selLen > 0) {
        if (backwards) m_box->setSelection(selStart + selLen, -selLen);
        else m_box->setSelection(selStart, selLen);
    } else {
        m_box->setCursorPosition(cursor);
    }
}

void Lumo_Text::setBoxText(const QString& text) {
    const bool changed = m_box->text() != text;
    {
        const QSignalBlocker block(m_box);
        if (text.size() > m_box->maxLength()) m_box->setMaxLength(int(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max())));
        m_box->setText(text);
        // A text set by code leaves the caret at the start, as the box's
        // hosts expect when they read SelStart in their Change handler.
        m_box->setCursorPosition(0);
    }
    applyLimit();
    if (const auto sel = std::exchange(m_nextSelection, std::nullopt)) {
        const int n = int(m_box->text().size());
        const int anchor = std::clamp(sel->first, 0, n), caret = std::clamp(sel->second, 0, n);
        if (anchor != caret) m_box->setSelection(anchor, caret - anchor);
        else m_box->setCursorPosition(caret);
    } else {
        m_box->setCursorPosition(0);
    }
    if (changed) raiseChange();
}

void Lumo_Text::onTextChanged() {
    applyLimit();
    raiseChange();
}

// ---- methods

QVariant Lumo_Text::Maiuscula(std::int16_t& KeyAscii) {
    if (KeyAscii >= 97 && KeyAscii <= 122) KeyAscii = std::int16_t(KeyAscii - 32);
    return QVariant::fromValue<short>(KeyAscii);
}

QVariant Lumo_Text::Numero_KeyPress(std::int16_t& KeyAscii) {
    if (!((KeyAscii >= 48 && KeyAscii <= 57) || KeyAscii == 8)) KeyAscii = 0;
    return QVariant::fromValue<short>(KeyAscii);
}

QString Lumo_Text::RemoveSPACE(QString& esString) {
    const QString result = esString.mid(1);
    setBoxText(result);
    return result;
}

QString Lumo_Text::RemoveSPACEend(QString& esString) {
    // An empty text has no last character to drop: it stays empty.
    const QString result = esString.isEmpty() ? QString() : esString.left(esString.size() - 1);
    setBoxText(result);
    return result;
}

QString Lumo_Text::RemoveExtraSpaces(QString& esString) {
    QString s = esString;
    const qsizetype n = s.size();
    // Positions i and i + 1 counted from 1, walking from the end; the counter
    // is as wide as the text, so a long pasted text cannot overflow it.
    for (qsizetype i = n - 1; i >= 1; --i) {
        if (i < s.size() && s.at(i - 1) == QLatin1Char(' ') && s.at(i) == QLatin1Char(' '))
            s = s.left(i) + s.mid(i + 1);
    }
    setBoxText(s);
    return s;
}

// ---- properties

Lumo::OleColor Lumo_Text::get_BackColor() { return m_backColor; }

Lumo::Status Lumo_Text::put_BackColor(Lumo::OleColor value) {
    if (!validColour(value)) return Lumo::ErrInvalidPropertyValue;
    m_backColor = value;
    applyColours();
    notify("BackColor");
    return Lumo::StatusOk;
}

QFont Lumo_Text::get_Font() { return m_box->font(); }

Lumo::Status Lumo_Text::putref_Font(const QFont& value) {
    m_box->setFont(value);
    notify("Font");
    return Lumo::StatusOk;
}

bool Lumo_Text::get_Enabled() {
    const bool on = m_box->isEnabled();
    m_backColor = on ? White : DisabledGrey;
    applyColours();
    return on;
}

Lumo::Status Lumo_Text::put_Enabled(bool value) {
    m_box->setEnabled(value);
    notify("Enabled");
    return Lumo::StatusOk;
}

Lumo::OleColor Lumo_Text::get_ForeColor() { return m_foreColor; }

Lumo::Status Lumo_Text::put_ForeColor(Lumo::OleColor value) {
    if (!validColour(value)) return Lumo::ErrInvalidPropertyValue;
    m_foreColor = value;
    applyColours();
    notify("ForeColor");
    return Lumo::StatusOk;
}

std::int32_t Lumo_Text::get_SelStart() {
    return m_box->hasSelectedText() ? m_box->selectionStart() : m_box->cursorPosition();
}

Lumo::Status Lumo_Text::put_SelStart(std::int32_t value) {
    if (value < 0) return Lumo::ErrInvalidPropertyValue;
    m_box->setCursorPosition(int(std::min<qsizetype>(value, m_box->text().size())));
    notify("SelStart");
    return Lumo::StatusOk;
}

std::int32_t Lumo_Text::get_SelLength() { return m_box->selectionLength(); }

Lumo::Status Lumo_Text::put_SelLength(std::int32_t value) {
    if (value < 0) return Lumo::ErrInvalidPropertyValue;
    const int start = get_SelStart();
    const int len = int(std::min<qsizetype>(value, m_box->text().size() - start));
    if (len > 0) m_box->setSelection(start, len);
    else m_box->setCursorPosition(start);
    notify("SelLength");
    return Lumo::StatusOk;
}

QString Lumo_Text::get_SelText() { return m_box->selectedText(); }

Lumo::Status Lumo_Text::put_SelText(const QString& value) {
    m_box->insert(value);  // replaces the selection; raises Change through the box
    notify("SelText");
    return Lumo::StatusOk;
}

std::int32_t Lumo_Text::get_MaxLength() { return m_maxLength; }

Lumo::Status Lumo_Text::put_MaxLength(std::int32_t value) {
    if (value < 0) return Lumo::ErrInvalidPropertyValue;
    m_maxLength = value;
    applyLimit();
    notify("MaxLength");
    return Lumo::StatusOk;
}

QString Lumo_Text::get_ToolTipText() { return m_box->toolTip(); }

Lumo::Status Lumo_Text::put_ToolTipText(const QString& value) {
    m_box->setToolTip(value);
    notify("ToolTipText");
    return Lumo::StatusOk;
}

bool Lumo_Text::get_UPTEXT() { return m_UPTEXT; }
bool Lumo_Text::get_NUMERICO() { return m_NUMERICO; }

Lumo::Status Lumo_Text::put_UPTEXT(bool value) {
    m_UPTEXT = value;
    notify("UPTEXT");
    return Lumo::StatusOk;
}

Lumo::Status Lumo_Text::put_NUMERICO(bool value) {
    m_NUMERICO = value;
    notify("NUMERICO");
    return Lumo::StatusOk;
}

QString Lumo_Text::get_ALABEL() { return m_label->text(); }

Lumo::Status Lumo_Text::put_ALABEL(const QString& value) {
    m_label->setText(value);
    layoutChildren();
    notify("ALABEL");
    return Lumo::StatusOk;
}

QString Lumo_Text::get_TXTUSUARIO() { return m_box->text(); }

Lumo::Status Lumo_Text::put_TXTUSUARIO(const QString& value) {
    setBoxText(value);
    notify("TXTUSUARIO");
    return Lumo::StatusOk;
}

QString Lumo_Text::get_Text() { return m_box->text(); }

Lumo::Status Lumo_Text::put_Text(const QString& value) {
    setBoxText(value);
    notify("Text");
    return Lumo::StatusOk;
}

std::int16_t Lumo_Text::get_Alignment() { return m_alignment; }

Lumo::Status Lumo_Text::put_Alignment(std::int16_t value) {
    static constexpr Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    if (value < 0 || value > 2) return Lumo::ErrInvalidPropertyValue;
    m_alignment = value;
    m_box->setAlignment(align[value] | Qt::AlignVCenter);
    notify("Alignment");
    return Lumo::StatusOk;
}

// ---- hosting and persistence

Lumo::Status Lumo_Text::SetClientSite(Lumo::Lumo_Text_Site* site) {
    m_site = site;
    return Lumo::StatusOk;
}

Lumo::Status Lumo_Text::Advise(Lumo::__Lumo_Text* sink) {
    m_sink = sink;
    return Lumo::StatusOk;
}

Lumo::Status Lumo_Text::InitNew() {
    m_UPTEXT = false;
    m_NUMERICO = false;
    m_maxLength = DesignMaxLength;
    applyLimit();
    layoutChildren();
    m_dirty = false;
    return Lumo::StatusOk;
}

Lumo::Status Lumo_Text::Load(const Lumo::PropertyBag& bag) {
    // Every setting is applied, in this order, from its key or its default.
    // A stored value the box refuses leaves the default and fails the load.
    Lumo::Status result = Lumo::StatusOk;
    auto check = [&](Lumo::Status st) {
        if (Lumo::Failed(st) && !Lumo::Failed(result)) result = st;
    };
    auto number = [&](const char* key, qlonglong fallback, qlonglong& out) {
        out = fallback;
        if (!bag.contains(QLatin1String(key))) return;
        bool ok = false;
        const qlonglong v = bag.read(QLatin1String(key)).toLongLong(&ok);
        if (ok) out = v;
        else check(Lumo::ErrInvalidPropertyValue);
    };
    auto text = [&](const char* key, const QString& fallback) {
        return bag.contains(QLatin1String(key)) ? bag.read(QLatin1String(key)).toString() : fallback;
    };
    auto boolean = [&](const char* key, bool fallback) {
        return bag.contains(QLatin1String(key)) ? bag.read(QLatin1String(key)).toBool() : fallback;
    };
    qlonglong v = 0;

    m_label->setText(text("ALABEL", QString::fromLatin1(DefaultCaption)));
    number("BackColor", Lumo::SysWindow, v);
    m_backColor = Lumo::SysWindow;
    if (v < 0 || v > 0xFFFFFFFFLL || !validColour(Lumo::OleColor(v))) check(Lumo::ErrInvalidPropertyValue);
    else m_backColor = Lumo::OleColor(v);
    {
        QFont f = m_site ? m_site->AmbientFont() : (parentWidget() ? parentWidget()->font() : QApplication::font());
        if (bag.contains(QStringLiteral("Font"))) {
            const QVariant fv = bag.read(QStringLiteral("Font"));
            if (fv.canConvert<QFont>() && fv.userType() == QMetaType::QFont) f = fv.value<QFont>();
            else if (!f.fromString(fv.toString())) check(Lumo::ErrInvalidPropertyValue);
        }
        m_box->setFont(f);
    }
    m_box->setEnabled(boolean("Enabled", true));
    number("ForeColor", Lumo::SysWindowText, v);
    m_foreColor = Lumo::SysWindowText;
    if (v < 0 || v > 0xFFFFFFFFLL || !validColour(Lumo::OleColor(v))) check(Lumo::ErrInvalidPropertyValue);
    else m_foreColor = Lumo::OleColor(v);
    applyColours();
    number("MaxLength", DesignMaxLength, v);
    if (v < 0 || v > std::numeric_limits<std::int32_t>::max()) {
        check(Lumo::ErrInvalidPropertyValue);
        v = DesignMaxLength;
    }
    m_maxLength = std::int32_t(v);
    applyLimit();
    m_box->setToolTip(text("ToolTipText", QString()));
    m_UPTEXT = boolean("UPTEXT", false);
    m_NUMERICO = boolean("NUMERICO", false);
    setBoxText(text("Text", QString()));
    number("Alignment", 0, v);
    if (v < 0 || v > 2) {
        check(Lumo::ErrInvalidPropertyValue);
        v = 0;
    }
    m_alignment = std::int16_t(v);
    static constexpr Qt::Alignment align[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    m_box->setAlignment(align[v] | Qt::AlignVCenter);
    layoutChildren();
    m_dirty = false;
    return result;
}

Lumo::Status Lumo_Text::Save(Lumo::PropertyBag& bag, bool clearDirty) {
    // Values equal to their defaults are left out, except the caption and
    // the font, which are always written.
    bag.write(QStringLiteral("ALABEL"), m_label->text());
    if (m_backColor != Lumo::SysWindow) bag.write(QStringLiteral("BackColor"), quint32(m_backColor));
    bag.write(QStringLiteral("Font"), m_box->font());
    if (!m_box->text().isEmpty()) bag.write(QStringLiteral("Text"), m_box->text());
    if (!m_box->isEnabled()) bag.write(QStringLiteral("Enabled"), false);
    if (m_foreColor != Lumo::SysWindowText) bag.write(QStringLiteral("ForeColor"), quint32(m_foreColor));
    if (m_maxLength != DesignMaxLength) bag.write(QStringLiteral("MaxLength"), qint32(m_maxLength));
    if (!m_box->toolTip().isEmpty()) bag.write(QStringLiteral("ToolTipText"), m_box->toolTip());
    if (m_UPTEXT) bag.write(QStringLiteral("UPTEXT"), true);
    if (m_NUMERICO) bag.write(QStringLiteral("NUMERICO"), true);
    if (m_alignment != 0) bag.write(QStringLiteral("Alignment"), qint16(m_alignment));
    if (clearDirty) m_dirty = false;
    return Lumo::StatusOk;
}

// ---- reactions

void Lumo_Text::boxFocusIn() {
    m_box->setFrame(false);                             // flat
    m_box->setSelection(0, int(m_box->text().size()));  // whole text selected
    QFont f = m_box->font();
    f.setBold(true);
    m_box->setFont(f);
    m_backColor = FocusYellow;
    applyColours();
    QFont c = m_label->font();
    c.setBold(true);
    m_label->setFont(c);
    layoutChildren();
}

void Lumo_Text::boxFocusOut() {
    m_box->setFrame(true);  // sunken again
    QFont f = m_box->font();
    f.setBold(false);
    m_box->setFont(f);
    m_backColor = White;  // whatever was set before
    applyColours();
    QFont c = m_label->font();
    c.setBold(false);
    m_label->setFont(c);
    layoutChildren();
    // A pair of blanks counts from the second character on.
    QString t = m_box->text();
    if (t.indexOf(QLatin1String("  "), 1) >= 0) RemoveExtraSpaces(t);
    t = m_box->text();
    if (t.endsWith(QLatin1Char(' '))) RemoveSPACEend(t);
}

void Lumo_Text::boxKeyPress(QKeyEvent* e) {
    std::int16_t keyCode = keyCodeOf(e->key());
    std::int16_t shift = shiftOf(e->modifiers());
    const std::int16_t origCode = keyCode, origShift = shift;
    if (m_sink && keyCode != 0) m_sink->KeyDown(keyCode, shift);

    std::int16_t ascii = 0;
    if (!keyAsciiOf(e, ascii)) {
        // A key that types nothing: the box handles it unless the host
        // cancelled or changed it.
        if (keyCode == origCode && shift == origShift) {
            m_box->baseKeyPress(e);
        } else if (keyCode != 0) {
            QKeyEvent changed(QEvent::KeyPress, qtKeyOf(keyCode), modifiersOf(shift));
            m_box->baseKeyPress(&changed);
            e->setAccepted(changed.isAccepted());
        } else {
            e->accept();
        }
        return;
    }

    const std::int16_t typed = ascii;
    typedRules(ascii);

    if (ascii == 0) {
        e->accept();
        return;
    }
    if (ascii == typed) {
        m_box->baseKeyPress(e);
        return;
    }
    switch (ascii) {
    case 8: {
        QKeyEvent bs(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        m_box->baseKeyPress(&bs);
        break;
    }
    case 3: m_box->copy(); break;
    case 22: m_box->paste(); break;
    case 24: m_box->cut(); break;
    case 26: m_box->undo(); break;
    case 13:
    case 27: e->ignore(); return;  // left to the window
    default:
        if (ascii > 31) {
            QKeyEvent ch(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                         QString(QChar(char16_t(static_cast<std::uint16_t>(ascii)))));
            m_box->baseKeyPress(&ch);
        }
    }
    e->accept();
}

void Lumo_Text::typedRules(std::int16_t& ascii) {
    if (m_sink) m_sink->KeyPress(ascii);  // the host sees the key as typed
    if (ascii == 39) ascii = 0;           // the apostrophe never reaches the box
    if (m_UPTEXT) Maiuscula(ascii);
    if (m_NUMERICO) Numero_KeyPress(ascii);
}

// What an input method commits (a letter with the accent of a dead key, a
// compose sequence: most accented letters of a Brazilian keyboard) is typed
// as much as a key: the host hears each character and the box's rules apply,
// or an apostrophe or a letter would get into the box past them.
void Lumo_Text::boxInputMethod(QInputMethodEvent* e) {
    const QString committed = e->commitString();
    if (committed.isEmpty()) {
        m_box->baseInputMethod(e);
        return;
    }
    QString kept;
    for (const QChar c : committed) {
        auto ascii = static_cast<std::int16_t>(c.unicode());
        typedRules(ascii);
        // Control codes have no place in a text an input method commits.
        if (ascii < 0 || ascii > 31) kept += QChar(static_cast<char16_t>(static_cast<std::uint16_t>(ascii)));
    }
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(kept, e->replacementStart(), e->replacementLength());
    m_box->baseInputMethod(&filtered);
    e->accept();
}

void Lumo_Text::boxKeyRelease(QKeyEvent* e) {
    if (e->isAutoRepeat()) {
        m_box->baseKeyRelease(e);
        return;
    }
    std::int16_t keyCode = keyCodeOf(e->key());
    std::int16_t shift = shiftOf(e->modifiers());
    if (m_sink) m_sink->KeyUp(keyCode, shift);
    m_box->baseKeyRelease(e);
    // At most one leading blank goes per key release. The caret and the
    // selection stay on the characters they were on: sent back to the start,
    // the next key would land in front of the text.
    QString t = m_box->text();
    if (t.startsWith(QLatin1Char(' '))) {
        const int caret = m_box->cursorPosition();
        int anchor = caret;
        if (m_box->hasSelectedText())
            anchor = caret == m_box->selectionStart() ? m_box->selectionEnd() : m_box->selectionStart();
        m_nextSelection = std::pair(anchor - 1, caret - 1);
        RemoveSPACE(t);
    }
}

void Lumo_Text::boxMouse(int which, QMouseEvent* e) {
    if (!m_sink) return;
    std::int16_t button = which == Lumo::DISPID_MouseMove ? buttonsOf(e->buttons()) : buttonsOf(e->button());
    std::int16_t shift = shiftOf(e->modifiers());
    const double tpp = twipsPerPixel();
    float x = float(e->position().x() * tpp);
    float y = float(e->position().y() * tpp);
    switch (which) {
    case Lumo::DISPID_MouseDown: m_sink->MouseDown(button, shift, x, y); break;
    case Lumo::DISPID_MouseMove: m_sink->MouseMove(button, shift, x, y); break;
    default: m_sink->MouseUp(button, shift, x, y); break;
    }
}
