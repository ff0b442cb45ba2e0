#pragma once
// Hidden lists that complete what the user types from values already in the
// database (patient names, cities, districts, birthplaces, appointment notes).

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QLineEdit;

// A hidden list box: items in load order, an index (-1: no selection).
// A key typed against 100,000 names is a binary search, not a pass over every
// name: over the items themselves while they were loaded in alphabetical
// order (as the lists are loaded), else over a folded and sorted copy of
// them built on first use.
class TypeAheadList {
public:
    void Clear();
    void AddItem(const QString& s);
    // Adds the text unless an item already equals it without regard to case
    // (the lists of distinct cities, districts, birthplaces and notes).
    void AddDistinct(const QString& s);
    int ListCount() const { return static_cast<int>(m_items.size()); }
    QString List(int i) const { return m_items.value(i); }
    int ListIndex() const { return m_index; }
    void setListIndex(int i) { m_index = (i >= 0 && i < ListCount()) ? i : -1; }
    QString Text() const { return m_index >= 0 ? m_items[m_index] : QString(); }
    // Index of the first item that begins with the text, without regard to
    // case (accented letters included); -1 when none does.
    int FindString(const QString& prefix) const;
    const QStringList& Items() const { return m_items; }

private:
    void buildIndex() const;
    QStringList m_items;
    int m_index = -1;
    // (folded item, position in load order), sorted; built on first use.
    mutable std::vector<std::pair<QString, int>> m_sorted;
    mutable bool m_indexed = false;
    // Every item was added in alphabetical order after the one before.
    bool m_inOrder = true;
};

// The five lists the main window keeps for the whole run.
namespace HiddenLists {
TypeAheadList& List1();  // patient names
TypeAheadList& List2();  // cities
TypeAheadList& List3();  // districts
TypeAheadList& List4();  // birthplaces
TypeAheadList& List5();  // appointment notes
}  // namespace HiddenLists

void Carrega_Nomes_Pacientes();
void Carrega_Cidades();
void Carrega_Bairros();
void Carrega_Naturalidades();
void Carrega_Obs_Agenda();
// The four lists of the patient register (names, cities, districts,
// birthplaces), each tried; the first failure is thrown after the others
// were read.
void Carrega_Listas_Pacientes();
// Reads the four lists again when another workstation (or this one) changed
// what they hold since they were read: a look at one row when nothing did.
// True when they were read again; a failure leaves them as they were, to be
// tried again at the next look.
bool Atualiza_Listas_Pacientes();
// Reads the notes list again when a note was written, or the last booking
// of one deleted, since it was read (here or at another workstation): a
// look at one row when nothing was. Same failure rule as above.
bool Atualiza_Obs_Agenda();
// A value just saved joins its list of distinct values at once (the empty
// first item included when the list was empty), instead of a reload.
void Lembra_Valor(TypeAheadList& list, const QString& valor);

// What completion needs of a box: its text, caret and selection.
struct CompletionBox {
    std::function<QString()> text;
    std::function<void(const QString&)> setText;
    std::function<int()> selStart;
    std::function<void(int start, int length)> select;
};
CompletionBox completionBoxOf(QLineEdit* edit);

namespace TypeAhead {
// The key-press step of a type-ahead box: remembers a Backspace.
void KeyPress(int KeyAscii);
// The change step of a type-ahead box. Windows call it for the user's edits
// only: a text set by code (a loaded record, a hand-back) is never completed.
// `nameBox` marks the name boxes that honour Sem_Autocompletar.
void Completa(const CompletionBox& box, TypeAheadList& list, bool nameBox);
}  // namespace TypeAhead
