// The supported-file-type table, the classification, the archive-name
// helpers, the dialog filters and the back-end registry.
#include <gtest/gtest.h>

#include "engine/BassBackEnd.h"

namespace {

// A table as the program builds it: built-in rows, one add-on, the module,
// video and playlist rows, then an archive and a playlist plug-in.
class FileTypeTable : public ::testing::Test {
 protected:
  // The order of these calls sets the row order, and classification takes the first row whose
  // extension matches. Because the add-on's .mod and .avi rows come before
  // AddBuiltInModuleAndVideoFileTypes, they decide those extensions, even though .mod keeps a
  // second row.
  void SetUp() override {
    ResetEngineStateToDefaults();
    RegisterBassAudioApi();
    AddBuiltInStreamFileTypes();
    // Each extension in a mask such as "*.flac;*.FLA" becomes its own row keyed in lower case
    // (".fla"). The row's description keeps the spelling the mask used.
    static const BASS_PLUGINFORM formats[] = {
        {0, "Free Lossless Audio Codec", "*.flac;*.FLA"},
        {0, "MPEG again", "*.MP3"},        // already built in: no row
        {0, "Tracker via add-on", "*.mod"},  // comes before the module row: wins
        {0, "Video via add-on", "*.avi"},
    };
    const BASS_PLUGININFO info{0x01020304, 4, formats};
    AddAddonFileTypes("bass_fake.so", &info);
    AddBuiltInModuleAndVideoFileTypes();
    AddBuiltInPlaylistFileType();
    // The plug-in type picks the media type: 2 gives compressed-file rows, 1 playlist rows and 0
    // input-stream rows. Type 3 adds nothing, so .jpg stays unsupported, and an entry with an
    // empty extension adds no row.
    TInputPluginInfo archive;
    archive.Version = 7;
    archive.PluginType = 2;
    archive.Formats = {{"ZIP archives", ".zip"}, {"ZIP again", ".ZIP"}};
    AddInputPluginFileTypes("vpinput_archive.so", archive);
    TInputPluginInfo playlist;
    playlist.Version = 3;
    playlist.PluginType = 1;
    // ".VPL" meets the built-in playlist row, so no row is added, and that row keeps the built-in
    // handler name.
    playlist.Formats = {{"M3U playlists", ".m3u"}, {"Our own", ".VPL"}, {"Nothing", ""}};
    AddInputPluginFileTypes("vpinput_playlist.so", playlist);
    TInputPluginInfo picture;
    picture.PluginType = 3;
    picture.Formats = {{"Pictures", ".jpg"}};
    AddInputPluginFileTypes("vpinput_picture.so", picture);
    TInputPluginInfo stream;
    stream.Version = 12;
    stream.PluginType = 0;
    stream.Formats = {{"Xyz audio", ".xyz"}};
    AddInputPluginFileTypes("vpinput_xyz.so", stream);
  }
  // The table is global, so it is emptied here to keep these rows out of later tests.
  void TearDown() override { ClearSupportedFileTypes(); }

  // Returns the first matching index, or -1. The compare is exact, so callers pass lower-case keys
  // as the table stores them.
  static int RowOf(const QString &extension) {
    for (int i = 0; i < SupportedFileTypes.size(); ++i)
      if (SupportedFileTypes[i].Extension == extension) return i;
    return -1;
  }
  // Counts every row with the extension, so it can tell a dropped duplicate (1) from a kept second
  // row (2).
  static int RowsOf(const QString &extension) {
    int n = 0;
    for (const auto &row : SupportedFileTypes) n += row.Extension == extension;
    return n;
  }
};

TEST_F(FileTypeTable, ClassifiesNames) {
  struct Case {
    const char *name;
    int cdMode;
    VELMAP_AUDIOVIDEO_API_MediaFileType expected;
  };
  // These cases show the rules. URL schemes match in any case. An archive is a ".zip" path part,
  // in any case, that is either the whole name or followed by a member, so "My.Zips" is not one. A
  // trailing ".temp" is looked past, so "song.mp3.temp" is an mp3 while "song.temp" is
  // unsupported. Only the last path part gives the extension. A .cda track is analog only in CD
  // mode 1.
  const Case cases[] = {
      {"http://radio.example/stream", 0, VELMAP_AUDIOVIDEO_API_mtShoutcastStream},
      {"HTTP://RADIO.EXAMPLE/A.MP3", 0, VELMAP_AUDIOVIDEO_API_mtShoutcastStream},
      {"https://radio.example/listen.pls", 0, VELMAP_AUDIOVIDEO_API_mtShoutcastStream},
      {"/music/a.zip/b.mp3", 0, VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES},
      {"/music/Pack.ZIP/dir/b.ogg", 0, VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES},
      {"/music/pack.zip", 0, VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES},
      {"/music/My.Zips/a.mp3", 0, VELMAP_AUDIOVIDEO_API_mtStream},
      {"/music/song.Mp3", 0, VELMAP_AUDIOVIDEO_API_mtStream},
      {"/music/song.mp3.temp", 0, VELMAP_AUDIOVIDEO_API_mtStream},
      {"/music/song.temp", 0, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE},
      {"/music/my.album/track", 0, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE},
      {"/music/old.mp3/track", 0, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE},
      {"/cd/Track01.cda", 0, VELMAP_AUDIOVIDEO_API_mtCDTrack},
      {"/cd/Track01.cda", 1, VELMAP_AUDIOVIDEO_API_mtCDAnalogTrack},
      {"/cd/Track01.CDA", 2, VELMAP_AUDIOVIDEO_API_mtCDTrack},
      {"/music/a.flac", 0, VELMAP_AUDIOVIDEO_API_mtStream},
      {"/music/a.mod", 0, VELMAP_AUDIOVIDEO_API_mtStream},  // the add-on's row wins
      {"/music/a.xm", 0, VELMAP_AUDIOVIDEO_API_mtMOD},
      {"/video/a.avi", 0, VELMAP_AUDIOVIDEO_API_mtStream},  // the add-on's row wins
      {"/video/a.MPG", 0, VELMAP_AUDIOVIDEO_API_mtVIDEOStream},
      {"/lists/a.vpl", 0, VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST},
      {"/lists/a.M3U", 0, VELMAP_AUDIOVIDEO_API_mtvpInputPLAYLIST},
      {"/music/a.xyz", 0, VELMAP_AUDIOVIDEO_API_mtvpInputStream},
      {"/pictures/a.jpg", 0, VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE},
  };
  for (const Case &c : cases) {
    // The CD playback mode is a global setting, so it is set before each case.
    CDPlaybackModeSetting = c.cdMode;
    EXPECT_EQ(MediaFileTypeOfFile(c.name), c.expected) << c.name << " cd mode " << c.cdMode;
  }
}

TEST_F(FileTypeTable, BuildKeepsFirstRowAndOrder) {
  // The built-in stream rows come first, led by the CD track row.
  EXPECT_EQ(SupportedFileTypes[0].Extension, ".cda");
  const int flac = RowOf(".flac");
  ASSERT_EQ(flac, 6);  // right after the six built-in stream rows
  EXPECT_EQ(SupportedFileTypes[flac].HandlerName, "bass_fake.so");
  EXPECT_EQ(SupportedFileTypes[flac].HandlerVersion, "1.2.3.4");
  EXPECT_EQ(SupportedFileTypes[flac].Description, "Free Lossless Audio Codec (*.flac)");
  // The lower-case row ".fla" still shows the mask as written, "*.FLA".
  EXPECT_EQ(SupportedFileTypes[RowOf(".fla")].Description, "Free Lossless Audio Codec (*.FLA)");
  // Duplicates are ignored without regard to case.
  EXPECT_EQ(RowsOf(".mp3"), 1);
  EXPECT_EQ(SupportedFileTypes[RowOf(".mp3")].HandlerName, BassHandlerName);
  EXPECT_EQ(RowsOf(".zip"), 1);
  EXPECT_EQ(RowsOf(".vpl"), 1);
  EXPECT_EQ(SupportedFileTypes[RowOf(".vpl")].HandlerName, BuiltInPluginHandlerName);
  // Add-on rows come before the module and video rows.
  EXPECT_LT(RowOf(".avi"), RowOf(".xm"));
  EXPECT_EQ(RowsOf(".mod"), 2);
  // Plug-in rows: type by plug-in kind, version in decimal, mask in the text.
  const auto &zip = SupportedFileTypes[RowOf(".zip")];
  EXPECT_EQ(zip.MediaType, VELMAP_AUDIOVIDEO_API_mtvpInputCOMPRESSEDFILES);
  EXPECT_EQ(zip.HandlerVersion, "7");
  EXPECT_EQ(zip.Description, "ZIP archives (*.zip)");
  EXPECT_EQ(SupportedFileTypes[RowOf(".xyz")].HandlerVersion, "12");
  EXPECT_EQ(RowOf(".jpg"), -1);
  // The playlist plug-in's empty extension left no row behind.
  EXPECT_EQ(RowOf(""), -1);
}

TEST_F(FileTypeTable, SplitsArchiveMemberNames) {
  struct Case {
    const char *name, *archive, *member, *extension;
  };
  // Backslash paths split the same way as slash paths. The archive keeps its case while the
  // returned extension is lower case, and a bare archive gives an empty member.
  const Case cases[] = {
      {"/x/pack.zip/dir/song.mp3", "/x/pack.zip", "dir/song.mp3", ".zip"},
      {"C:\\x\\pack.zip\\dir\\song.mp3", "C:\\x\\pack.zip", "dir\\song.mp3", ".zip"},
      {"/x/Pack.ZIP/a.ogg", "/x/Pack.ZIP", "a.ogg", ".zip"},
      {"/x/pack.zip", "/x/pack.zip", "", ".zip"},
      {"/x/My.Zips/a.mp3", "", "", ""},
      {"/x/song.mp3", "", "", ""},
  };
  for (const Case &c : cases) {
    // Each output starts out as "old", so the non-archive cases prove that the split empties all
    // three strings rather than leaving them untouched.
    QString archive = "old", member = "old", extension = "old";
    SplitArchiveFileName(c.name, archive, member, extension);
    EXPECT_EQ(archive, c.archive) << c.name;
    EXPECT_EQ(member, c.member) << c.name;
    EXPECT_EQ(extension, c.extension) << c.name;
  }
}

// This test uses no fixture: it builds the table from the built-in rows only and empties it itself
// at the end.
TEST(FileTypeFilters, BuiltInRowsGiveTheDialogFilters) {
  RegisterBassAudioApi();
  AddBuiltInStreamFileTypes();
  AddBuiltInModuleAndVideoFileTypes();
  AddBuiltInPlaylistFileType();
  QString filter;
  // The filter is a run of "description|masks|" pairs, each extension listed in lower and upper
  // case, closed by "All Files (*)|*|".
  BuildOpenDialogFilter(filter);
  // Masks by media type: streams, then modules, then CD tracks.
  EXPECT_TRUE(filter.startsWith("All supported files|*.mp3;*.MP3;*.mp2;*.MP2;"));
  EXPECT_TRUE(filter.contains("*.umx;*.UMX;*.cda;*.CDA;*.midi;*.MIDI;"));
  EXPECT_TRUE(filter.endsWith("WebM Video Files (*.webm)|*.webm;*.WEBM|All Files (*)|*|"));
  EXPECT_TRUE(filter.contains("|All supported Module files|*.xm;*.XM;*.mod;*.MOD;"));
  // Playlist rows never enter the open dialog's filter.
  EXPECT_FALSE(filter.contains("vpl"));
  // Passing true adds a leading "All supported" group and a closing All Files entry; passing false
  // gives only the per-type entries.
  BuildPlaylistFileFilter(true, filter);
  EXPECT_EQ(filter,
            "All supported Playlist files|*.vpl;*.VPL;|Velmora Audio Player PlayList (*.vpl)|"
            "*.vpl;*.VPL|All Files (*)|*|");
  BuildPlaylistFileFilter(false, filter);
  EXPECT_EQ(filter, "Velmora Audio Player PlayList (*.vpl)|*.vpl;*.VPL|");
  QStringList descriptions;
  ListSupportedFileTypeDescriptions(descriptions);
  // The list holds one description per table row, in row order.
  EXPECT_EQ(descriptions.size(), SupportedFileTypeCount());
  EXPECT_EQ(descriptions.first(), "CDDA Audio Tracks (*.cda)");
  ClearSupportedFileTypes();
  EXPECT_EQ(SupportedFileTypeCount(), 0);
}

TEST(FileTypeFilters, CommonVideoContainersAreVideoRows) {
  // Without the framework's look inside the file: the rows alone decide, so
  // the add dialog's filters and a typed selection keep these files.
  RegisterBassAudioApi();
  AddBuiltInStreamFileTypes();
  AddBuiltInModuleAndVideoFileTypes();
  AddBuiltInPlaylistFileType();
  ClearAudioApiProcedureVariables();
  QString filter;
  BuildOpenDialogFilter(filter);
  const int videoMasks = filter.indexOf("|All supported Video files|");
  ASSERT_GE(videoMasks, 0);
  // The video group's text runs from its own heading to the "All supported Compressed" heading.
  // The all-supported group is everything before the Audio heading, so each container is checked
  // in both places.
  const QString videoFilter = filter.mid(videoMasks, filter.indexOf("|All supported Compressed", videoMasks) - videoMasks);
  const QString allFilter = filter.left(filter.indexOf("|All supported Audio"));
  for (const char *extension : {".mp4", ".m4v", ".mkv", ".webm", ".mov", ".avi"}) {
    SCOPED_TRACE(extension);
    const QString lower = QString::fromLatin1(extension), upper = lower.toUpper();
    EXPECT_EQ(MediaFileTypeOfFile("/video/clip" + lower), VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    EXPECT_EQ(MediaFileTypeOfFile("/video/CLIP" + upper), VELMAP_AUDIOVIDEO_API_mtVIDEOStream);
    EXPECT_TRUE(videoFilter.contains("*" + lower + ";*" + upper + ";"));
    EXPECT_TRUE(allFilter.contains("*" + lower + ";*" + upper + ";"));
  }
  EXPECT_TRUE(filter.contains("|Matroska Video Files (*.mkv)|*.mkv;*.MKV|"));
  ClearSupportedFileTypes();
}

// With the table empty and the procedures unbound, even ".mp3" has no row, so every name comes
// back unsupported.
TEST(FileTypeClassification, UnboundVideoTestCountsAsNoVideo) {
  ClearSupportedFileTypes();
  ClearAudioApiProcedureVariables();
  EXPECT_EQ(MediaFileTypeOfFile("/music/file.unknown"), VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
  EXPECT_EQ(MediaFileTypeOfFile("/music/file.mp3"), VELMAP_AUDIOVIDEO_API_UNSUPPORTED_FILETYPE);
}

// API rows are numbered from 1: index 0, and any index past the count, is refused without changing
// the selection.
TEST(AudioBackEndRegistry, RegistersRowOneAndSelectsIt) {
  RegisterBassAudioApi();
  RegisterBassAudioApi();  // registering again keeps one row
  EXPECT_EQ(AudioAPICount, 1);
  EXPECT_FALSE(VELMAP_AUDIOVIDEO_API_SelectAudioAPI(0));
  EXPECT_FALSE(VELMAP_AUDIOVIDEO_API_SelectAudioAPI(2));
  EXPECT_FALSE(VELMAP_AUDIOVIDEO_API_SelectAudioAPI(10));
  ASSERT_TRUE(VELMAP_AUDIOVIDEO_API_SelectAudioAPI(1));
  EXPECT_EQ(SelectedAudioAPIIndex, 1);
  EXPECT_TRUE(SelectedAudioAPI.ShortName.startsWith("BASS 2.4.")) << SelectedAudioAPI.ShortName.toStdString();
  EXPECT_EQ(SelectedAudioAPI.Version.count('.'), 3);
  EXPECT_EQ(SelectedAudioAPI.LoadProcedure, &BindBassAudioApi);
  // Selecting the row also binds the global plug-in hook to the back end's own routine.
  EXPECT_EQ(VELMAP_AUDIOVIDEO_API_AddPluginFileTypes, &BASSAPI_AddPluginFileTypes);
  // Ten band centres, each about double the one before, from 31 Hz to 16 kHz.
  const int32_t expected[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(EqualizerBandFrequencies[i], expected[i]) << i;
}

TEST(EngineHelpers, ConversionsAndFlags) {
  int32_t h = 0, m = 0, s = 0;
  // 3725 = 1·3600 + 2·60 + 5.
  SecondsToHMS(3725, h, m, s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 5);
  // Half of 61 is 30.5, which the conversion truncates to 30.
  EXPECT_EQ(PercentToSeconds(100, 61), 61);
  EXPECT_EQ(PercentToSeconds(50, 61), 30);
  EXPECT_EQ(SecondsToPercent(0, 5), 500);  // length counts as at least 1
  EXPECT_EQ(SecondsToPercent(200, 50), 25);

  struct FlagCase {
    bool nonInterpolated;
    int ramping, surround, mode;
    DWORD expected;
  };
  // With all settings at zero, only PRESCAN is set. Values 1 and 2 pick different flags, and
  // out-of-range values (3, -1, 7) add nothing.
  const FlagCase cases[] = {
      {false, 0, 0, 0, BASS_MUSIC_PRESCAN},
      {true, 1, 1, 1,
       BASS_MUSIC_PRESCAN | BASS_MUSIC_NONINTER | BASS_MUSIC_RAMP | BASS_MUSIC_SURROUND |
           BASS_MUSIC_PT1MOD},
      {false, 2, 2, 2,
       BASS_MUSIC_PRESCAN | BASS_MUSIC_RAMPS | BASS_MUSIC_SURROUND2 | BASS_MUSIC_FT2MOD},
      {false, 3, -1, 7, BASS_MUSIC_PRESCAN},
  };
  for (const FlagCase &c : cases) {
    ModuleNonInterpolatedSetting = c.nonInterpolated;
    ModuleRampingSetting = int16_t(c.ramping);
    ModuleSurroundSetting = int16_t(c.surround);
    ModulePlaybackModeSetting = int16_t(c.mode);
    EXPECT_EQ(ModuleLoadFlags(), c.expected);
  }
  // These settings are globals, so they are reset before and after the flag checks.
  ResetEngineStateToDefaults();
  FloatDSPEnabled = true;
  TempoProcessingEnabled = true;
  // With float DSP and tempo processing on, an argument of 0 gives exactly the float and decode
  // flags.
  EXPECT_EQ(StreamCreateFlags(0), DWORD(BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE));
  ResetEngineStateToDefaults();
}

}  // namespace
