#pragma once
// The labelled text box: a caption (Label1) over a one-line text box (Text3).
// Its geometry is kept in twips; pixels follow from the screen's resolution.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <optional>
#include <utility>

#include "Lumo_Text_Interface.h"

class Lumo_Text;

// The inner text box. It hands its keys, mouse and focus to the control,
// which raises the host's events and applies its filters.
class Lumo_TextBox final : public QLineEdit {
    Q_OBJECT
public:
    explicit Lumo_TextBox(Lumo_Text* owner);
    void baseKeyPress(QKeyEvent* e) { QLineEdit::keyPressEvent(e); }
    void baseKeyRelease(QKeyEvent* e) { QLineEdit::keyReleaseEvent(e); }
    void baseInputMethod(QInputMethodEvent* e) { QLineEdit::inputMethodEvent(e); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    Lumo_Text* m_owner;
};

class Lumo_Text final : public QWidget, public Lumo::_Lumo_Text {
    Q_OBJECT
    // Late binding by name, and the default member.
    Q_CLASSINFO("DefaultProperty", "TXTUSUARIO")
    Q_CLASSINFO("ProgID", "Lumo.Lumo_Text")
    Q_CLASSINFO("CLSID", "{8A843966-3032-425C-8372-6A765118F1F9}")
    Q_PROPERTY(quint32 BackColor READ get_BackColor WRITE put_BackColor)
    Q_PROPERTY(QFont Font READ get_Font WRITE putref_Font)
    Q_PROPERTY(bool Enabled READ get_Enabled WRITE put_Enabled)
    Q_PROPERTY(quint32 ForeColor READ get_ForeColor WRITE put_ForeColor)
    Q_PROPERTY(qint32 SelStart READ get_SelStart WRITE put_SelStart)
    Q_PROPERTY(qint32 SelLength READ get_SelLength WRITE put_SelLength)
    Q_PROPERTY(QString SelText READ get_SelText WRITE put_SelText)
    Q_PROPERTY(qint32 MaxLength READ get_MaxLength WRITE put_MaxLength)
    Q_PROPERTY(QString ToolTipText READ get_ToolTipText WRITE put_ToolTipText)
    Q_PROPERTY(bool UPTEXT READ get_UPTEXT WRITE put_UPTEXT)
    Q_PROPERTY(bool NUMERICO READ get_NUMERICO WRITE put_NUMERICO)
    Q_PROPERTY(QString ALABEL READ get_ALABEL WRITE put_ALABEL)
    Q_PROPERTY(QString TXTUSUARIO READ get_TXTUSUARIO WRITE put_TXTUSUARIO USER true)
    Q_PROPERTY(QString Text READ get_Text WRITE put_Text)
    Q_PROPERTY(qint16 Alignment READ get_Alignment WRITE put_Alignment)

public:
    explicit Lumo_Text(QWidget* parent);
    ~Lumo_Text() override;

    // _Lumo_Text
    QVariant Maiuscula(std::int16_t& KeyAscii) override;
    QVariant Numero_KeyPress(std::int16_t& KeyAscii) override;
    QString RemoveSPACE(QString& esString) override;
    QString RemoveSPACEend(QString& esString) override;
    QString RemoveExtraSpaces(QString& esString) override;
    Lumo::OleColor get_BackColor() override;
    Lumo::Status put_BackColor(Lumo::OleColor value) override;
    QFont get_Font() override;
    Lumo::Status putref_Font(const QFont& value) override;
    bool get_Enabled() override;
    Lumo::Status put_Enabled(bool value) override;
    Lumo::OleColor get_ForeColor() override;
    Lumo::Status put_ForeColor(Lumo::OleColor value) override;
    std::int32_t get_SelStart() override;
    Lumo::Status put_SelStart(std::int32_t value) override;
    std::int32_t get_SelLength() override;
    Lumo::Status put_SelLength(std::int32_t value) override;
    QString get_SelText() override;
    Lumo::Status put_SelText(const QString& value) override;
    std::int32_t get_MaxLength() override;
    Lumo::Status put_MaxLength(std::int32_t value) override;
    QString get_ToolTipText() override;
    Lumo::Status put_ToolTipText(const QString& value) override;
    bool get_UPTEXT() override;
    bool get_NUMERICO() override;
    Lumo::Status put_UPTEXT(bool value) override;
    Lumo::Status put_NUMERICO(bool value) override;
    QString get_ALABEL() override;
    Lumo::Status put_ALABEL(const QString& value) override;
    QString get_TXTUSUARIO() override;
    Lumo::Status put_TXTUSUARIO(const QString& value) override;
    QString get_Text() override;
    Lumo::Status put_Text(const QString& value) override;
    std::int16_t get_Alignment() override;
    Lumo::Status put_Alignment(std::int16_t value) override;

    QWidget* widget() override { return this; }
    Lumo::Status SetClientSite(Lumo::Lumo_Text_Site* site) override;
    Lumo::Status Advise(Lumo::__Lumo_Text* sink) override;
    Lumo::Status InitNew() override;
    Lumo::Status Load(const Lumo::PropertyBag& bag) override;
    Lumo::Status Save(Lumo::PropertyBag& bag, bool clearDirty) override;
    bool IsDirty() override { return m_dirty; }
    Lumo::Status SetExtent(std::int32_t widthTwips, std::int32_t heightTwips) override;
    QSize GetExtent() override { return m_extent; }
    QRect ChildRect(const QString& childName) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Called by the inner text box.
    void boxKeyPress(QKeyEvent* e);
    void boxKeyRelease(QKeyEvent* e);
    void boxInputMethod(QInputMethodEvent* e);
    // One typed character through the host's KeyPress and the box's rules
    // (apostrophe, upper case, digits only); 0 when it is refused.
    void typedRules(std::int16_t& ascii);
    void boxFocusIn();
    void boxFocusOut();
    void boxMouse(int which, QMouseEvent* e);
    void boxClick() {
        if (m_sink) m_sink->Click();
    }
    void boxDblClick() {
        if (m_sink) m_sink->DblClick();
    }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    double twipsPerPixel() const;
    int toPixels(int twips) const;
    void layoutChildren();
    void applyColours();
    void setBoxText(const QString& text);
    void applyLimit();
    void onTextChanged();
    void raiseChange() {
        if (m_sink) m_sink->Change();
    }
    void notify(const char* name);
    int labelWidthTwips() const;

    Lumo_TextBox* m_box;  // Text3
    QLabel* m_label;      // Label1
    bool m_UPTEXT = false;
    bool m_NUMERICO = false;
    std::int32_t m_maxLength = 50;
    Lumo::OleColor m_backColor = 0xFFFFFF;
    Lumo::OleColor m_foreColor = Lumo::SysWindowText;
    std::int16_t m_alignment = 0;
    QSize m_extent{1140, 555};  // twips
    QSize m_extentPixels;       // the pixel size m_extent was last set for
    bool m_dirty = false;
    bool m_away = false;  // focus went to another window, not to another field
    // Where the next text set by the control itself leaves the selection
    // (anchor, caret) instead of the start of the text.
    std::optional<std::pair<int, int>> m_nextSelection;
    friend class Lumo_TextBox;
    Lumo::__Lumo_Text* m_sink = nullptr;
    Lumo::Lumo_Text_Site* m_site = nullptr;
};

namespace LumoServer {
void instanceCreated();
void instanceDestroyed();
}  // namespace LumoServer
