/*
 * Runs TextAscAnimator frame by frame and compares what its Text shows. Counting puts both
 * components on one object and logs the shown strings, so a test can check the whole sequence or
 * just the last value; the cases without a usable text build or destroy that text themselves.
 */
#include <gtest/gtest.h>

#include "platform/engine/runtime.h"
#include "platform/engine/text.h"
#include "tutorial/text_asc_animator.h"

namespace {

using namespace ringside;
using engine::Runtime;

struct Counting {
  Runtime rt;
  engine::Text* text;
  std::vector<std::string> shown;

  Counting(float duration, float from, float to, const char* prefix = "", const char* postfix = "") {
    auto* obj = rt.CreateObject("Reward");
    text = obj->AddComponent<engine::Text>();
    auto* anim = obj->AddComponent<tutorial::TextAscAnimator>();
    anim->duration = duration;
    anim->startValue = from;
    anim->endValue = to;
    anim->prefix = prefix;
    anim->postfix = postfix;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      rt.Step();
      // Logs changes only, so a number that stays up for several frames counts once and the
      // sequence can be tested for strict growth.
      if (shown.empty() || shown.back() != text->text()) shown.push_back(text->text());
    }
  }
};

TEST(TextAscAnimator, CountsUpInWholeNumbersAndEndsExactly) {
  Counting c(1.0f, 0, 100, "+", " coins");
  c.Run(1);
  EXPECT_EQ(c.text->text(), "+0 coins");
  // One second is 60 frames at the 1/60 s step, so 70 more frames run past the end.
  c.Run(70);
  EXPECT_EQ(c.shown.back(), "+100 coins");
  int last = -1;
  for (auto& s : c.shown) {
    // substr(1) drops the "+", and stoi stops at the space before "coins".
    const int n = std::stoi(s.substr(1));
    EXPECT_GT(n, last) << s;
    last = n;
  }
}

TEST(TextAscAnimator, EndValuesTruncateTowardZero) {
  struct Case {
    float end;
    const char* shown;
  };
  // 3e10 does not fit a 32-bit integer and must show as the largest one.
  for (Case k : {Case{99.9f, "99"}, Case{-2.7f, "-2"}, Case{3e10f, "2147483647"}}) {
    Counting c(0.1f, 0, k.end);
    c.Run(20);
    EXPECT_EQ(c.text->text(), k.shown) << k.end;
  }
}

TEST(TextAscAnimator, ZeroDurationShowsTheEndInTheFirstFrame) {
  Counting c(0, 5, 42);
  c.Run(1);
  EXPECT_EQ(c.shown, (std::vector<std::string>{"42"}));
}

TEST(TextAscAnimator, StandsStillAtTimeScaleZero) {
  Counting c(1.0f, 0, 100);
  c.rt.set_timeScale(0);
  c.Run(120);
  EXPECT_EQ(c.shown, (std::vector<std::string>{"0"}));
}

TEST(TextAscAnimator, WithoutATextNothingHappens) {
  Runtime rt;
  auto* bare = rt.CreateObject("Bare");
  auto* anim = bare->AddComponent<tutorial::TextAscAnimator>();
  anim->endValue = 13;
  rt.Step();  // the count starts and finds no text
  auto* late = bare->AddComponent<engine::Text>();
  late->set_text("late");
  rt.AdvanceFrames(5);
  EXPECT_EQ(late->text(), "late") << "a text added after the start is not counted";
}

// Components are pooled by size: a text created after the counted one was destroyed may take
// its memory, and the count must not write into it.
TEST(TextAscAnimator, EndsWhenItsTextIsDestroyed) {
  // Two frames get the count going, so it is still under way when its text goes.
  Counting c(1.0f, 0, 13);
  c.Run(2);
  c.rt.Destroy(c.text);
  c.rt.Step();
  auto* other = c.rt.CreateObject("Other")->AddComponent<engine::Text>();
  other->set_text("mine");
  c.rt.AdvanceFrames(70);
  EXPECT_EQ(other->text(), "mine");
}

}  // namespace
