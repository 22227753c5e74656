#pragma once
// An analytics service that keeps every event, for tests that read what the game reported.
#include <string>
#include <utility>
#include <vector>

#include "platform/analytics/analytics_service.h"

namespace ringside::testing {

struct AnalyticsRecorder : analytics::AnalyticsService {
  using Event = std::pair<std::string, analytics::Parameters>;
  std::vector<Event> events;

  void CustomEvent(std::string_view name, const analytics::Parameters& parameters) override {
    events.emplace_back(std::string(name), parameters);
  }
  static AnalyticsRecorder& Install(engine::Runtime& rt) {
    auto r = std::make_shared<AnalyticsRecorder>();
    analytics::AnalyticsService::Install(rt, r);
    return *r;
  }
  // The "tutorialButton" numbers of the button events, in order.
  std::vector<int> ButtonNumbers() const {
    std::vector<int> out;
    for (const auto& [name, p] : events)
      if (name == "tutorialButtonClicked") out.push_back(p.at("tutorialButton"));
    return out;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events) n += e.first == name;
    return n;
  }
};

}  // namespace ringside::testing
