#pragma once
// The engine log: info, warning and error lines, texts exactly as given.
//
//   Log log;                       // captures by default; tests read Entries()
//   log.SetSink(StderrSink());     // the program also prints every line
//   Subscription s = log.Attach(sink);   // a sink that goes when `s` goes
//   log.Info("hello");
//
// Entries are kept in memory while capture is on (the default); the program turns capture off
// so a long run does not grow without bound.
//
// Lines written before the first sink is set are held (the first kHeldLines of them) and handed
// to that sink when it is set, in order: a runtime logs while it is being built (the preference
// store reports a damaged file as it opens), before the program can install its sink. Later
// lines written while no sink is set reach no sink. There is one sink at a time: a new one
// replaces the last, and a sink given by Attach is taken away when its subscription ends, unless
// another has replaced it by then (the subscription may outlive the log).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/event.h"

namespace ringside::engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  static constexpr std::size_t kHeldLines = 256;

  void SetSink(Sink sink);
  Subscription Attach(Sink sink);
  void SetCapture(bool on) { capture_ = on; }

  const std::vector<LogEntry>& Entries() const { return entries_; }
  // True when some captured line equals `text` exactly.
  bool Contains(std::string_view text) const;
  // Number of captured lines equal to `text`.
  int Count(std::string_view text) const;
  void Clear() { entries_.clear(); }

  static Sink StderrSink();
  static std::string_view LevelName(LogLevel level);

 private:
  Sink sink_;
  std::uint64_t sink_number_ = 0;  // counts SetSink calls, so a subscription knows its own sink
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool had_sink_ = false;
  std::vector<LogEntry> held_;
  std::size_t dropped_ = 0;  // lines beyond kHeldLines before the first sink
  bool capture_ = true;
  std::vector<LogEntry> entries_;
};

}  // namespace ringside::engine
