#pragma once
// A window's handle on one labelled text box (Lumo_Text) created through the
// control registry. Window code reads the box by the control's own names:
//
//   Txt_Nome = LumoText::create(this, "Txt_Nome", {{"ALABEL", "Nome"}, {"MaxLength", 50}});
//   layout->addWidget(Txt_Nome->widget());
//   Txt_Nome->setText("JOSE");
//   connect(Txt_Nome, &LumoText::Change, this, [this] { ... });
//   connect(Txt_Nome, &LumoText::KeyPress, this, [](short& KeyAscii) { ... });
//
// The handle is a child of the box's widget and goes away with it (when the
// window is destroyed). Event signals carry references: connect them directly
// (the default in one thread), never queued.

#include <QObject>
#include <QPointer>
#include <QString>

#include "Lumo_Text_Interface.h"

class QWidget;

class LumoText : public QObject {
    Q_OBJECT

public:
    // Creates a box by ProgID "Lumo.Lumo_Text" as a child of parent, names its
    // widget `name` and hands it the window's stored settings ("ALABEL",
    // "BackColor", "Font", "Enabled", "MaxLength", ...; keys in any case).
    // Optional "Width"/"Height" keys (twips) give the box its size. An empty
    // bag still loads (every setting at its default). Throws ControlError
    // (ControlRegistry.h) naming the ProgID when the control is not
    // registered or cannot be created.
    static LumoText* create(QWidget* parent, const QString& name, const Lumo::PropertyBag& settings = {});
    // Same, for a box placed anew (no stored settings).
    static LumoText* createNew(QWidget* parent, const QString& name);

    // The handle of a widget, or nullptr when it is no Lumo_Text box.
    static LumoText* fromWidget(const QWidget* w);
    // True for the box's widget (class name "Lumo_Text").
    static bool isLumoText(const QWidget* w);
    // True for a widget inside a box (its caption and text box), which a
    // walk over a window's controls must not treat as controls of their own.
    static bool isInsideLumoText(const QWidget* w);

    QWidget* widget() const;
    Lumo::_Lumo_Text* control() const { return m_control; }

    // ---- properties (puts return false when the box refuses the value; the
    // state is then unchanged)
    QString TXTUSUARIO() const;  // default member: the text
    bool setTXTUSUARIO(const QString& v);
    QString Text() const;
    bool setText(const QString& v);
    QString ALABEL() const;
    bool setALABEL(const QString& v);
    int MaxLength() const;  // 0: no limit
    bool setMaxLength(int v);
    int SelStart() const;
    bool setSelStart(int v);
    int SelLength() const;
    bool setSelLength(int v);
    QString SelText() const;
    bool setSelText(const QString& v);
    bool UPTEXT() const;
    bool setUPTEXT(bool v);
    bool NUMERICO() const;
    bool setNUMERICO(bool v);
    bool Enabled() const;  // also repaints the background (white / grey)
    bool setEnabled(bool v);
    Lumo::OleColor BackColor() const;
    bool setBackColor(Lumo::OleColor v);
    Lumo::OleColor ForeColor() const;
    bool setForeColor(Lumo::OleColor v);
    QFont Font() const;
    bool setFont(const QFont& v);
    QString ToolTipText() const;
    bool setToolTipText(const QString& v);
    short Alignment() const;
    bool setAlignment(short v);

    // ---- container's own members
    void SetFocus();
    bool Visible() const;
    void setVisible(bool v);
    bool hasFocus() const;

Q_SIGNALS:
    // The nine events of the control, arguments by reference.
    void Click();
    void DblClick();
    void KeyDown(short& KeyCode, short& Shift);
    void KeyPress(short& KeyAscii);
    void KeyUp(short& KeyCode, short& Shift);
    void MouseDown(short& Button, short& Shift, float& X, float& Y);
    void MouseMove(short& Button, short& Shift, float& X, float& Y);
    void MouseUp(short& Button, short& Shift, float& X, float& Y);
    void Change();
    // Focus entry and exit of the box, after the box's own focus handling.
    void GotFocus();
    void LostFocus();
    // A put changed a property.
    void PropertyChanged(const QString& name);

private:
    class Sink;
    static LumoText* make(QWidget* parent, const QString& name, const Lumo::PropertyBag* settings);
    LumoText(Lumo::_Lumo_Text* control);
    ~LumoText() override;
    void onFocusChanged(QWidget* old, QWidget* now);

    Lumo::_Lumo_Text* m_control = nullptr;
    Sink* m_sink = nullptr;
    bool m_away = false;  // focus went to another window, not another field
};
