#include "skin/SkinLoading.h"

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "core/WorkerWait.h"
#include "plugins/InputPluginHost.h"
#include "skin/DefaultSkin.h"
#include "skin/MagnetEngine.h"
#include "skin/SkinPainting.h"

#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cmath>

uint8_t SkinSourceKind = 0;
bool FirstSkinUnload = true;
bool SkinFormStatesRestoring = false;
bool FirstStartWindowLayoutPending = false;
TSkinForms SkinForms;
bool FirstShowPending = true;

namespace {

const char *const DefaultSkinName = "Default";

QString ProgramFolder() { return ProgramFolderPath() + QLatin1Char('/'); }

QString WithTrailingSlash(const QString &path) {
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString WithoutTrailingSlash(QString path) {
  if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) path.chop(1);
  return path;
}

// Stored paths may have been written with "\" separators.
QString NormalisedPath(const QString &path) { return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')); }

QWidget *WidgetOf(TSkinFormLink *form) { return form ? form->SkinFormWidget() : nullptr; }

// The six windows in the order of the roots and masks.
std::array<TSkinFormLink *, SkinFormCount> FormList(const TSkinForms &forms) {
  return {forms.Deck, forms.Equalizer, forms.PlaylistEditor, forms.VisualsScreen, forms.Library, forms.FullScreenBar};
}

uint8_t ResizingFlag(const TSkinParameters &p, int form) {
  switch (form) {
    case 0: return p.DeckForm_ResizingEnabled;
    case 1: return p.EqualizerForm_ResizingEnabled;
    case 2: return p.PlaylistEditorForm_ResizingEnabled;
    case 3: return p.VisualsScreenForm_ResizingEnabled;
    case 4: return p.CDDatabaseForm_ResizingEnabled;
    default: return p.FullScreenForm_FSResizingEnabled;
  }
}

// First tile id (title left) of the three resizable windows, by form index.
int FirstTileOf(int form) {
  switch (form) {
    case 2: return PlayListEditorForm_PLTitleBarLeftImage;
    case 3: return VisualsScreenForm_VisExTitleBarLeftImage;
    case 4: return CDDatabaseForm_DBTitleBarLeftImage;
    default: return 0;
  }
}

// Tile offsets from the title-left tile, in id order.
enum { TL = 0, TR, TH, TM, VL, VR, BL, BR, BE };

// The ten band settings, in band order.
std::array<SettingsVariableIntegerRecord *, 10> EqualizerBandSettings() {
  return {&Options_EQBandButton1CurrValue, &Options_EQBandButton2CurrValue, &Options_EQBandButton3CurrValue,
          &Options_EQBandButton4CurrValue, &Options_EQBandButton5CurrValue, &Options_EQBandButton6CurrValue,
          &Options_EQBandButton7CurrValue, &Options_EQBandButton8CurrValue, &Options_EQBandButton9CurrValue,
          &Options_EQBandButton10CurrValue};
}

// ---- Default hooks: the plain table operations ----
TSkinEngineHooks MakeDefaultHooks() {
  TSkinEngineHooks hooks;
  hooks.SetControlValue = [](VELMAPSkinControls_IDs id, int value) { SkinControls[id].Value = value; };
  hooks.SetControlChecked = [](VELMAPSkinControls_IDs id, bool on) {
    SkinControls[id].ToggleState = on ? ToggleStateOn : ToggleStateOff;
  };
  return hooks;
}

}  // namespace

TSkinEngineHooks &SkinEngineHooks() {
  static TSkinEngineHooks hooks = MakeDefaultHooks();
  return hooks;
}

// ---- Paths ----

bool IsDefaultSkinName(const QString &path) {
  return WithoutTrailingSlash(path).compare(QLatin1String(DefaultSkinName), Qt::CaseInsensitive) == 0;
}

uint8_t GetSkinSourceKind(const QString &path) {
  if (QFileInfo(path).suffix().compare(QLatin1String("vsk"), Qt::CaseInsensitive) == 0) return 1;
  if (IsDefaultSkinName(path)) return 0;
  if ((path + QLatin1Char('/')).contains(QLatin1String("velmapskin.ini"), Qt::CaseInsensitive)) return 0;
  return 2;
}

QString MakeSkinPathRelative(const QString &path) {
  if (IsDefaultSkinName(path)) return QLatin1String(DefaultSkinName);
  // Only a path inside the program folder is stored relative to it.
  QString result = NormalisedPath(path);
  const QString folder = ProgramFolder();
  if (result.startsWith(folder)) result = result.mid(folder.size());
  return WithoutTrailingSlash(result);
}

QString MakeSkinPathAbsolute(const QString &path) {
  if (IsDefaultSkinName(path)) return QLatin1String(DefaultSkinName);
  const QString normalised = NormalisedPath(path);
  if (QDir::isAbsolutePath(normalised)) return normalised;
  return ProgramFolder() + normalised;
}

QString MakePathRelativeToProgramSubfolder(const QString &path, const QString &subfolder) {
  QString result = NormalisedPath(path);
  const QString folder = WithTrailingSlash(ProgramFolder() + NormalisedPath(subfolder));
  if (result.startsWith(folder)) result = result.mid(folder.size());
  return WithoutTrailingSlash(result);
}

QString MakePathInProgramSubfolder(const QString &fileName, const QString &subfolder) {
  return WithTrailingSlash(ProgramFolder() + NormalisedPath(subfolder)) + WithoutTrailingSlash(NormalisedPath(fileName));
}

QString SkinWorkingFolder() { return WithTrailingSlash(TempUnzippedFolder()) + QStringLiteral("skins/"); }

// ---- Reading ----

void ReadSkinData(const QString &folder, bool fromFolder, uint8_t sourceKind, TSkinData &data) {
  data.Folder = folder;
  data.FromFolder = fromFolder;
  data.SourceKind = sourceKind;
  RegisterDefaultSkinControls(data.Controls);
  {
    const std::unique_ptr<TIniFile> ini = LoadSkinIniFile(folder, QStringLiteral("velmapskin.ini"), fromFolder);
    ReadSkinControlPositions(*ini, data.Controls, data.Parameters);
  }
  BuildSkinFormControlSets(data.Controls, data.ControlSets);
  ReadDeckTextSettings(folder, QStringLiteral("Deck_Text.ini"), fromFolder, data.DeckText, data.BitmapFontEnabled);
  ReadPlaylistTextSettings(folder, QStringLiteral("Playlist_Text.ini"), fromFolder, data.PlaylistText);
  ReadDatabaseTextSettings(folder, QStringLiteral("DB_Text.ini"), fromFolder, data.DatabaseText);

  for (int i = 0; i < SkinBitmapCount; ++i) {
    const TSkinBitmapId id = static_cast<TSkinBitmapId>(i);
    data.Bitmaps[i] = QImage();
    if (IsSkinSliderMask(id) && data.Parameters.VELMAPSkin_UseMaskedSliderControls == 0) continue;
    const bool loaded = LoadSkinBitmap(data.Bitmaps[i], folder, SkinBitmapFileName(id), fromFolder);
    for (int form = 0; form < SkinFormCount; ++form)
      if (SkinFormMaskBitmaps[form] == id) data.MaskLoaded[form] = loaded;
  }
  LoadSkinTextFile(data.Readme, folder, QStringLiteral("readme.txt"), fromFolder);

  const QStringList faults = ValidateSkinData(data);
  if (!faults.isEmpty()) throw SkinLoadError(faults.join(QLatin1Char('\n')));

  // Spectrum colour ramps, bounded by their capacity and the bitmap's height.
  const QImage &fft = data.Bitmaps[SkinBmp_Equalizer_FFTVisuals];
  const int n = std::min({static_cast<int>(data.Controls[data.Controls[EqualizerForm_EQFFT128VisualEffects].Parent].Height),
                          SpectrumColourRampCapacity, fft.height()});
  const int x = fft.width() - 5;
  data.RampCount = std::max(n, 0);
  for (int y = 0; y < data.RampCount; ++y) {
    data.Ramp1[data.RampCount - 1 - y] = fft.pixel(x, y);
    data.Ramp2[data.RampCount - 1 - y] = fft.pixel(x + 2, y);
  }

  // Glyph sizes and the widths of the artist and title windows.
  TSkinTextSettingsRecord &defaults = data.DeckText[DeckText_Defaults];
  const StringIdentStructure &small = data.Controls[DeckForm_FontSmall];
  const StringIdentStructure &numbers = data.Controls[DeckForm_NumbersFont];
  TSkinParameters &p = data.Parameters;
  if (data.BitmapFontEnabled) {
    defaults.CellWidth = small.Width;
    defaults.CellHeight = small.Height;
    for (int i = 1; i < DeckTextRecordCount; ++i) data.DeckText[i] = defaults;
    for (TDeckTextIndex time : {DeckText_CurrentTime, DeckText_TotalTime}) {
      data.DeckText[time].CellWidth = numbers.Width;
      data.DeckText[time].CellHeight = numbers.Height;
    }
    p.DeckForm_SongArtistWindowMaxChars = data.Controls[DeckForm_SongArtistWindow].Width / small.Width;
    p.DeckForm_SongTitleWindowMaxChars = data.Controls[DeckForm_SongTitleWindow].Width / small.Width;
  } else {
    p.DeckForm_SongArtistWindowMaxChars =
        data.Controls[DeckForm_SongArtistWindow].Width / std::max(1, data.DeckText[DeckText_Artist].CellWidth);
    p.DeckForm_SongTitleWindowMaxChars =
        data.Controls[DeckForm_SongTitleWindow].Width / std::max(1, data.DeckText[DeckText_Title].CellWidth);
  }
}

QStringList ValidateSkinData(const TSkinData &data) {
  QStringList faults;
  const MultimediaSkinStructure &c = data.Controls;
  auto name = [](int id) { return SkinControlName(id); };
  auto visibleInWindow = [&data](int id) {
    return data.Controls[id].Visible &&
           !data.ControlSets[static_cast<int>(SkinFormSetIndex::NullSet)].Contains(id);
  };

  // Parent links: inside the table and reaching a window or the null control.
  for (int id = 1; id <= Form_NullControl; ++id) {
    if (SkinParentChainEnd(c, id) >= 0) continue;
    // Tell a loop from a number outside the table.
    int current = c[id].Parent;
    for (int steps = 0; steps <= SkinControlCount && current < SkinControlCount; ++steps) current = c[current].Parent;
    faults << name(id) + (current >= SkinControlCount ? QStringLiteral(": Parent is outside the control table")
                                                      : QStringLiteral(": Parent links form a loop"));
  }

  // Window roots give the client size.
  for (VELMAPSkinControls_IDs root : SkinFormRootControls)
    if (c[root].Visible && (c[root].Width < 1 || c[root].Height < 1))
      faults << name(root) + QStringLiteral(": window size must be at least 1 x 1");

  // Slider values are read by dividing by the track's size and frame count.
  for (int id = 1; id <= Form_NullControl; ++id) {
    if (c[id].Kind != SkinControlKind::SliderTrack || !visibleInWindow(id)) continue;
    if (c[id].Width < 1 || c[id].Height < 1) faults << name(id) + QStringLiteral(": slider size must be at least 1 x 1");
    if (c[id].FrameCount < 1) faults << name(id) + QStringLiteral(": slider frame count must be at least 1");
    const int reference = c[id].SizeReference;
    if (reference != Form_NullControl && reference < SkinControlCount && c[reference].Height < 1)
      faults << name(id) + QStringLiteral(": its size reference tile has no height");
  }
  for (int id : {EqualizerForm_EQLeftVolLevelCanvas, EqualizerForm_EQRightVolLevelCanvas, EqualizerForm_EQFFT10VisualEffects})
    if (visibleInWindow(id) && c[id].FrameCount < 1)
      faults << name(id) + QStringLiteral(": frame count must be at least 1");

  // Glyph fonts.
  if (data.BitmapFontEnabled)
    for (int id : {DeckForm_NumbersFont, DeckForm_FontSmall})
      if (c[id].Width < 1 || c[id].Height < 1) faults << name(id) + QStringLiteral(": glyph size must be at least 1 x 1");

  // Resizable frames: tile counts and grid steps divide by these sizes.
  for (int form = 2; form <= 4; ++form) {
    const int root = SkinFormRootControls[form];
    if (!c[root].Visible) continue;
    const int t = FirstTileOf(form);
    const struct {
      int tile;
      bool width;
    } steps[] = {{t + TH, true}, {t + BE, true}, {t + VL, false}, {t + VR, false}};
    for (const auto &s : steps)
      if ((s.width ? c[s.tile].Width : c[s.tile].Height) < 1)
        faults << name(s.tile) + (s.width ? QStringLiteral(": tile width") : QStringLiteral(": tile height")) +
                      QStringLiteral(" must be at least 1");
  }

  // Bitmaps: every picture must exist; slider masks must cover their sliders.
  for (int i = 0; i < SkinBitmapCount; ++i) {
    const TSkinBitmapId id = static_cast<TSkinBitmapId>(i);
    if (IsSkinSliderMask(id)) continue;
    if (data.Bitmaps[i].isNull()) faults << SkinBitmapFileName(id) + QStringLiteral(": picture is missing");
  }
  if (data.Parameters.VELMAPSkin_UseMaskedSliderControls != 0) {
    const struct {
      int slider;
      TSkinBitmapId mask;
    } masks[] = {{DeckForm_VolumeImage, SkinBmp_Deck_VolumeBarMask},
                 {DeckForm_PitchImage, SkinBmp_Deck_PitchBarMask},
                 {DeckForm_PosBarImage, SkinBmp_Deck_PositionBarMask}};
    for (const auto &m : masks) {
      const QImage &mask = data.Bitmaps[m.mask];
      const StringIdentStructure &s = c[m.slider];
      // 64-bit sums: a huge Left must not wrap round and pass.
      if (s.Left < 0 || s.Top < 0 || int64_t(mask.width()) < int64_t(s.Left) + s.Width ||
          int64_t(mask.height()) < int64_t(s.Top) + s.Height)
        faults << SkinBitmapFileName(m.mask) + QStringLiteral(": mask is missing or does not cover its slider");
    }
  }

  // The spectrum ramps are read from two columns near the right edge.
  const int rampParent = c[EqualizerForm_EQFFT128VisualEffects].Parent;
  if (rampParent >= SkinControlCount)
    faults << name(EqualizerForm_EQFFT128VisualEffects) + QStringLiteral(": Parent is outside the control table");
  if (!data.Bitmaps[SkinBmp_Equalizer_FFTVisuals].isNull() && data.Bitmaps[SkinBmp_Equalizer_FFTVisuals].width() < 5)
    faults << SkinBitmapFileName(SkinBmp_Equalizer_FFTVisuals) + QStringLiteral(": too narrow for the colour ramps");

  faults.removeDuplicates();
  return faults;
}

void CommitSkinData(TSkinData &data) {
  for (int id = 0; id < SkinControlCount; ++id) {
    // Handlers, texts and drag points belong to the running program, not the skin.
    const StringIdentStructure &s = data.Controls[id];
    RegisterSkinControl(static_cast<VELMAPSkinControls_IDs>(id), s.Name, s.Visible, s.Vertical, s.FrameCount, s.Left,
                        s.Top, s.Width, s.Height, s.Parent, s.LinkedControl, s.SizeReference, s.Value, s.Hint,
                        s.ToggleState, s.MouseState, s.Kind);
  }
  SkinFormControlSets = data.ControlSets;
  SkinParameters = data.Parameters;
  SkinTextSettings = data.DeckText;
  BitmapFontEnabled = data.BitmapFontEnabled;
  PlaylistTextSettings = data.PlaylistText;
  DatabaseTextSettings = data.DatabaseText;
  SkinBitmaps = std::move(data.Bitmaps);
  SkinMaskLoaded = data.MaskLoaded;
  SkinReadme = data.Readme;
  SpectrumColourRamp1 = data.Ramp1;
  SpectrumColourRamp2 = data.Ramp2;
  SpectrumColourRampCount = data.RampCount;
  SkinSourceKind = data.SourceKind;
}

// ---- Loading ----

namespace {

// Step 14: one window's size, resizing rules and controls.
void LayOutForm(TSkinFormLink *form, int index) {
  if (!form) return;
  const VELMAPSkinControls_IDs root = SkinFormRootControls[index];
  QWidget *widget = form->SkinFormWidget();
  if (widget) widget->resize(SkinControls[root].Width, SkinControls[root].Height);
  form->ResizeRules.ResizeMinWidth = SkinControls[root].Width;
  form->ResizeRules.ResizeMinHeight = SkinControls[root].Height;
  form->ResizeRules.ResizeEnabled = ResizingFlag(SkinParameters, index) != 0;
  const int tiles = FirstTileOf(index);
  if (tiles) {
    form->ResizeRules.ResizeXStep = SkinControls[tiles + BE].Width;
    form->ResizeRules.ResizeYStep = SkinControls[tiles + VL].Height;
  }
  form->ControlSet = SkinFormControlSets[index];
  form->RootControl = root;
  form->TitleBarControl = SkinFormTitleBarControls[index];
  form->SkinResizeRulesChanged();
}

// The area inside a resizable window's frame.
QRect InnerArea(int index, const QWidget *window) {
  const int t = FirstTileOf(index);
  const int left = SkinControls[t + VL].Width;
  const int top = SkinControls[t + TL].Height;
  return QRect(left, top, window->width() - left - SkinControls[t + VR].Width,
               window->height() - top - SkinControls[t + BL].Height);
}

void SnapToTiles(TSkinFormLink *form) {
  if (!form || !form->SkinFormWidget()) return;
  const QWidget *w = form->SkinFormWidget();
  SnapFormSizeToSkinTiles(*form, w->x(), w->y(), w->width(), w->height());
}

void LayOutWindows(const TSkinForms &forms) {
  for (int index = 0; index < SkinFormCount; ++index) LayOutForm(FormList(forms)[index], index);
  Options_DeckCurrentVisualEffect.Value = 0;
  Options_EQCurrentVisualEffect.Value = 0;

  if (QWidget *window = WidgetOf(forms.PlaylistEditor)) {
    if (forms.PlaylistScrollBox) {
      forms.PlaylistScrollBox->setGeometry(InnerArea(2, window));
      if (forms.PlaylistBox)
        forms.PlaylistBox->setGeometry(0, SkinParameters.PlaylistEditorForm_PlayListBoxTopOffset,
                                       forms.PlaylistScrollBox->width() + 20, forms.PlaylistScrollBox->height());
    }
    SnapToTiles(forms.PlaylistEditor);
  }
  if (QWidget *window = WidgetOf(forms.VisualsScreen)) {
    if (forms.VisualsDrawingPanel) {
      forms.VisualsDrawingPanel->setGeometry(InnerArea(3, window));
      QPalette palette = forms.VisualsDrawingPanel->palette();
      palette.setColor(QPalette::Window, Qt::black);
      forms.VisualsDrawingPanel->setPalette(palette);
      forms.VisualsDrawingPanel->setAutoFillBackground(true);
    }
    SnapToTiles(forms.VisualsScreen);
    if (QWidget *playlist = WidgetOf(forms.PlaylistEditor)) {
      window->setPalette(playlist->palette());
      window->setFont(playlist->font());
    }
  }
  if (QWidget *window = WidgetOf(forms.Library)) {
    if (forms.LibraryScrollBox) {
      forms.LibraryScrollBox->setGeometry(InnerArea(4, window));
      if (forms.LibraryGrid)
        forms.LibraryGrid->setGeometry(0, 0, forms.LibraryScrollBox->width() + 20, forms.LibraryScrollBox->height());
    }
    if (forms.LibraryArtworkPanel && forms.LibraryGrid) {
      QPalette palette = forms.LibraryArtworkPanel->palette();
      palette.setColor(QPalette::Window, forms.LibraryGrid->palette().color(QPalette::Base));
      forms.LibraryArtworkPanel->setPalette(palette);
    }
    SnapToTiles(forms.Library);
  }
}

// Step 13: the deck's display state starts afresh with every skin.
void ResetDeckDisplayState() {
  Options_ShowTimeMode.Value = 0;
  Options_SongArtistWindowTextEffect.Value = 1;
  Options_SongTitleWindowTextEffect.Value = 1;
  // The media-type lights run their idle animation from its first phase until
  // an entry opens and lights its type.
  MediaIndicatorState = 0;
  MediaIndicatorIdle = true;
  if (SkinEngineHooks().ResetDeckDisplayState) SkinEngineHooks().ResetDeckDisplayState();
}

}  // namespace

QString SkinFolderOfArchive(const QString &folder) {
  if (!FindSkinFile(folder, QStringLiteral("velmapskin.ini")).isEmpty()) return folder;
  // A zipped folder: the skin's files sit in the one folder the archive holds.
  const QStringList folders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  if (folders.size() != 1) return folder;
  const QString inner = WithTrailingSlash(QDir(folder).filePath(folders.first()));
  return FindSkinFile(inner, QStringLiteral("velmapskin.ini")).isEmpty() ? folder : inner;
}

void RefuseWhileASkinUnpacks(const QString &archive) {
  if (WorkerWaitRunning())
    throw SkinLoadError(
        QStringLiteral("The skin %1 was not loaded: another skin is being unpacked; try again in a moment.").arg(archive));
}

void RunSkinUnpacking(const QString &archive, const std::function<void(const std::atomic<bool> &)> &unpack) {
  RefuseWhileASkinUnpacks(archive);
  if (!ArchivePluginRunsOnAnyThread(archive)) {
    const std::atomic<bool> never{false};
    unpack(never);
    return;
  }
  if (!RunWhileWaiting("vm5-skin", unpack)) throw SkinLoadCancelled();
}

QString LoadSkin(const QString &skinPath, const TSkinForms &forms) {
  QString path = skinPath;
  uint8_t kind = GetSkinSourceKind(path);
  QString folder;
  QString refusal;
  // Another unpacking's folder is left alone.
  if (kind == 1 || kind == 2) RefuseWhileASkinUnpacks(path);
  // Steps 2-4: where the files come from.
  try {
    if (kind == 1 || kind == 2) {
      folder = SkinWorkingFolder();
      QDir().mkpath(folder);
      DeleteFolderContents(folder);
      if (kind == 1) {
        bool unpacked = false;
        QString why;
        try {
          RunSkinUnpacking(path, [&](const std::atomic<bool> &cancelled) {
            unpacked = ExtractAllArchiveEntries(path, folder, &cancelled);
            why = LastArchiveExtractionFailure();  // the unpacking thread's own
          });
        } catch (const SkinLoadCancelled &) {
          DeleteFolderContents(SkinWorkingFolder());
          throw;
        }
        if (unpacked) {
          folder = SkinFolderOfArchive(folder);
        } else {
          if (why.isEmpty()) why = QStringLiteral("it is damaged, or not an archive of a kind the player reads");
          refusal = QStringLiteral("The compressed skin %1 was not loaded: %2.").arg(path, why);
        }
      } else {
        ExtractFileFromSkinArchive(path, folder);
      }
    } else if (IsDefaultSkinName(path)) {
      folder = QLatin1String(DefaultSkinName);
    } else {
      folder = WithTrailingSlash(QFileInfo(NormalisedPath(path)).absolutePath());
    }
  } catch (const SkinLoadCancelled &) {
    throw;
  } catch (...) {
    path = folder = QLatin1String(DefaultSkinName);
    kind = 0;
  }
  // A compressed skin that can't be unpacked is refused before anything is
  // unloaded, saying why: the skin that shows stays, and so does its setting.
  if (!refusal.isEmpty()) {
    DeleteFolderContents(SkinWorkingFolder());
    throw SkinLoadError(refusal);
  }
  bool fromFolder = false;
  if (folder != QLatin1String(DefaultSkinName)) {
    fromFolder = !FindSkinFile(folder, QStringLiteral("velmapskin.ini")).isEmpty();
    // Without its position file it is no skin: refused like one that does
    // not unpack, before anything is unloaded (loading the built-in skin in
    // its place would count as a success and change the chosen skin).
    if (!fromFolder) {
      if (kind == 1 || kind == 2) DeleteFolderContents(SkinWorkingFolder());
      throw SkinLoadError(QStringLiteral("The selected skin %1 is CORRUPTED: it holds no velmapskin.ini.")
                              .arg(kind == 0 ? WithoutTrailingSlash(folder) : path));
    }
  }

  // Steps 5-12, into a separate structure: a skin that fails here leaves the
  // loaded skin, its windows and the user's settings as they were.
  TSkinData data;
  try {
    ReadSkinData(folder, fromFolder, kind, data);
  } catch (...) {
    if (kind == 1 || kind == 2) DeleteFolderContents(SkinWorkingFolder());
    throw;
  }

  // Step 1, the unload, now that the new skin is known to be usable.
  SkinLoaded = false;
  UnloadSkin(forms);
  CommitSkinData(data);
  ApplyPlaylistTextSettings(forms.PlaylistBox, WidgetOf(forms.PlaylistEditor));
  ApplyDatabaseTextSettings(forms.LibraryGrid, WidgetOf(forms.Library));
  ResetDeckDisplayState();
  LayOutWindows(forms);
  SkinLoaded = true;
  // A message box inside (a settings file or a library file that cannot be
  // read) runs a message loop in which the program may be closed: until the
  // windows stand where the settings say, their places are not worth storing.
  {
    struct Restoring {
      Restoring() { SkinFormStatesRestoring = true; }
      ~Restoring() { SkinFormStatesRestoring = false; }
    } restoring;
    LoadSettings();
    RestoreSkinFormStates(forms);
  }
  for (TSkinFormLink *form : FormList(forms)) {
    if (QWidget *w = WidgetOf(form)) w->update();
    if (form) form->SkinLoadFinished();
  }
  ApplySkinFormShapes(forms);
  if (kind == 1 || kind == 2) DeleteFolderContents(SkinWorkingFolder());

  Options_SkinToBeLoaded.Value = fromFolder ? MakeSkinPathRelative(path) : QString::fromLatin1(DefaultSkinName);
  return Options_SkinToBeLoaded.Value;
}

QString LoadSkinOrDefault(const QString &skinPath, const TSkinForms &forms) {
  try {
    return LoadSkin(skinPath, forms);
  } catch (const SkinLoadCancelled &) {
    throw;  // the close follows: the chosen skin stays the setting
  } catch (const SkinLoadError &error) {
    ShowError(error.Message());
  }
  return LoadSkin(QLatin1String(DefaultSkinName), forms);
}

void UnloadSkin(const TSkinForms &forms) {
  SkinLoaded = false;
  if (FirstSkinUnload) {
    FirstSkinUnload = false;
  } else {
    StoreSkinFormStates(forms);
    SaveSettings();
    for (TSkinFormLink *form : {forms.Deck, forms.Equalizer, forms.PlaylistEditor, forms.VisualsScreen, forms.Library})
      if (QWidget *w = WidgetOf(form)) w->hide();
    ResetSkinFormShapes(forms);
  }
  for (QImage &bitmap : SkinBitmaps) bitmap = QImage();
  SkinReadme.clear();
}

void StoreSkinFormStates(const TSkinForms &forms) {
  // Half placed: the settings still hold the user's places.
  if (SkinFormStatesRestoring) return;
  if (QWidget *deck = WidgetOf(forms.Deck)) {
    Options_DeckLeft.Value = deck->x();
    Options_DeckTop.Value = deck->y();
  }
  Options_BalanceButtonCurrValue.Value = SkinControls[DeckForm_BalanceImage].Value;
  Options_PitchButtonCurrValue.Value = SkinControls[DeckForm_PitchImage].Value;
  Options_VolumeButtonCurrValue.Value = SkinControls[DeckForm_VolumeImage].Value;
  Options_RepeatButtonState.Value = SkinControls[DeckForm_RepeatButton].ToggleState == ToggleStateOn;
  Options_ShuffleButtonState.Value = SkinControls[DeckForm_ShuffleButton].ToggleState == ToggleStateOn;
  if (QWidget *eq = WidgetOf(forms.Equalizer)) {
    Options_EQVisibleState.Value = eq->isVisible();
    Options_EQLeft.Value = eq->x();
    Options_EQTop.Value = eq->y();
  }
  Options_EQTempoButton.Value = SkinControls[EqualizerForm_EQTempoImage].Value;
  Options_EQSampleRateButton.Value = SkinControls[EqualizerForm_EQSampleRateImage].Value;
  Options_EQPreAmpButtonCurrValue.Value = SkinControls[EqualizerForm_EQPreAmpImage].Value;
  const auto bands = EqualizerBandSettings();
  for (int band = 0; band < 10; ++band) bands[band]->Value = SkinControls[EqualizerForm_EQBand1Image + 2 * band].Value;
  Options_EQVisualEffectsVolLevelState.Value = SkinControls[EqualizerForm_EQLeftVolLevelCanvas].ToggleState == ToggleStateOn;
  Options_EQOnButtonState.Value = SkinControls[EqualizerForm_EQOnButton].ToggleState == ToggleStateOn;
  Options_EQAutoButtonState.Value = SkinControls[EqualizerForm_EQAutoButton].ToggleState == ToggleStateOn;

  auto storeWindow = [](TSkinFormLink *form, SettingsVariableBooleanRecord &visible, SettingsVariableIntegerRecord &left,
                        SettingsVariableIntegerRecord &top, SettingsVariableIntegerRecord &width,
                        SettingsVariableIntegerRecord &height) {
    QWidget *w = WidgetOf(form);
    if (!w) return;
    visible.Value = w->isVisible();
    left.Value = w->x();
    top.Value = w->y();
    width.Value = w->width();
    height.Value = w->height();
  };
  storeWindow(forms.PlaylistEditor, Options_PLVisibleState, Options_PLLeft, Options_PLTop, Options_PLWidth,
              Options_PLHeight);
  storeWindow(forms.VisualsScreen, Options_VisExVisibleState, Options_VisExLeft, Options_VisExTop, Options_VisExWidth,
              Options_VisExHeight);
  storeWindow(forms.Library, Options_DBVisibleState, Options_DBLeft, Options_DBTop, Options_DBWidth, Options_DBHeight);
}

namespace {
// The first start's places, written into the position settings so that the
// next skin load and the next start find them there.
void PlaceSkinFormsForFirstStart(const TSkinForms &forms) {
  struct Window {
    TSkinFormLink *Form;
    VELMAPSkinControls_IDs Root;
    SettingsVariableIntegerRecord &Left, &Top;
  };
  const std::array<Window, 5> windows = {
      Window{forms.Deck, DeckForm_MainImage, Options_DeckLeft, Options_DeckTop},
      Window{forms.Equalizer, EqualizerForm_EQMainImage, Options_EQLeft, Options_EQTop},
      Window{forms.PlaylistEditor, PlayListEditorForm_PLMainImage, Options_PLLeft, Options_PLTop},
      Window{forms.VisualsScreen, VisualsScreenForm_VisExMainImage, Options_VisExLeft, Options_VisExTop},
      Window{forms.Library, CDDatabaseForm_DBMainImage, Options_DBLeft, Options_DBTop}};
  TSkinFormRects rects;
  QWidget *deck = WidgetOf(forms.Deck);
  QScreen *screen = deck ? deck->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  for (int i = 0; i < 5; ++i) {
    // A window that does not exist yet keeps room of its skin's size.
    const QWidget *w = WidgetOf(windows[i].Form);
    rects[i] = QRect(QPoint(), w ? w->size()
                                 : QSize(SkinControls[windows[i].Root].Width, SkinControls[windows[i].Root].Height));
  }
  const TSkinFormRects placed =
      FirstStartWindowLayout(QPoint(Options_DeckLeft.Value, Options_DeckTop.Value), rects, screen->availableGeometry());
  bool deckOverlapped = false;
  for (int i = 0; i < 5; ++i) {
    windows[i].Left.Value = placed[i].x();
    windows[i].Top.Value = placed[i].y();
    if (QWidget *w = WidgetOf(windows[i].Form)) {
      w->move(placed[i].topLeft());
      if (i > 0 && w->isVisible() && placed[i].intersects(placed[0])) deckOverlapped = true;
    }
  }
  // A screen hardly larger than the deck: its controls stay in front.
  if (QWidget *deckWindow = WidgetOf(forms.Deck); deckWindow && deckOverlapped) deckWindow->raise();
}
}  // namespace

void RestoreSkinFormStates(const TSkinForms &forms) {
  // Hooks left empty by their unit fall back to the plain table operations.
  TSkinEngineHooks hooks = SkinEngineHooks();
  const TSkinEngineHooks plain = MakeDefaultHooks();
  if (!hooks.SetControlValue) hooks.SetControlValue = plain.SetControlValue;
  if (!hooks.SetControlChecked) hooks.SetControlChecked = plain.SetControlChecked;
  SetStayOnTopForAllSkinForms(forms, Options_StayOnTopState.Value);
  // Each window is moved before it is first shown, too: a window mapped
  // without a place of its own is placed by the window manager, and a move
  // right after the map to where the toolkit still believes it to be (the
  // top-left corner, a place the first start gives) would change nothing.
  if (QWidget *deck = WidgetOf(forms.Deck)) {
    deck->move(Options_DeckLeft.Value, Options_DeckTop.Value);
    deck->show();
    deck->move(Options_DeckLeft.Value, Options_DeckTop.Value);
  }
  hooks.SetControlValue(DeckForm_BalanceImage, Options_BalanceButtonCurrValue.Value);
  hooks.SetControlValue(DeckForm_PitchImage, Options_PitchButtonCurrValue.Value);
  hooks.SetControlValue(DeckForm_VolumeImage, Options_VolumeButtonCurrValue.Value);
  hooks.SetControlChecked(DeckForm_RepeatButton, Options_RepeatButtonState.Value);
  hooks.SetControlChecked(DeckForm_ShuffleButton, Options_ShuffleButtonState.Value);

  if (!SkinControls[EqualizerForm_EQMainImage].Visible) Options_EQVisibleState.Value = false;
  hooks.SetControlChecked(DeckForm_EQButton, Options_EQVisibleState.Value);
  if (QWidget *eq = WidgetOf(forms.Equalizer)) {
    // Shown first so its show handler runs at every load, then set as stored.
    eq->move(Options_EQLeft.Value, Options_EQTop.Value);
    eq->show();
    eq->setVisible(Options_EQVisibleState.Value);
    eq->move(Options_EQLeft.Value, Options_EQTop.Value);
  }
  hooks.SetControlValue(EqualizerForm_EQTempoImage, Options_EQTempoButton.Value);
  hooks.SetControlValue(EqualizerForm_EQSampleRateImage, Options_EQSampleRateButton.Value);
  hooks.SetControlValue(EqualizerForm_EQPreAmpImage, Options_EQPreAmpButtonCurrValue.Value);
  const auto bands = EqualizerBandSettings();
  for (int band = 0; band < 10; ++band)
    hooks.SetControlValue(static_cast<VELMAPSkinControls_IDs>(EqualizerForm_EQBand1Image + 2 * band), bands[band]->Value);
  hooks.SetControlChecked(EqualizerForm_EQLeftVolLevelCanvas, Options_EQVisualEffectsVolLevelState.Value);
  hooks.SetControlChecked(EqualizerForm_EQRightVolLevelCanvas, Options_EQVisualEffectsVolLevelState.Value);
  hooks.SetControlChecked(EqualizerForm_EQOnButton, Options_EQOnButtonState.Value);
  hooks.SetControlChecked(EqualizerForm_EQAutoButton, Options_EQAutoButtonState.Value);

  auto restoreWindow = [&hooks](TSkinFormLink *form, VELMAPSkinControls_IDs root, VELMAPSkinControls_IDs toggle,
                                uint8_t resizing, SettingsVariableBooleanRecord &visible,
                                SettingsVariableIntegerRecord &left, SettingsVariableIntegerRecord &top,
                                SettingsVariableIntegerRecord &width, SettingsVariableIntegerRecord &height) {
    if (!SkinControls[root].Visible) visible.Value = false;
    hooks.SetControlChecked(toggle, visible.Value);
    QWidget *w = WidgetOf(form);
    if (!w) return;
    w->move(left.Value, top.Value);
    w->show();
    w->setVisible(visible.Value);
    w->move(left.Value, top.Value);
    if (resizing) {
      width.Value = std::max(width.Value, form->ResizeRules.ResizeMinWidth);
      height.Value = std::max(height.Value, form->ResizeRules.ResizeMinHeight);
    } else {
      width.Value = form->ResizeRules.ResizeMinWidth;
      height.Value = form->ResizeRules.ResizeMinHeight;
    }
    w->resize(width.Value, height.Value);
    SnapFormSizeToSkinTiles(*form, w->x(), w->y(), w->width(), w->height());
  };
  restoreWindow(forms.PlaylistEditor, PlayListEditorForm_PLMainImage, DeckForm_PLButton,
                SkinParameters.PlaylistEditorForm_ResizingEnabled, Options_PLVisibleState, Options_PLLeft, Options_PLTop,
                Options_PLWidth, Options_PLHeight);
  restoreWindow(forms.VisualsScreen, VisualsScreenForm_VisExMainImage, DeckForm_VisExButton,
                SkinParameters.VisualsScreenForm_ResizingEnabled, Options_VisExVisibleState, Options_VisExLeft,
                Options_VisExTop, Options_VisExWidth, Options_VisExHeight);
  restoreWindow(forms.Library, CDDatabaseForm_DBMainImage, DeckForm_DBButton, SkinParameters.CDDatabaseForm_ResizingEnabled,
                Options_DBVisibleState, Options_DBLeft, Options_DBTop, Options_DBWidth, Options_DBHeight);
  if (FirstStartWindowLayoutPending) {
    FirstStartWindowLayoutPending = false;
    PlaceSkinFormsForFirstStart(forms);
  }
  if (hooks.RehookAllMagnets) hooks.RehookAllMagnets();
}

TSkinFormRects FirstStartWindowLayout(QPoint deckAt, const TSkinFormRects &rects, const QRect &available) {
  enum { Deck, Equalizer, Playlist, Visuals, Library };
  // The library lies in the row under the visuals screen's: it only has to
  // clear the second column when the visuals screen reaches down into its row.
  int secondColumn = std::max(rects[Deck].width(), rects[Playlist].width());
  if (rects[Visuals].height() > rects[Playlist].height())
    secondColumn = std::max(secondColumn, rects[Library].width());
  const int secondRow = std::max(rects[Deck].height(), rects[Equalizer].height());
  const std::array<QPoint, 5> offsets = {QPoint(0, 0), QPoint(secondColumn, 0), QPoint(0, secondRow),
                                         QPoint(secondColumn, secondRow),
                                         QPoint(0, secondRow + rects[Playlist].height())};
  QRect group;
  for (int i = 0; i < 5; ++i) group |= QRect(offsets[i], rects[i].size());
  // Moves a rectangle of the given size up and left until it ends inside the
  // area, but never past the area's top-left corner.
  auto inside = [&available](QPoint at, QSize size) {
    at.setX(std::max(available.left(), std::min(at.x(), available.left() + available.width() - size.width())));
    at.setY(std::max(available.top(), std::min(at.y(), available.top() + available.height() - size.height())));
    return at;
  };
  TSkinFormRects placed;
  if (group.width() <= available.width() && group.height() <= available.height()) {
    const QPoint origin = inside(deckAt, group.size());
    for (int i = 0; i < 5; ++i) placed[i] = QRect(origin + offsets[i], rects[i].size());
    return placed;
  }
  // A screen too small for the group. The group goes up and left as far as
  // it may; the deck, whole, is never covered (its controls are what a first
  // start needs). Each other window takes, in order, the first of these
  // places that overlaps nothing placed: its place in the group, then beside
  // or under a window already placed. When there is none, it takes the place
  // clear of the deck that covers least of the title bars already placed (a
  // title bar is how a covered window is brought forward).
  const QPoint origin =
      inside(deckAt, QSize(std::min(group.width(), available.width()), std::min(group.height(), available.height())));
  placed[Deck] = QRect(inside(origin, rects[Deck].size()), rects[Deck].size());
  constexpr int TitleBarHeight = 30;  // the tallest of the skinned windows' title bars
  auto titleBarsCovered = [&placed](const QRect &r, int count) {
    int covered = 0;
    for (int j = 0; j < count; ++j) {
      const QRect bar = r.intersected(QRect(placed[j].topLeft(), QSize(placed[j].width(), TitleBarHeight)));
      if (!bar.isEmpty()) covered += bar.width() * bar.height();
    }
    return covered;
  };
  const int cascadeStep = 30;
  for (int i = 1; i < 5; ++i) {
    const QSize size = rects[i].size();
    QList<QPoint> candidates = {origin + offsets[i]};
    for (int j = 0; j < i; ++j)
      candidates << placed[j].topRight() + QPoint(1, 0) << placed[j].bottomLeft() + QPoint(0, 1)
                 << placed[j].topLeft() + QPoint(cascadeStep, cascadeStep);
    bool found = false;
    for (const QPoint &candidate : candidates) {
      const QRect r(inside(candidate, size), size);
      bool free = true;
      for (int j = 0; j < i && free; ++j) free = !r.intersects(placed[j]);
      if (free) {
        placed[i] = r;
        found = true;
        break;
      }
    }
    if (found) continue;
    int best = -1;
    for (const QPoint &candidate : candidates) {
      const QRect r(inside(candidate, size), size);
      if (r.intersects(placed[Deck])) continue;
      const int covered = titleBarsCovered(r, i);
      if (best < 0 || covered < best) {
        best = covered;
        placed[i] = r;
      }
    }
    // Not even clear of the deck (a screen hardly larger than it): cascaded
    // from it, every title bar reachable; the deck is raised over them.
    if (best < 0) placed[i] = QRect(inside(placed[Deck].topLeft() + QPoint(i * cascadeStep, i * cascadeStep), size), size);
  }
  return placed;
}

QSize SnappedSkinFormSize(const TSkinResizeRules &rules, int width, int height) {
  if (rules.ResizeXStep < 1 || rules.ResizeYStep < 1) throw SkinLoadError(QStringLiteral("Skin tile step is zero"));
  // The same grid the windows' magnets resize on.
  return QSize(MagnetGridLength(width, rules.ResizeMinWidth, rules.ResizeXStep),
               MagnetGridLength(height, rules.ResizeMinHeight, rules.ResizeYStep));
}

void SnapFormSizeToSkinTiles(TSkinFormLink &window, int left, int top, int width, int height) {
  const QSize size = SnappedSkinFormSize(window.ResizeRules, width, height);
  // Positions are the window's frame position, as x() and y() report them.
  if (QWidget *w = window.SkinFormWidget()) {
    w->move(left, top);
    w->resize(size);
  }
}

// ---- Shapes ----

QImage SkinMaskShape(const QImage &mask, int width, int height) {
  if (mask.isNull() || mask.width() != width || mask.height() != height) return QImage();
  QImage shape(width, height, QImage::Format_Mono);
  shape.setColor(0, qRgb(255, 255, 255));  // 0: outside (Qt masks treat colour 0 as transparent)
  shape.setColor(1, qRgb(0, 0, 0));        // 1: inside
  const QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const bool outside = qRed(line[x]) <= 16 && qGreen(line[x]) <= 16 && qBlue(line[x]) <= 16;
      shape.setPixel(x, y, outside ? 0 : 1);
    }
  }
  return shape;
}

void ApplySkinFormShapes(const TSkinForms &forms) {
  const auto list = FormList(forms);
  for (int index = 0; index < SkinFormCount; ++index) {
    QWidget *w = WidgetOf(list[index]);
    if (!w || !SkinMaskLoaded[index] || ResizingFlag(SkinParameters, index) != 0) continue;
    const QImage shape = SkinMaskShape(SkinBitmaps[SkinFormMaskBitmaps[index]], w->width(), w->height());
    if (!shape.isNull()) w->setMask(QBitmap::fromImage(shape));
  }
}

void ResetSkinFormShapes(const TSkinForms &forms) {
  for (TSkinFormLink *form : FormList(forms))
    if (QWidget *w = WidgetOf(form)) w->clearMask();
}

// ---- Stay on top ----

void ApplyStayOnTop(TSkinFormLink &window) {
  QWidget *w = window.SkinFormWidget();
  if (!w) return;
  const bool onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  if (onTop == window.StayOnTop) return;
  // Changing window flags hides the window; show it again if it was shown.
  const bool visible = w->isVisible();
  w->setWindowFlag(Qt::WindowStaysOnTopHint, window.StayOnTop);
  if (visible) w->show();
}

void SetStayOnTopForAllSkinForms(const TSkinForms &forms, bool flag) {
  for (TSkinFormLink *form : {forms.Deck, forms.Equalizer, forms.PlaylistEditor, forms.VisualsScreen, forms.Library})
    if (form) form->StayOnTop = flag;
}

namespace {

class TDialogsAboveFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The show event comes before the window is mapped: the window manager
    // reads the state with the map.
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!IsDialogKeptAboveStayOnTopWindows(*window)) return false;
    // On the platform window: a change of the widget's own flags would hide
    // it again in the middle of its show.
    if (QWindow *handle = window->windowHandle())
      handle->setFlag(Qt::WindowStaysOnTopHint, Options_StayOnTopState.Value);
    return false;
  }
};

}  // namespace

bool IsDialogKeptAboveStayOnTopWindows(const QWidget &window) {
  if (!window.isWindow() || dynamic_cast<const TSkinFormLink *>(&window)) return false;
  const Qt::WindowType type = window.windowType();
  return type == Qt::Dialog || type == Qt::Tool || type == Qt::Window;
}

QObject *KeepDialogsAboveStayOnTopWindows(QObject &application) {
  auto *filter = new TDialogsAboveFilter(&application);
  application.installEventFilter(filter);
  return filter;
}

void ApplyStayOnTopToAllSkinForms(const TSkinForms &forms) {
  for (TSkinFormLink *form : {forms.Deck, forms.Equalizer, forms.PlaylistEditor, forms.VisualsScreen, forms.Library})
    if (form) ApplyStayOnTop(*form);
}

bool IsSplashScreenEnabled() {
  // Read alone before the settings load, and quietly: a file that cannot be
  // read (or is far too large to be) is told of and set aside by that load,
  // not by a box that would stand before the deck's window.
  TIniFile ini(SettingsFileName());
  if (ini.Load()) ReadSettingsBoolean(&ini, Options_ShowSplashScreen);
  return Options_ShowSplashScreen.Value;
}
