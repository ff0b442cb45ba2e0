#pragma once
// The data environment: named commands over the program's connection that
// feed the printed reports and the search windows. Each command keeps its
// last result set until it is closed or run again.

#include "platform/Database.h"

#include <initializer_list>
#include <vector>

struct DeCommand {
    const char* name;
    std::vector<const char*> params;  // in order, as :name in the SQL
    const char* sql;
};

struct DeCommandRegistrar {
    DeCommandRegistrar(std::initializer_list<DeCommand> commands);
};

class DE {
public:
    // Closes the command's result set if open, then runs it with the values in
    // parameter order. Unknown command or wrong count: DbError.
    static Recordset& Run(QStringView command, const QVariantList& values = {});
    // The command's result set (empty when never run or closed).
    static Recordset& Result(QStringView command);
    static bool IsOpen(QStringView command);
    static void Close(QStringView command);
    static void CloseAll();
    static const DeCommand* Find(QStringView command);
    static Recordset& Run(const char* command, const QVariantList& values = {}) { return Run(QString::fromUtf8(command), values); }
    static Recordset& Result(const char* command) { return Result(QString::fromUtf8(command)); }
    static bool IsOpen(const char* command) { return IsOpen(QString::fromUtf8(command)); }
    static void Close(const char* command) { Close(QString::fromUtf8(command)); }
    static std::vector<const DeCommand*> All();
};
