#pragma once
// Targets that are no regular file, for the tests of what the program writes
// whole: a pipe, a character device and a link to one, made where the
// program is told to write.

#include <QString>
#include <functional>
#include <vector>

enum class SpecialKind { Pipe, Device, LinkToDevice };

struct SpecialFile {
    const char* name;
    SpecialKind kind;
};
// Every kind, named for a test's trace.
const std::vector<SpecialFile>& specialFiles();

// Makes one at `path` (its folder must exist). A device is a node of the
// null device of the test's own; where this process may not make device
// nodes, /dev/null itself stands in (through a link). False when nothing
// could be made.
bool makeSpecial(SpecialKind kind, const QString& path);

// What is at `path`, read without following a link, and what a link names:
// equal before and after a write means nothing there was replaced. The null
// device's state is part of it, so a write that went into it shows too.
QString nodeState(const QString& path);

// Makes each kind at `pathOf(kind)` and aims `write` at it (`write` drives
// the window and checks its message): each stays as it was, and nothing of
// the write is left beside it.
void expectEachSpecialUntouched(const std::function<QString(SpecialKind)>& pathOf,
                                const std::function<void(const QString& path)>& write);
// Whether a message says which kind of special file refused the write.
bool namesSpecialKind(const QString& message);
