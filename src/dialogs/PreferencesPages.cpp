/*
 * The window-free side of the preferences dialog. A fixed 19-node table maps tree nodes to
 * notebook pages, and small lookups translate pages, nodes and captions through it. The option
 * pages get their track-bar label texts, Extensions grid rows and sorted skin and DSP file
 * listings from here. The DSP start-up and shut-down steps reach the dialog only through the
 * shared plug-in hooks, which stay empty until filled, so each call checks its hook first.
 * Activation stores the DSP-active state and tells the page whatever the outcome.
 */
#include "dialogs/PreferencesPages.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/ProgramPaths.h"
#include "core/Settings.h"
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"
#include "plugins/DspPluginHost.h"
#include "plugins/GeneralPluginHost.h"
#include "plugins/InputPluginHost.h"
#include "skin/SkinLoading.h"

// Headings carry page -1, and each of the pages 0 to 15 sits on exactly one node, so the
// node-to-page and page-to-node lookups agree. A level-1 node belongs under the nearest level-0
// node above it.
const std::array<TPreferencesTreeNode, PreferencesTreeNodeCount> PreferencesTreeNodes = {{
    {"About", 0, 0},
    {"Information", 0, -1},
    {"What's New", 1, 1},
    {"Credits", 1, 2},
    {"FAQ", 1, 3},
    {"Skins", 0, 4},
    {"Plugins", 0, -1},
    {"Input Plugins", 1, 5},
    {"VIS Plugins", 1, 6},
    {"DSP Plugins", 1, 7},
    {"Generic Plugins", 1, 8},
    {"Options", 0, -1},
    {"General Options", 1, 9},
    {"Audio Options", 1, 10},
    {"Encoders Options", 1, 11},
    {"freedb Options", 1, 12},
    {"Utilities", 1, 13},
    {"Extensions", 1, 14},
    {"Help", 0, 15},
}};

// Every node is scanned and the last match kept; the Page >= 0 test keeps a negative page from
// matching a heading, so it gives -1. For example, page 7 gives node 9, "DSP Plugins".
int PreferencesPageToTreeNode(int Page) {
  int node = -1;
  for (int n = 0; n < PreferencesTreeNodeCount; ++n)
    if (PreferencesTreeNodes[n].Page == Page && Page >= 0) node = n;
  return node;
}

int PreferencesTreeNodeToPage(int Node) {
  if (Node < 0 || Node >= PreferencesTreeNodeCount) return -1;
  return PreferencesTreeNodes[Node].Page;
}

// Texts are compared exactly, with case. A heading's caption gives its page of -1, so "Plugins"
// gives -1 and "Skins" gives 4.
int PreferencesPageForCaption(const QString &Caption) {
  int page = -1;
  for (const TPreferencesTreeNode &node : PreferencesTreeNodes)
    if (Caption == QString::fromLatin1(node.Text)) page = node.Page;
  return page;
}

QList<QPair<int, QString>> PreferencesPageTree() {
  QList<QPair<int, QString>> tree;
  for (const TPreferencesTreeNode &node : PreferencesTreeNodes) tree.append({node.Level, QString::fromLatin1(node.Text)});
  return tree;
}

// ---- Audio Options ----

int DSPSamplingRateIndex(int Rate) {
  // For example, 44100 gives 2, and 32000, which is not listed, gives -1.
  const auto found = std::find(DSPSamplingRates.begin(), DSPSamplingRates.end(), Rate);
  return found == DSPSamplingRates.end() ? -1 : int(found - DSPSamplingRates.begin());
}

const QStringList CDPlaybackMethods = {QStringLiteral("Digital Playback"), QStringLiteral("Analog Playback")};

QString BufferLengthLabelText(double Milliseconds) {
  // llround has no defined result for NaN or infinity, so those show "0000". Otherwise the value
  // is rounded to whole milliseconds, so 500.4 gives "500 ms".
  if (!std::isfinite(Milliseconds)) return QStringLiteral("0000");
  return QString::number(std::llround(Milliseconds)) + QStringLiteral(" ms");
}

namespace {
// A position outside the list shows as its own number, so 3 gives "3" and -1 gives "-1".
QString LabelFromList(const QStringList &texts, int position) {
  return position >= 0 && position < texts.size() ? texts[position] : QString::number(position);
}
}  // namespace

QString RampingModeLabelText(int Position) {
  return LabelFromList({QStringLiteral("Off"), QStringLiteral("Normal"), QStringLiteral("Sensitive")}, Position);
}
QString SurroundModeLabelText(int Position) {
  return LabelFromList({QStringLiteral("Off"), QStringLiteral("1"), QStringLiteral("2")}, Position);
}
QString MODPlaybackModeLabelText(int Position) {
  return LabelFromList({QStringLiteral("Normal"), QStringLiteral("Protracker 1"), QStringLiteral("FastTracker 2")},
                       Position);
}

// ---- Extensions ----

QList<QPair<QString, QString>> ExtensionsGridRows() {
  QList<QPair<QString, QString>> rows;
  QStringList descriptions;
  ListSupportedFileTypeDescriptions(descriptions);
  // The loop is bounded by both the reported count and the table's size. A row takes its
  // description from the listed descriptions when that list is long enough, and from the table
  // otherwise.
  for (int i = 0; i < SupportedFileTypeCount() && i < SupportedFileTypes.size(); ++i) {
    const TSupportedFileTypeStructure &row = SupportedFileTypes[i];
    const QString description = i < descriptions.size() ? descriptions[i] : row.Description;
    // A handler without a version text is shown without the empty brackets.
    const QString version = row.HandlerVersion.trimmed();
    // For example, handler "X" with version "1.0" gives "X (1.0) ", trailing space included.
    rows.append({description, version.isEmpty() ? row.HandlerName.trimmed()
                                                : row.HandlerName + QStringLiteral(" (") + version + QStringLiteral(") ")});
  }
  return rows;
}

// ---- Folders ----

QStringList ListFolderFilesSorted(const QString &Folder, const QString &Mask, bool Recursive) {
  QStringList files;
  // Links are not followed, so a loop of folders is walked once.
  QDirIterator it(Folder, {Mask}, QDir::Files,
                  Recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) files.append(QDir::cleanPath(it.next()));
  // Paths are ordered ignoring case, so ".../A.vsk" comes before ".../b.vsk".
  std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  return files;
}

QStringList ListSkinEntries() {
  const QString skins = ProgramFolderPath() + QStringLiteral("/skins");
  // "Default" is always entry 0, ahead of every file found.
  QStringList entries = {QStringLiteral("Default")};
  entries += ListFolderFilesSorted(skins, QStringLiteral("*.vsk"), true);
  entries += ListFolderFilesSorted(skins, QStringLiteral("velmapskin.ini"), true);
  // The mask list is built just for this walk and freed after it. It can still be null after
  // building, which the test below covers.
  BuildSkinArchiveMaskList();
  if (SkinArchiveMasks) {
    for (const QString &mask : *SkinArchiveMasks) {
      // Each mask is split into a folder under the program folder and a lower-cased name pattern.
      // Files already listed are skipped, so a file matched by two masks appears once.
      const QString folder = ProgramFolderPath() + QLatin1Char('/') + QFileInfo(mask).path();
      for (const QString &file : ListFolderFilesSorted(folder, QFileInfo(mask).fileName().toLower(), true))
        if (!entries.contains(file)) entries.append(file);
    }
  }
  FreeSkinArchiveMaskList();
  return entries;
}

// After its trailing separator is stripped, this entry's last part is "None", which
// ActivateDSPPluginFromPreferences does not load because it lacks the "vpdsp_" prefix.
QString DspNoneEntry() { return DspPluginFolder() + QStringLiteral("None/"); }

QStringList ListDspPluginEntries() {
  QStringList entries = {DspNoneEntry()};
  // Only the folder itself is searched, with no subfolders.
  entries += ListFolderFilesSorted(DspPluginFolder(), QStringLiteral("vpdsp_*.so"), false);
  return entries;
}

QString ShownPluginName(const QString &Path, const QString &Subfolder) {
  return MakePathRelativeToProgramSubfolder(Path, Subfolder);
}

QString GenericPluginListName(const QString &FileName) {
  // The folder's name with its separator: a plug-in whose own name holds the
  // word keeps its whole name.
  const QString name = QString(FileName).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString word = QStringLiteral("genplugins/");
  const qsizetype at = name.lastIndexOf(word, -1, Qt::CaseInsensitive);
  if (at < 0) return FileName;
  return FileName.mid(at + word.size());
}

// ---- Encoders Options help ----

namespace {
const char *const TagPlaceholders =
    "%01 - title\n"
    "%02 - artist\n"
    "%03 - album\n"
    "%04 - year\n"
    "%05 - genre\n"
    "%06 - file name\n"
    "%09 - CD track index\n";
}  // namespace

QString OutputFolderHelpText() {
  return QStringLiteral(
      "Output Dir is used for:\n"
      "- Recordings: they are always saved there.\n"
      "- Converted files: they go there when \"Always to Output Dir\" is on, and beside their "
      "source file when it is off.\n"
      "- Converted CD tracks and files taken from archives: they always go there.");
}

QString CommandLineHelpText() {
  return QStringLiteral("Placeholders of the encoder's command line:\n"
                        "%outputfile% - the output file (folder, name and extension)\n") +
         QLatin1String(TagPlaceholders) +
         QStringLiteral("\nThe tags are filled in when converting; a recording has none.\n"
                        "The encoder must read its input from the standard input: on most command "
                        "lines that is the \"-\" argument.");
}

QString CDTracksFormatHelpText() {
  return QStringLiteral("Placeholders of the CD track name format:\n") + QLatin1String(TagPlaceholders) +
         QStringLiteral("\nA \"\\\" or \"/\" starts a subfolder of the output folder, as in the default "
                        "\"%02 - %03\\%09 - %02 - %01\". The extension is the encoder's.");
}

// ---- DSP and general plug-ins ----

TPreferencesPluginHooks &PreferencesPluginHooks() {
  // The hooks are created on first use and stay empty until the dialog fills them.
  static TPreferencesPluginHooks hooks;
  return hooks;
}

namespace {
void TellDspPluginChanged() {
  if (PreferencesPluginHooks().DspPluginChanged) PreferencesPluginHooks().DspPluginChanged();
}
}  // namespace

bool ActivateDSPPluginFromPreferences() {
  // The setting is reduced to its last path part once trailing separators are gone.
  // ".../vpdsp_echo.so" gives "vpdsp_echo.so"; when there is no separator, both lastIndexOf calls
  // return -1 and the whole name is kept.
  const QString setting = Options_VPDSPCurrentPluginName.Value;
  QString name = setting;
  while (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) name.chop(1);
  name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  bool ok = false;
  if (name.startsWith(QStringLiteral("vpdsp_"), Qt::CaseInsensitive)) {
    // The current plug-in is released before loading, so at most the new one stays loaded.
    ReleaseDspPlugin();
    // The page names what failed itself: the setting, "... was not found."
    LoadSelectedDspPlugin(false);
    const TDspPluginRecord *record = ActiveDspPlugin();
    // Success needs both an active record and a non-null plug-in in it.
    ok = record && record->Plugin;
    if (!ok) ShowError(setting + QStringLiteral(" was not found."));
  }
  // The whole setting, not the stripped name, is compared with "None", ignoring case. A failed
  // "vpdsp_" load therefore shows both messages and opens the DSP page when the hook is set.
  if (!ok && setting.compare(QStringLiteral("None"), Qt::CaseInsensitive) != 0) {
    ShowError(QStringLiteral("Error: DSP Plugin Error. \nSelect new plugin :"));
    if (PreferencesPluginHooks().ShowPageWhenHidden) PreferencesPluginHooks().ShowPageWhenHidden(PageDSPPlugins);
  }
  // The state is stored and the page told on every path, success or not.
  StoreDspActiveState();
  TellDspPluginChanged();
  return ok;
}

void DeactivateDSPPluginFromPreferences() {
  ReleaseDspPlugin();
  StoreDspActiveState();
  TellDspPluginChanged();
}

// Releasing first means activation always starts with no plug-in loaded.
void ReloadDSPPluginFromPreferences() {
  DeactivateDSPPluginFromPreferences();
  ActivateDSPPluginFromPreferences();
}

void ReloadAllGenericPlugins() {
  UnloadAllGenericPlugins();
  // The main window's native id is passed, or 0 when there is no main window.
  LoadAllGenericPlugins(MainWindowHandle ? uintptr_t(MainWindowHandle->winId()) : 0);
}

void SelectRecordingInputs() {
  const int input = Options_RecordingSourceInput.Value;
  // An out-of-range input leaves RecordingInputIndex and the engine untouched. The engine is
  // called only when its function pointer is set.
  if (input < 0 || input >= RecordingInputNames.size()) return;
  RecordingInputIndex = input;
  if (VELMAP_AUDIOVIDEO_API_SelectRecordingInput) VELMAP_AUDIOVIDEO_API_SelectRecordingInput();
}
