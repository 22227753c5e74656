#pragma once
// The adlab's output: one line per observable change, stamped with the runtime's clocks.
//
//   Timeline timeline(stdout, rt);
//   timeline.Line("sdk call  Interstitial.Load inter-1");
//   //    6.250    6.250  sdk call  Interstitial.Load inter-1
//
// Each line starts with the game time (scaled) and the real time (unscaled), both of the
// runtime's virtual clock, in seconds with three decimals; the wall clock never appears, so the
// same run prints the same text. A text of several lines keeps its first line on the stamped
// line and puts each further line under it after a "| " marker. Control characters and bytes
// that are not UTF-8 (a log line may carry text from the network) are written as \xNN, so
// nothing reaches the terminal as a control sequence.
//
// When the application is launched again on a new runtime, Detach (before the old runtime goes)
// and Follow(new runtime) keep both clocks counting on from where the old one stopped, so one
// timeline reads in order across runs; lines written in between carry the old run's last stamp.
//
// The runtime followed must outlive the timeline (or the next Follow). Every line is flushed, so a pipe or a terminal
// sees it at once.
#include <cstdio>
#include <string>
#include <string_view>

namespace ringside::engine {
class Runtime;
}

namespace ringside::app {

class Timeline {
 public:
  Timeline(std::FILE* out, const engine::Runtime& runtime);

  void Line(std::string_view text);
  void Detach();
  void Follow(const engine::Runtime& runtime);
  // The stamp alone, as Line writes it: "   6.250    6.250  ".
  std::string Stamp() const;

  // `text` with every control character (C0, DEL, C1) and every byte outside a valid UTF-8
  // sequence written as \xNN; a newline too, so callers split lines first.
  static std::string Printable(std::string_view text);

 private:
  std::FILE* out_;
  const engine::Runtime* runtime_;
  double time_offset_ = 0, unscaled_offset_ = 0;  // the clocks of the runtimes followed before
};

}  // namespace ringside::app
