#pragma once
// Targets that are no regular file, for the tests of what the program writes
// whole: a pipe, a character device and a link to one, made where the
// program is told to write.

#include <QString>
#include <functional>
#include <vector>

enum class TargetKind { Pipe, Device, LinkToDevice };

struct NonFileTarget {
    const char* name;
    TargetKind kind;
};
// Every kind, named for a test's trace.
const std::vector<NonFileTarget>& nonFileTargets();

// Makes one at `path` (its folder must exist). A device is a node of the
// null device of the test's own; where this process may not make device
// nodes, /dev/null itself stands in (through a link). False when nothing
// could be made.
bool makeNonFileTarget(TargetKind kind, const QString& path);

// What is at `path`, read without following a link, and what a link names:
// equal before and after a write means nothing there was replaced. The null
// device's state is part of it, so a write that went into it shows too.
QString nodeState(const QString& path);

// Makes each kind at `pathOf(kind)` and aims `write` at it (`write` drives
// the window and checks its message): each stays as it was, and nothing of
// the write is left beside it.
void expectEachNonFileTargetUntouched(const std::function<QString(TargetKind)>& pathOf,
                                const std::function<void(const QString& path)>& write);
// Whether a message says which kind of target refused the write.
bool namesTargetKind(const QString& message);
