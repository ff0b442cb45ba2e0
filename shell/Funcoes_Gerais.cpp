/*
 * Holds the state that windows share through plain globals, and the helpers they call to open the
 * database, read and write INI files, and handle controls alike. Abre_Base takes the path from an
 * INI file and the key from Senha_Base, then fills Banco_Dados, through which windows run their
 * queries. The control helpers rest on Classe_Controle, which sorts widgets by a class name;
 * Texto_Controle and Define_Texto read and write their text whatever the type. The validators
 * report a bad value themselves and return false, so callers need only stop.
 */
#include "shell/Funcoes_Gerais.h"

#include "shell/AppPaths.h"
#include "shell/Forms.h"
#include "shell/LumoText.h"
#include "shell/MaskedEdit.h"
#include "shell/Seams.h"
#include "shell/VbColor.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTime>
#include <cmath>

namespace Funcoes_Gerais {

// Owns the open database. It is null until Abre_Base succeeds, and again after a failed open or
// Fecha_Base.
std::unique_ptr<Database> Banco_Dados;
QString Caminho_Base;
QString Texto_SQL;
QString Usuario_Login;
QString Usuario_Nome;
QString Usuario_Nivel;
QString Usuario_Codigo;
QString Texto_Auxiliar;
bool Editando_Texto = false;
short Linha_Grid = 0;
short Conta_Coluna = 0;
QString Linha_Colorida;
bool Tecla_Apagar = false;
bool Sem_Autocompletar = false;
bool Carregando_Consulta = false;
bool Atendido_Alterado = false;
int Intervalo_Agenda = 0;
int Total_Consultas = 0;
QString Codigo_Consulta;
QString Ultimo_Profissional;
int Total_Registros = 0;
bool Config_Da_Agenda = false;
bool Profissional_Da_Agenda = false;
bool Paciente_Da_Agenda = false;
bool Profissional_Da_Config = false;
QString Origem_Pesquisa;
QString Modo_Cadastro;
int Tamanho_Anamnese = 0;
bool Pesquisa_Da_Agenda = false;
QString Ordem_Grid;
std::function<void()> Ao_Falhar_Abertura;

// Leaves Banco_Dados and Ao_Falhar_Abertura as they are, so an open database and its failure hook
// survive the reset. A new shared value has to be added here as well, or it keeps its old content
// into the next run.
void Reinicia_Variaveis() {
    Caminho_Base.clear();
    Texto_SQL.clear();
    Usuario_Login.clear();
    Usuario_Nome.clear();
    Usuario_Nivel.clear();
    Usuario_Codigo.clear();
    Texto_Auxiliar.clear();
    Editando_Texto = false;
    Linha_Grid = 0;
    Conta_Coluna = 0;
    Linha_Colorida.clear();
    Tecla_Apagar = false;
    Sem_Autocompletar = false;
    Carregando_Consulta = false;
    Atendido_Alterado = false;
    Intervalo_Agenda = 0;
    Total_Consultas = 0;
    Codigo_Consulta.clear();
    Ultimo_Profissional.clear();
    Total_Registros = 0;
    Config_Da_Agenda = false;
    Profissional_Da_Agenda = false;
    Paciente_Da_Agenda = false;
    Profissional_Da_Config = false;
    Origem_Pesquisa.clear();
    Modo_Cadastro.clear();
    Tamanho_Anamnese = 0;
    Pesquisa_Da_Agenda = false;
    Ordem_Grid.clear();
}

// ------------------------------------------------------------------ settings

QString Senha_Base() {
    const QByteArray env = qgetenv("VORLEN_DB_PASSWORD");
    // A variable that is set but empty counts as not set, and so does an empty Senha in the file:
    // each falls through to the next source.
    if (!env.isEmpty()) return QString::fromUtf8(env);
    const QString conf = AppPaths::programFile(QStringLiteral("vorlen.conf"));
    if (QFile::exists(conf)) {
        const QString v = Le_Ini(QStringLiteral("Banco"), QStringLiteral("Senha"), conf);
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("620931784ZUK");
}

// ------------------------------------------------------------------ database

void Abre_Base() {
    try {
        Caminho_Base = Le_Ini(QStringLiteral("Geral"), QStringLiteral("Caminho"),
                              AppPaths::programFile(QStringLiteral("rede.ini")));
        if (Caminho_Base.isEmpty()) Caminho_Base = AppPaths::programFile(QStringLiteral("vorlen.mdb"));
        // The previous Database object is destroyed before the new one is opened, so the two never
        // exist side by side, even when the path is the same.
        Banco_Dados.reset();
        Banco_Dados = Database::Open(Caminho_Base, Senha_Base());
    } catch (const DbError&) {
        // The pointer is cleared and the hook runs before the message box, since a modal box keeps
        // processing events and a timer could otherwise fire with no database behind it. Nothing
        // is returned to the caller, who must look at Banco_Dados to learn whether it is open.
        Banco_Dados.reset();
        if (Ao_Falhar_Abertura) Ao_Falhar_Abertura();
        Seams::MsgBox(QStringLiteral("Base nao encontrada"), Seams::Buttons::Ok, Seams::Icon::Information);
        if (VForm* f = Forms::get(QStringLiteral("Frm_Base_Dados"))) f->Show_Modal();
    }
}

void Fecha_Base() {
    if (Banco_Dados) Banco_Dados->Close();
    Banco_Dados.reset();
}

// ------------------------------------------------------------------ INI files

namespace {
// A file that cannot be opened gives an empty list, which Le_Ini treats like a file without the
// key. The decoding choice is for the whole file: one invalid UTF-8 sequence makes all of it
// Latin-1. Text ending in a line break yields an empty last element.
QStringList readIniLines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray raw = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(raw);
    if (utf8.hasError()) text = QString::fromLatin1(raw);  // written by an older ANSI program
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(u'\n');
}

// Returns the name in a header line, so " [ Geral ] " gives "Geral", and a null string for other
// lines. Callers test isNull to tell a header from an ordinary line.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(u'[')) {
        const int end = t.indexOf(u']');
        if (end > 0) return t.mid(1, end - 1).trimmed();
    }
    return QString();
}

// Tells whether a line sets the given key and, if asked, extracts its value. The line is cut at
// the first "=", so Nome = "a=b" matches the key nome and yields a=b: outer spaces and one
// matching pair of quotes are removed. The length test keeps a lone quote from counting as both
// ends of a pair.
bool keyIs(const QString& line, const QString& key, QString* value = nullptr) {
    const QString t = line.trimmed();
    if (t.startsWith(u';') || t.startsWith(u'[')) return false;
    const int eq = t.indexOf(u'=');
    if (eq < 0) return false;
    if (t.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) != 0) return false;
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) || (v.startsWith(u'\'') && v.endsWith(u'\''))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}
}  // namespace

// The first matching key wins. A missing file, section or key gives a null string, which callers
// testing isEmpty treat like an empty value. Since inSection is worked out anew at each header, a
// section that appears twice is searched in both places.
QString Le_Ini(const QString& secao, const QString& chave, const QString& arquivo) {
    const QStringList lines = readIniLines(arquivo);
    bool inSection = false;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = s.compare(secao.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        QString v;
        if (inSection && keyIs(line, chave, &v)) return v;
    }
    return QString();
}

bool Grava_Ini(const QString& secao, const QString& chave, const QString& valor, const QString& arquivo) {
    // Blank lines at the end are dropped first, because split leaves an empty last element and the
    // save adds a final line break: without this the file would grow by a line at each save.
    QStringList lines = readIniLines(arquivo);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const QString entry = chave.trimmed() + u'=' + valor;
    int sectionStart = -1, insertAt = -1;
    bool done = false;
    for (int i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionStart >= 0) break;  // end of our section
            if (s.compare(secao.trimmed(), Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                // insertAt starts just below the header and moves past each non-blank line, so a
                // new key lands before the blank lines that part two sections. With [Geral], A=1,
                // a blank line and [Banco], it goes from 1 to 2 and the entry is put above the
                // blank line.
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart >= 0) {
            if (keyIs(lines[i], chave)) {
                // The whole line is replaced, so the key takes the caller's spelling and any
                // quotes or spacing around the old value go.
                lines[i] = entry;
                done = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionStart < 0) {
            lines << (u'[' + secao.trimmed() + u']') << entry;
        } else {
            lines.insert(insertAt, entry);
        }
    }
    // The file is saved as UTF-8 with Windows line ends whatever it had before, so a Latin-1 file
    // is converted by its first save.
    return AppPaths::writeFileAtomically(arquivo, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
}

// ------------------------------------------------------------------ form routines

QString Classe_Controle(const QWidget* c) {
    if (!c) return QString();
    const QByteArray own = c->metaObject()->className();
    if (LumoText::isLumoText(c)) return QStringLiteral("Lumo_Text");
    // The caption and text box inside a labelled box are part of it.
    if (LumoText::isInsideLumoText(c)) return QString();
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

// Tries the types in the same order as Define_Texto; keep the two in step. Other widgets fall back
// on a "Text" property, which reads as empty if it was never set, and a null pointer gives an
// empty string.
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

// On a combo box that is not editable, setCurrentText only selects an item with that exact text
// and changes nothing when there is none.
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
    const QSize size = janela->frameGeometry().size();
    // The result is relative to the window's own screen, hence the g.x() and g.y() added below. On
    // a 1920 x 1080 screen that starts at x = 1920, a 461 x 300 window gets left = floor(729.5) =
    // 729 and top = 390, and moves to (2649, 390). A window larger than the screen gets a negative
    // offset and overhangs on both sides.
    const int top = static_cast<int>(std::floor((g.height() - size.height()) / 2.0));
    const int left = static_cast<int>(std::floor((g.width() - size.width()) / 2.0));
    janela->move(g.x() + left, g.y() + top);
}

namespace {
// Walks all descendants, not just direct children, and picks the action by class name; the static
// casts below rely on Classe_Controle having tested the type. With semCombo set, both combo boxes
// and Lumo_Text controls keep their content.
void limpa(QWidget* janela, bool semCombo) {
    const QList<QWidget*> controls = janela->findChildren<QWidget*>();
    for (QWidget* c : controls) {
        const QString k = Classe_Controle(c);
        if (k == QLatin1String("TextBox")) {
            Define_Texto(c, QString());
        } else if (k == QLatin1String("Lumo_Text")) {
            if (!semCombo) LumoText::fromWidget(c)->setText(QString());
        } else if (k == QLatin1String("MaskEdBox")) {
            auto* m = static_cast<MaskedEdit*>(c);
            // An empty masked box still shows its mask, so it is given its own EmptyText and not
            // an empty string.
            m->setText(m->EmptyText());
        } else if (k == QLatin1String("ComboBox")) {
            if (!semCombo) {
                auto* combo = static_cast<QComboBox*>(c);
                combo->setCurrentIndex(-1);
                if (combo->isEditable()) combo->clearEditText();  // a typed text goes too
            }
        } else if (k == QLatin1String("ListBox")) {
            // Removes the items themselves, not just the selection, so the window has to fill the
            // list again.
            static_cast<QListWidget*>(c)->clear();
        } else if (k == QLatin1String("CheckBox")) {
            static_cast<QCheckBox*>(c)->setChecked(false);
        }
    }
}
}  // namespace

void Limpa_Controles(QWidget* janela) { limpa(janela, false); }
void Limpa_Controles_Sem_Combo(QWidget* janela) { limpa(janela, true); }

// Marks the field that has the focus, and undoes the marking when called with false. Colour
// applies to whatever control is passed, but bold and selection only to text and masked boxes.
// Selecting the content lets the next keystroke replace it.
void Destaca_Campo(QWidget* controle, bool focado) {
    setBackColor(controle, focado ? VbColors::Focused : VbColors::White);
    const QString k = Classe_Controle(controle);
    if (k == QLatin1String("TextBox") || k == QLatin1String("MaskEdBox")) {
        QFont f = controle->font();
        f.setBold(focado);
        controle->setFont(f);
        if (focado) {
            if (auto* l = qobject_cast<QLineEdit*>(controle)) {
                const int len = static_cast<int>(Texto_Controle(controle).size());
                l->setSelection(0, len);
            } else if (auto* p = qobject_cast<QPlainTextEdit*>(controle)) {
                p->selectAll();
            }
        }
    }
}

void Define_Foco(QWidget* controle) {
    // isHidden is used and not isVisible: a child of a window not yet shown is not hidden, so a
    // load step can already choose the first field.
    if (!controle || controle->isHidden()) return;
    if (!controle->isEnabled()) return;
    controle->setFocus(Qt::OtherFocusReason);
}

// Keeps the digits (48 to 57) and backspace (8) and turns other codes into 0: "5" (53) passes,
// while "a" (97) becomes 0. The argument itself is changed, and the same value is returned.
int Filtra_Numero(int& KeyAscii) {
    if (!((KeyAscii >= 48 && KeyAscii <= 57) || KeyAscii == 8)) KeyAscii = 0;
    return KeyAscii;
}

int Converte_Maiuscula(int& KeyAscii) {
    // Only a to z are shifted, so 97 becomes 65; accented letters lie outside the range and stay
    // as typed.
    if (KeyAscii >= 97 && KeyAscii <= 122) KeyAscii -= 32;
    return KeyAscii;
}

bool Valida_Email(QWidget* controle) {
    const QString s = Texto_Controle(controle);
    const bool invalido = s.size() < 7 || !s.contains(u'@') || !s.contains(u'.') || s.contains(u' ');
    if (!invalido) return true;
    Seams::MsgBox(QStringLiteral("Email inválido"), Seams::Buttons::Ok, Seams::Icon::Critical);
    controle->setFocus(Qt::OtherFocusReason);
    return false;
}

bool Valida_Telefone(MaskedEdit* controle) {
    const QString s = controle->Text();
    // An underscore stands for a mask position not yet filled in, so a partly typed number is
    // refused, as is one with a space.
    if (!s.contains(u'_') && !s.contains(u' ')) return true;
    Seams::MsgBox(QStringLiteral("Telefone inválido"), Seams::Buttons::Ok, Seams::Icon::Critical);
    controle->setFocus(Qt::OtherFocusReason);
    return false;
}

bool Valida_Hora(MaskedEdit* caixa, bool vazioPermitido, bool focoNoErro) {
    // QTime has no 24:00, so midnight at the end of the day is rewritten in the box as the last
    // minute that parses.
    if (caixa->Text() == QLatin1String("24:00")) caixa->setText(QStringLiteral("23:59"));
    const QString t = caixa->Text();
    if (vazioPermitido && (t.trimmed().isEmpty() || t == QLatin1String("__:__"))) return true;
    if (!vazioPermitido && t == QLatin1String("__:__")) {
        Seams::MsgBox(QStringLiteral("hora Obrigatória "), Seams::Buttons::Ok, Seams::Icon::Exclamation,
                      QStringLiteral("Ajuda"));
        if (focoNoErro) Define_Foco(caixa);
        return false;
    }
    const QTime tm = QTime::fromString(t, QStringLiteral("HH:mm"));
    // Formatting the parsed time and comparing it with the text demands the full two-digit form:
    // "7:05" would come back as "07:05" and is refused even if it parsed.
    if (tm.isValid() && tm.toString(QStringLiteral("HH:mm")) == t) return true;
    // With focoNoErro the wrong hour is replaced by the empty mask; without it the typed text
    // stays in the box.
    if (focoNoErro) {
        caixa->setFocus(Qt::OtherFocusReason);
        caixa->setText(QStringLiteral("__:__"));
    }
    Seams::MsgBox(QStringLiteral("hora Inválida"), Seams::Buttons::Ok, Seams::Icon::Critical, QStringLiteral("Ajuda"));
    Define_Foco(caixa);
    return false;
}

// Qt keeps override cursors on a stack, and the loop in the other branch empties it, so a single
// call with false ends the wait after any number of calls with true.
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
    // Lets the label repaint before the caller goes on to block the event loop. Other pending
    // events run here as well, so handlers may be entered in the middle of the caller's work.
    QApplication::processEvents();
}

// nearbyint follows the current rounding mode, which by default sends halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4.
long long Arredonda_Par(double v) { return static_cast<long long>(std::nearbyint(v)); }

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
    // Centring wins over right alignment and ignores X; with right, X is the edge where the text
    // ends. On a page 10000 wide, a text 2000 wide starts at 4000 when centred, and at 8000 when
    // right-aligned to X = 10000.
    if (o.centre) x = (scaleWidth - width) / 2.0;
    else if (o.right) x = X - width;
    // drawText places the baseline, so the ascent is added to make Y the top of the line.
    p.drawText(QPointF(x, Y + fm.ascent()), texto);
    // Callers can pass the result as the next Y. Being a short, it holds positions up to 32767
    // twips, about 22.7 inches.
    return static_cast<short>(Arredonda_Par(Y + fm.height()));
}

// Scrolls the text area to its end, and does nothing if the window is not loaded. The window and
// the box are found by name, so renaming either one stops the scrolling without any error.
void Rola_Anamnese_Fim() {
    VForm* f = Forms::ifLoaded(QStringLiteral("Frm_Paciente"));
    if (!f) return;
    if (auto* box = f->findChild<QAbstractScrollArea*>(QStringLiteral("Txt_TEXTO")))
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
}

void Inicia_Controles_XP() {
    // The toolkit styles its controls by itself: nothing to prepare.
}

void Mostra_Erro(const DbError& e) {
    // The number is filled in first and the text last, so a "%1" inside the database's own message
    // is not taken for a placeholder.
    Seams::MsgBox(QStringLiteral("Erro %1\n%2").arg(e.number()).arg(e.text()), Seams::Buttons::Ok,
                  Seams::Icon::Critical);
}

}  // namespace Funcoes_Gerais
