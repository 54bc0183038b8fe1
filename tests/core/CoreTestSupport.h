#pragma once
// Shared fixture of the core tests: the program "lives" in a fresh temporary
// folder and every message box is recorded instead of shown.
#include "core/UserPrompts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ProgramFolderTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // A path inside the temporary program folder.
  QString InFolder(const QString &name) const;
  // Texts of the prompts shown so far.
  QStringList PromptTexts() const;

  QTemporaryDir folder;
  RecordingPrompts *prompts = nullptr;

private:
  std::unique_ptr<UserPrompts> previousPrompts;
};

// While it lives, the process honours file permissions even when it runs as
// root (the file-permission override capabilities are switched off), so tests
// of read-only folders mean the same under CI containers.
class FilePermissionsEnforced {
public:
  FilePermissionsEnforced();
  ~FilePermissionsEnforced();

private:
  bool changed = false;
};
