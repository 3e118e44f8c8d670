/*
 * Checks how an error policy turns a status code into "retry" or "give up", with a scripted prompt
 * in place of the user. A test queues answers, calls ShouldRetry or Report, then reads the texts
 * the prompt was shown, the tries it counted and the bells that rang. Automatic retries belong to
 * the policy and are counted apart from the tries, which belong to the prompt. The bell handler is
 * set through a free function, so whoever installs one has to remove it before the object it
 * captures goes away.
 */
#include "record/error_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "record/sound.h"

namespace moldar::record {
namespace {

// Answers from a script and records what it was shown.
class ScriptedPrompt : public TriesCountingPrompt {
 public:
  std::deque<Answer> answers;
  std::vector<ErrorRetryText> shown;

 protected:
  Answer Ask(const ErrorRetryText& text) override {
    // Recorded before an answer is picked, so a dialog answered kUnavailable still appears in
    // `shown`.
    shown.push_back(text);
    // An exhausted script cancels: a test that expects the policy to give up need not queue an
    // answer.
    if (answers.empty()) return Answer::kCancel;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
};

// A prompt whose waits are recorded; it stops waiting at the wait numbered
// `stop_at` (1-based; 0 never).
class WaitingPrompt : public ScriptedPrompt {
 public:
  int stop_at = 0;
  std::vector<RetryWait> waits;
  bool WaitBeforeRetry(const RetryWait& wait) override {
    waits.push_back(wait);
    // The wait is already in the list, so its size is the number of this wait: with stop_at 2 the
    // second call returns false, and 0 can never match.
    return static_cast<int>(waits.size()) != stop_at;
  }
};

class ErrorPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBellHandler([this] { ++bells_; });
    policy_.SetRetryDelay(0);
  }
  // The handler captures this fixture; left installed, a later bell would write to a destroyed
  // object.
  void TearDown() override { SetBellHandler(nullptr); }

  int bells_ = 0;
  ScriptedPrompt prompt_;
  // Declared after prompt_, whose address it takes, so the prompt is built first and destroyed
  // last.
  ErrorPolicy policy_{&prompt_};
};

TEST_F(ErrorPolicyTest, InitialErrorSetLeavesOutSuccessAndEndOfFile) {
  const ErrorStatusSet& set = policy_.ErrorStatuses();
  EXPECT_FALSE(set.Contains(0));
  EXPECT_FALSE(set.Contains(9));
  // Samples both sides of the gap at 9 and the upper end of the set at 122.
  for (int s : {1, 8, 10, 84, 120, 121, 122}) EXPECT_TRUE(set.Contains(static_cast<int16_t>(s))) << s;
  EXPECT_FALSE(set.Contains(123));
  EXPECT_EQ(policy_.AutomaticRetryLimit(), 5);
}

TEST_F(ErrorPolicyTest, StatusesOutsideTheSetPassAndResetTheAutomaticCount) {
  EXPECT_TRUE(policy_.ShouldRetry(84, 6, "f"));
  EXPECT_EQ(policy_.AutomaticRetries(), 1);
  // A status outside the set ends the run of failures, so the next 84 counts from 1 again.
  EXPECT_FALSE(policy_.ShouldRetry(0, 6, "f"));
  EXPECT_EQ(policy_.AutomaticRetries(), 0);
  EXPECT_TRUE(policy_.ShouldRetry(84, 6, "f"));
  EXPECT_FALSE(policy_.ShouldRetry(9, 6, "f"));  // end of file: not an error by default
  EXPECT_EQ(policy_.AutomaticRetries(), 0);

  policy_.RemoveErrorStatuses({4});
  EXPECT_FALSE(policy_.ShouldRetry(4, 5, "f"));
  policy_.AddErrorStatuses({9});
  // Unlike 84, status 9 gets no automatic retry once it is in the set: the first failure goes
  // straight to the dialog and rings the bell once.
  prompt_.answers = {ScriptedPrompt::Answer::kCancel};
  EXPECT_FALSE(policy_.ShouldRetry(9, 6, "f"));
  ASSERT_EQ(prompt_.shown.size(), 1u);
  EXPECT_EQ(prompt_.shown[0].body, "Operation: Read next record\rError    : End of file\rTrys     : 1");
  EXPECT_EQ(bells_, 1);
}

TEST_F(ErrorPolicyTest, RecordInUseIsRetriedFiveTimesThenShown) {
  for (int16_t status : std::initializer_list<int16_t>{84, 85}) {
    prompt_.shown.clear();
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(policy_.ShouldRetry(status, 6, "DATA.DAT")) << i;
    EXPECT_TRUE(prompt_.shown.empty());
    prompt_.answers = {ScriptedPrompt::Answer::kTryAgain};
    EXPECT_TRUE(policy_.ShouldRetry(status, 6, "DATA.DAT"));  // sixth failure: the dialog
    ASSERT_EQ(prompt_.shown.size(), 1u);
    EXPECT_EQ(prompt_.shown[0].title, " DATA.DAT - Record Manager Error # " + std::to_string(status));
    EXPECT_EQ(policy_.AutomaticRetries(), 0);
    // After "Try Again" the automatic cycle starts over.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(policy_.ShouldRetry(status, 6, "DATA.DAT"));
    EXPECT_EQ(prompt_.shown.size(), 1u);
    EXPECT_FALSE(policy_.ShouldRetry(status, 6, "DATA.DAT"));  // Cancel
    ASSERT_EQ(prompt_.shown.size(), 2u);
    // Both passes expect 2 here: the Cancel that ends the pass for 84 puts the tries back to 0
    // before 85 begins.
    EXPECT_NE(prompt_.shown[1].body.find("Trys     : 2"), std::string::npos);
  }
}

// Each automatic retry waits through the prompt, told which try it is and
// how long is left; when the user stops a wait, the status is reported at
// once, and Try Again starts the automatic tries over.
TEST(ErrorPolicyWaits, EachWaitSaysWhereItStandsAndStoppingReportsAtOnce) {
  WaitingPrompt prompt;
  ErrorPolicy policy(&prompt);
  policy.SetRetryDelay(7);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(policy.ShouldRetry(85, 0, "DATA.DAT"));
  ASSERT_EQ(prompt.waits.size(), 5u);
  for (uint16_t i = 0; i < 5; ++i) {
    const RetryWait& w = prompt.waits[i];
    EXPECT_EQ(w.status, 85);
    EXPECT_EQ(w.file_name, "DATA.DAT");
    EXPECT_EQ(w.operation_name, "Open file");
    EXPECT_EQ(w.attempt, i + 1);
    EXPECT_EQ(w.limit, 5);
    EXPECT_EQ(w.wait_ms, 7u);
    // Counts only the waits after this one: 28 ms at the first try (4 waits of 7), 0 at the fifth.
    EXPECT_EQ(w.later_waits_ms, 7u * (4u - i)) << i;
  }
  prompt.waits.clear();
  EXPECT_FALSE(policy.ShouldRetry(85, 0, "DATA.DAT"));  // the sixth: shown, then Cancel
  ASSERT_EQ(prompt.shown.size(), 1u);

  // stop_at is compared with the size of this list, so it has to be empty for the second call
  // below to be wait number 2.
  prompt.waits.clear();
  prompt.shown.clear();
  prompt.stop_at = 2;
  prompt.answers = {ScriptedPrompt::Answer::kTryAgain};
  EXPECT_TRUE(policy.ShouldRetry(84, 5, "DATA.DAT"));
  EXPECT_TRUE(policy.ShouldRetry(84, 5, "DATA.DAT"))
      << "the second wait was stopped: the error box, answered Try Again";
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].title, " DATA.DAT - Record Manager Error # 84");
  EXPECT_EQ(policy.AutomaticRetries(), 0);
  EXPECT_TRUE(policy.ShouldRetry(84, 5, "DATA.DAT"));
  EXPECT_EQ(prompt.waits.back().attempt, 1) << "the automatic tries start over";
}

TEST_F(ErrorPolicyTest, HighStatusCountsByItsLowByteButShowsWhole) {
  // 258 is 256 + 2. The low byte 2 is in the error set, so it is reported, but the title and the
  // error text go by the whole number.
  EXPECT_FALSE(policy_.ShouldRetry(258, 2, "x"));
  ASSERT_EQ(prompt_.shown.size(), 1u);
  EXPECT_EQ(prompt_.shown[0].title, " x - Record Manager Error # 258");
  EXPECT_NE(prompt_.shown[0].body.find("Error    : Unknown error"), std::string::npos);
  prompt_.shown.clear();
  EXPECT_FALSE(policy_.ShouldRetry(128 + 256, 2, "x"));  // low byte 128: never an error
  EXPECT_TRUE(prompt_.shown.empty());
}

TEST_F(ErrorPolicyTest, WithoutDialogNothingIsAsked) {
  ErrorPolicy quiet(nullptr);
  quiet.SetRetryDelay(0);
  EXPECT_FALSE(quiet.ShouldRetry(2, 0, "f"));
  // The automatic retries do not depend on a prompt; only the sixth failure, which would need the
  // dialog, gives up.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(quiet.ShouldRetry(85, 0, "f"));
  EXPECT_FALSE(quiet.ShouldRetry(85, 0, "f"));
  EXPECT_EQ(quiet.AutomaticRetries(), 0);
  EXPECT_EQ(quiet.Report(3, 1, "f"), kPromptGiveUp);
  EXPECT_EQ(bells_, 0);
}

TEST_F(ErrorPolicyTest, TriesCountSurvivesReportsUntilCancel) {
  using A = ScriptedPrompt::Answer;
  // Two Try Agains leave the count at 2. The unavailable dialog was built as try 3 but does not
  // count, so the next one says 3 again, and its Cancel resets the count to 0.
  prompt_.answers = {A::kTryAgain, A::kTryAgain};
  EXPECT_TRUE(policy_.ShouldRetry(2, 3, "a"));
  EXPECT_TRUE(policy_.ShouldRetry(2, 3, "a"));
  EXPECT_FALSE(policy_.ShouldRetry(0, 3, "a"));  // the call then succeeded
  EXPECT_EQ(prompt_.Tries(), 2);
  prompt_.answers = {A::kUnavailable, A::kCancel};
  EXPECT_EQ(policy_.Report(5, 2, "other"), kPromptGiveUp);  // could not be shown
  EXPECT_EQ(prompt_.Tries(), 2);
  EXPECT_EQ(policy_.Report(12, 0, "other"), kPromptGiveUp);
  EXPECT_EQ(prompt_.Tries(), 0);
  ASSERT_EQ(prompt_.shown.size(), 4u);
  EXPECT_EQ(prompt_.shown[1].body.substr(prompt_.shown[1].body.rfind('\r') + 1), "Trys     : 2");
  EXPECT_EQ(prompt_.shown[2].body.substr(prompt_.shown[2].body.rfind('\r') + 1), "Trys     : 3");
  EXPECT_EQ(prompt_.shown[3].body.substr(prompt_.shown[3].body.rfind('\r') + 1), "Trys     : 3");
  EXPECT_EQ(prompt_.shown[3].body.substr(0, prompt_.shown[3].body.find('\r')), "Operation: Open file");
}

TEST_F(ErrorPolicyTest, EmptyFileNameTitle) {
  EXPECT_FALSE(policy_.ShouldRetry(20, 26, ""));
  ASSERT_EQ(prompt_.shown.size(), 1u);
  // The title is a blank, the name and " - ", so an empty name leaves two blanks at the front.
  EXPECT_EQ(prompt_.shown[0].title, "  - Record Manager Error # 20");
  EXPECT_NE(prompt_.shown[0].body.find("Get version number"), std::string::npos);
}

TEST(Sound, ToneRingsOnlyAboveEighteenHertz) {
  int bells = 0;
  SetBellHandler([&] { ++bells; });
  Tone(18, 0);
  Tone(0, 0);
  EXPECT_EQ(bells, 0);
  Tone(19, 0);
  EXPECT_EQ(bells, 1);
  Beep();
  EXPECT_EQ(bells, 2);
  // The handler holds a reference to the local `bells` and must not outlive it.
  SetBellHandler(nullptr);
  Delay(0);
}

}  // namespace
}  // namespace moldar::record
