// Compressed skins end to end: a ".vsk" made by the test is extracted through
// the archive plug-in into tempunzipped/skins, loaded, drawn from, and the
// folder is emptied again; a hostile one falls back to the built-in skin.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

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

TEST_F(CompressedSkin, HostileSkinIsRefusedAndTheBuiltInSkinStays) {
  const QString Skin = Environment.ProgramFolder() + "skins/Evil.vsk";
  Members.append(ArchiveMember("../../escaped.txt", "bad"));
  WriteArchive(Skin, "zip", Members);
  EXPECT_EQ(LoadSkin(Skin, Windows.Forms()), "Default");
  ASSERT_EQ(Environment.Prompts().shown.size(), 2);
  EXPECT_TRUE(Environment.Prompts().shown[0].text.contains("Please try to LOAD the Skin again."));
  EXPECT_TRUE(Environment.Prompts().shown[1].text.startsWith("The selected skin is CORRUPTED."));
  EXPECT_TRUE(SkinLoaded);
  EXPECT_NE(SkinControlRect(DeckForm_PlayButton), QRect(10, 20, 30, 40));
  QImage BuiltIn;
  LoadSkinBitmap(BuiltIn, "Default", "Deck_BackgroundImageNOTActive.bmp", false);
  EXPECT_EQ(SkinBitmaps[SkinBmp_Deck_BackgroundImageNOTActive], BuiltIn);
  EXPECT_FALSE(QFileInfo::exists(Environment.ProgramFolder() + "escaped.txt"));
  EXPECT_TRUE(WorkingFolderEntries().isEmpty());
}

}  // namespace
