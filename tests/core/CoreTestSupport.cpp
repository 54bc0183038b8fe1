/*
 * Gives the core tests a fixture that runs the program in a temporary folder, plus a guard that
 * makes root obey file permissions. SetUp points the program at the folder and installs a prompt
 * recorder, keeping the previous prompts. TearDown puts them back. FilePermissionsEnforced clears
 * the override capabilities and restores them only if they were on.
 */
#include "CoreTestSupport.h"

#include "core/ProgramPaths.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

void ProgramFolderTest::SetUp() {
  ASSERT_TRUE(folder.isValid());
  SetProgramExecutablePath(folder.filePath(QStringLiteral("velmap5")));
  auto recorder = std::make_unique<RecordingPrompts>();
  // Taken before the move, since the recorder itself is handed to SetPrompts.
  prompts = recorder.get();
  previousPrompts = SetPrompts(std::move(recorder));
}

void ProgramFolderTest::TearDown() {
  SetPrompts(std::move(previousPrompts));
  SetProgramExecutablePath(QString());
}

QString ProgramFolderTest::InFolder(const QString &name) const { return folder.filePath(name); }

QStringList ProgramFolderTest::PromptTexts() const {
  QStringList texts;
  for (const auto &shown : prompts->shown) texts << shown.text;
  return texts;
}

namespace {
constexpr unsigned OverrideCapabilities =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool SetEffectiveOverrides(bool on, bool *wasOn) {
  // Version 3 with pid 0 means this thread and two data words. All three capabilities are below
  // 32, so only data[0] matters.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  if (wasOn) *wasOn = (data[0].effective & OverrideCapabilities) != 0;
  // Only permitted bits are raised again, so a process that never held them gains nothing.
  if (on)
    data[0].effective |= (data[0].permitted & OverrideCapabilities);
  else
    data[0].effective &= ~OverrideCapabilities;
  return syscall(SYS_capset, &header, data) == 0;
}
}  // namespace

FilePermissionsEnforced::FilePermissionsEnforced() {
  bool wasOn = false;
  // If capget or capset fails, or the overrides were already off, changed stays false and the
  // destructor does nothing.
  if (SetEffectiveOverrides(false, &wasOn)) changed = wasOn;
}

FilePermissionsEnforced::~FilePermissionsEnforced() {
  if (changed) SetEffectiveOverrides(true, nullptr);
}
