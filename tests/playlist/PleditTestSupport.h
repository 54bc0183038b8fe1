#pragma once
// A throw-away program folder with the bundled archive and playlist plug-ins,
// the file-type table built from it, an empty playlist, recorded prompts and
// a stand-in tag reader: tags and lengths come from a table the test fills,
// keyed by file name.
#include "core/UserPrompts.h"
#include "engine/EngineApi.h"
#include "playlist/PlaylistAdding.h"
#include "tests/plugins/InputPluginTestSupport.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class PleditTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file (content irrelevant) under the program folder; returns its path.
  QString MakeFile(const QString &Relative, const QByteArray &Content = "x");
  // The playlist's file names, in order.
  static QStringList PlaylistNames();
  // Tags and length the stand-in reader gives a file name (no folder).
  static void SetFakeTags(const QString &FileName, const QString &Artist, const QString &Title, int64_t Seconds);

  TempProgramFolder Program;
  RecordingPrompts *prompts = nullptr;

private:
  std::unique_ptr<UserPrompts> previousPrompts_;
  TPlaylistAddingHooks savedHooks_;
};
