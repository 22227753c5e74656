#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ringside::engine {
namespace {

TEST(LogTest, LinesWrittenBeforeTheFirstSinkReachItOnceInOrder) {
  Log log;
  log.SetCapture(false);
  log.Error("before 1");
  log.SetSink(nullptr);  // no output yet: still held
  log.Info("before 2");
  std::vector<std::string> seen;
  log.SetSink([&](LogLevel level, std::string_view text) {
    seen.push_back(std::string(Log::LevelName(level)) + " " + std::string(text));
  });
  log.Warning("after");
  EXPECT_EQ(seen, (std::vector<std::string>{"error before 1", "info before 2", "warning after"}));

  // A later sink gets only what comes after it; nothing is held once an output existed.
  log.SetSink(nullptr);
  log.Info("unseen");
  seen.clear();
  log.SetSink([&](LogLevel, std::string_view text) { seen.emplace_back(text); });
  EXPECT_TRUE(seen.empty());
}

TEST(LogTest, HeldLinesAreBoundedAndTheRestIsCounted) {
  Log log;
  for (std::size_t i = 0; i < Log::kHeldLines + 3; ++i) log.Info("line " + std::to_string(i));
  std::vector<std::string> seen;
  log.SetSink([&](LogLevel, std::string_view text) { seen.emplace_back(text); });
  ASSERT_EQ(seen.size(), Log::kHeldLines + 1);
  EXPECT_EQ(seen.front(), "line 0");
  EXPECT_EQ(seen[Log::kHeldLines - 1], "line " + std::to_string(Log::kHeldLines - 1));
  EXPECT_EQ(seen.back(), "3 more lines written before the log had an output were dropped");
  EXPECT_EQ(log.Entries().size(), Log::kHeldLines + 3) << "capture is separate";
}

// An attached sink goes with its subscription, but never takes a later sink with it, and a
// subscription that outlives its log does nothing.
TEST(LogTest, AnAttachedSinkEndsWithItsSubscriptionOnly) {
  std::vector<std::string> first, second;
  auto to = [](std::vector<std::string>& out) {
    return [&out](LogLevel, std::string_view text) { out.emplace_back(text); };
  };
  Subscription outlives;
  {
    Log log;
    Subscription s = log.Attach(to(first));
    log.Info("a");
    s.Reset();
    log.Info("b");
    Subscription replaced = log.Attach(to(first));
    log.SetSink(to(second));
    replaced.Reset();
    log.Info("c");
    outlives = log.Attach(to(second));
  }
  outlives.Reset();
  EXPECT_EQ(first, (std::vector<std::string>{"a"}));
  EXPECT_EQ(second, (std::vector<std::string>{"c"}));
}

}  // namespace
}  // namespace ringside::engine
