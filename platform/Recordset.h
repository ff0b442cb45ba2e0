#pragma once
// A select's rows as the windows read them: a snapshot with a current row,
// fields by name without regard to case, Null kept apart from "".

#include "platform/DbError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// A snapshot: every row is read when the select runs, so later changes of the
// file do not move under the reader.
class Recordset {
public:
    Recordset() = default;
    Recordset(QStringList fields, std::vector<std::vector<QVariant>> rows);

    // 0 when there are no rows; otherwise the number of rows reached so far
    // (at least 1 right after the open; all of them after MoveLast).
    int RecordCount() const;
    bool IsEOF() const { return m_pos >= static_cast<int>(m_rows.size()); }
    bool IsBOF() const { return m_rows.empty() || m_pos < 0; }
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    int AbsolutePosition() const { return m_pos; }

    // Field of the current row, by name without regard to case. A missing
    // field or no current row is a DbError. Null stays an invalid QVariant.
    QVariant Field(QStringView name) const;
    QVariant operator[](QStringView name) const { return Field(name); }
    // The field as text; Null reads "".
    QString Text(QStringView name) const;
    bool IsNull(QStringView name) const { return Field(name).isNull(); }
    bool HasField(QStringView name) const { return fieldIndex(name) >= 0; }
    QVariant Field(const char* name) const { return Field(QString::fromUtf8(name)); }
    QVariant operator[](const char* name) const { return Field(QString::fromUtf8(name)); }
    QString Text(const char* name) const { return Text(QString::fromUtf8(name)); }
    bool IsNull(const char* name) const { return IsNull(QString::fromUtf8(name)); }
    bool HasField(const char* name) const { return HasField(QString::fromUtf8(name)); }

    const QStringList& Fields() const { return m_fields; }
    int Size() const { return static_cast<int>(m_rows.size()); }
    const std::vector<QVariant>& Row(int i) const { return m_rows.at(static_cast<std::size_t>(i)); }
    void Close();

private:
    int fieldIndex(QStringView name) const;
    QStringList m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_pos = 0;
    int m_reached = 0;
};
