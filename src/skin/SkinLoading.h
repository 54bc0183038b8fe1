#pragma once
// Loading and unloading a skin. A load has two halves kept apart:
//  - ReadSkinData: files in, a validated TSkinData out (no windows, no globals);
//  - LoadSkin: unloads the old skin, commits the data into the engine's
//    globals (control table, parameters, text settings, bitmaps) and lays out
//    whatever skinned windows are registered in SkinForms.
// A skin that fails to read or validate leaves the engine and the user's
// settings untouched; the caller then loads "Default".
#include "skin/SkinFiles.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

class QWidget;

// ---- Skin paths ----
// 0 built-in or folder skin, 1 compressed skin (.vsk), 2 other archive.
uint8_t GetSkinSourceKind(const QString &path);
extern uint8_t SkinSourceKind;  // of the loaded skin
// The stored skin is "Default" (any letter case) for the built-in skin.
bool IsDefaultSkinName(const QString &path);

QString MakeSkinPathRelative(const QString &path);
QString MakeSkinPathAbsolute(const QString &path);
QString MakePathRelativeToProgramSubfolder(const QString &path, const QString &subfolder);
QString MakePathInProgramSubfolder(const QString &fileName, const QString &subfolder);
// Program folder + "tempunzipped/skins/".
QString SkinWorkingFolder();

// ---- Windows ----
// Resizing rules a skin load gives a window's snapping component.
struct TSkinResizeRules {
  int ResizeMinWidth = 300;
  int ResizeMinHeight = 130;
  int ResizeXStep = 1;
  int ResizeYStep = 1;
  bool ResizeEnabled = true;
};

// What the skin engine needs of a skinned window. The windows' base form
// implements it; a load writes the fields and calls the hooks.
class TSkinFormLink {
public:
  virtual ~TSkinFormLink() = default;
  // The top-level widget of the window.
  virtual QWidget *SkinFormWidget() = 0;
  // Called after ResizeRules changed (the base form passes them to its magnet).
  virtual void SkinResizeRulesChanged() {}
  // Called at the end of every skin load, when the new skin's texts and
  // parameters are in place (a window's resting timer ticks again here).
  virtual void SkinLoadFinished() {}

  TSkinControlSet ControlSet;  // controls of this window
  VELMAPSkinControls_IDs RootControl = Form_NullControl;
  VELMAPSkinControls_IDs TitleBarControl = Form_NullControl;
  bool StayOnTop = false;
  TSkinResizeRules ResizeRules;
};

// The six windows and the list controls a load lays out. Each window puts
// itself here when it is created; a null entry is skipped.
struct TSkinForms {
  TSkinFormLink *Deck = nullptr;
  TSkinFormLink *Equalizer = nullptr;
  TSkinFormLink *PlaylistEditor = nullptr;
  TSkinFormLink *VisualsScreen = nullptr;
  TSkinFormLink *Library = nullptr;
  TSkinFormLink *FullScreenBar = nullptr;
  QWidget *PlaylistScrollBox = nullptr;    // PLScrollBox
  QWidget *PlaylistBox = nullptr;          // PlayListBox
  QWidget *VisualsDrawingPanel = nullptr;  // VisualsScreenDrawingPanel
  QWidget *LibraryScrollBox = nullptr;     // DBScrollBox
  QWidget *LibraryGrid = nullptr;          // CDDatabaseStringGrid
  QWidget *LibraryArtworkPanel = nullptr;  // AlbumArtworkPanel
};
extern TSkinForms SkinForms;

// Operations of other skin units that a load calls; each has a plain
// default working on the table and is replaced by the full one when that
// unit starts (control values also move thumbs, magnets rehook...).
struct TSkinEngineHooks {
  std::function<void(VELMAPSkinControls_IDs, int)> SetControlValue;
  std::function<void(VELMAPSkinControls_IDs, bool)> SetControlChecked;
  std::function<void()> ResetDeckDisplayState;  // text animation counters etc.
  std::function<void()> RehookAllMagnets;
  // A skinned window was wholly covered by others, or is no longer.
  std::function<void()> SkinWindowCoverChanged;
};
TSkinEngineHooks &SkinEngineHooks();

// ---- Skin data (the loader's result) ----
struct TSkinData {
  QString Folder;       // "Default" or the folder with a trailing "/"
  bool FromFolder = false;
  uint8_t SourceKind = 0;
  MultimediaSkinStructure Controls;  // defaults + position file
  TSkinFormControlSets ControlSets;
  TSkinParameters Parameters;
  TDeckTextSettings DeckText;
  bool BitmapFontEnabled = true;
  TPlaylistTextSettings PlaylistText;
  TDatabaseTextSettings DatabaseText;
  TSkinBitmaps Bitmaps;
  std::array<bool, SkinFormCount> MaskLoaded{};
  QStringList Readme;
  std::array<QRgb, SpectrumColourRampCapacity> Ramp1{};
  std::array<QRgb, SpectrumColourRampCapacity> Ramp2{};
  int RampCount = 0;
};

// Reads every file of a skin from a folder ("Default" for the built-in skin)
// into data, including the glyph sizes and ramps. Raises SkinLoadError.
void ReadSkinData(const QString &folder, bool fromFolder, uint8_t sourceKind, TSkinData &data);
// Checks a skin's data; returns the faults found (empty: usable).
QStringList ValidateSkinData(const TSkinData &data);
// The faults of every visible control whose picture lies outside its bitmap
// in some state ("skin lint"); empty when all pictures fit.
QStringList LintSkinData(const TSkinData &data);
// Makes data the engine's skin: control geometry (handlers, texts and drag
// points kept), sets, parameters, text settings, bitmaps, ramps, readme.
void CommitSkinData(TSkinData &data);

// ---- Loading ----
// A skin load that a close ended while the skin was being unpacked: nothing
// was changed, and nothing is to be said (the close follows).
class SkinLoadCancelled : public SkinLoadError {
public:
  SkinLoadCancelled() : SkinLoadError(QStringLiteral("The skin load was ended by the close.")) {}
};
// Runs Unpack (the archive plug-in's work on a compressed skin) on a thread
// of ours, "vm5-skin", while the windows keep painting (the person's input
// waits), when the plug-in allows it; in place otherwise. Raises
// SkinLoadCancelled when a close ended the wait, SkinLoadError when another
// skin is being unpacked (the two would share the working folder).
void RunSkinUnpacking(const QString &archive, const std::function<void(const std::atomic<bool> &)> &unpack);
// Raises that SkinLoadError while an unpacking runs.
void RefuseWhileASkinUnpacks(const QString &archive);
// The folder of an unpacked compressed skin its files are read from: the
// folder itself, or the one folder it holds when the skin's files sit there
// (a zipped folder).
QString SkinFolderOfArchive(const QString &folder);
// Loads a skin and returns the stored skin path. Raises SkinLoadError when the
// skin cannot be read or laid out, a compressed skin cannot be unpacked, it
// has no position file or a picture it brings does not decode (the message
// says why): only a skin that loads whole replaces the loaded one, and
// nothing of the old skin's settings is lost.
QString LoadSkin(const QString &skinPath, const TSkinForms &forms = SkinForms);
// Loads skinPath; when that fails, shows the error and loads "Default". A
// load a close ended raises SkinLoadCancelled: nothing changed.
QString LoadSkinOrDefault(const QString &skinPath, const TSkinForms &forms = SkinForms);
void UnloadSkin(const TSkinForms &forms = SkinForms);
// Set by the main block so the unload before the first load stores nothing.
extern bool FirstSkinUnload;

// Window places, sliders and toggles into the settings and back. Storing
// does nothing while a skin load reads the settings and restores the
// windows (SkinFormStatesRestoring): a close in a message box shown then
// keeps the places the settings hold instead of half-placed windows'.
void StoreSkinFormStates(const TSkinForms &forms = SkinForms);
void RestoreSkinFormStates(const TSkinForms &forms = SkinForms);
extern bool SkinFormStatesRestoring;
// ---- First start ----
// Set when no settings file existed before the first skin load: that load
// places the windows from their real sizes (FirstStartWindowLayout) instead
// of the stored positions, which were made for smaller windows. Cleared by it.
extern bool FirstStartWindowLayoutPending;
// Deck, equalizer, playlist editor, visuals screen, media library.
using TSkinFormRects = std::array<QRect, 5>;
// Edge to edge from the deck's place: the equalizer right of the deck, the
// playlist under it, the visuals screen under the equalizer and the library
// under the playlist; the group moves up and left as far as it must to fit
// into the available area. When it cannot fit, the deck stays whole on the
// screen and uncovered, and the others take free places beside or under the
// windows placed before them, or else places clear of the deck that cover
// the fewest title bars (on a screen hardly larger than the deck they cascade
// from it). Only the sizes of rects are read.
TSkinFormRects FirstStartWindowLayout(QPoint deckAt, const TSkinFormRects &rects, const QRect &available);

// Keeps a window's size at whole tile steps, never below its minimum.
void SnapFormSizeToSkinTiles(TSkinFormLink &window, int left, int top, int width, int height);
// The size SnapFormSizeToSkinTiles gives; raises SkinLoadError on a zero step.
QSize SnappedSkinFormSize(const TSkinResizeRules &rules, int width, int height);

// Window shapes: from the masks (pixels with R, G and B at most 16 outside).
void ApplySkinFormShapes(const TSkinForms &forms = SkinForms);
void ResetSkinFormShapes(const TSkinForms &forms = SkinForms);
// The 1-bit shape of a mask; empty when the mask is not of the given size.
QImage SkinMaskShape(const QImage &mask, int width, int height);

void ApplyStayOnTop(TSkinFormLink &window);
void SetStayOnTopForAllSkinForms(const TSkinForms &forms, bool flag);
void ApplyStayOnTopToAllSkinForms(const TSkinForms &forms = SkinForms);
// Dialogs and tool windows (the program's, its plug-ins', message boxes)
// stay on top while the skinned windows do ("Always on Top"): the window
// manager keeps windows that stay on top above every other, so a dialog
// without it would open under them and could not be raised. Installed on the
// application object, it applies the setting to each such window as it shows.
// Returns the filter (a child of application; deleting it takes it off).
QObject *KeepDialogsAboveStayOnTopWindows(QObject &application);
// True for the windows that filter acts on: a top-level dialog, tool window
// or plain window that is not a skinned window.
bool IsDialogKeptAboveStayOnTopWindows(const QWidget &window);

bool IsSplashScreenEnabled();
// The deck's second start-up phase (skin, engine, plug-ins) has not run yet:
// windows and paths from outside wait for it.
extern bool FirstShowPending;
