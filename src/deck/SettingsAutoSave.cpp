#include "deck/SettingsAutoSave.h"

#include "cd/FreedbServers.h"
#include "core/DelayedSave.h"
#include "core/Settings.h"
#include "core/TestEventLog.h"
#include "deck/DeckWindow.h"
#include "engine/EncoderList.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>

namespace {
std::unique_ptr<TDelayedSave> SettingsSave;
QByteArray SettingsSeen;
std::unique_ptr<TDelayedSave> ListsSave;
// The lists' change counts when the last change was seen: their editors mark
// each change, so the tick compares two numbers, never the lists.
uint64_t EncoderChangesSeen = 0, ServerChangesSeen = 0;

// A settings file the program wrote says that the library and the list files
// were written too: one of them missing at a later start has really been
// lost. So a file not yet written goes to disk before the settings do.
// False while the library's first file is still being written on its thread.
bool WriteFilesNeverWritten() {
  if (!QFileInfo::exists(freedbServersFileName())) SavefreedbServersToFile();
  if (!QFileInfo::exists(EncoderListFileName())) SaveEncodersToFile();
  return !DeckHooks().WriteLibraryFileIfMissing || DeckHooks().WriteLibraryFileIfMissing();
}

void WriteSettingsFile() {
  SaveSettings();
  TestEventLog("settings-saved");
}

// The delayed save.
void SaveSettingsNow() {
  if (!WriteFilesNeverWritten()) {
    // The settings wait for that file: a kill meanwhile would leave settings
    // that vouch for a library never written, and the next start would call
    // it lost.
    if (SettingsSave) SettingsSave->Changed();
    return;
  }
  WriteSettingsFile();
}

// Whether either list changed since the last look; forgets the change.
bool ListsChangedSinceSeen() {
  const uint64_t encoders = EncodersChangeCount(), servers = freedbServersChangeCount();
  if (encoders == EncoderChangesSeen && servers == ServerChangesSeen) return false;
  EncoderChangesSeen = encoders;
  ServerChangesSeen = servers;
  return true;
}

void SaveListsNow() {
  SaveEncodersToFile();
  SavefreedbServersToFile();
  TestEventLog("lists-saved");
}

// The windows' places are read while they show normally: hidden in the
// tray or minimised, they keep the places they had.
bool WindowsShowNormally() {
  QWidget *deck = SkinForms.Deck ? SkinForms.Deck->SkinFormWidget() : nullptr;
  return deck && deck->isVisible() && !deck->isMinimized();
}
}  // namespace

void StartSettingsAutoSave() {
  SettingsSave = std::make_unique<TDelayedSave>(SaveSettingsNow);
  ListsSave = std::make_unique<TDelayedSave>(SaveListsNow);
  if (SkinLoaded && WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  SettingsSeen = SettingsFingerprint();
  ListsChangedSinceSeen();
}

void StopSettingsAutoSave() {
  SettingsSave.reset();
  SettingsSeen.clear();
  ListsSave.reset();
}

void CheckSettingsForChanges() {
  if (!SettingsSave || !SkinLoaded) return;
  if (ListsChangedSinceSeen()) {
    ListsSave->Changed();
    TestEventLog("lists-changed");
  }
  if (WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  QByteArray now = SettingsFingerprint();
  if (now == SettingsSeen) return;
  SettingsSeen = std::move(now);
  SettingsSave->Changed();
}

void SaveSettingsBeforeExit() {
  // Not started: the lists were never read, and the settings file keeps
  // what the person stored.
  if (!SettingsSave) return;
  // As the close query: the lists whole (a change of the last moment waits
  // in ListsSave), and, as its skin unload, the windows' places, then the
  // settings file.
  const bool skinLoaded = SkinLoaded;
  if (skinLoaded && WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  StopSettingsAutoSave();
  SaveListsNow();
  if (!skinLoaded) return;
  // Written now even while the library's first file is still on its
  // writer's thread: every end joins that thread before the process goes.
  WriteFilesNeverWritten();
  WriteSettingsFile();
}
