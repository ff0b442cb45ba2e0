/*
 * Gives windows one way to read, write, clear, highlight, check and print their controls, whatever
 * the widget class behind them. Classe_Controle reduces a widget to a class name, and the clearing
 * and highlighting code branches on that name; Texto_Controle and Define_Texto make their own
 * casts for reading and writing. The field checks take a box's text, show a message when they
 * refuse it and pass the box to Devolve_Foco, which repairs both focus and highlight through
 * Destaca_Campo. No state is kept here between calls, apart from the application's override cursor
 * and a queued second focus attempt.
 */
#include "controls/Rotinas_Formulario.h"

#include "controls/LumoText.h"
#include "controls/MaskedEdit.h"
#include "platform/Forms.h"
#include "platform/Seams.h"
#include "platform/VbColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <cmath>

namespace Funcoes_Gerais {

// ------------------------------------------------------------------ form routines

QString Classe_Controle(const QWidget* c) {
    if (!c) return QString();
    const QByteArray own = c->metaObject()->className();
    // The labelled box is recognised before its inner widgets are ruled out, and an inner widget
    // yields an empty name, so a walk over a window's children handles each labelled box once, as
    // a whole.
    if (LumoText::isLumoText(c)) return QStringLiteral("Lumo_Text");
    // The caption and text box inside a labelled box are part of it.
    if (LumoText::isInsideLumoText(c)) return QString();
    // MaskedEdit derives from QLineEdit, so it must be tested first; otherwise a masked box would
    // be reported as a plain TextBox and cleared without its mask.
    if (qobject_cast<const MaskedEdit*>(c)) return QStringLiteral("MaskEdBox");
    if (qobject_cast<const QLineEdit*>(c)) {
        // The line edit inside a combo box or a labelled box is part of it.
        if (qobject_cast<const QComboBox*>(c->parentWidget())) return QString();
        return QStringLiteral("TextBox");
    }
    if (qobject_cast<const QPlainTextEdit*>(c) || qobject_cast<const QTextEdit*>(c)) return QStringLiteral("TextBox");
    if (qobject_cast<const QComboBox*>(c)) return QStringLiteral("ComboBox");
    if (qobject_cast<const QListWidget*>(c)) return QStringLiteral("ListBox");
    if (qobject_cast<const QCheckBox*>(c)) return QStringLiteral("CheckBox");
    return QString::fromLatin1(own);
}

// MaskedEdit::Text() keeps literals and prompts, while QLineEdit::text() is not virtual and leaves
// out the blanks of an input mask. Testing the masked box first therefore makes a half-typed time
// read "09:__". An unknown widget answers with its dynamic "Text" property.
QString Texto_Controle(const QWidget* c) {
    if (LumoText* l = LumoText::fromWidget(c)) return l->Text();
    if (auto* m = qobject_cast<const MaskedEdit*>(c)) return m->Text();
    if (auto* l = qobject_cast<const QLineEdit*>(c)) return l->text();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(c)) return p->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(c)) return t->toPlainText();
    if (auto* cb = qobject_cast<const QComboBox*>(c)) return cb->currentText();
    if (auto* lb = qobject_cast<const QLabel*>(c)) return lb->text();
    return c ? c->property("Text").toString() : QString();
}

// The masked box again comes before QLineEdit: its own setText picks between short and long mask
// and turns prompts into blanks, and a call through the base class would skip that. A combo box
// that is not editable only moves to an entry with this text and otherwise stays as it is.
void Define_Texto(QWidget* c, const QString& texto) {
    if (LumoText* lt = LumoText::fromWidget(c)) lt->setText(texto);
    else if (auto* m = qobject_cast<MaskedEdit*>(c)) m->setText(texto);
    else if (auto* l = qobject_cast<QLineEdit*>(c)) l->setText(texto);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(c)) p->setPlainText(texto);
    else if (auto* t = qobject_cast<QTextEdit*>(c)) t->setPlainText(texto);
    else if (auto* cb = qobject_cast<QComboBox*>(c)) cb->setCurrentText(texto);
    else if (auto* lb = qobject_cast<QLabel*>(c)) lb->setText(texto);
    else if (c) c->setProperty("Text", texto);
}

void Centraliza_Form(QWidget* janela) {
    const QScreen* s = janela->screen() ? janela->screen() : QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    // Called from a load step, before the layout has sized the window: take
    // the size the layout asks for, not the toolkit's default.
    if (!janela->isVisible() && !janela->testAttribute(Qt::WA_Resized)) janela->adjustSize();
    // Both offsets round down, also below zero: on a 1024x768 screen a 400x301 window lands at
    // left 312, top 233, and one 801 high gets top -17. The screen's own origin is added
    // afterwards, so a second monitor works too.
    const QSize size = janela->frameGeometry().size();
    const int top = static_cast<int>(std::floor((g.height() - size.height()) / 2.0));
    const int left = static_cast<int>(std::floor((g.width() - size.width()) / 2.0));
    janela->move(g.x() + left, g.y() + top);
}

namespace {
// The search is recursive, so controls nested in frames and tabs are cleared as well. With
// semCombo set, Lumo_Text boxes keep their text along with the combo boxes.
void limpa(QWidget* janela, bool semCombo) {
    const QList<QWidget*> controls = janela->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        const QString k = Classe_Controle(c);
        if (k == QLatin1String("TextBox")) {
            Define_Texto(c, QString());
        } else if (k == QLatin1String("Lumo_Text")) {
            if (!semCombo) LumoText::fromWidget(c)->setText(QString());
        } else if (k == QLatin1String("MaskEdBox")) {
            // The cast relies on Classe_Controle having proved the type. In a box of two lengths
            // the empty text holds no digits, so setText also brings it back to the short mask.
            auto* m = static_cast<MaskedEdit*>(c);
            m->setText(m->EmptyText());
        } else if (k == QLatin1String("ComboBox")) {
            if (!semCombo) {
                auto* combo = static_cast<QComboBox*>(c);
                combo->setCurrentIndex(-1);
                if (combo->isEditable()) combo->clearEditText();  // a typed text goes too
            }
        } else if (k == QLatin1String("ListBox")) {
            static_cast<QListWidget*>(c)->clear();
        } else if (k == QLatin1String("CheckBox")) {
            static_cast<QCheckBox*>(c)->setChecked(false);
        }
    }
}
}  // namespace

void Limpa_Controles(QWidget* janela) { limpa(janela, false); }
void Limpa_Controles_Sem_Combo(QWidget* janela) { limpa(janela, true); }

// The background changes on whatever widget is passed, but bold type and selection apply only to
// text and masked boxes.
void Destaca_Campo(QWidget* controle, bool focado) {
    setBackColor(controle, focado ? VbColors::Focused : VbColors::White);
    const QString k = Classe_Controle(controle);
    if (k == QLatin1String("TextBox") || k == QLatin1String("MaskEdBox")) {
        QFont f = controle->font();
        f.setBold(focado);
        controle->setFont(f);
        if (focado) {
            if (auto* l = qobject_cast<QLineEdit*>(controle)) {
                // The length comes from the full text, prompts included, so "09:__" selects all 5
                // positions.
                const int len = static_cast<int>(Texto_Controle(controle).size());
                l->setSelection(0, len);
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(controle)) {
                p->selectAll();
            }
        }
    }
}

void Define_Foco(QWidget* controle) {
    // isHidden() is true only for a widget hidden explicitly, so a box in a window not yet shown
    // can still be given the focus during loading.
    if (!controle || controle->isHidden()) return;
    if (!controle->isEnabled()) return;
    controle->setFocus(Qt::OtherFocusReason);
}

void Devolve_Foco(QWidget* controle) {
    if (!controle || controle->isHidden() || !controle->isEnabled()) return;
    // The guarded pointer and the repeated tests matter because this runs twice, and the box may
    // be deleted, hidden or disabled in between.
    auto volta = [c = QPointer<QWidget>(controle)] {
        if (!c || c->isHidden() || !c->isEnabled()) return;
        c->setFocus(Qt::OtherFocusReason);
        // Another box may have taken the highlight during the focus move; those still coloured but
        // without focus are reset.
        for (QWidget* w : c->window()->findChildren<QWidget*>())
            if (w != c && (w->focusPolicy() & Qt::TabFocus) && !w->hasFocus() && backColor(w) == VbColors::Focused)
                Destaca_Campo(w, false);
        Destaca_Campo(c, true);
    };
    volta();
    // A check run while the focus was leaving the box: the move under way
    // ends after it, so the box takes the focus back once more on the next turn.
    QTimer::singleShot(0, controle, volta);
}

bool Valida_Email(QWidget* controle) {
    const QString s = Texto_Controle(controle);
    const bool invalido = s.size() < 7 || !s.contains(u'@') || !s.contains(u'.') || s.contains(u' ');
    if (!invalido) return true;
    Seams::MsgBox(QStringLiteral("Email inválido"), Seams::Buttons::Ok, Seams::Icon::Critical);
    Devolve_Foco(controle);
    return false;
}

bool Valida_Telefone(MaskedEdit* controle) {
    const QString s = controle->Text();
    // A prompt left in the text means a digit is lacking, as in "1234-56__"; an untouched box is
    // refused for the same reason. This relies on the box using "_" as its prompt.
    if (!s.contains(u'_') && !s.contains(u' ')) return true;
    Seams::MsgBox(QStringLiteral("Telefone inválido"), Seams::Buttons::Ok, Seams::Icon::Critical);
    Devolve_Foco(controle);
    return false;
}

bool Valida_Hora(MaskedEdit* caixa, bool vazioPermitido, bool focoNoErro) {
    // QTime has no 24:00, so midnight at the end of a day is stored as the last minute before it.
    // The put emits Change.
    if (caixa->Text() == QLatin1String("24:00")) caixa->setText(QStringLiteral("23:59"));
    const QString t = caixa->Text();
    if (vazioPermitido && (t.trimmed().isEmpty() || t == QLatin1String("__:__"))) return true;
    if (!vazioPermitido && t == QLatin1String("__:__")) {
        Seams::MsgBox(QStringLiteral("hora Obrigatória "), Seams::Buttons::Ok, Seams::Icon::Exclamation,
                      QStringLiteral("Ajuda"));
        if (focoNoErro) Devolve_Foco(caixa);
        return false;
    }
    const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm"));
    // Formatting the time back and comparing demands the exact two-digit form: "09:30" passes,
    // while "25:10" and "09:__" do not parse.
    if (tm.isValid() && tm.toString(QStringLiteral("HH:mm")) == t) return true;
    if (focoNoErro) {
        caixa->setFocus(Qt::OtherFocusReason);
        caixa->setText(QStringLiteral("__:__"));
    }
    Seams::MsgBox(QStringLiteral("hora Inválida"), Seams::Buttons::Ok, Seams::Icon::Critical, QStringLiteral("Ajuda"));
    Devolve_Foco(caixa);
    return false;
}

// Each busy call pushes one override cursor, and a single call with false pops them all, so busy
// calls need not be paired.
void Mostra_Aguarde(QLabel* rotulo, bool ocupado) {
    if (ocupado) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setBackColor(rotulo, VbColors::Red);
        setForeColor(rotulo, VbColors::White);
        rotulo->setText(QStringLiteral("AGUARDE.... processando a solicitação"));
    } else {
        setBackColor(rotulo, VbColors::Grey);
        setForeColor(rotulo, VbColors::White);
        rotulo->setText(QString());
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    // Paints the label before the caller's long work blocks the event loop. Other pending events
    // are delivered here too, so handlers may run before this returns.
    QApplication::processEvents();
}


short Imprime_Linha(QPainter& p, double scaleWidth, const QString& texto, double Y, double X, const Opcoes_Linha& o) {
    QFont f(o.font);
    // Sizes in points; the painter works in twips (20 to the point).
    f.setPointSizeF(o.size * 20.0);
    f.setBold(o.bold);
    f.setItalic(o.italic);
    p.setFont(f);
    const QFontMetricsF fm(f, p.device());
    const double width = std::round(fm.horizontalAdvance(texto) * 100.0) / 100.0;
    double x = X;
    if (o.centre) x = (scaleWidth - width) / 2.0;
    else if (o.right) x = X - width;
    // drawText places the baseline, so the ascent is added to make Y the top of the line. The
    // result can serve as the next line's Y, and must fit a short, at most 32767 twips.
    p.drawText(QPointF(x, Y + fm.ascent()), texto);
    return static_cast<short>(Arredonda_Par(Y + fm.height()));
}

void Inicia_Controles_XP() {
    // The toolkit styles its controls by itself: nothing to prepare.
}

int Indice_Da_Lista(const QComboBox* lista, const QVariant& chave, const QString& texto) {
    bool ok = false;
    const int valor = chave.toInt(&ok);
    // A null value of integer type converts to 0 successfully, so it is excluded explicitly;
    // otherwise it would find an entry whose key is 0.
    const int i = ok && !chave.isNull() ? lista->findData(valor) : -1;
    if (i >= 0 || texto.isEmpty()) return i;
    return lista->findText(texto, Qt::MatchExactly);
}

int Indice_Do_Nome(const QComboBox* lista, const QString& nome) {
    // Both sides are folded before comparing, and when several entries fold alike the lowest index
    // wins.
    const QString alvo = foldText(nome);
    for (int i = 0; i < lista->count(); ++i)
        if (foldText(lista->itemText(i)) == alvo) return i;
    return -1;
}

}  // namespace Funcoes_Gerais
