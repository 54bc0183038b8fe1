#include "core/UserPrompts.h"

#include <gtest/gtest.h>

TEST(UserPrompts, RecorderAnswersFromQueueThenDefault) {
  auto recorder = std::make_unique<RecordingPrompts>();
  RecordingPrompts *rec = recorder.get();
  rec->answers = {PromptResult::No};
  rec->defaultAnswer = PromptResult::Yes;
  auto previous = SetPrompts(std::move(recorder));

  EXPECT_FALSE(AskYesNo("Q", "first"));
  EXPECT_TRUE(AskYesNo("Q", "second"));
  ShowMessage("hello");
  ASSERT_EQ(rec->shown.size(), 3);
  EXPECT_EQ(rec->shown[2].text, "hello");

  SetPrompts(std::move(previous));
}
