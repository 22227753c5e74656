#pragma once
// The analytics service the game reports its events to: custom events with a name and named
// integer parameters. A runtime has at most one service; without one, events go nowhere.
//
//   AnalyticsService::Install(rt, std::make_shared<JsonLinesAnalytics>(rt, dir / "analytics.jsonl"));
//   AnalyticsService::Of(rt)->CustomEvent("Level_Start", {{"level", 3}});
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/runtime.h"

namespace ringside::analytics {

using Parameters = std::map<std::string, std::int32_t>;

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // May throw; the game's callers swallow whatever it throws.
  virtual void CustomEvent(std::string_view name, const Parameters& parameters) = 0;

  static AnalyticsService* Of(engine::Runtime& rt);
  static void Install(engine::Runtime& rt, std::shared_ptr<AnalyticsService> service);

 private:
  struct Slot {
    std::shared_ptr<AnalyticsService> service;
  };
};

}  // namespace ringside::analytics
