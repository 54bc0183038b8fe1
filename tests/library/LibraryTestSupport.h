#pragma once
// A temporary folder and recorded prompts for the library tests; the list's
// entries as records.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/UserPrompts.h"
#include "library/LibraryForSongs.h"

inline std::vector<TLibraryForSongsItem> Records(const TLibraryItems::TEntries &Entries) {
  std::vector<TLibraryForSongsItem> Out;
  for (const TLibraryEntry &Entry : Entries) Out.push_back(Entry.Record());
  return Out;
}
inline std::vector<TLibraryForSongsItem> Records(const TLibraryItems &List) { return Records(List.Entries()); }

class LibraryPromptsFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Folder.isValid());
    auto Recorder = std::make_unique<RecordingPrompts>();
    Shown = Recorder.get();
    Previous = SetPrompts(std::move(Recorder));
  }
  void TearDown() override { SetPrompts(std::move(Previous)); }
  QString Path(const QString &Name) const { return Folder.filePath(Name); }
  // The texts of the prompts shown so far.
  QStringList Texts() const {
    QStringList Out;
    for (const auto &S : Shown->shown) Out << S.text;
    return Out;
  }

  QTemporaryDir Folder;
  RecordingPrompts *Shown = nullptr;
  std::unique_ptr<UserPrompts> Previous;
};
