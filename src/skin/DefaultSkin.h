#pragma once
// The built-in default skin "Default": its files are compiled into the
// program (generated at build time) and looked up by base name, and the skin
// engine's start-up sets the engine's first values.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The bytes of a built-in file by its base name ("Deck_Text", "velmapskin",
// "Deck_VolumeBar"); false when the built-in skin has no such file.
bool ReadBuiltInSkinFile(const QString &baseName, QByteArray &bytes);
// Decodes a built-in bitmap into RGB32 (exact pixel values); false when the
// built-in skin has no such file or it does not decode. The file's pages of
// the program are given back afterwards: the decoded picture is what stays.
bool DecodeBuiltInSkinBitmap(const QString &baseName, QImage &bitmap);
// The base names of every built-in file.
QStringList BuiltInSkinFileNames();

// The skin engine's start-up: makes the built-in files available and sets the
// constant control sets and the engine's first values. Runs once, before the
// first skin load; later calls do nothing.
void InitialiseSkinEngine();
