/*
 * Records each event in memory first, then appends it to the file if one is open. File trouble
 * does not stop the recording, and `reported_` limits the log to one error across opening and
 * writing.
 */
#include "platform/analytics/json_lines_analytics.h"

#include <nlohmann/json.hpp>

namespace ringside::analytics {

JsonLinesAnalytics::JsonLinesAnalytics(engine::Runtime& rt, std::filesystem::path file)
    : rt_(rt), path_(std::move(file)) {
  if (path_.empty()) return;
  std::error_code ec;
  // The error-code overload does not throw on a failed directory creation; the open below then
  // fails and reports it.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  // Append mode keeps the lines of earlier runs.
  file_ = std::fopen(path_.c_str(), "ae");
  if (!file_) {
    rt_.log().Error("analytics: cannot open " + path_.string() + "; events are not saved");
    reported_ = true;
  }
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (file_) std::fclose(file_);
}

void JsonLinesAnalytics::CustomEvent(std::string_view name, const Parameters& parameters) {
  events_.push_back({std::string(name), parameters, rt_.unscaledTime()});
  if (!file_) return;
  nlohmann::json line = {{"name", name}, {"parameters", parameters}, {"time", rt_.unscaledTime()}};
  // Names come from the game, but replace bad UTF-8 instead of throwing out of the service.
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Flushing after each event hands the line to the system, so it survives a later crash of the
  // game.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    if (!reported_) rt_.log().Error("analytics: cannot write " + path_.string());
    reported_ = true;
  }
}

}  // namespace ringside::analytics
