/*
 * Walks a result held wholly in memory, with a position that runs from -1 (before the first row)
 * to Size() (past the last). The moves change it, and Field reads the row it stands on. A separate
 * mark of the furthest row reached feeds RecordCount, so moving back never lowers the count.
 */
#include "platform/Recordset.h"

#include <algorithm>

Recordset::Recordset(QStringList fields, std::vector<std::vector<QVariant>> rows)
    : m_fields(std::move(fields)), m_rows(std::move(rows)), m_pos(0), m_reached(m_rows.empty() ? 0 : 1) {}

int Recordset::RecordCount() const { return m_reached; }

// On an empty result the moves to an end leave it at end-of-file, so a loop
// "move first, read until end" simply reads nothing.
void Recordset::MoveFirst() { m_pos = 0; }
void Recordset::MoveNext() {
    if (IsEOF()) throw DbError(DbErrors::NoCurrentRecord, "Nenhum registro atual.");
    ++m_pos;
    // With 3 rows the mark goes 1, 2, 3; the step past the last row gives min(4, 3), so it stays
    // at 3.
    m_reached = std::max(m_reached, std::min(m_pos + 1, Size()));
}
void Recordset::MovePrevious() {
    if (m_pos < 0) throw DbError(DbErrors::NoCurrentRecord, "Nenhum registro atual.");
    --m_pos;
}
void Recordset::MoveLast() {
    if (m_rows.empty()) return;
    m_pos = Size() - 1;
    m_reached = Size();
}
void Recordset::Close() {
    m_rows.clear();
    m_fields.clear();
    m_pos = 0;
    m_reached = 0;
}

int Recordset::fieldIndex(QStringView name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (QStringView(m_fields[i]).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant Recordset::Field(QStringView name) const {
    const int i = fieldIndex(name);
    // The name is checked before the position, so an unknown field is reported as such even when
    // there is no current row.
    if (i < 0) throw DbError(DbErrors::UnknownQuery, QStringLiteral("Item não encontrado nesta coleção: %1").arg(name));
    if (m_pos < 0 || IsEOF()) throw DbError(DbErrors::NoCurrentRecord, "Nenhum registro atual.");
    return m_rows[static_cast<std::size_t>(m_pos)][static_cast<std::size_t>(i)];
}

QString Recordset::Text(QStringView name) const {
    const QVariant v = Field(name);
    return v.isNull() ? QString() : v.toString();
}
