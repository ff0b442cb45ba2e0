/*
 * Keeps a registry of window classes, at most one current instance for each, and lets a window see
 * keys before its controls do. A request by type or name goes through loadEntry, which builds the
 * window and runs its load step if none is there. VForm::Unload asks the closing step first, then
 * Forms::unload takes the window out of the registry and destroys it later.
 * VorlenApplication::notify passes key events through the form's hooks before normal delivery, and
 * m_unloading tells both paths that a window is on its way out.
 */
#include "platform/Forms.h"

#include "platform/Seams.h"

#include "KeyCodes.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <map>
#ifdef __GLIBC__
#include <malloc.h>
#endif

int keyCodeOf(int k) { return KeyCodes::fromQtKey(k); }

namespace {
// The QPointer turns null by itself if the window is deleted elsewhere, so the entry never holds a
// dangling pointer.
struct Entry {
    QString name;
    Forms::Factory make;
    QPointer<VForm> instance;
};
// Built on first use, because REGISTER_FORM runs during static initialisation, in no fixed order
// between sources.
std::map<std::type_index, Entry>& registry() {
    static std::map<std::type_index, Entry> r;
    return r;
}
Entry* byName(const QString& name) {
    for (auto& [t, e] : registry())
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}
VForm* loadEntry(Entry& e) {
    if (e.instance) return e.instance;
    VForm* f = e.make();
    f->setObjectName(e.name);
    // Recorded before the load step, so that a step asking for its own window, directly or through
    // another, gets this one instead of building a second.
    e.instance = f;
    f->Form_Load();
    return e.instance;  // the load step may have unloaded the window
}
}  // namespace

VForm::VForm(QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(Seams::ProgramTitle);
}

int VForm::Show_Modal() { return Seams::ShowModal(this); }

void VForm::Falta_Controle(const QString& mensagem) { m_controleAusente = mensagem; }

bool VForm::Fecha_Sem_Controles() {
    if (!m_controleAusente) return false;
    Seams::MsgBox(*m_controleAusente, Seams::Buttons::Ok, Seams::Icon::Critical);
    Unload();
    return true;
}

// The mark is set only once the closing step has agreed, so a window that cancelled can be asked
// again later. A call on a window already unloading returns true without repeating the step.
bool VForm::Unload() {
    if (m_unloading) return true;
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel) return false;
    m_unloading = true;
    Forms::unload(this);
    return true;
}

// Keeps the flag's address, so the flag must outlive the window, as a global does.
void VForm::Limpa_Ao_Fechar(bool& flag) {
    if (!m_entregas.contains(&flag)) m_entregas.append(&flag);
}

void VForm::Limpa_Entregas() {
    for (bool* f : m_entregas) *f = false;
}

void VForm::SendTab() { focusNextPrevChild(true); }

// The zeroed code makes notify stop the key there. Esc is used up even when the closing step
// cancels and the window stays.
bool VForm::Teclas_Enter_Esc(int& KeyCode) {
    if (KeyCode == vbKey::Return) {
        KeyCode = 0;
        SendTab();
        return true;
    }
    if (KeyCode == vbKey::Escape) {
        KeyCode = 0;
        Unload();
        return true;
    }
    return false;
}

QPushButton* Cria_Botao(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty()) b->setToolTip(tip);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// standardPixmap must be a QStyle::StandardPixmap value; the cast does not check it.
QPushButton* Cria_Botao_Figura(QWidget* parent, const QString& name, int standardPixmap, const QString& tip) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap)));
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

QLabel* Cria_Rotulo(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void VForm::closeEvent(QCloseEvent* e) {
    // Already past the closing step, so a close arriving now must not run it again.
    if (m_unloading) {
        e->accept();
        return;
    }
    if (Unload())
        e->accept();
    else
        e->ignore();
}

void VForm::keyPressEvent(QKeyEvent* e) {
    // Esc and Enter mean what each window says, not the dialog's defaults.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Runs at each show event, not just the first, so Form_Activate must bear being repeated.
void VForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Form_Activate();
}

// Registering a type again replaces its entry, instance pointer included.
void Forms::Register(const QString& name, std::type_index type, Factory make) {
    registry()[type] = Entry{name, std::move(make), nullptr};
}

// Null means an unregistered type, or a window that unloaded itself while loading.
VForm* Forms::load(std::type_index t) {
    auto it = registry().find(t);
    if (it == registry().end()) return nullptr;
    return loadEntry(it->second);
}

VForm* Forms::loaded(std::type_index t) {
    auto it = registry().find(t);
    return it == registry().end() ? nullptr : it->second.instance.data();
}

VForm* Forms::get(const QString& name) {
    Entry* e = byName(name);
    return e ? loadEntry(*e) : nullptr;
}
VForm* Forms::ifLoaded(const QString& name) {
    Entry* e = byName(name);
    return e ? e->instance.data() : nullptr;
}
bool Forms::exists(const QString& name) { return byName(name) != nullptr; }

// Does not ask Form_Unload, so it cannot be cancelled. The registry lets go first, so that code
// run by hide or done finds no dying window there. Deletion is deferred because the call often
// comes from the window's own key or button handler, still running.
void Forms::unload(VForm* form) {
    for (auto& [t, e] : registry())
        if (e.instance == form) e.instance = nullptr;
    form->m_unloading = true;
    form->Limpa_Entregas();
    form->hide();
    form->done(0);  // leaves a running modal loop
    form->deleteLater();
}

// Asks no closing step and deletes at once, so it must not be called from inside a window's own
// handler.
void Forms::unloadAll() {
    for (auto& [t, e] : registry()) {
        if (e.instance) {
            VForm* f = e.instance;
            e.instance = nullptr;
            f->m_unloading = true;
            f->Limpa_Entregas();
            f->hide();
            delete f;
        }
    }
}

VorlenApplication::VorlenApplication(int& argc, char** argv) : QApplication(argc, argv) {
#ifdef __GLIBC__
    // Lists of 100,000 patients and reports of thousands of pages free and
    // take again tens of megabytes at a time (the printer writes each page
    // through buffers of its own): the memory is kept for the next use rather
    // than handed back to the system and faulted in again page by page, which
    // on a busy computer costs more than the work itself.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Blocks under 32 MB come from the heap, whose free top goes back to the system only past 128
    // MB.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

// A press goes to Form_KeyDown, then Form_KeyPress, then the control; a release goes to
// Form_KeyUp, then the control. Returning true early swallows the event.
bool VorlenApplication::notify(QObject* receiver, QEvent* e) {
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && receiver->isWidgetType()) {
        auto* w = static_cast<QWidget*>(receiver);
        auto* form = qobject_cast<VForm*>(w->window());
        if (form && form->KeyPreview && !form->isUnloading()) {
            auto* ke = static_cast<QKeyEvent*>(e);
            // A hook may destroy the receiver. The guard is tested before the form is touched
            // again, since a form deleted outright takes its controls with it.
            QPointer<QObject> guard(receiver);
            int code = keyCodeOf(ke->key());
            int shift = (ke->modifiers() & Qt::ShiftModifier ? vbShift::Shift : 0) |
                        (ke->modifiers() & Qt::ControlModifier ? vbShift::Ctrl : 0) |
                        (ke->modifiers() & Qt::AltModifier ? vbShift::Alt : 0);
            if (e->type() == QEvent::KeyRelease) {
                // Zero here is a key without a code of its own: it skips the hook and is delivered
                // as usual.
                if (code) {
                    form->Form_KeyUp(code, shift);
                    if (code == 0 || !guard) return true;
                }
                return QApplication::notify(receiver, e);
            }
            if (code) {
                form->Form_KeyDown(code, shift);
                if (code == 0 || !guard || form->isUnloading()) return true;
            }
            // Keys without a single printable character, such as arrows or Ctrl+A, leave ascii at
            // 0 and skip Form_KeyPress. The value is a UTF-16 unit, not just ASCII: "ç" arrives as
            // 231.
            const QString text = ke->text();
            int ascii = 0;
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) ascii = 13;
            else if (ke->key() == Qt::Key_Escape) ascii = 27;
            else if (ke->key() == Qt::Key_Backspace) ascii = 8;
            else if (text.size() == 1 && text[0].unicode() >= 32) ascii = text[0].unicode();
            if (ascii) {
                const int before = ascii;
                form->Form_KeyPress(ascii);
                if (ascii == 0 || !guard || form->isUnloading()) return true;
                // If a hook turns 97 into 65, the control receives the same key with the text "A".
                // A change to a code below 32 other than 0 delivers the original event.
                if (ascii != before && ascii >= 32) {
                    QKeyEvent changed(ke->type(), ke->key(), ke->modifiers(), QString(QChar(ascii)), ke->isAutoRepeat(),
                                      static_cast<quint16>(ke->count()));
                    return QApplication::notify(receiver, &changed);
                }
            }
        }
    }
    return QApplication::notify(receiver, e);
}
