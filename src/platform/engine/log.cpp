/*
 * Sends each line to two independent places: the captured entries and the current sink. Until a
 * first non-null sink arrives, Write fills a bounded buffer instead, which SetSink replays once.
 * Attach relies on SetSink's call count to recognise its own sink.
 */
#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace ringside::engine {

void Log::Write(LogLevel level, std::string_view text) {
  if (capture_) entries_.push_back({level, std::string(text)});
  if (sink_) {
    sink_(level, text);
  } else if (!had_sink_) {
    if (held_.size() < kHeldLines) held_.push_back({level, std::string(text)});
    else ++dropped_;
  }
}

Subscription Log::Attach(Sink sink) {
  SetSink(std::move(sink));
  // The weak pointer expires with the log, so a late unsubscribe never touches `this`. If Attach
  // got number 1 and another SetSink made it 2, ending the subscription changes nothing.
  return Subscription([this, alive = std::weak_ptr<int>(alive_), number = sink_number_] {
    if (alive.lock() && sink_number_ == number) SetSink(nullptr);
  });
}

void Log::SetSink(Sink sink) {
  ++sink_number_;
  sink_ = std::move(sink);
  // A null sink set first leaves the held lines waiting.
  if (!sink_ || had_sink_) return;
  had_sink_ = true;
  const std::vector<LogEntry> held = std::exchange(held_, {});
  const std::size_t dropped = std::exchange(dropped_, 0);
  for (const LogEntry& e : held) sink_(e.level, e.text);
  // After 300 early lines, 256 are replayed and this reports 44.
  if (dropped > 0)
    sink_(LogLevel::Warning, std::to_string(dropped) + " more lines written before the log had an output were dropped");
}

bool Log::Contains(std::string_view text) const { return Count(text) > 0; }

int Log::Count(std::string_view text) const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.text == text; }));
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
    // The precision bounds each view, which need not end in a NUL.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LevelName(level).size()), LevelName(level).data(),
                 static_cast<int>(text.size()), text.data());
  };
}

}  // namespace ringside::engine
