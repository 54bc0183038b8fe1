#pragma once
// Fixtures of the command tests: a fresh control table with the player's
// handlers, default settings, recorded prompts, and engine procedures that
// only log their calls; or the real engine on the no-sound device with a
// one-entry playlist of a generated tone.
#include "core/UserPrompts.h"

#include "skin/SkinLoading.h"
#include "skin/SkinWindow.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace commandstest {

// The engine procedures the commands call, logged by name ("Pause", "Seek 40"...).
extern QStringList EngineCalls;
// Binds logging fakes to the procedure variables the commands use.
void BindLoggingEngine();

class CommandsTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  RecordingPrompts *prompts = nullptr;  // owned by the prompts slot
  std::unique_ptr<UserPrompts> previousPrompts;
};

// The real engine started as the deck starts it, with the output device
// made to fail so that it plays on the no-sound device; the playlist holds
// one generated two-minute tone, selected.
class PlayingEngineTest : public CommandsTest {
protected:
  void SetUp() override;
  void TearDown() override;
  QTemporaryDir dir;
  QString toneFile;
};

// The built-in skin loaded on a deck, an equalizer and a playlist window
// (plain skinned windows), registered as the program's windows.
class SkinnedWindowsTest : public CommandsTest {
protected:
  void SetUp() override;
  void TearDown() override;
  QTemporaryDir folder;  // program folder: the skin load reads the settings file there
  TSkinUnitTemplateForm deck;
  TSkinUnitTemplateForm equalizer;
  TSkinUnitTemplateForm playlist;
  TSkinForms forms;
  TSkinForms savedForms;
};

}  // namespace commandstest
