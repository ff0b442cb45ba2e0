#include "controls/TypeAhead.h"

#include "controls/Rotinas_Formulario.h"

#include <QLineEdit>

int TypeAheadList::FindString(const QString& prefix) const {
    const QString p = prefix.toCaseFolded();
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].toCaseFolded().startsWith(p)) return i;
    return -1;
}

namespace HiddenLists {
TypeAheadList& List1() { static TypeAheadList l; return l; }
TypeAheadList& List2() { static TypeAheadList l; return l; }
TypeAheadList& List3() { static TypeAheadList l; return l; }
TypeAheadList& List4() { static TypeAheadList l; return l; }
TypeAheadList& List5() { static TypeAheadList l; return l; }
}  // namespace HiddenLists

namespace {
void carrega(TypeAheadList& list, FixedSql sql, const QString& field) {
    list.Clear();
    Recordset rs = Banco_Dados->OpenRecordset(sql);
    if (rs.RecordCount() == 0) return;
    list.AddItem(QString());
    rs.MoveFirst();
    while (!rs.IsEOF()) {
        if (!rs.IsNull(field)) list.AddItem(rs.Field(field).toString());
        rs.MoveNext();
    }
}
}  // namespace

void Carrega_Nomes_Pacientes() {
    Texto_SQL = QStringLiteral("SELECT Nome, Id_paciente FROM paciente");
    carrega(HiddenLists::List1(), "SELECT Nome, Id_paciente FROM paciente", QStringLiteral("nome"));
}
void Carrega_Cidades() {
    Texto_SQL = QStringLiteral("SELECT cidade FROM paciente GROUP BY CIDADE");
    carrega(HiddenLists::List2(), "SELECT cidade FROM paciente GROUP BY CIDADE", QStringLiteral("Cidade"));
}
void Carrega_Bairros() {
    Texto_SQL = QStringLiteral("SELECT bairro FROM paciente GROUP BY bairro");
    carrega(HiddenLists::List3(), "SELECT bairro FROM paciente GROUP BY bairro", QStringLiteral("Bairro"));
}
void Carrega_Naturalidades() {
    Texto_SQL = QStringLiteral("SELECT a_natu FROM paciente GROUP BY a_natu");
    carrega(HiddenLists::List4(), "SELECT a_natu FROM paciente GROUP BY a_natu", QStringLiteral("a_natu"));
}
void Carrega_Obs_Agenda() {
    Texto_SQL = QStringLiteral("SELECT obs FROM agenda GROUP BY obs");
    carrega(HiddenLists::List5(), "SELECT obs FROM agenda GROUP BY obs", QStringLiteral("obs"));
}

CompletionBox completionBoxOf(QLineEdit* e) {
    return CompletionBox{
        [e] { return e->text(); },
        [e](const QString& s) { e->setText(s); },
        [e] { return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition(); },
        [e](int start, int len) {
            if (len > 0)
                e->setSelection(start + len, -len);  // caret stays at start, rest selected
            else
                e->setCursorPosition(start);
        }};
}

namespace TypeAhead {
void KeyPress(int KeyAscii) { Tecla_Apagar = (KeyAscii == 8); }

void Completa(const CompletionBox& box, TypeAheadList& list, bool nameBox) {
    if (Tecla_Apagar) return;
    if (!(nameBox && Sem_Autocompletar)) {
        const int i = list.FindString(box.text());
        list.setListIndex(i);
        if (list.ListIndex() != -1) {
            const int s = box.selStart();
            const QString item = list.Text();
            if (box.text() != item) box.setText(item);
            box.select(s, static_cast<int>(item.size()) - s);
        }
    }
    if (nameBox) Sem_Autocompletar = false;
}
}  // namespace TypeAhead
