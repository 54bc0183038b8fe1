#pragma once
// Remembered search texts of the search dialogs, kept in the settings file
// under a section of their own (keys "H0", "H1", ...).
#include <QString>
#include <QStringList>

// A new text goes to the top; beyond Limit the oldest goes. A text already
// remembered stays where it is.
void AddToSearchHistory(QStringList &History, const QString &Text, int Limit);
// The non-empty values of keys H0 .. H(Limit-1); an unreadable file gives none.
QStringList LoadSearchHistory(const QString &IniFileName, const QString &Section, int Limit);
// Writes item i under key "H" + i, other sections untouched; failures are ignored.
void SaveSearchHistory(const QString &IniFileName, const QString &Section, const QStringList &History);
