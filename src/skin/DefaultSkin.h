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
// A built-in bitmap in RGB32 (exact pixel values), its pixels read where they
// lie in the program; false when the built-in skin has no such picture. The
// text files are read with ReadBuiltInSkinFile, the pictures only here.
bool LoadBuiltInSkinBitmap(const QString &baseName, QImage &bitmap);
// The base names of every built-in file and picture.
QStringList BuiltInSkinFileNames();

// The skin engine's start-up: makes the built-in files available and sets the
// constant control sets and the engine's first values. Runs once, before the
// first skin load; later calls do nothing.
void InitialiseSkinEngine();
