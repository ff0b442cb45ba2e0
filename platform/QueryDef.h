#pragma once
// A stored query of the catalogue, taken by name and made ready for one run.

#include "platform/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class Database;
struct QueryEntry;

enum class QueryKind { Select, Action };

// One catalogue entry prepared for a run. Parameters are set by name, in any
// letter case; an unknown name is an error and so is running with one unset.
class QueryDef {
public:
    QueryDef() = default;
    QueryDef(Database* db, const struct QueryEntry* entry);

    QueryDef& SetParameter(QStringView name, const QVariant& value);
    QueryDef& operator()(QStringView name, const QVariant& value) { return SetParameter(name, value); }
    QueryDef& SetParameter(const char* name, const QVariant& value) { return SetParameter(QString::fromUtf8(name), value); }
    QueryDef& operator()(const char* name, const QVariant& value) { return SetParameter(QString::fromUtf8(name), value); }
    Recordset OpenRecordset();
    // Returns the number of rows the action touched.
    int Execute();

    QString Name() const;
    QueryKind Kind() const;
    QStringList ParameterNames() const;

private:
    std::vector<QVariant> boundValues() const;
    Database* m_db = nullptr;
    const QueryEntry* m_entry = nullptr;
    std::vector<QVariant> m_values;
    std::vector<bool> m_set;
};
