#pragma once
// Windows of the program: each is one instance, reached by its type
// (Forms::get<T>()); its name serves the tests and the seams' records. Asking
// for a window loads it hidden (its load step runs once); unloading destroys
// it, so the next use loads it afresh.

#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>
#include <typeindex>

// Key codes as the windows compare them.
namespace vbKey {
constexpr int Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32;
constexpr int PageUp = 33, PageDown = 34, End = 35, Home = 36;
constexpr int Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
constexpr int Shift = 16, Control = 17;  // the keys themselves; their state comes as vbShift bits
constexpr int F1 = 112, F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119, F9 = 120,
              F10 = 121, F11 = 122, F12 = 123;
}  // namespace vbKey
// Shift state bits.
namespace vbShift {
constexpr int Shift = 1, Ctrl = 2, Alt = 4;
}

// Qt::Key → key code above (letters and digits as their capitals' codes): the
// table the labelled box reports its keys by too (KeyCodes.h).
int keyCodeOf(int qtKey);

// A window of the program. Subclasses put their controls up in the
// constructor and their load step in Form_Load.
class VForm : public QDialog {
    Q_OBJECT
public:
    explicit VForm(QWidget* parent = nullptr);

    // The window sees keys before its controls when set.
    bool KeyPreview = false;

    virtual void Form_Load() {}
    // Cancel non-zero keeps the window loaded.
    virtual void Form_Unload(int& Cancel) { Q_UNUSED(Cancel); }
    virtual void Form_Activate() {}
    // Key hooks of the preview. Setting KeyCode/KeyAscii to 0 swallows the key;
    // changing KeyAscii types another character.
    virtual void Form_KeyDown(int& KeyCode, int Shift) { Q_UNUSED(KeyCode); Q_UNUSED(Shift); }
    virtual void Form_KeyPress(int& KeyAscii) { Q_UNUSED(KeyAscii); }
    virtual void Form_KeyUp(int& KeyCode, int Shift) { Q_UNUSED(KeyCode); Q_UNUSED(Shift); }

    // Shows the window modally through the seam; the load step has run.
    int Show_Modal();
    // Runs the closing step and destroys the window unless it cancels.
    // Returns false when the closing step cancelled.
    bool Unload();
    // Moves the focus on, as the Tab key would.
    void SendTab();
    // The keys of most data-entry windows: Enter moves to the next field, Esc
    // closes the window. True (and KeyCode 0) when the key was one of them.
    bool Teclas_Enter_Esc(int& KeyCode);

    bool isUnloading() const { return m_unloading; }

    // A hand-over flag of Funcoes_Gerais that this window honours: it is
    // cleared when the window unloads, however it closes (its own buttons,
    // Esc, the close box, a confirmation, the end of the run), so a later
    // opening from elsewhere never finds it set.
    void Limpa_Ao_Fechar(bool& flag);
    // A control the window places could not be created (its library is not
    // registered): the window is built without it and keeps the message.
    void Falta_Controle(const QString& mensagem);
    // First thing of the load step of a window that may miss a control: when
    // one is missing, shows its message, unloads the window and returns true
    // (the load step then stops).
    bool Fecha_Sem_Controles();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    friend class Forms;
    void Limpa_Entregas();
    bool m_unloading = false;
    QList<bool*> m_entregas;  // see Limpa_Ao_Fechar
    std::optional<QString> m_controleAusente;  // the message of a control that could not be created
};

class Forms {
public:
    using Factory = std::function<VForm*()>;
    static void Register(const QString& name, std::type_index type, Factory make);

    template <class T>
    static T* get() {
        return static_cast<T*>(load(std::type_index(typeid(T))));
    }
    template <class T>
    static bool isLoaded() {
        return loaded(std::type_index(typeid(T))) != nullptr;
    }
    template <class T>
    static T* ifLoaded() {
        return static_cast<T*>(loaded(std::type_index(typeid(T))));
    }
    // A hand-back a lower window installs in a register that must not know
    // it: the value goes to `Take` of the window T when T is loaded; false
    // when it is not.
    template <class T, void (T::*Take)(const QString&)>
    static bool handTo(const QString& value) {
        T* window = ifLoaded<T>();
        if (!window) return false;
        (window->*Take)(value);
        return true;
    }
    // By name, without regard to case; nullptr when no window of that name
    // is built into the program. For tests and tools: windows open each other
    // by type, so that a renamed window is a compile error.
    static VForm* get(const QString& name);
    static VForm* ifLoaded(const QString& name);
    static bool exists(const QString& name);
    static void unload(VForm* form);
    // Destroys every loaded window at once (end of a test, end of the run).
    static void unloadAll();

private:
    static VForm* load(std::type_index t);
    static VForm* loaded(std::type_index t);
};

class QLabel;
class QPushButton;
// A named button or label as the windows place them (buttons never act as a
// dialog's default: Enter means what each window says).
QPushButton* Cria_Botao(QWidget* parent, const char* name, const QString& text, const QString& tip = QString());
QLabel* Cria_Rotulo(QWidget* parent, const char* name, const QString& text);
// A picture button: one of the style's standard icons, 32 pixels, a tip.
QPushButton* Cria_Botao_Figura(QWidget* parent, const QString& name, int standardPixmap, const QString& tip);

// Registers a window class under its name, in the window's own source:
// REGISTER_FORM(ClassName)
#define REGISTER_FORM(T)                                                                               \
    static const bool T##_registered = [] {                                                            \
        Forms::Register(QStringLiteral(#T), std::type_index(typeid(T)), [] { return new T(); });      \
        return true;                                                                                   \
    }()

// The program's application object: it hands keys to a window that sees them
// before its controls.
class VorlenApplication : public QApplication {
    Q_OBJECT
public:
    VorlenApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* e) override;
};
