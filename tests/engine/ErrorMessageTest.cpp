// How engine failures reach the user: the message forms by error code, the
// halt-on-defective-file option, and the recording form.
#include <gtest/gtest.h>

#include <thread>

#include "core/UserPrompts.h"
#include "engine/BassBackEnd.h"

namespace {

// Each test starts from the default engine state with a RecordingPrompts in the prompts slot, so
// messages land in its shown list and are not displayed. TearDown puts the earlier prompts object
// back and resets again, so the halt option and PlayState set by a test do not carry into the next
// one.
class BassErrorMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineStateToDefaults();
    auto recorder = std::make_unique<RecordingPrompts>();
    prompts = recorder.get();
    // SetPrompts hands back the object it replaces; it is kept for TearDown, while the raw pointer
    // stays usable because the slot now owns the recorder.
    previous = SetPrompts(std::move(recorder));
  }
  void TearDown() override {
    SetPrompts(std::move(previous));
    ResetEngineStateToDefaults();
  }
  RecordingPrompts *prompts = nullptr;
  std::unique_ptr<UserPrompts> previous;
};

TEST_F(BassErrorMessages, FormsByCodeAndHaltOption) {
  struct Case {
    int code;
    bool halt;
    bool expectedResult;
    const char *expectedText;  // nullptr: nothing shown
  };
  // Code 10 still gets an "Error Message:" line, with empty text, because it has a slot in the
  // text table; -1 and 2000 have none and get only the code line. With the halt option off, every
  // code returns false and nothing is shown.
  const Case cases[] = {
      {10, true, true, "Can't create stream\n(Error Message: )\n(Error code: 10)"},
      {46, true, true,
       "Can't create stream\n(Error Message: the device is busy)\n(Error code: 46)"},
      {-1, true, true, "Can't create stream\n(Error code: -1)"},
      {2000, true, true, "Can't create stream\n(Error code: 2000)"},
      {10, false, false, nullptr},
      {46, false, false, nullptr},
      {-1, false, false, nullptr},
  };
  for (const Case &c : cases) {
    // Cleared each round so that the size check counts only this case's message.
    prompts->shown.clear();
    PlaylistHaltOnDefectiveFile = c.halt;
    // Set to 0 first, so the checks below can tell whether this call changed it to 2.
    PlayState = 0;
    EXPECT_EQ(ShowBassErrorMessageForCode("Can't create stream", c.code), c.expectedResult)
        << c.code << " halt " << c.halt;
    if (!c.expectedText) {
      EXPECT_TRUE(prompts->shown.isEmpty()) << c.code;
      EXPECT_EQ(PlayState, 0) << "a silent failure leaves playback alone";
      continue;
    }
    ASSERT_EQ(prompts->shown.size(), 1) << c.code;
    EXPECT_EQ(prompts->shown[0].kind, PromptKind::Error);
    EXPECT_EQ(prompts->shown[0].caption, "Error");
    EXPECT_EQ(prompts->shown[0].text, c.expectedText);
    EXPECT_EQ(PlayState, 2) << "a reported failure stops playback";
  }
}

TEST_F(BassErrorMessages, CodeZeroIsSuccessOnlyWhenTheLibrarySaysSo) {
  for (bool halt : {true, false}) {
    PlaylistHaltOnDefectiveFile = halt;
    prompts->shown.clear();
    // A thread that never called the library has error code 0.
    bool result = false;
    // With either halt setting, the result is true and nothing is shown: a code of 0 read from the
    // library counts as success whatever the option.
    std::thread([&] { result = ShowBassErrorMessage("Can't create stream"); }).join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(prompts->shown.isEmpty());
  }
  // A failure whose code was lost is never taken for success.
  PlaylistHaltOnDefectiveFile = true;
  // Passing 0 directly is the lost-code case: the text reports -1, and the result follows the halt
  // option as in the table test.
  EXPECT_TRUE(ShowBassErrorMessageForCode("Can't create Internet stream", 0));
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].text, "Can't create Internet stream\n(Error code: -1)");
  PlaylistHaltOnDefectiveFile = false;
  EXPECT_FALSE(ShowBassErrorMessageForCode("Can't create Internet stream", 0));
}

TEST_F(BassErrorMessages, TextsIndexedByCode) {
  EXPECT_STREQ(BassErrorTexts[0], "all is OK");
  EXPECT_STREQ(BassErrorTexts[2], "can't open the file");
  EXPECT_STREQ(BassErrorTexts[38], "the channel is a \"decoding channel\"");
  EXPECT_STREQ(BassErrorTexts[46], "the device is busy");
  // Table slots whose text is empty; a message for these codes still carries an "(Error Message:
  // )" line.
  for (int empty : {10, 11, 15, 16, 26, 28, 30, 35, 36}) EXPECT_STREQ(BassErrorTexts[empty], "") << empty;
  // 47 lies past the table's last tested slot, so only the code line follows, as for 2000.
  EXPECT_EQ(BassErrorMessageText("X", 47), "X\n(Error code: 47)");
}

TEST_F(BassErrorMessages, RecordingFormIsAlwaysShown) {
  PlaylistHaltOnDefectiveFile = false;
  // The fresh thread's code is 0, yet this form shows a message even with the halt option off, and
  // it writes "error code" in lower case.
  std::thread([] { ShowBassErrorCodeMessage("Can't start recording"); }).join();
  ASSERT_EQ(prompts->shown.size(), 1);
  EXPECT_EQ(prompts->shown[0].caption, "Error");
  EXPECT_EQ(prompts->shown[0].text, "Can't start recording\n(error code: 0)");
}

}  // namespace
