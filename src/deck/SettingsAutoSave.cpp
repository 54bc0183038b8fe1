#include "deck/SettingsAutoSave.h"

#include "core/DelayedSave.h"
#include "core/Settings.h"
#include "core/TestEventLog.h"
#include "skin/SkinLoading.h"
#include "skin/SkinState.h"

#include <QWidget>

#include <memory>

namespace {
std::unique_ptr<TDelayedSave> SettingsSave;
QByteArray SettingsSeen;

void SaveSettingsNow() {
  SaveSettings();
  TestEventLog("settings-saved");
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
  if (SkinLoaded && WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  SettingsSeen = SettingsFingerprint();
}

void StopSettingsAutoSave() {
  SettingsSave.reset();
  SettingsSeen.clear();
}

void CheckSettingsForChanges() {
  if (!SettingsSave || !SkinLoaded) return;
  if (WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  QByteArray now = SettingsFingerprint();
  if (now == SettingsSeen) return;
  SettingsSeen = std::move(now);
  SettingsSave->Changed();
}

void SaveSettingsBeforeExit() {
  // As the close query's skin unload: the windows' places, then the file.
  if (!SettingsSave || !SkinLoaded) return;
  if (WindowsShowNormally()) StoreSkinFormStates(SkinForms);
  StopSettingsAutoSave();
  SaveSettingsNow();
}
