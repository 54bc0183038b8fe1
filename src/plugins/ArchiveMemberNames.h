#pragma once
// Names of archive members, as the archive plug-in reports them and as the
// program appends them to its extraction folders.
#include <QString>

// The name with "/" between folders and without leading "./" elements.
QString NormalizeArchiveMemberName(const QString &Name);
// True when Name stays below any folder it is appended to: not empty, not
// absolute, no ".." element (with "\" counted as a folder separator).
bool IsSafeArchiveMemberName(const QString &Name);
