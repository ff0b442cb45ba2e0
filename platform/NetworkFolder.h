#pragma once
// A database file in a folder shared over the network cannot be locked safely
// between machines: the engine's locks either fail on every write or are
// switched off by the mount and the file is corrupted. Such files are refused.

#include <QString>

namespace NetworkFolder {

// The name of the network file system for a statfs type (and, for FUSE, the
// mount's subtype such as "sshfs"); empty when the type is a local one.
QString networkTypeName(unsigned long statfsType, const QString& fuseSubtype = {});

// The network file system the folder of `path` lives on, or empty.
QString networkTypeOf(const QString& path);

// The message shown when a database file on such a folder is refused.
QString refusalMessage(const QString& path, const QString& typeName);

}  // namespace NetworkFolder
