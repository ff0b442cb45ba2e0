#pragma once
// The contract between the Lumo control library and the programs that host its
// labelled text box. Both sides compile this header; nothing else crosses.
//
// The control lives in a plugin (libLumo.so) that the program never links. A
// host finds the library through a registration record (see ControlRegistry on
// the host side), asks DllGetClassObject for the class factory of Lumo_Text and
// gets back a Lumo::_Lumo_Text: a QWidget it places in its window, plus the
// members below. Events come back through a Lumo::__Lumo_Text sink the host
// implements; property-changed notices, the ambient font and the end of the
// instance come back through a Lumo::Lumo_Text_Site.
//
// Member names and member order are the control's published identity: do not
// rename or reorder them, only append.

#include <QFont>
#include <QList>
#include <QPair>
#include <QRect>
#include <QDir>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <initializer_list>
#include <utility>

class QWidget;

namespace Lumo {

// ---------------------------------------------------------------- identity

inline constexpr char ProgID[] = "Lumo.Lumo_Text";
inline constexpr char ClassName[] = "Lumo_Text";  // type name a host sees
inline constexpr char CLSID_Lumo_Text[] = "{8A843966-3032-425C-8372-6A765118F1F9}";
inline constexpr char LIBID_Lumo[] = "{02E2F137-2190-4520-95A5-C0818C1D762D}";
inline constexpr char IID__Lumo_Text[] = "{D91C6076-4743-49DB-B526-7FBC9F7BD1C8}";   // default interface
inline constexpr char IID___Lumo_Text[] = "{A692C8F0-7280-4444-B663-7FAEEC1000BF}";  // event interface
inline constexpr char IID_ClassFactory[] = "Lumo.ClassFactory/1";
inline constexpr char TypeLibName[] = "Lumo";
inline constexpr char TypeLibHelpString[] = "Lumo";
inline constexpr char TypeLibVersion[] = "1.0";
inline constexpr unsigned TypeLibLocale = 0x409;
inline constexpr char FileVersion[] = "1.00.0085";
inline constexpr char ThreadingModel[] = "Apartment";
// recompose on resize, cannot link inside, inside-out, activate when
// visible, set client site first
inline constexpr std::uint32_t MiscStatus = 0x20191;
inline constexpr int ToolboxBitmap = 30000;
// Bumped whenever the layout of the classes below changes; a host refuses a
// library built against another layout.
inline constexpr int InterfaceRevision = 1;

// Where registration records live: $VORLEN_CONTROLS when set, otherwise a
// folder in the user's data folder. The library writes there and the host
// reads only there.
inline QString registryFolder() {
    const QString env = qEnvironmentVariable("VORLEN_CONTROLS");
    if (!env.isEmpty()) return QDir::cleanPath(QDir(env).absolutePath());
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Vorlen/controls"));
}
inline constexpr char RecordSuffix[] = ".control";  // one file per class: <CLSID>.control

// ---------------------------------------------------------------- results

// Results of puts and entry points: 0 success, 1 "no" (DllCanUnloadNow),
// negative values are failures.
using Status = std::int32_t;
inline constexpr Status StatusOk = 0;
inline constexpr Status StatusFalse = 1;
inline constexpr Status ErrInvalidPropertyValue = static_cast<Status>(0x800A017CU);  // the text box refuses the value
inline constexpr Status ErrInvalidArgument = static_cast<Status>(0x80070057U);
inline constexpr Status ErrNoInterface = static_cast<Status>(0x80004002U);
inline constexpr Status ErrClassNotAvailable = static_cast<Status>(0x80040111U);
inline constexpr Status ErrWrongThread = static_cast<Status>(0x8001010EU);       // apartment threading
inline constexpr Status ErrRegistration = static_cast<Status>(0x80040201U);     // record not written/removed
inline constexpr bool Failed(Status s) { return s < 0; }

// Colours as the windows write them: &HBBGGRR; with the top bit set, the low
// byte names a system colour (&H80000005 window, &H80000008 window text).
using OleColor = std::uint32_t;
inline constexpr OleColor SysWindow = 0x80000005;
inline constexpr OleColor SysWindowText = 0x80000008;

// Dispatch identifiers, kept so that a member keeps its published number.
// Late binding by name goes through Qt's property system on the control's
// widget (widget->property("Text"), setProperty("MaxLength", ...)).
enum DispId : std::int32_t {
    DISPID_Maiuscula = 0x6003000E,
    DISPID_Numero_KeyPress = 0x6003000F,
    DISPID_RemoveSPACE = 0x60030010,
    DISPID_RemoveSPACEend = 0x60030011,
    DISPID_RemoveExtraSpaces = 0x60030012,
    DISPID_BackColor = 0x6803000C,
    DISPID_Font = -512,
    DISPID_Enabled = 0x6803000B,
    DISPID_ForeColor = 0x6803000A,
    DISPID_SelStart = 0x68030009,
    DISPID_SelLength = 0x68030008,
    DISPID_SelText = 0x68030007,
    DISPID_MaxLength = 0x68030006,
    DISPID_ToolTipText = 0x68030005,
    DISPID_UPTEXT = 0x68030004,
    DISPID_NUMERICO = 0x68030003,
    DISPID_ALABEL = 0x68030002,
    DISPID_TXTUSUARIO = 0,  // the default member
    DISPID_Text = 0x68030001,
    DISPID_Alignment = 0x68030000,
    // events
    DISPID_Click = 1,
    DISPID_DblClick = 2,
    DISPID_KeyDown = 3,
    DISPID_KeyPress = 4,
    DISPID_KeyUp = 5,
    DISPID_MouseDown = 6,
    DISPID_MouseMove = 7,
    DISPID_MouseUp = 8,
    DISPID_Change = 9,
};

// ---------------------------------------------------------------- settings

// The settings a host window keeps for each box, handed to the control when
// the window loads. Keys are compared without regard to case; when a key
// appears twice the first copy is taken. Save writes in a fixed order, so the
// bag keeps the order of its entries.
//   text keys: QString; colours: OleColor numbers; MaxLength, Alignment:
//   integers; modes and Enabled: booleans; Font: a QFont (or QFont::toString).
class PropertyBag {
public:
    using Entry = QPair<QString, QVariant>;

    PropertyBag() = default;
    PropertyBag(std::initializer_list<Entry> entries) : m_entries(entries) {}
    explicit PropertyBag(const QVariantMap& map) {
        for (auto it = map.cbegin(); it != map.cend(); ++it) m_entries.append({it.key(), it.value()});
    }

    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    QVariant read(const QString& key, const QVariant& fallback = {}) const {
        const int i = indexOf(key);
        return i < 0 ? fallback : m_entries.at(i).second;
    }
    void write(const QString& key, const QVariant& value) { m_entries.append({key, value}); }
    void clear() { m_entries.clear(); }
    const QList<Entry>& entries() const { return m_entries; }
    QStringList keys() const {
        QStringList k;
        for (const auto& e : m_entries) k << e.first;
        return k;
    }
    int count(const QString& key) const {
        int n = 0;
        for (const auto& e : m_entries) n += e.first.compare(key, Qt::CaseInsensitive) == 0;
        return n;
    }

private:
    int indexOf(const QString& key) const {
        for (int i = 0; i < m_entries.size(); ++i)
            if (m_entries.at(i).first.compare(key, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    QList<Entry> m_entries;
};

// ---------------------------------------------------------------- events

// Event interface, implemented by the host. Every argument is passed by
// reference: a change the host makes to KeyCode, Shift or KeyAscii reaches the
// text box (KeyAscii = 0 discards the key). X and Y are twips relative to the
// text box. Button: 1 left, 2 right, 4 middle. Shift: 1 Shift, 2 Ctrl, 4 Alt.
class __Lumo_Text {
public:
    virtual void Click() = 0;                                                    // 1
    virtual void DblClick() = 0;                                                 // 2
    virtual void KeyDown(std::int16_t& KeyCode, std::int16_t& Shift) = 0;        // 3
    virtual void KeyPress(std::int16_t& KeyAscii) = 0;                           // 4
    virtual void KeyUp(std::int16_t& KeyCode, std::int16_t& Shift) = 0;          // 5
    virtual void MouseDown(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = 0;  // 6
    virtual void MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = 0;  // 7
    virtual void MouseUp(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = 0;    // 8
    virtual void Change() = 0;                                                   // 9

protected:
    ~__Lumo_Text() = default;
};

// What the control asks of the window that holds it. Set before the settings
// are loaded (the ambient font is the default of "Font").
class Lumo_Text_Site {
public:
    // A put changed a property (name as in the member list): the settings
    // are no longer what was loaded.
    virtual void OnChanged(const char* propertyName) = 0;
    virtual QFont AmbientFont() = 0;
    // The instance is being destroyed: drop every pointer to it.
    virtual void OnClose() = 0;

protected:
    ~Lumo_Text_Site() = default;
};

// ---------------------------------------------------------------- the control

// Default interface. The first 35 members are the published members in their
// order. A get returns the value; a put returns StatusOk, or a failure code
// and leaves the state unchanged.
class _Lumo_Text {
public:
    // Key filters and blank removal (the control uses them itself too).
    virtual QVariant Maiuscula(std::int16_t& KeyAscii) = 0;        // a-z -> A-Z, in place and returned
    virtual QVariant Numero_KeyPress(std::int16_t& KeyAscii) = 0;  // not 0-9 nor Backspace -> 0
    virtual QString RemoveSPACE(QString& esString) = 0;            // drops the first character, sets the text
    virtual QString RemoveSPACEend(QString& esString) = 0;         // drops the last character, sets the text
    virtual QString RemoveExtraSpaces(QString& esString) = 0;      // runs of blanks -> one blank, sets the text

    // "Returns/sets the background color used to display text and graphics in an object."
    virtual OleColor get_BackColor() = 0;
    virtual Status put_BackColor(OleColor value) = 0;
    // "Returns a Font object."
    virtual QFont get_Font() = 0;
    virtual Status putref_Font(const QFont& value) = 0;
    // "Returns/sets a value that determines whether an object can respond to
    // user-generated events." The get repaints the background (white when
    // enabled, &H808080 when not); the put only switches.
    virtual bool get_Enabled() = 0;
    virtual Status put_Enabled(bool value) = 0;
    // "Returns/sets the foreground color used to display text and graphics in an object."
    virtual OleColor get_ForeColor() = 0;
    virtual Status put_ForeColor(OleColor value) = 0;
    // "Returns/sets the starting point of text selected."
    virtual std::int32_t get_SelStart() = 0;
    virtual Status put_SelStart(std::int32_t value) = 0;
    // "Returns/sets the number of characters selected."
    virtual std::int32_t get_SelLength() = 0;
    virtual Status put_SelLength(std::int32_t value) = 0;
    // "Returns/sets the string containing the currently selected text."
    virtual QString get_SelText() = 0;
    virtual Status put_SelText(const QString& value) = 0;
    // "Returns/sets the maximum number of characters that can be entered in a
    // control." 0 means no limit; negative values are refused.
    virtual std::int32_t get_MaxLength() = 0;
    virtual Status put_MaxLength(std::int32_t value) = 0;
    // "Returns/sets the text displayed when the mouse is paused over the control."
    virtual QString get_ToolTipText() = 0;
    virtual Status put_ToolTipText(const QString& value) = 0;
    // "Returns/sets the text contained in the control." (upper-case mode)
    virtual bool get_UPTEXT() = 0;
    virtual bool get_NUMERICO() = 0;  // digits-only mode
    virtual Status put_UPTEXT(bool value) = 0;
    virtual Status put_NUMERICO(bool value) = 0;
    // "Returns/sets the text displayed in an object's title bar or below an object's icon."
    virtual QString get_ALABEL() = 0;
    virtual Status put_ALABEL(const QString& value) = 0;
    // The default member: the text of the box.
    virtual QString get_TXTUSUARIO() = 0;
    virtual Status put_TXTUSUARIO(const QString& value) = 0;
    // "Returns/sets the text contained in the control."
    virtual QString get_Text() = 0;
    virtual Status put_Text(const QString& value) = 0;
    // "Returns/sets the alignment of a CheckBox or OptionButton, or a
    // control's text." 0 left, 1 right, 2 centre.
    virtual std::int16_t get_Alignment() = 0;
    virtual Status put_Alignment(std::int16_t value) = 0;

    // ---- container side: hosting, events, persistence, extent

    // The control itself; its class name is "Lumo_Text". Owned by the parent
    // given at creation; destroying it ends the instance.
    virtual QWidget* widget() = 0;
    virtual Status SetClientSite(Lumo_Text_Site* site) = 0;
    virtual Status Advise(__Lumo_Text* sink) = 0;  // one sink; nullptr detaches
    virtual Status InitNew() = 0;                  // a new instance, no stored settings
    virtual Status Load(const PropertyBag& bag) = 0;
    virtual Status Save(PropertyBag& bag, bool clearDirty) = 0;
    virtual bool IsDirty() = 0;
    // Size of the control in twips; the widget follows (and a resize of the
    // widget updates it).
    virtual Status SetExtent(std::int32_t widthTwips, std::int32_t heightTwips) = 0;
    virtual QSize GetExtent() = 0;
    // Place of a child ("Text3" the text box, "Label1" the caption) in twips,
    // relative to the control.
    virtual QRect ChildRect(const QString& childName) = 0;

protected:
    ~_Lumo_Text() = default;
};

// Class factory handed out by DllGetClassObject.
class ClassFactory {
public:
    // iid: IID__Lumo_Text. *object receives a _Lumo_Text*; its widget is a
    // child of parent. Must be called on the application's GUI thread.
    virtual Status CreateInstance(QWidget* parent, const char* iid, void** object) = 0;
    virtual Status LockServer(bool lock) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~ClassFactory() = default;
};

}  // namespace Lumo

// Entry points exported by the library (by name; ELF has no ordinals).
extern "C" {
using LumoDllCanUnloadNow = Lumo::Status (*)();
using LumoDllGetClassObject = Lumo::Status (*)(const char* clsid, const char* iid, void** object);
using LumoDllRegisterServer = Lumo::Status (*)();
using LumoDllUnregisterServer = Lumo::Status (*)();
}
