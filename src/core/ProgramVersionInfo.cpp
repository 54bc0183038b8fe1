/*
 * Gathers the program's version strings, compiled in as macros, into one key/value table.
 * TVersionInfo holds such tables and looks keys up in them, and ReadProgramVersion copies each
 * value into the global ProgramVersion record, which the unit's static initialisation fills.
 */
#include "core/ProgramVersionInfo.h"

#include "VersionResource.h"

// Defined above ProgramVersionRead so that, within this unit, the record is constructed before
// that initialiser writes into it.
ProgramVersionRecord ProgramVersion;

namespace {
// Values of a version block are limited to 255 characters.
constexpr qsizetype MaxVersionValueLength = 255;

// The unit's initialisation: the record is ready before main() runs.
const bool ProgramVersionRead = (ReadProgramVersion(), true);
}  // namespace

QList<VersionStringTable> ProgramVersionStringTables() {
  const VersionStringTable table = {
      {QStringLiteral("Comments"), QStringLiteral(VELMORA_VERSION_COMMENTS)},
      {QStringLiteral("CompanyName"), QStringLiteral(VELMORA_VERSION_COMPANY_NAME)},
      {QStringLiteral("FileDescription"), QStringLiteral(VELMORA_VERSION_FILE_DESCRIPTION)},
      {QStringLiteral("LegalCopyright"), QStringLiteral(VELMORA_VERSION_LEGAL_COPYRIGHT)},
      {QStringLiteral("OriginalFilename"), QStringLiteral(VELMORA_VERSION_ORIGINAL_FILENAME)},
      {QStringLiteral("ProductName"), QStringLiteral(VELMORA_VERSION_PRODUCT_NAME)},
      {QStringLiteral("ProductVersion"), QStringLiteral(VELMORA_VERSION_PRODUCT_VERSION)},
      {QStringLiteral("FileVersion"), QStringLiteral(VELMORA_VERSION_FILE_VERSION)},
      {QStringLiteral("InternalName"), QStringLiteral(VELMORA_VERSION_INTERNAL_NAME)},
      {QStringLiteral("LegalTrademarks"), QStringLiteral(VELMORA_VERSION_LEGAL_TRADEMARKS)},
  };
  // A list of just this one table, so the override between tables in GetValue has nothing to
  // choose between here.
  return {table};
}

TVersionInfo::TVersionInfo() { Load(ProgramVersionStringTables()); }

void TVersionInfo::Load(const QList<VersionStringTable> &Tables) { tables_ = Tables; }

// Scans every table and keeps the match from the last table holding Key; a key found nowhere gives
// an empty string. A 300-character value comes back as its first 255.
QString TVersionInfo::GetValue(const QString &Key) const {
  QString result;
  for (const VersionStringTable &table : tables_) {
    for (const VersionStringEntry &entry : table) {
      if (entry.Key == Key) {
        result = entry.Value;
        break;  // the first entry of a table counts; later tables override
      }
    }
  }
  return result.left(MaxVersionValueLength);
}

void ReadProgramVersion() {
  // Built from the compiled-in table by the default constructor.
  const TVersionInfo info;
  ProgramVersion.Comments = info.Comments();
  ProgramVersion.CompanyName = info.CompanyName();
  ProgramVersion.FileDescription = info.FileDescription();
  ProgramVersion.LegalCopyright = info.LegalCopyright();
  ProgramVersion.OriginalFilename = info.OriginalFilename();
  ProgramVersion.ProductName = info.ProductName();
  ProgramVersion.ProductVersion = info.ProductVersion();
  ProgramVersion.FileVersion = info.FileVersion();
  ProgramVersion.InternalName = info.InternalName();
  ProgramVersion.LegalTrademarks = info.LegalTrademarks();
}
