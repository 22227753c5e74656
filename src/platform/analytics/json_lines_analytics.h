#pragma once
// Our analytics service: each event becomes one JSON line appended to a file,
//   {"name":"Level_Start","parameters":{"level":3},"time":12.5}
// with `time` the game's real time in seconds. The events are also kept in memory for tests.
// A file that cannot be opened or written is reported once in the log; events are still kept.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/analytics/analytics_service.h"

namespace ringside::analytics {

struct RecordedEvent {
  std::string name;
  Parameters parameters;
  double time = 0;
};

class JsonLinesAnalytics : public AnalyticsService {
 public:
  // An empty path keeps events in memory only.
  JsonLinesAnalytics(engine::Runtime& rt, std::filesystem::path file = {});
  ~JsonLinesAnalytics() override;

  void CustomEvent(std::string_view name, const Parameters& parameters) override;
  const std::vector<RecordedEvent>& events() const { return events_; }

 private:
  engine::Runtime& rt_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool reported_ = false;
  std::vector<RecordedEvent> events_;
};

}  // namespace ringside::analytics
