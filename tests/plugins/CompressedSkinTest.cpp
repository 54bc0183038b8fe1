// Compressed skins end to end: a ".vsk" made by the test is extracted through
// the archive plug-in into tempunzipped/skins, loaded, drawn from, and the
// folder is emptied again; a hostile one falls back to the built-in skin.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "core/Settings.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinControlValues.h"
#include "skin/SkinPainting.h"
#include "support/TestUtil.h"
#include "tests/plugins/InputPluginTestSupport.h"
#include "tests/skin/SkinTestSupport.h"

namespace {

const QRgb SkinColour = qRgb(10, 200, 30);

// A deck background of the built-in size in one colour, as BMP bytes.
QByteArray DeckBackground() {
  QImage Image;
  EXPECT_TRUE(LoadSkinBitmap(Image, "Default", "Deck_BackgroundImageNOTActive.bmp", false));
  Image.fill(SkinColour);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.convertToFormat(QImage::Format_RGB888).save(&Buffer, "BMP");
  return Bytes;
}

// The skin's files as archive members, read back from a folder skin.
QList<ArchiveMember> SkinMembers(const QString &Staging) {
  QList<ArchiveMember> Members;
  for (const QString &Name : QDir(Staging).entryList(QDir::Files, QDir::Name))
    Members.append(ArchiveMember(Name, testutil::ReadFile(Staging + "/" + Name)));
  return Members;
}

class CompressedSkin : public ::testing::Test {
protected:
  // The refusal's message of a skin whose load must fail (empty if it loaded).
  QString RefusalOf(const QString &Skin) {
    try {
      LoadSkin(Skin, Windows.Forms());
    } catch (const SkinLoadError &Error) {
      return Error.Message();
    }
    return QString();
  }
  void SetUp() override {
    const QString Program = Environment.ProgramFolder();
    QDir().mkpath(Program + "inputplugins");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_INPUT_PLUGIN_DIR "/vpinput_archive.so"),
                            Program + "inputplugins/vpinput_archive.so"));
    LoadAllInputPlugins(0);
    ASSERT_EQ(InputPluginTable.LoadedInputPluginCount, 1);
    const QString Staging = Program + "staging";
    const QByteArray Background = DeckBackground();
    WriteFolderSkin(Staging, {{"DeckForm_PlayButton", "1,True,False,4,10,20,30,40"}},
                    {{"Deck_BackgroundImageNOTActive.bmp", Background},
                     {"Deck_BackgroundImageActive.bmp", Background},
                     {"Deck_BackgroundImagePressed1.bmp", Background},
                     {"Deck_BackgroundImagePressed2.bmp", Background}});
    Members = SkinMembers(Staging);
    QDir().mkpath(Program + "skins");
  }
  void TearDown() override { UnloadAllInputPlugins(); }

  QStringList WorkingFolderEntries() const {
    return QDir(Environment.ProgramFolder() + "tempunzipped/skins")
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  }

  SkinTestEnvironment Environment;
  TestSkinWindows Windows;
  QList<ArchiveMember> Members;
};

TEST_F(CompressedSkin, LoadsDrawsAndEmptiesTheWorkingFolder) {
  const QString Skin = Environment.ProgramFolder() + "skins/Green.vsk";
  WriteArchive(Skin, "zip", Members);
  EXPECT_EQ(LoadSkin(Skin, Windows.Forms()), "skins/Green.vsk");
  EXPECT_TRUE(Environment.Prompts().shown.isEmpty());
  EXPECT_EQ(SkinSourceKind, 1);
  EXPECT_TRUE(WorkingFolderEntries().isEmpty());

  // The play button now draws from the skin's own background.
  const QRect Button = SkinControlRect(DeckForm_PlayButton);
  EXPECT_EQ(Button, QRect(10, 20, 30, 40));
  QImage Canvas(SkinBitmaps[SkinBmp_Deck_BackgroundImageNOTActive].size(), QImage::Format_RGB32);
  Canvas.fill(Qt::black);
  {
    QPainter Painter(&Canvas);
    PaintSkinControl(DeckForm_PlayButton, Painter);
  }
  EXPECT_EQ(Canvas.pixel(Button.center()), SkinColour);
}

// A skin with a member that leads outside its folder is refused before
// anything is unloaded, and the refusal says why: the skin that shows stays.
TEST_F(CompressedSkin, HostileSkinIsRefusedWithTheReasonAndTheLoadedSkinStays) {
  const QString Good = Environment.ProgramFolder() + "skins/Green.vsk";
  WriteArchive(Good, "zip", Members);
  ASSERT_EQ(LoadSkin(Good, Windows.Forms()), "skins/Green.vsk");
  const QString Skin = Environment.ProgramFolder() + "skins/Evil.vsk";
  Members.append(ArchiveMember("../../escaped.txt", "bad"));
  WriteArchive(Skin, "zip", Members);
  const QString Message = RefusalOf(Skin);
  EXPECT_TRUE(Message.contains("The compressed skin " + Skin + " was not loaded")) << Message.toStdString();
  EXPECT_TRUE(Message.contains("outside its folder")) << Message.toStdString();
  EXPECT_TRUE(Environment.Prompts().shown.isEmpty());
  EXPECT_EQ(Options_SkinToBeLoaded.Value, "skins/Green.vsk");
  EXPECT_TRUE(SkinLoaded);
  EXPECT_EQ(SkinControlRect(DeckForm_PlayButton), QRect(10, 20, 30, 40));
  EXPECT_FALSE(QFileInfo::exists(Environment.ProgramFolder() + "escaped.txt"));
  EXPECT_TRUE(WorkingFolderEntries().isEmpty());
}

// A skin of thousands of tiny members is refused from its count,
// before a member is written (each would be a file on disk), saying why; the
// skin that shows stays.
TEST_F(CompressedSkin, SkinOfTooManyMembersIsRefusedBeforeAnythingIsWritten) {
  const QString Good = Environment.ProgramFolder() + "skins/Green.vsk";
  WriteArchive(Good, "zip", Members);
  ASSERT_EQ(LoadSkin(Good, Windows.Forms()), "skins/Green.vsk");
  QList<ArchiveMember> Many = Members;
  for (int i = 0; i < 1500; ++i) Many.append(ArchiveMember(QStringLiteral("dust/%1.txt").arg(i), "x"));
  const QString Skin = Environment.ProgramFolder() + "skins/Dust.vsk";
  WriteArchive(Skin, "zip", Many);
  const QString Message = RefusalOf(Skin);
  EXPECT_TRUE(Message.contains("The compressed skin " + Skin + " was not loaded")) << Message.toStdString();
  EXPECT_TRUE(Message.contains("more than 1,000 members")) << Message.toStdString();
  EXPECT_EQ(Options_SkinToBeLoaded.Value, "skins/Green.vsk");
  EXPECT_TRUE(WorkingFolderEntries().isEmpty());
  QStringList Listed;
  EXPECT_FALSE(ListArchiveEntries(Skin, Listed));
  EXPECT_TRUE(LastArchiveExtractionFailure().contains("members"));
}

// A skin that would load only in part is refused whole, saying why, before
// anything is unloaded: a picture it brings that does not decode (the
// built-in one in its place would pass it as loaded), no position file. The
// skin that shows stays, with its setting and the windows' visibility.
TEST_F(CompressedSkin, SkinThatLoadsOnlyInPartIsRefusedAndNothingChanges) {
  const QString Good = Environment.ProgramFolder() + "skins/Green.vsk";
  WriteArchive(Good, "zip", Members);
  ASSERT_EQ(LoadSkin(Good, Windows.Forms()), "skins/Green.vsk");
  for (SettingsVariableBooleanRecord *Visible :
       {&Options_EQVisibleState, &Options_PLVisibleState, &Options_VisExVisibleState, &Options_DBVisibleState})
    Visible->Value = true;
  QList<ArchiveMember> Garbage;
  for (const ArchiveMember &Member : Members)
    Garbage.append(Member.Name == "Deck_BackgroundImageActive.bmp" ? ArchiveMember(Member.Name, "BM not a picture")
                                                                    : Member);
  QList<ArchiveMember> NoPositions;
  for (const ArchiveMember &Member : Members)
    if (Member.Name != "velmapskin.ini") NoPositions.append(Member);
  const struct {
    const char *Name;
    QList<ArchiveMember> Members;
    const char *Why;
  } Cases[] = {
      {"a picture that does not decode", Garbage, "Deck_BackgroundImageActive.bmp cannot be read"},
      {"no position file", NoPositions, "holds no velmapskin.ini"},
  };
  for (const auto &C : Cases) {
    SCOPED_TRACE(C.Name);
    const QString Skin = Environment.ProgramFolder() + "skins/Half.vsk";
    QFile::remove(Skin);
    WriteArchive(Skin, "zip", C.Members);
    const QString Message = RefusalOf(Skin);
    EXPECT_TRUE(Message.contains(C.Why)) << Message.toStdString();
    EXPECT_EQ(Options_SkinToBeLoaded.Value, "skins/Green.vsk");
    EXPECT_TRUE(SkinLoaded);
    EXPECT_EQ(SkinControlRect(DeckForm_PlayButton), QRect(10, 20, 30, 40));
    EXPECT_TRUE(Windows.playlist.isVisible());
    for (SettingsVariableBooleanRecord *Visible :
         {&Options_EQVisibleState, &Options_PLVisibleState, &Options_VisExVisibleState, &Options_DBVisibleState})
      EXPECT_TRUE(Visible->Value);
    EXPECT_TRUE(WorkingFolderEntries().isEmpty());
  }
}

// A zipped folder: the skin's files sit in the one folder the archive holds,
// and are read from there.
TEST_F(CompressedSkin, FilesInOneTopFolderAreReadFromIt) {
  QList<ArchiveMember> Foldered = {ArchiveMember("Green/", {}, ArchiveMember::Folder)};
  for (const ArchiveMember &Member : Members) Foldered.append(ArchiveMember("Green/" + Member.Name, Member.Data));
  const QString Skin = Environment.ProgramFolder() + "skins/Foldered.vsk";
  WriteArchive(Skin, "zip", Foldered);
  EXPECT_EQ(LoadSkin(Skin, Windows.Forms()), "skins/Foldered.vsk");
  EXPECT_TRUE(Environment.Prompts().shown.isEmpty()) << Environment.Prompts().shown.value(0).text.toStdString();
  EXPECT_EQ(SkinControlRect(DeckForm_PlayButton), QRect(10, 20, 30, 40));
  EXPECT_TRUE(WorkingFolderEntries().isEmpty());
}

}  // namespace
