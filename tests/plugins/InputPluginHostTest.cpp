// The input plug-in host against scriptable test plug-ins: loading, the
// guarded calls, look-up by extension and the helpers built on them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>

#include "core/ProgramPaths.h"
#include "support/TestUtil.h"
#include "tests/plugins/InputPluginTestSupport.h"

namespace {

// Installs the plug-ins in this order, loads them all and resets their state.
void LoadPlugins(TempProgramFolder &Program, const QStringList &Tags) {
  // Each file is named vpinput_<index><tag>.so, so {"zipa", "zipb"} gives vpinput_0zipa.so and
  // vpinput_1zipb.so, and the tests expect table index i to be Tags[i].
  for (int i = 0; i < Tags.size(); ++i)
    Program.InstallTestPlugin(Tags[i], QStringLiteral("vpinput_%1%2.so").arg(i).arg(Tags[i]));
  LoadAllInputPlugins(42);
  ASSERT_EQ(InputPluginTable.LoadedInputPluginCount, Tags.size());
  // State is reset only after loading, so counters such as BeginCalls and OpenCalls start from
  // zero whatever loading did to them.
  for (int i = 0; i < Tags.size(); ++i) *TestState(i) = TestPluginState{};
}

TEST(InputPluginHost, LoadsOnlyFromTheProgramFolder) {
  TempProgramFolder Program;
  Program.InstallTestPlugin("zipa", "vpinput_a.so");
  Program.InstallTestPlugin("noexport", "vpinput_b.so");
  testutil::WriteFile(Program.FilePath("inputplugins/readme.txt"), "not a plug-in");
  // The listing is by file name only: the plug-in without the export is listed, while readme.txt
  // is not.
  EXPECT_EQ(ListInputPluginFiles(),
            QStringList({Program.FilePath("inputplugins/vpinput_a.so"),
                         Program.FilePath("inputplugins/vpinput_b.so")}));

  // A relative path is the program folder's, whatever the working folder holds.
  QTemporaryDir Elsewhere;
  // A decoy under the same relative path in another folder. Were the relative path resolved
  // against the working folder, Info would describe zipb instead of zipa.
  QDir(Elsewhere.path()).mkpath("inputplugins");
  QFile::copy(QStringLiteral(VELMORA_TEST_PLUGIN_DIR "/vpinput_zipb.so"),
              Elsewhere.filePath("inputplugins/vpinput_a.so"));
  const QString OldFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Elsewhere.path()));
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Record = nullptr;
  const bool Loaded = LoadInputPlugin(Record, "./inputplugins/vpinput_a.so", 42);
  QDir::setCurrent(OldFolder);
  ASSERT_TRUE(Loaded);
  // The record keeps the absolute path in the program folder, not the relative name it was given.
  EXPECT_EQ(Record->FileName, Program.FilePath("inputplugins/vpinput_a.so"));
  EXPECT_EQ(Record->Plugin->HostWindowHandle, 42u);
  EXPECT_EQ(Record->Plugin->ModuleHandle, Record->LibHandle);
  TInputPluginInfo Info;
  ASSERT_TRUE(ReadInputPluginInfo(Record, Info));
  EXPECT_EQ(Info.Description, "Test plug-in zipa");
  EXPECT_EQ(Info.Version, 7u);
  EXPECT_EQ(Info.Formats.size(), 2);
  UnloadInputPlugin(Record);
  EXPECT_EQ(Record, nullptr);

  // Failures are silent and leave nothing behind.
  EXPECT_FALSE(LoadInputPlugin(Record, Program.FilePath("inputplugins/vpinput_b.so"), 0));
  EXPECT_FALSE(LoadInputPlugin(Record, Program.FilePath("inputplugins/missing.so"), 0));
  EXPECT_FALSE(LoadInputPlugin(Record, Program.FilePath("inputplugins/readme.txt"), 0));
  // A failed load leaves Record null, whichever of the three ways it failed: no export, no file,
  // or not a library.
  EXPECT_EQ(Record, nullptr);

  // Only vpinput_a.so loads here, because vpinput_b.so lacks the export and is skipped.
  LoadAllInputPlugins(0);
  EXPECT_EQ(InputPluginTable.LoadedInputPluginCount, 1);
  UnloadAllInputPlugins();
  EXPECT_EQ(InputPluginTable.LoadedInputPluginCount, 0);
  EXPECT_TRUE(InputPluginTable.LoadedInputPlugins.isEmpty());
}

TEST(InputPluginHost, InformationIsReadWithinItsLimits) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa", "zipb"});
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *First = InputPluginTable.LoadedInputPlugins[0];
  const Tvpinput_plugin_INFO *Original = First->Plugin->Info;

  // A count beyond the declared array is capped, NULL texts read as "".
  Tvpinput_plugin_Format_Record Formats[VPINPUT_MAX_FORMATS] = {};
  Formats[14] = {nullptr, ".last"};
  Tvpinput_plugin_INFO Wild = {1, 0, nullptr, VPINPUT_TYPE_ARCHIVE, 0, nullptr, 100000, 0, Formats};
  First->Plugin->Info = &Wild;
  TInputPluginInfo Info;
  ASSERT_TRUE(ReadInputPluginInfo(First, Info));
  // Reading stops at VPINPUT_MAX_FORMATS entries, so the last format read is Formats[14], which
  // holds ".last".
  EXPECT_EQ(Info.Formats.size(), VPINPUT_MAX_FORMATS);
  EXPECT_EQ(Info.Formats.last().Extension, ".last");
  EXPECT_TRUE(Info.Description.isEmpty());
  // Lookup by extension goes through the Info now set, so the replaced table is what plug-in 0
  // answers for.
  EXPECT_EQ(FindInputPluginForExtension(".last"), 0);

  // A plug-in without information is passed over.
  First->Plugin->Info = nullptr;
  EXPECT_FALSE(ReadInputPluginInfo(First, Info));
  // With no information, plug-in 0 is skipped and ".zip" falls to zipb at index 1.
  EXPECT_EQ(FindInputPluginForExtension(".zip"), 1);
  // The original table is put back before the plug-in is unloaded.
  First->Plugin->Info = Original;
}

TEST(InputPluginHost, GuardedCallsYield65535) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa"});
  tVELMAP_input_PLUGIN_API_LOADED_DLL_Structure *Plugin = InputPluginTable.LoadedInputPlugins[0];
  // A null record gives 65535 from every call that returns a value. Finish has no result and must
  // simply not fail.
  EXPECT_EQ(CallInputPluginBegin(nullptr), 65535);
  EXPECT_EQ(CallInputPluginOpenFile(nullptr, "x"), 65535);
  EXPECT_EQ(CallInputPluginExtractFile(nullptr, "x", "y"), 65535);
  CallInputPluginFinish(nullptr);

  TestState(0)->Mode = ModeThrow;
  EXPECT_EQ(CallInputPluginBegin(Plugin), 65535);
  EXPECT_EQ(CallInputPluginOpenFile(Plugin, "x"), 65535);
  // An empty folder reaches the plug-in as "" even when the call throws, as LastExtractFolder
  // shows.
  EXPECT_EQ(CallInputPluginExtractFile(Plugin, "x", ""), 65535);
  EXPECT_STREQ(TestState(0)->LastExtractFolder, "");  // never NULL

  // With Loaded false the host refuses the call. LastOpen keeps "x" from the throwing call above,
  // which did reach the plug-in before it threw.
  Plugin->Loaded = false;
  EXPECT_EQ(CallInputPluginOpenFile(Plugin, "y"), 65535);
  EXPECT_STREQ(TestState(0)->LastOpen, "x");  // not called again
  Plugin->Loaded = true;
}

TEST(InputPluginHost, FirstPluginForAnExtensionWins) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa", "zipb"});
  EXPECT_EQ(FindInputPluginForExtension(".zip"), 0);
  // Extension matching ignores case.
  EXPECT_EQ(FindInputPluginForExtension(".Zip"), 0);
  EXPECT_EQ(FindInputPluginForExtension(".zzb"), 1);
  EXPECT_EQ(FindInputPluginForExtension(".rar"), -1);
  EXPECT_EQ(FindInputPluginForExtension(""), -1);

  // The "stale" entry shows that the result replaces the list rather than adding to it.
  QStringList Entries{"stale"};
  ASSERT_TRUE(ListArchiveEntries("/music/a.zip", Entries));
  // The member whose name leaves the folder is not offered.
  EXPECT_EQ(Entries, QStringList({"zipa-one.mp3", "sub/zipa-two.ogg"}));
  EXPECT_STREQ(TestState(0)->LastOpen, "/music/a.zip");
  EXPECT_EQ(TestState(0)->FinishCalls, 1);
  // Only the first matching plug-in is used, so zipb is never begun.
  EXPECT_EQ(TestState(1)->BeginCalls, 0);
}

TEST(InputPluginHost, WrongTypeFailsWithoutCallingAnything) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"picture", "zipa"});
  QStringList Entries;
  // Lookup takes the first plug-in claiming the extension. If that plug-in is not of the type the
  // helper needs, the helper fails without trying the next one, and neither plug-in is begun.
  EXPECT_FALSE(ListArchiveEntries("/music/a.zip", Entries));
  EXPECT_FALSE(ExtractArchiveEntries("/music/a.zip", "x.mp3", Program.FilePath("tempunzipped")));
  EXPECT_EQ(TestState(0)->BeginCalls, 0);
  EXPECT_EQ(TestState(1)->BeginCalls, 0);
  QImage Bitmap;
  EXPECT_FALSE(LoadPictureThroughInputPlugin("/music/cover.zza", Bitmap));  // an archive type
  EXPECT_EQ(TestState(1)->BeginCalls, 0);
}

TEST(InputPluginHost, FailedOpenStillGetsFinish) {
  struct Case {
    const char *Name;
    int Mode, OpenResult;
    bool Listed;
    QStringList Entries;
  };
  const QList<Case> Cases = {
      {"open fails", ModeRecords, 1, false, {}},
      {"open throws", ModeThrow, 0, false, {}},
      {"empty result", ModeEmpty, 0, true, {}},
      {"damaged records", ModeDamaged, 0, true, {"kept.mp3"}},
  };
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa"});
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    *TestState(0) = TestPluginState{};
    TestState(0)->Mode = C.Mode;
    TestState(0)->OpenResult = C.OpenResult;
    QStringList Entries{"stale"};
    EXPECT_EQ(ListArchiveEntries("/m/a.zip", Entries), C.Listed);
    if (C.Listed) {
      EXPECT_EQ(Entries, C.Entries);
    }
    // On every path, including a failed or throwing open, the archive is opened once and finished
    // once.
    EXPECT_EQ(TestState(0)->OpenCalls, 1);
    EXPECT_EQ(TestState(0)->FinishCalls, 1);
  }
}

TEST(InputPluginHost, ExtractionPassesArchiveMaskAndFolder) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa"});
  const QString Folder = Program.FilePath("tempunzipped");
  // The trailing slash of the mask is dropped, and the plug-in gets "<archive>/<member>".
  // Extraction does not go through Open.
  EXPECT_TRUE(ExtractArchiveEntries("/m/a.zip", "sub/x.mp3/", Folder));
  EXPECT_STREQ(TestState(0)->LastExtractName, "/m/a.zip/sub/x.mp3");
  EXPECT_EQ(QString::fromUtf8(TestState(0)->LastExtractFolder), Folder);
  EXPECT_EQ(TestState(0)->OpenCalls, 0);
  EXPECT_EQ(TestState(0)->FinishCalls, 1);

  EXPECT_TRUE(ExtractAllArchiveEntries("/m/a.zip", Folder));
  // Extracting everything passes "*" as the member.
  EXPECT_STREQ(TestState(0)->LastExtractName, "/m/a.zip/*");

  TestState(0)->ExtractResult = 3;
  // A nonzero extract result counts as failure. Finish still runs, bringing the count to 3 for the
  // three extractions so far.
  EXPECT_FALSE(ExtractAllArchiveEntries("/m/a.zip", Folder));
  EXPECT_EQ(TestState(0)->FinishCalls, 3);

  // A member name that would leave the folder never reaches the plug-in.
  for (const char *Mask : {"../x.mp3", "/etc/passwd", "a/../../x", "..\\x.mp3", ""}) {
    SCOPED_TRACE(Mask);
    // Each of these masks is refused by the host itself.
    EXPECT_FALSE(ExtractArchiveEntries("/m/a.zip", Mask, Folder));
  }
  // ExtractCalls is still 3, from the three earlier extractions, so none of the unsafe masks
  // reached the plug-in.
  EXPECT_EQ(TestState(0)->ExtractCalls, 3);
}

TEST(InputPluginHost, PicturesAreCheckedAndCopied) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"picture"});
  TestState(0)->Mode = ModePicture;
  QImage Bitmap;
  // The upper-case ".PIC" still finds the picture plug-in.
  ASSERT_TRUE(LoadPictureThroughInputPlugin("/art/cover.PIC", Bitmap));
  ASSERT_EQ(Bitmap.size(), QSize(2, 2));
  EXPECT_EQ(Bitmap.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(Bitmap.pixel(1, 0), 0xFF00FF00u);
  // The three checked pixels come out as pure red, green and blue.
  EXPECT_EQ(Bitmap.pixel(0, 1), 0xFF0000FFu);  // the padding of row 0 is skipped
  EXPECT_EQ(TestState(0)->FinishCalls, 1);

  TestState(0)->Mode = ModeBadPicture;
  QImage Kept(1, 1, QImage::Format_ARGB32);
  Kept.fill(0xFF123456u);
  // A picture that fails its checks leaves the caller's image as it was, and Finish is still
  // called.
  EXPECT_FALSE(LoadPictureThroughInputPlugin("/art/cover.pic", Kept));
  EXPECT_EQ(Kept.pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(TestState(0)->FinishCalls, 2);
}

TEST(InputPluginHost, SkinArchives) {
  TempProgramFolder Program;
  LoadPlugins(Program, {"zipa", "skin"});
  BuildSkinArchiveMaskList();
  ASSERT_NE(SkinArchiveMasks, nullptr);
  // The masks come only from the plug-in tagged "skin". zipa adds none.
  EXPECT_EQ(*SkinArchiveMasks, QStringList({"skins/*.skz", "skins/whole.pak"}));
  FreeSkinArchiveMaskList();
  EXPECT_EQ(SkinArchiveMasks, nullptr);

  const QString Skins = Program.FilePath("skins");
  // Mask matching ignores case. With the flag false, the *.skz mask does not match here, while the
  // whole-name mask matches even from a subfolder.
  EXPECT_EQ(FindSkinArchivePlugin(Skins + "/Blue.SKZ", true), 1);
  EXPECT_EQ(FindSkinArchivePlugin(Skins + "/Blue.skz", false), -1);
  EXPECT_EQ(FindSkinArchivePlugin(Skins + "/sub/WHOLE.pak", false), 1);
  EXPECT_EQ(FindSkinArchivePlugin("/elsewhere/Blue.skz", true), -1);  // not in its folder
  // a.zip is handled by zipa at index 0, but that plug-in declares no skin mask, so no skin
  // plug-in is found.
  EXPECT_EQ(FindSkinArchivePlugin(Skins + "/a.zip", true), -1);       // archives are not skins

  const QString Work = Program.FilePath("tempunzipped/skins");
  EXPECT_TRUE(ExtractFileFromSkinArchive(Skins + "/sub/whole.pak", Work + "/"));
  EXPECT_EQ(QString::fromUtf8(TestState(1)->LastOpen), Skins + "/sub/whole.pak");
  // The member asked for is the archive's own file name under the work folder, and the folder is
  // passed without its trailing slash.
  EXPECT_EQ(QString::fromUtf8(TestState(1)->LastExtractName), Work + "/whole.pak");
  EXPECT_EQ(QString::fromUtf8(TestState(1)->LastExtractFolder), Work);
  TestState(1)->OpenResult = 1;
  EXPECT_FALSE(ExtractFileFromSkinArchive(Skins + "/Blue.skz", Work));
  // When Open fails, nothing is extracted (ExtractCalls stays 1), but Finish is still called.
  EXPECT_EQ(TestState(1)->ExtractCalls, 1);
  EXPECT_EQ(TestState(1)->FinishCalls, 2);
  EXPECT_FALSE(ExtractFileFromSkinArchive("/elsewhere/Blue.skz", Work));
}

TEST(InputPluginHost, NothingLoadedMeansNothingFound) {
  TempProgramFolder Program;
  QStringList Entries;
  QImage Bitmap;
  EXPECT_EQ(FindInputPluginForExtension(".zip"), -1);
  EXPECT_FALSE(ListArchiveEntries("/m/a.zip", Entries));
  EXPECT_FALSE(ExtractAllArchiveEntries("/m/a.zip", Program.FilePath("tempunzipped")));
  EXPECT_FALSE(LoadPictureThroughInputPlugin("/m/a.png", Bitmap));
  EXPECT_EQ(FindSkinArchivePlugin("/skins/a.vsk", true), -1);
  BuildSkinArchiveMaskList();
  // With no plug-ins the list is built empty rather than left null.
  EXPECT_TRUE(SkinArchiveMasks->isEmpty());
}

TEST(InputPluginHost, MemberNames) {
  const struct {
    const char *Name;
    bool Safe;
  } Cases[] = {{"a.mp3", true},     {"sub/a.mp3", true},  {"./a.mp3", true},   {"a..b.mp3", true},
               {"..", false},       {"../a", false},      {"a/../../b", false}, {"/abs", false},
               {"..\\win", false},  {"\\abs", false},     {"", false},         {".", false}};
  for (const auto &C : Cases) EXPECT_EQ(IsSafeArchiveMemberName(C.Name), C.Safe) << C.Name;
}

TEST(InputPluginHost, DeletesStayInsideTempUnzippedAndNeverFollowLinks) {
  TempProgramFolder Program;
  QTemporaryDir Outside;
  const QString Precious = Outside.filePath("precious.txt");
  testutil::WriteFile(Precious, "keep");
  const QString Temp = Program.FilePath("tempunzipped");
  testutil::WriteFile(Temp + "/skins/a.bmp", "x");
  testutil::WriteFile(Temp + "/skins/deep/b.ini", "x");
  ASSERT_EQ(symlink(Outside.path().toUtf8().constData(), (Temp + "/skins/outside").toUtf8().constData()), 0);
  ASSERT_EQ(symlink(Outside.path().toUtf8().constData(), (Temp + "/linked").toUtf8().constData()), 0);

  EXPECT_TRUE(IsInsideTempUnzipped(Temp + "/skins/a.bmp"));
  // Links and ".." are resolved before the check, so a path through the "outside" link or up out
  // of the folder is not inside it.
  EXPECT_FALSE(IsInsideTempUnzipped(Temp + "/skins/outside/precious.txt"));
  EXPECT_FALSE(IsInsideTempUnzipped(Temp + "/skins/../../velmap5"));
  // The folder itself does not count as inside itself.
  EXPECT_FALSE(IsInsideTempUnzipped(Temp));

  DeleteFolderContents(Outside.path());  // not ours: untouched
  // The path lies under Temp, but the link resolves outside, so nothing is removed.
  DeleteFolderContents(Temp + "/linked");  // resolves outside: untouched
  EXPECT_TRUE(QFile::exists(Precious));

  DeleteFolderContents(Temp + "/skins");
  // The folder is emptied, not removed. Its link to Outside goes without touching the target's
  // files.
  EXPECT_TRUE(QDir(Temp + "/skins").exists());
  EXPECT_TRUE(QDir(Temp + "/skins").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
  EXPECT_TRUE(QFile::exists(Precious));

  DeleteFolderContents(Temp);
  EXPECT_TRUE(QDir(Temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
  EXPECT_TRUE(QFile::exists(Precious));

  // Single files: a link goes, its target stays; a missing file is fine.
  ASSERT_EQ(symlink(Precious.toUtf8().constData(), (Temp + "/link.txt").toUtf8().constData()), 0);
  EXPECT_TRUE(DeleteFileIfExists(Temp + "/link.txt"));
  // Only the link is removed; its target stays.
  EXPECT_FALSE(QFileInfo::exists(Temp + "/link.txt") || QFileInfo(Temp + "/link.txt").isSymLink());
  EXPECT_TRUE(QFile::exists(Precious));
  // A file that is already missing counts as deleted.
  EXPECT_TRUE(DeleteFileIfExists(Temp + "/missing.mp3"));
  EXPECT_FALSE(DeleteFileIfExists(Temp));  // a folder is not a file
}

}  // namespace
