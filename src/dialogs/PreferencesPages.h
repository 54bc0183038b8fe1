#pragma once
// What the preferences dialog shows and does, without the window: the page
// tree and its node-to-page table, the constant lists of the option pages,
// the label texts of the track bars, the Extensions grid rows, the plug-in
// folder listings, and the start-up and shut-down steps of the DSP and
// general plug-ins that the deck calls.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// ---- Page tree ----
struct TPreferencesTreeNode {
  const char *Text;
  int Level;
  int Page;  // -1: a heading that shows no page
};
constexpr int PreferencesTreeNodeCount = 19;
constexpr int PreferencesPageCount = 16;
extern const std::array<TPreferencesTreeNode, PreferencesTreeNodeCount> PreferencesTreeNodes;
// Page numbers other windows open the dialog at.
enum TPreferencesPage {
  PageAbout = 0, PageWhatsNew = 1, PageCredits = 2, PageFAQ = 3, PageSkins = 4, PageInputPlugins = 5,
  PageVisPlugins = 6, PageDSPPlugins = 7, PageGenericPlugins = 8, PageGeneralOptions = 9,
  PageAudioOptions = 10, PageEncodersOptions = 11, PagefreedbOptions = 12, PageUtilities = 13,
  PageExtensions = 14, PageHelp = 15
};

// The last node showing a page, -1 when none does.
int PreferencesPageToTreeNode(int Page);
// The page of a node, -1 for a heading or a node that does not exist.
int PreferencesTreeNodeToPage(int Node);
// The page of the last node whose text is Caption, -1 when none.
int PreferencesPageForCaption(const QString &Caption);
// (level, text) of every node in tree order (the deck builds its menu from it).
QList<QPair<int, QString>> PreferencesPageTree();

// ---- Audio Options ----
constexpr std::array<int, 5> DSPSamplingRates = {96000, 48000, 44100, 22050, 11025};
// Index into DSPSamplingRates, -1 when the rate is not listed.
int DSPSamplingRateIndex(int Rate);
extern const QStringList CDPlaybackMethods;  // "Digital Playback", "Analog Playback"
// "500 ms"; "0000" when the number cannot be shown.
QString BufferLengthLabelText(double Milliseconds);
QString RampingModeLabelText(int Position);      // "Off", "Normal", "Sensitive"
QString SurroundModeLabelText(int Position);     // "Off", "1", "2"
QString MODPlaybackModeLabelText(int Position);  // "Normal", "Protracker 1", "FastTracker 2"

// ---- Extensions ----
// One row per supported file type, in table order: description, then
// handler + " (" + version + ") " (the handler alone when it has no version).
QList<QPair<QString, QString>> ExtensionsGridRows();

// ---- Plug-in and skin folders ----
// Full paths of the files of Folder (and, when Recursive, its subfolders)
// whose names match Mask without regard to case, sorted by path ignoring case.
QStringList ListFolderFilesSorted(const QString &Folder, const QString &Mask, bool Recursive);
// The skins page's list: "Default", then the ".vsk" archives, the skin folders'
// "velmapskin.ini" files and the files of the skin-archive plug-ins' masks,
// all under "skins".
QStringList ListSkinEntries();
// Entry 0 of the DSP list stands for no plug-in.
QString DspNoneEntry();
// The DSP list: the "None" entry, then "vpdsp_*.so" directly in "dspplugins"
// (the host loads nothing from a subfolder).
QStringList ListDspPluginEntries();
// The text a list shows for a full path under a program subfolder.
QString ShownPluginName(const QString &Path, const QString &Subfolder);
// The Generic Plugins list line of a loaded plug-in's file name: everything
// up to and including "genplugins" and the separator after it removed.
QString GenericPluginListName(const QString &FileName);

// ---- Encoders Options help ----
// The notes of the page's three "?" buttons: what the output folder is used
// for, the command-line placeholders, the CD track name placeholders.
QString OutputFolderHelpText();
QString CommandLineHelpText();
QString CDTracksFormatHelpText();

// ---- DSP and general plug-ins (deck start-up and shut-down) ----
// What these steps need of the dialog, filled when it is created.
struct TPreferencesPluginHooks {
  // Opens the dialog at a page when it is hidden.
  std::function<void(int Page)> ShowPageWhenHidden;
  // The DSP page's information fields are to show the current plug-in (or none).
  std::function<void()> DspPluginChanged;
};
TPreferencesPluginHooks &PreferencesPluginHooks();

// Loads the DSP plug-in named by Options_VPDSPCurrentPluginName. A failure
// other than for "None" says "Error: DSP Plugin Error. ..." and opens the
// DSP page; the DSP-active state is stored in every case.
bool ActivateDSPPluginFromPreferences();
// Releases the DSP plug-in (detaching it from the channel first) and stores
// the DSP-active state.
void DeactivateDSPPluginFromPreferences();
// Start-up: deactivate, then activate.
void ReloadDSPPluginFromPreferences();
// Start-up: unload, then load and initialise every general plug-in.
void ReloadAllGenericPlugins();
// The recording input of Options_RecordingSourceInput selected in the
// engine, when it names one of RecordingInputNames.
void SelectRecordingInputs();
