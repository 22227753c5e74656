#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>

namespace ringside::engine {

void Log::Write(LogLevel level, std::string_view text) {
  if (capture_) entries_.push_back({level, std::string(text)});
  if (sink_) sink_(level, text);
}

bool Log::Contains(std::string_view text) const { return Count(text) > 0; }

int Log::Count(std::string_view text) const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                        [&](const LogEntry& e) { return e.text == text; }));
}

std::string_view Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

Log::Sink Log::StderrSink() {
  return [](LogLevel level, std::string_view text) {
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LevelName(level).size()),
                 LevelName(level).data(), static_cast<int>(text.size()), text.data());
  };
}

}  // namespace ringside::engine
