// The library window offscreen: the file read at show and written back at
// hide, sorting by header clicks, the status text.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include "core/ProgramPaths.h"
#include "core/SettingsFunctionsToINIFiles.h"
#include "core/UserPrompts.h"
#include "player/VELMAP_Database.h"
#include "skin/SkinControlValues.h"
#include "skin/skinunittemplatevariables.h"
#include "support/TestUtil.h"

namespace {

class LibraryWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    SetProgramExecutablePath(Folder.filePath(QStringLiteral("velmap5")));
    InitSettingsTable();
    Previous = SetPrompts(std::make_unique<RecordingPrompts>());
  }
  void TearDown() override {
    SetPrompts(std::move(Previous));
    SetProgramExecutablePath(QString());
  }
  static QByteArray FileOf(std::initializer_list<const char *> Artists) {
    QByteArray Bytes;
    for (const char *Artist : Artists) {
      TLibraryForSongsItem Item;
      Item.ArtistName = QString::fromUtf8(Artist);
      Item.FullPathAndFilename = QStringLiteral("/m/%1.mp3").arg(Item.ArtistName);
      AppendLibraryForSongsItem(Bytes, Item);
    }
    return Bytes;
  }
  QTemporaryDir Folder;
  std::unique_ptr<UserPrompts> Previous;
};

TEST_F(LibraryWindowTest, ShowReadsHideWritesAndHeaderClicksSortBothWays) {
  const QByteArray Bytes = FileOf({"b", "c", "a"});
  testutil::WriteFile(LibraryFileName(), Bytes);
  TVELMAP_DatabaseForm Form;
  Form.resize(500, 300);
  Form.show();
  ASSERT_TRUE(Form.LibraryItems);
  ASSERT_EQ(Form.LibraryItems->Count(), 3);
  TLibraryTableModel *Model = Form.Model();
  const int Artist = Model->GridColumnOf(idLib_ArtistName);
  auto Artists = [&] {
    QStringList Out;
    for (int r = 0; r < Model->rowCount(); ++r) Out << Model->data(Model->index(r, Artist)).toString();
    return Out;
  };
  Form.CDDatabaseStringGrid->horizontalHeader()->sectionClicked(Artist);
  EXPECT_EQ(Artists(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(Form.SortColumn, Artist);
  Form.CDDatabaseStringGridHeaderClick(Artist);
  EXPECT_EQ(Artists(), (QStringList{"c", "b", "a"}));

  Form.Timer1Timer();
  EXPECT_EQ(GetControlText(CDDatabaseForm_DBTextWindow), QStringLiteral("Total Songs: 3"));

  ASSERT_TRUE(Model->DeleteRow(0));  // "c"
  Form.hide();
  EXPECT_FALSE(Form.LibraryItems);
  // Sorting never reorders the file: insertion order stays.
  EXPECT_EQ(testutil::ReadFile(LibraryFileName()), FileOf({"b", "a"}));
  EXPECT_EQ(Form.Model()->rowCount(), 1);  // the blank row of an empty grid
}

TEST_F(LibraryWindowTest, AnIncompleteColumnOrderFallsBackToTheDefault) {
  testutil::WriteFile(LibraryFileName(), QByteArray());
  Options_Lib_ColumnsOrderString.Value = QStringLiteral("1,2,");
  TVELMAP_DatabaseForm Form;
  Form.show();
  EXPECT_EQ(Options_Lib_ColumnsOrderString.Value, QString::fromLatin1(DefaultLibraryColumnsOrder));
  EXPECT_EQ(Form.Model()->columnCount(), 16);
  Form.hide();
}

}  // namespace
