#pragma once
// Where the program lives. Everything the player keeps (settings, playlist,
// library, presets, list files, working folders) lies beside the executable,
// so every file name the program owns is derived from these three routines.
#include <QString>

// Full path of the running executable, read from /proc/self/exe.
QString ProgramExecutablePath();
// Replaces the executable path for the rest of the run (tests put the
// program "into" a temporary folder this way). An empty path restores the
// real one.
void SetProgramExecutablePath(const QString &path);
// Folder of the executable, without a trailing "/".
QString ProgramFolderPath();
// The executable's path with its extension changed to ext (which carries its
// dot): ".ini" gives ".../velmap5.ini". A name without an extension gets ext
// appended.
QString ProgramFileWithExtension(const QString &ext);
