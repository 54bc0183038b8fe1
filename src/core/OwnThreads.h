#pragma once
// The program's own threads carry names that begin with OwnThreadPrefix (15
// bytes in all at most, the system's limit), so that a check can tell them
// from the toolkit's and the sound system's threads. An unnamed thread takes
// the name of the one that started it: our threads name themselves first.
#include <QStringList>

inline constexpr char OwnThreadPrefix[] = "vm5-";

// Names the calling thread; Name begins with OwnThreadPrefix.
void NameOwnThread(const char *Name);

// The names of this process's threads, other than the calling one, that are
// ours: named with the prefix, or still carrying the process's own name.
QStringList OwnThreadsRunning();
