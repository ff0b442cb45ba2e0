#include "controls/TypeAhead.h"

#include "controls/Rotinas_Formulario.h"
#include "platform/TextCompare.h"

#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <optional>

void TypeAheadList::Clear() {
    m_items.clear();
    m_index = -1;
    m_sorted.clear();
    m_indexed = false;
    m_inOrder = true;
}

void TypeAheadList::AddItem(const QString& s) {
    const int pos = static_cast<int>(m_items.size());
    if (m_inOrder && pos > 0 && TextCompare::compare(m_items.back(), s) > 0) m_inOrder = false;
    m_items << s;
    if (!m_indexed) return;
    std::pair<QString, int> e{s.toCaseFolded(), pos};
    m_sorted.insert(std::upper_bound(m_sorted.begin(), m_sorted.end(), e), std::move(e));
}

void TypeAheadList::AddDistinct(const QString& s) {
    if (m_inOrder) {
        // Equal without regard to case is equal in alphabetical order.
        const auto it = std::lower_bound(m_items.cbegin(), m_items.cend(), s,
                                         [](const QString& e, const QString& k) { return TextCompare::compare(e, k) < 0; });
        if (it != m_items.cend() && TextCompare::compare(*it, s) == 0) return;
        AddItem(s);
        return;
    }
    buildIndex();
    const QString f = s.toCaseFolded();
    const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), f,
                                     [](const std::pair<QString, int>& e, const QString& k) { return e.first < k; });
    if (it != m_sorted.end() && it->first == f) return;
    AddItem(s);
}

void TypeAheadList::buildIndex() const {
    if (m_indexed) return;
    m_sorted.clear();
    m_sorted.reserve(static_cast<std::size_t>(m_items.size()));
    for (int i = 0; i < m_items.size(); ++i) m_sorted.emplace_back(m_items[i].toCaseFolded(), i);
    std::sort(m_sorted.begin(), m_sorted.end());
    m_indexed = true;
}

int TypeAheadList::FindString(const QString& prefix) const {
    if (prefix.isEmpty()) return m_items.isEmpty() ? -1 : 0;
    if (m_inOrder) {
        // The items that begin with the prefix lie among those whose letters
        // begin with its letters; the first of them in the list wins.
        auto it = std::partition_point(m_items.cbegin(), m_items.cend(),
                                       [&](const QString& e) { return TextCompare::comparePrefix(e, prefix) < 0; });
        for (; it != m_items.cend() && TextCompare::comparePrefix(*it, prefix) == 0; ++it)
            if (TextCompare::startsWith(*it, prefix)) return static_cast<int>(it - m_items.cbegin());
        return -1;
    }
    buildIndex();
    const QString p = prefix.toCaseFolded();
    // Items beginning with the prefix sit together in folded order; the one
    // loaded first among them wins.
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), p,
                               [](const std::pair<QString, int>& e, const QString& k) { return e.first < k; });
    int best = -1;
    for (; it != m_sorted.end() && it->first.startsWith(p); ++it)
        if (best < 0 || it->second < best) best = it->second;
    return best;
}

namespace HiddenLists {
TypeAheadList& List1() { static TypeAheadList l; return l; }
TypeAheadList& List2() { static TypeAheadList l; return l; }
TypeAheadList& List3() { static TypeAheadList l; return l; }
TypeAheadList& List4() { static TypeAheadList l; return l; }
TypeAheadList& List5() { static TypeAheadList l; return l; }
}  // namespace HiddenLists

namespace {
// Every name in alphabetical order, without regard to case (patients of one
// name in the order they were registered); an empty first item when the
// table has any row. Read from the name index alone, never the whole rows.
void carregaNomes(TypeAheadList& list) {
    list.Clear();
    // Row by row, nothing kept but the names: the start-up waits for this.
    // The server has no way to name the index; it picks its own way to read.
    struct Nome {
        quint64 chave;  // orders as the names do, as far as it can tell them apart
        QString nome;
        qint64 id;
    };
    std::vector<Nome> nomes;
    bool algum = false;
    Banco_Dados->ForEachRow(VORLEN_SERVER_FORM("SELECT nome, id_paciente FROM Paciente INDEXED BY ix_paciente_nome",
                                               "SELECT nome, id_paciente FROM Paciente"),
                            [&](const Database::RowReader& row) {
                                algum = true;
                                if (!row.isNull(0)) {
                                    QString nome = row.text(0);
                                    const quint64 chave = TextCompare::sortKey(nome);
                                    nomes.push_back({chave, std::move(nome), row.number(1)});
                                }
                                return true;
                            });
    if (!algum) return;
    std::sort(nomes.begin(), nomes.end(), [](const Nome& a, const Nome& b) {
        if (a.chave != b.chave) return a.chave < b.chave;
        const int c = TextCompare::compare(a.nome, b.nome);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    list.AddItem(QString());
    for (const Nome& n : nomes) list.AddItem(n.nome);
    list.FindString(QStringLiteral(" "));  // ready now, not at the first key
}

// The distinct values of a column as its grouping gives them: an empty first
// item when the table has any row, then each value once without regard to
// case, in the database's text order. The file's values are grouped here,
// as the engine would group them, for a fraction of its time.
void carregaDistintos(TypeAheadList& list, FixedSql grouped, FixedSql fileValues) {
    list.Clear();
    bool algum = false;
    std::vector<QString> valores;
    if (Banco_Dados->IsServer()) {
        // Grouped by the server, in one answer rather than row by row.
        Recordset rs = Banco_Dados->OpenRecordset(grouped);
        algum = rs.Size() > 0;
        for (int i = 0; i < rs.Size(); ++i)
            if (!rs.Row(i)[0].isNull()) valores.push_back(rs.Row(i)[0].toString());
    } else {
        Banco_Dados->ForEachRow(fileValues, [&](const Database::RowReader& row) {
            algum = true;
            if (!row.isNull(0)) valores.push_back(row.text(0));
            return true;
        });
        valores = TextCompare::groupIndexValues(std::move(valores));
    }
    if (!algum) return;
    list.AddItem(QString());
    for (const QString& v : valores) list.AddItem(v);
    list.FindString(QStringLiteral(" "));
}
}  // namespace

// Each loader leaves in Texto_SQL the statement its list stands for, in the
// words the rest of the program knows it by (which list was loaded last);
// what runs is the same selection read from the column's index, worded per
// engine.
void Carrega_Nomes_Pacientes() {
    Texto_SQL = QStringLiteral("SELECT Nome, Id_paciente FROM paciente");
    carregaNomes(HiddenLists::List1());
}
void Carrega_Cidades() {
    Texto_SQL = QStringLiteral("SELECT cidade FROM paciente GROUP BY CIDADE");
    carregaDistintos(HiddenLists::List2(), VORLEN_GROUPED_VALUES("Paciente", "Cidade"),
                     VORLEN_FILE_INDEX_VALUES("Paciente", "Cidade"));
}
void Carrega_Bairros() {
    Texto_SQL = QStringLiteral("SELECT bairro FROM paciente GROUP BY bairro");
    carregaDistintos(HiddenLists::List3(), VORLEN_GROUPED_VALUES("Paciente", "Bairro"),
                     VORLEN_FILE_INDEX_VALUES("Paciente", "Bairro"));
}
void Carrega_Naturalidades() {
    Texto_SQL = QStringLiteral("SELECT a_natu FROM paciente GROUP BY a_natu");
    carregaDistintos(HiddenLists::List4(), VORLEN_GROUPED_VALUES("Paciente", "a_natu"),
                     VORLEN_FILE_INDEX_VALUES("Paciente", "a_natu"));
}
void Carrega_Obs_Agenda() {
    Texto_SQL = QStringLiteral("SELECT obs FROM agenda GROUP BY obs");
    carregaDistintos(HiddenLists::List5(), VORLEN_GROUPED_VALUES("Agenda", "obs"),
                     VORLEN_FILE_INDEX_VALUES("Agenda", "obs"));
}

namespace {
// What a group of lists was read at, and from which database; none while one
// of them could not be read.
struct VersaoLida {
    const Database* base = nullptr;
    QVariant versao;
    bool vale(const QVariant& agora) const {
        return base == Banco_Dados.get() && !versao.isNull() && agora == versao;
    }
};
VersaoLida g_pacientes, g_notas;

QVariant versaoDe(const char* tabela) {
    Recordset rs = Banco_Dados->OpenRecordset("SELECT versao FROM vorlen_alteracoes WHERE tabela = ?",
                                              {QString::fromLatin1(tabela)});
    return rs.Size() ? rs.Row(0)[0] : QVariant();
}

// Reads the lists again unless their value stayed as they were read at. The
// value is read before the lists: a change committed while they are read
// moves it again, and the next look reads them once more.
bool atualiza(VersaoLida& lida, const char* tabela, const std::function<void()>& carrega) {
    const QVariant agora = versaoDe(tabela);
    if (lida.vale(agora)) return false;
    lida = {};
    carrega();
    if (!agora.isNull()) lida = {Banco_Dados.get(), agora};
    return true;
}

// The lists only help typing: a window works without them, and the next
// look tries again.
bool semFalha(const std::function<bool()>& f) {
    try {
        return f();
    } catch (const DbError&) {
        return false;
    }
}

// The four lists of the patient register, each tried; the first failure is
// thrown after the others were read.
void carregaPacientes() {
    std::optional<DbError> falha;
    for (void (*carrega)() : {&Carrega_Bairros, &Carrega_Cidades, &Carrega_Naturalidades, &Carrega_Nomes_Pacientes}) {
        try {
            carrega();
        } catch (const DbError& e) {
            if (!falha) falha = e;
        }
    }
    if (falha) throw *falha;
}
}  // namespace

void Carrega_Listas_Pacientes() {
    g_pacientes = {};
    atualiza(g_pacientes, "Paciente", &carregaPacientes);
}

bool Atualiza_Listas_Pacientes() {
    return semFalha([] { return atualiza(g_pacientes, "Paciente", &carregaPacientes); });
}

bool Atualiza_Obs_Agenda() {
    return semFalha([] { return atualiza(g_notas, "Agenda", &Carrega_Obs_Agenda); });
}

void Lembra_Valor(TypeAheadList& list, const QString& valor) {
    if (list.ListCount() == 0) list.AddItem(QString());
    list.AddDistinct(valor);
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
            // What was typed stays as typed (a capital letter mended in a
            // stored name is the point of the edit); only the rest comes
            // from the entry.
            const QString typed = box.text();
            const QString item = list.Text();
            const QString completed = typed + item.mid(typed.size());
            if (typed != completed) box.setText(completed);
            box.select(s, static_cast<int>(completed.size()) - s);
        }
    }
    if (nameBox) Sem_Autocompletar = false;
}
}  // namespace TypeAhead
