/*
 * Wraps a text control, reached through the Lumo interfaces, in a QObject with plain getters and
 * setters and with signals for its events. make() builds control and handle, then loads the
 * settings and sets the size. The sink serves the control as event receiver and site and passes
 * what it hears to the handle. The handle is a child of the control's widget and dies with it.
 * Focus signals are worked out here from the application's focus changes.
 */
#include "controls/LumoText.h"

#include <QApplication>
#include <QWidget>

#include "platform/ControlRegistry.h"

// Receives the control's events and notices and passes them on as signals.
class LumoText::Sink final : public Lumo::__Lumo_Text, public Lumo::Lumo_Text_Site {
public:
    explicit Sink(LumoText* owner) : m_owner(owner) {}

    // Emitted inside the control's call, so directly connected receivers run before the control
    // goes on.
    void Click() override { Q_EMIT m_owner->Click(); }
    void DblClick() override { Q_EMIT m_owner->DblClick(); }
    void KeyDown(std::int16_t& KeyCode, std::int16_t& Shift) override { Q_EMIT m_owner->KeyDown(KeyCode, Shift); }
    void KeyPress(std::int16_t& KeyAscii) override { Q_EMIT m_owner->KeyPress(KeyAscii); }
    void KeyUp(std::int16_t& KeyCode, std::int16_t& Shift) override { Q_EMIT m_owner->KeyUp(KeyCode, Shift); }
    void MouseDown(std::int16_t& b, std::int16_t& s, float& x, float& y) override { Q_EMIT m_owner->MouseDown(b, s, x, y); }
    void MouseMove(std::int16_t& b, std::int16_t& s, float& x, float& y) override { Q_EMIT m_owner->MouseMove(b, s, x, y); }
    void MouseUp(std::int16_t& b, std::int16_t& s, float& x, float& y) override { Q_EMIT m_owner->MouseUp(b, s, x, y); }
    void Change() override { Q_EMIT m_owner->Change(); }

    void OnChanged(const char* propertyName) override { Q_EMIT m_owner->PropertyChanged(QString::fromLatin1(propertyName)); }
    // Gives the font of the control's parent widget, or the application's when there is no parent
    // or the control has closed.
    QFont AmbientFont() override {
        QWidget* w = m_owner->m_control ? m_owner->m_control->widget() : nullptr;
        QWidget* host = w ? w->parentWidget() : nullptr;
        return host ? host->font() : QApplication::font();
    }
    // From here on the accessors answer their fallbacks and the destructor no longer calls the
    // control.
    void OnClose() override { m_owner->m_control = nullptr; }

private:
    LumoText* m_owner;
};

// control must not be null: its widget is asked for at once, to own the handle.
LumoText::LumoText(Lumo::_Lumo_Text* control) : QObject(control->widget()), m_control(control), m_sink(new Sink(this)) {
    m_control->SetClientSite(m_sink);
    m_control->Advise(m_sink);
    connect(qApp, &QApplication::focusChanged, this, &LumoText::onFocusChanged);
}

LumoText::~LumoText() {
    // An open control must let go of the sink before the sink is deleted, or it could call a dead
    // object.
    if (m_control) {
        m_control->Advise(nullptr);
        m_control->SetClientSite(nullptr);
    }
    delete m_sink;
}

LumoText* LumoText::make(QWidget* parent, const QString& name, const Lumo::PropertyBag* settings) {
    Lumo::_Lumo_Text* c = ControlRegistry::createLumoText(parent);
    QWidget* w = c->widget();
    w->setObjectName(name);
    LumoText* box = new LumoText(c);
    // The handle is made before the settings are loaded: the site (ambient
    // font) must be known first, and a text loaded raises Change.
    Lumo::Status st = settings ? c->Load(*settings) : c->InitNew();
    int width = 1140, height = 555;  // the control's own design size, in twips
    // Only a positive whole number replaces a default: Width 2400 with an unreadable Height gives
    // 2400 by 555.
    if (settings) {
        bool okW = false, okH = false;
        const int w2 = settings->read(QStringLiteral("Width")).toInt(&okW);
        const int h2 = settings->read(QStringLiteral("Height")).toInt(&okH);
        if (okW && w2 > 0) width = w2;
        if (okH && h2 > 0) height = h2;
    }
    // Skipped after a failed load, so st keeps the load's code for the message.
    if (!Lumo::Failed(st)) st = c->SetExtent(width, height);
    if (Lumo::Failed(st)) {
        // Takes box with it, as the widget's child, so box must not be deleted or used after this.
        delete w;
        // The cast shows the code as 32 unsigned bits, so -1 reads FFFFFFFF.
        throw ControlError(QString::fromLatin1(Lumo::ProgID),
                           QStringLiteral("As configurações gravadas do controle %1 (\"%2\") são inválidas (código 0x%3).")
                               .arg(name, QString::fromLatin1(Lumo::ProgID), QString::number(quint32(st), 16).toUpper()));
    }
    return box;
}

LumoText* LumoText::create(QWidget* parent, const QString& name, const Lumo::PropertyBag& settings) {
    return make(parent, name, &settings);
}

LumoText* LumoText::createNew(QWidget* parent, const QString& name) { return make(parent, name, nullptr); }

bool LumoText::isLumoText(const QWidget* w) {
    // An exact match of the class name; a subclass with its own Q_OBJECT is not found.
    return w && qstrcmp(w->metaObject()->className(), Lumo::ClassName) == 0;
}

bool LumoText::isInsideLumoText(const QWidget* w) {
    // Starts at the parent, so the control does not count as inside itself.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (isLumoText(p)) return true;
    return false;
}

LumoText* LumoText::fromWidget(const QWidget* w) {
    if (!isLumoText(w)) return nullptr;
    // The constructor puts the handle directly under the widget, so a deeper search is not needed.
    return w->findChild<LumoText*>(QString(), Qt::FindDirectChildrenOnly);
}

QWidget* LumoText::widget() const { return m_control ? m_control->widget() : nullptr; }

// A handle outlives its control only inside the widget's destruction; every
// accessor then answers with a neutral value.
#define LUMO_GET(expr, fallback) return m_control ? (expr) : (fallback)
// False means either that the control is gone or that it reported a failure; with no control, expr
// is not run.
#define LUMO_PUT(expr) return m_control && !Lumo::Failed(expr)

QString LumoText::TXTUSUARIO() const { LUMO_GET(m_control->get_TXTUSUARIO(), QString()); }
bool LumoText::setTXTUSUARIO(const QString& v) { LUMO_PUT(m_control->put_TXTUSUARIO(v)); }
QString LumoText::Text() const { LUMO_GET(m_control->get_Text(), QString()); }
bool LumoText::setText(const QString& v) { LUMO_PUT(m_control->put_Text(v)); }
QString LumoText::ALABEL() const { LUMO_GET(m_control->get_ALABEL(), QString()); }
bool LumoText::setALABEL(const QString& v) { LUMO_PUT(m_control->put_ALABEL(v)); }
int LumoText::MaxLength() const { LUMO_GET(m_control->get_MaxLength(), 0); }
bool LumoText::setMaxLength(int v) { LUMO_PUT(m_control->put_MaxLength(v)); }
int LumoText::SelStart() const { LUMO_GET(m_control->get_SelStart(), 0); }
bool LumoText::setSelStart(int v) { LUMO_PUT(m_control->put_SelStart(v)); }
int LumoText::SelLength() const { LUMO_GET(m_control->get_SelLength(), 0); }
bool LumoText::setSelLength(int v) { LUMO_PUT(m_control->put_SelLength(v)); }
QString LumoText::SelText() const { LUMO_GET(m_control->get_SelText(), QString()); }
bool LumoText::setSelText(const QString& v) { LUMO_PUT(m_control->put_SelText(v)); }
bool LumoText::UPTEXT() const { LUMO_GET(m_control->get_UPTEXT(), false); }
bool LumoText::setUPTEXT(bool v) { LUMO_PUT(m_control->put_UPTEXT(v)); }
bool LumoText::NUMERICO() const { LUMO_GET(m_control->get_NUMERICO(), false); }
bool LumoText::setNUMERICO(bool v) { LUMO_PUT(m_control->put_NUMERICO(v)); }
bool LumoText::Enabled() const { LUMO_GET(m_control->get_Enabled(), false); }
bool LumoText::setEnabled(bool v) { LUMO_PUT(m_control->put_Enabled(v)); }
Lumo::OleColor LumoText::BackColor() const { LUMO_GET(m_control->get_BackColor(), 0u); }
bool LumoText::setBackColor(Lumo::OleColor v) { LUMO_PUT(m_control->put_BackColor(v)); }
Lumo::OleColor LumoText::ForeColor() const { LUMO_GET(m_control->get_ForeColor(), 0u); }
bool LumoText::setForeColor(Lumo::OleColor v) { LUMO_PUT(m_control->put_ForeColor(v)); }
QFont LumoText::Font() const { LUMO_GET(m_control->get_Font(), QFont()); }
bool LumoText::setFont(const QFont& v) { LUMO_PUT(m_control->putref_Font(v)); }
QString LumoText::ToolTipText() const { LUMO_GET(m_control->get_ToolTipText(), QString()); }
bool LumoText::setToolTipText(const QString& v) { LUMO_PUT(m_control->put_ToolTipText(v)); }
short LumoText::Alignment() const { LUMO_GET(m_control->get_Alignment(), short(0)); }
bool LumoText::setAlignment(short v) { LUMO_PUT(m_control->put_Alignment(v)); }

#undef LUMO_GET
#undef LUMO_PUT

void LumoText::SetFocus() {
    // Qt passes the focus on to the widget's focus proxy, if it has one.
    if (QWidget* w = widget()) w->setFocus(Qt::OtherFocusReason);
}

// Judged against the direct parent only, so a control in a hidden window can still answer true.
bool LumoText::Visible() const {
    QWidget* w = widget();
    return w && w->isVisibleTo(w->parentWidget() ? w->parentWidget() : w) && !w->isHidden();
}

void LumoText::setVisible(bool v) {
    if (QWidget* w = widget()) w->setVisible(v);
}

bool LumoText::hasFocus() const {
    QWidget* w = widget();
    // The keyboard focus rests on the proxy, not on the control's widget, so the proxy is what is
    // compared.
    QWidget* box = w ? w->focusProxy() : nullptr;
    return box && QApplication::focusWidget() == box;
}

// Only moves between the fields of the window count: focus that leaves for
// another window (a message box, another program) and comes back is no exit
// from the field, so a handler that shows a message on leaving does not run
// again when the message box takes the focus.
void LumoText::onFocusChanged(QWidget* old, QWidget* now) {
    QWidget* w = widget();
    QWidget* box = w ? w->focusProxy() : nullptr;
    if (!box) return;
    // now is null when the whole application loses the focus, which counts as another window.
    const bool nowHere = now && now->window() == box->window();
    if (old == box && now != box) {
        // A move within the window is a real exit. Any other is only remembered in m_away, and a
        // later change decides.
        if (nowHere) Q_EMIT LostFocus();
        else m_away = true;
        return;
    }
    if (now == box && old != box) {
        // Back from another window to the same field: neither signal is raised, as the field was
        // never really left.
        if (m_away) m_away = false;
        else Q_EMIT GotFocus();
        return;
    }
    // The focus is back in the window but on another field, so the exit held back is reported now:
    // field A, message box, field B raises A's LostFocus when B is reached.
    if (m_away && nowHere) {
        m_away = false;
        Q_EMIT LostFocus();
    }
}
