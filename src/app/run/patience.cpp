/*
 * Decides at each closing interstitial whether the simulated player quits. Displayed opens one;
 * Closed counts the window through Seen, turns the count into a chance with QuitChance, files the
 * interstitial among the earlier ones and draws once. Times must not run backwards, as old entries
 * are dropped from the front only.
 */
#include "app/run/patience.h"

#include <algorithm>
#include <cstdio>

namespace ringside::app {

namespace {
// Salted apart from the run's other generators, which draw from the same seed.
constexpr std::uint64_t kPatienceSalt = 0x3c6ef372fe94f82bULL;

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

double QuitChance(const scenes::PatienceSettings& s, int seen) {
  // At 0.2 per interstitial, three seen give 0.6 and six give 1.2, held to 1; a negative count
  // gives 0.
  return std::min(1.0, s.quitChancePerInterstitial * std::max(seen, 0));
}

Patience::Patience(const scenes::PatienceSettings& settings, std::uint64_t runSeed)
    : settings_(settings), rng_(runSeed ^ kPatienceSalt) {}

void Patience::Displayed(double t) {
  // A display without a close before it (the run's SDK never sends one) still counts as seen.
  if (open_) earlier_.push_back(openSince_);
  open_ = true;
  openSince_ = t;
}

int Patience::Seen(double t) const {
  const double from = t - settings_.windowSeconds;
  const auto recent = std::count_if(earlier_.begin(), earlier_.end(), [from](double d) { return d >= from; });
  return static_cast<int>(recent) + (open_ ? 1 : 0);
}

bool Patience::Closed(double t) {
  if (!open_) return false;
  // Counted while still open: the closing one counts even if displayed before the window, and
  // filing it first would count it twice.
  const double chance = QuitChance(settings_, Seen(t));
  earlier_.push_back(openSince_);
  open_ = false;
  const double from = t - settings_.windowSeconds;
  while (!earlier_.empty() && earlier_.front() < from) earlier_.pop_front();
  ++draws_;
  // A close draws even at chance 0, so the sequence does not depend on the chance.
  return std::uniform_real_distribution<double>(0, 1)(rng_) < chance;
}

std::string PatienceText(const scenes::PatienceSettings& s) {
  if (!s.enabled) return {};
  const std::string runs = s.fewerRuns == 0   ? "no returning run lost"
                           : s.fewerRuns == 1 ? "1 fewer returning run"
                                              : std::to_string(s.fewerRuns) + " fewer returning runs";
  return "patience: after each interstitial a " + Number(s.quitChancePerInterstitial * 100) +
         "% chance per interstitial in the last " + Number(s.windowSeconds) + " s of leaving; " + runs +
         " after leaving";
}

}  // namespace ringside::app
