#pragma once
// A temporary folder and recorded prompts for the library tests.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "core/UserPrompts.h"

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
