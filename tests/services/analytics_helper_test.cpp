/*
 * Checks that the static AnalyticsHelper calls reach the analytics service installed on the
 * current Runtime. Three services take turns: one writing JSON lines to a temporary file, one that
 * throws, and one that just counts. Together they pin the event names and parameters, the silence
 * after a failure and the choice of runtime.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/analytics/json_lines_analytics.h"
#include "services/analytics_helper.h"
#include "support/test_runtime.h"

namespace {

using namespace ringside;
using services::AnalyticsHelper;

TEST(AnalyticsHelper, EachOperationSendsItsEventAndTheFileHoldsOneLineEach) {
  ringside::testing::TempDir dir;
  engine::Runtime rt;
  auto service = std::make_shared<analytics::JsonLinesAnalytics>(rt, dir.path() / "analytics.jsonl");
  analytics::AnalyticsService::Install(rt, service);

  AnalyticsHelper::LogLevelStart(7);
  rt.AdvanceSeconds(1);
  AnalyticsHelper::LogLevelPaused();
  AnalyticsHelper::LogLevelComplete(7);
  AnalyticsHelper::LogTutorialStarted();
  AnalyticsHelper::LogTutorialButtonClicked(2);
  AnalyticsHelper::LogTutorialFinished();

  const std::vector<std::pair<std::string, analytics::Parameters>> expected = {
      {"Level_Start", {{"level", 7}}},
      {"Level_Paused", {}},
      {"Level_Complete", {{"level", 7}}},
      {"Tutorial_Started", {}},
      {"tutorialButtonClicked", {{"tutorialButton", 2}}},
      {"Tutorial_Finished", {}}};
  // Stops the test on a wrong count, since events()[1] is read further down.
  ASSERT_EQ(service->events().size(), expected.size());
  // The service is still alive while the file is read, so each line must already have been written
  // out and not be waiting in a buffer for the service to close.
  std::ifstream in(dir.path() / "analytics.jsonl");
  std::string line;
  for (const auto& [name, params] : expected) {
    ASSERT_TRUE(std::getline(in, line));
    const auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["name"], name);
    EXPECT_EQ(j["parameters"].get<analytics::Parameters>(), params);
  }
  // Event 1 is the pause, sent after the one-second advance. The clock has not moved since, so its
  // time must equal the current one.
  EXPECT_DOUBLE_EQ(service->events()[1].time, rt.unscaledTime());
}

struct ThrowingService : analytics::AnalyticsService {
  int calls = 0;
  void CustomEvent(std::string_view, const analytics::Parameters&) override {
    // Counts before throwing, so that calls shows how many events arrived even though none
    // succeeded.
    ++calls;
    throw std::runtime_error("service down");
  }
};

TEST(AnalyticsHelper, AThrowingServiceLeavesTheGameAlone) {
  engine::Runtime rt;
  auto service = std::make_shared<ThrowingService>();
  analytics::AnalyticsService::Install(rt, service);
  EXPECT_NO_THROW({
    AnalyticsHelper::LogLevelStart(1);
    AnalyticsHelper::LogLevelComplete(1);
    AnalyticsHelper::LogTutorialButtonClicked(0);
  });
  // All three calls arrive: a failure does not make the helper give up on the service. The empty
  // log below shows that the exception is dropped without a message.
  EXPECT_EQ(service->calls, 3);
  EXPECT_TRUE(rt.log().Entries().empty());
}

struct CountingService : analytics::AnalyticsService {
  int calls = 0;
  void CustomEvent(std::string_view, const analytics::Parameters&) override { ++calls; }
};

// Events go to the current runtime's service only: a game without one sends nowhere, not to
// another runtime's service.
TEST(AnalyticsHelper, NoServiceNoEvent) {
  engine::Runtime other;
  auto service = std::make_shared<CountingService>();
  analytics::AnalyticsService::Install(other, service);
  engine::Runtime rt;  // current from here on, without a service
  AnalyticsHelper::LogLevelPaused();
  EXPECT_EQ(service->calls, 0);
  EXPECT_TRUE(rt.log().Entries().empty());
  // Switching back shows that the service belongs to its runtime and was not lost when rt became
  // current.
  other.MakeCurrent();
  AnalyticsHelper::LogLevelPaused();
  EXPECT_EQ(service->calls, 1) << "the other runtime still has its service";
}

}  // namespace
