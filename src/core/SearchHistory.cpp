/*
 * Keeps a most-recent-first list of search texts and moves it to and from the numbered keys H0,
 * H1, ... of one section of a settings file.
 */
#include "core/SearchHistory.h"

#include "core/IniFile.h"

void AddToSearchHistory(QStringList &History, const QString &Text, int Limit) {
  // An exact, case-sensitive duplicate leaves the list as it is, so repeating an older search does
  // not move it to the top.
  if (History.contains(Text)) return;
  History.insert(0, Text);
  while (History.size() > Limit) History.removeLast();
}

QStringList LoadSearchHistory(const QString &IniFileName, const QString &Section, int Limit) {
  QStringList History;
  TIniFile Ini(IniFileName);
  if (!Ini.Load()) return History;
  for (int i = 0; i < Limit; ++i) {
    const QString Value = Ini.ReadString(Section, QStringLiteral("H%1").arg(i), QString());
    // Empty values are skipped, so gaps close up: H0 "a", H1 empty, H2 "b" loads as the list a, b.
    if (!Value.isEmpty()) History.append(Value);
  }
  return History;
}

void SaveSearchHistory(const QString &IniFileName, const QString &Section, const QStringList &History) {
  TIniFile Ini(IniFileName);
  if (!Ini.Load()) return;  // an unreadable file is left alone
  for (int i = 0; i < History.size(); ++i) Ini.WriteString(Section, QStringLiteral("H%1").arg(i), History[i]);
  Ini.Save();
}
