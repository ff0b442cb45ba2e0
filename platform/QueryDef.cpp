/*
 * Turns a catalogue entry into a database call: values are gathered by name, checked for
 * completeness, then handed to the Database with the entry's SQL. Two vectors, indexed like the
 * entry's parameter list, hold the values and whether each was given. A run does not clear them,
 * so a second run reuses the values. The database and the entry are borrowed pointers and must
 * stay alive while the object is used.
 */
#include "platform/QueryDef.h"

#include "platform/Database.h"
#include "platform/QueryCatalog.h"

QueryDef::QueryDef(Database* db, const QueryEntry* entry)
    : m_db(db), m_entry(entry), m_values(entry->params.size()), m_set(entry->params.size(), false) {}

QueryDef& QueryDef::SetParameter(QStringView name, const QVariant& value) {
    for (std::size_t i = 0; i < m_entry->params.size(); ++i) {
        if (QString::fromUtf8(m_entry->params[i]).compare(name, Qt::CaseInsensitive) == 0) {
            m_values[i] = value;
            m_set[i] = true;
            return *this;
        }
    }
    throw DbError(DbErrors::UnknownParameter,
                  QStringLiteral("Parâmetro desconhecido %1 na consulta %2").arg(name, Name()));
}

std::vector<QVariant> QueryDef::boundValues() const {
    // The flag decides, not the value: a Null set on purpose passes, while a parameter never set
    // throws before the database is reached.
    for (std::size_t i = 0; i < m_set.size(); ++i)
        if (!m_set[i])
            throw DbError(DbErrors::ParameterNotSet,
                          QStringLiteral("Parâmetro %1 da consulta %2 sem valor")
                              .arg(QString::fromUtf8(m_entry->params[i]), Name()));
    return m_values;
}

Recordset QueryDef::OpenRecordset() {
    if (m_entry->kind != QueryKind::Select)
        throw DbError(DbErrors::NotASelect, QStringLiteral("A consulta %1 não retorna registros").arg(Name()));
    return m_db->selectRaw(m_entry->sql, boundValues(), &m_entry->params);
}

int QueryDef::Execute() {
    if (m_entry->kind != QueryKind::Action)
        throw DbError(DbErrors::NotASelect, QStringLiteral("A consulta %1 não é uma ação").arg(Name()));
    return m_db->executeRaw(m_entry->sql, boundValues(), &m_entry->params);
}

// Gives an empty name for a default-built object; Kind, ParameterNames, SetParameter and both runs
// need an entry.
QString QueryDef::Name() const { return m_entry ? QString::fromUtf8(m_entry->name) : QString(); }
QueryKind QueryDef::Kind() const { return m_entry->kind; }
QStringList QueryDef::ParameterNames() const {
    QStringList out;
    for (const char* p : m_entry->params) out << QString::fromUtf8(p);
    return out;
}
