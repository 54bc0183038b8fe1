/*
 * Checks the ProgramVersion record, which holds the build's name and version strings and stays the
 * same when it is read again. Also checks the lookup rules of TVersionInfo, which loads a list of
 * key-value tables.
 */
#include "core/ProgramVersionInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, RecordHoldsTheBuildsVersionStrings) {
  EXPECT_EQ(ProgramVersion.ProductName, QStringLiteral("Velmora Audio Player"));
  EXPECT_EQ(ProgramVersion.ProductVersion, QStringLiteral(VELMORA_PROJECT_VERSION));
  EXPECT_EQ(ProgramVersion.FileVersion, QStringLiteral(VELMORA_PROJECT_VERSION));
  EXPECT_EQ(ProgramVersion.OriginalFilename, QStringLiteral("velmap5"));
  EXPECT_EQ(ProgramVersion.InternalName, QStringLiteral("velmap5"));
  EXPECT_FALSE(ProgramVersion.LegalCopyright.isEmpty());
  EXPECT_FALSE(ProgramVersion.CompanyName.isEmpty());
  EXPECT_TRUE(ProgramVersion.LegalTrademarks.isEmpty());
  // Reading again gives the same record.
  ReadProgramVersion();
  EXPECT_EQ(ProgramVersion.ProductName, QStringLiteral("Velmora Audio Player"));
}

// A key found in a later table wins over an earlier one, values are cut to 255 characters, a
// present empty value and an absent key both give an empty string, and a lowercase key finds
// nothing.
TEST(ProgramVersion, GetValueRules) {
  TVersionInfo info;
  info.Load({
      {{"ProductVersion", "1.0"}, {"Comments", ""}, {"ProductVersion", "ignored"}},
      {{"CompanyName", QString(300, QLatin1Char('c'))}, {"ProductVersion", "2.0"}},
  });
  EXPECT_EQ(info.ProductVersion(), QStringLiteral("2.0"));  // the last table wins
  EXPECT_EQ(info.CompanyName(), QString(255, QLatin1Char('c')));
  EXPECT_EQ(info.Comments(), QString());         // present but empty
  EXPECT_EQ(info.LegalTrademarks(), QString());  // absent
  EXPECT_EQ(info.GetValue(QStringLiteral("productversion")), QString());
}

}  // namespace
