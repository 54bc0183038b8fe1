#pragma once
// The program's version strings. They are generated at build time from the
// project version into the program's version block (one string table in the
// usual form of version resources) and read once into ProgramVersion.
#include <QList>
#include <QString>

struct ProgramVersionRecord {
  QString Comments;
  QString CompanyName;
  QString FileDescription;
  QString LegalCopyright;
  QString OriginalFilename;
  QString ProductName;
  QString ProductVersion;
  QString FileVersion;
  QString InternalName;
  QString LegalTrademarks;
};

// Filled before main() runs and read-only afterwards. Code that itself runs
// during static initialisation calls ReadProgramVersion() first.
extern ProgramVersionRecord ProgramVersion;

// Fills ProgramVersion from the program's own version block.
void ReadProgramVersion();

// One string table of a version block (one per language and code page).
struct VersionStringEntry {
  QString Key;
  QString Value;
};
using VersionStringTable = QList<VersionStringEntry>;

// The string tables of this program, built from the generated version strings.
QList<VersionStringTable> ProgramVersionStringTables();

// Reader over a version block's string tables.
class TVersionInfo {
public:
  // Loads the program's own version block.
  TVersionInfo();
  // Loads the given tables instead (another module's block).
  void Load(const QList<VersionStringTable> &Tables);

  // The value of Key (compared with regard to case) from the last table that
  // holds it; empty when no table does. At most 255 characters.
  QString GetValue(const QString &Key) const;

  QString Comments() const { return GetValue(QStringLiteral("Comments")); }
  QString CompanyName() const { return GetValue(QStringLiteral("CompanyName")); }
  QString FileDescription() const { return GetValue(QStringLiteral("FileDescription")); }
  QString LegalCopyright() const { return GetValue(QStringLiteral("LegalCopyright")); }
  QString OriginalFilename() const { return GetValue(QStringLiteral("OriginalFilename")); }
  QString ProductName() const { return GetValue(QStringLiteral("ProductName")); }
  QString ProductVersion() const { return GetValue(QStringLiteral("ProductVersion")); }
  QString FileVersion() const { return GetValue(QStringLiteral("FileVersion")); }
  QString InternalName() const { return GetValue(QStringLiteral("InternalName")); }
  QString LegalTrademarks() const { return GetValue(QStringLiteral("LegalTrademarks")); }

private:
  QList<VersionStringTable> tables_;
};
