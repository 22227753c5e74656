// The simulated player's patience with interstitials: the chance of leaving grows with the
// interstitials seen in the window, a player who runs out leaves the run at the close and comes
// back fewer times, and with `[patience]` off every lifetime plays as it does without the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run/game_run.h"
#include "app/run/patience.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

using scenes::GameSettings;
using scenes::PatienceSettings;

// The shipped settings file as text, without its `[patience]` table.
std::string ShippedWithoutPatience() {
  // The table must be the last in the shipped file, as everything from its header on is dropped.
  // The leading "\n" in the search matches the header only at the start of a line.
  std::ifstream in(RINGSIDE_SOURCE_DIR "/config/ringside.toml");
  std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto at = text.find("\n[patience]");
  EXPECT_NE(at, std::string::npos);
  // Keeps the newline before the header, so a caller can append a table of its own straight after.
  // If the header is not found, `at + 1` wraps to 0 and the text comes back empty, after the
  // failure noted above.
  return text.substr(0, at + 1);
}

// The name given to Parse only labels its errors, since the text is already in memory. The
// fighting settings live in a file of their own and are loaded separately.
GameSettings Playable(const std::string& text) {
  GameSettings s = GameSettings::Parse(text, "ringside.toml");
  s.fighting = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
  return s;
}

// Each call plays in a fresh folder with the same seed and profile mix, so two calls with one
// index can differ only through `settings`.
SessionStats Lifetime(const GameSettings& settings, std::uint64_t index) {
  testing::TempDir dir;
  return PlayLifetime(settings,
                      {.index = index, .seed = 11, .profile = "mix", .chaos = false, .folder = dir.path() / "s", .prepare = {}});
}

TEST(PatienceModel, TheChanceGrowsWithTheInterstitialsSeenInTheWindow) {
  struct Case {
    const char* name;
    double window;
    std::vector<double> earlier;  // display times of interstitials shown and closed before
    bool open;                    // one more displayed at 300 and closing at 305
    int seen;
    double chance;
  };
  // Seen at 305 with a window of 180, displays from 125 on count: of 10, 100, 130 and 290 the last
  // two stay, and the one at 300 makes three, so 3 * 0.25 = 0.75. Five seen would give 1.25, which
  // is capped at 1. With a window of 0 the one displayed at 300 still counts, though it is older
  // than the window.
  const Case cases[] = {
      {"none seen", 180, {}, false, 0, 0},
      {"the one closing", 180, {}, true, 1, 0.25},
      {"three in the window", 180, {200, 250}, true, 3, 0.75},
      {"older ones left out", 180, {10, 100, 130, 290}, true, 3, 0.75},
      {"capped at certainty", 180, {150, 200, 250, 280}, true, 5, 1},
      {"a window of 0: the one closing only", 0, {280, 290}, true, 1, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PatienceSettings s{.enabled = true, .windowSeconds = c.window, .quitChancePerInterstitial = 0.25, .fewerRuns = 1};
    Patience p(s, 5);
    // What each close answers is ignored here: the count must come out the same whether or not an
    // earlier draw said to leave.
    for (double t : c.earlier) {
      p.Displayed(t);
      p.Closed(t + 5);
    }
    // Left open on purpose: Seen must count an interstitial from its display, before Closed is
    // called.
    if (c.open) p.Displayed(300);
    EXPECT_EQ(p.Seen(305), c.seen);
    EXPECT_DOUBLE_EQ(QuitChance(s, p.Seen(305)), c.chance);
  }
}

TEST(PatienceModel, DrawsOnlyAtTheCloseOfAnInterstitialSeen) {
  // A chance of 1 makes the answer independent of the seed: one interstitial seen is already
  // certainty.
  const PatienceSettings certain{.enabled = true, .windowSeconds = 180, .quitChancePerInterstitial = 1, .fewerRuns = 1};
  Patience p(certain, 5);
  EXPECT_FALSE(p.Closed(3)) << "a close with nothing displayed is no interstitial seen";
  EXPECT_EQ(p.draws(), 0);
  p.Displayed(4);
  EXPECT_TRUE(p.Closed(9));
  EXPECT_EQ(p.draws(), 1);

  const PatienceSettings never{.enabled = true, .windowSeconds = 180, .quitChancePerInterstitial = 0, .fewerRuns = 1};
  Patience q(never, 5);
  // Displays 10 s apart pile up to 18 in the window, so this also shows that a chance of 0 stays 0
  // however many were seen.
  for (int i = 0; i < 50; ++i) {
    q.Displayed(i * 10.0);
    EXPECT_FALSE(q.Closed(i * 10.0 + 5));
  }
}

TEST(PatienceSettingsFile, TheTableIsReadAndBadValuesAreRefusedOnOneLine) {
  const GameSettings s = GameSettings::Parse(
      "[patience]\nenabled = true\nwindowSeconds = 90\nquitChancePerInterstitial = 0.1\nfewerRuns = 2\n", "s.toml");
  EXPECT_EQ(s.patience, (PatienceSettings{.enabled = true, .windowSeconds = 90, .quitChancePerInterstitial = 0.1, .fewerRuns = 2}));
  EXPECT_EQ(GameSettings::Load(RINGSIDE_SOURCE_DIR "/config/ringside.toml").patience, PatienceSettings{})
      << "the shipped file keeps it off, at the defaults";

  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[patience]\nenabled = \"yes\"\n", "s.toml:2: patience.enabled: expected true or false"},
      {"[patience]\nwindowSeconds = -1\n", "s.toml:2: patience.windowSeconds: expected a number from 0 to 86400"},
      {"[patience]\nquitChancePerInterstitial = 1.5\n",
       "s.toml:2: patience.quitChancePerInterstitial: expected a number from 0 to 1"},
      {"[patience]\nfewerRuns = -1\n", "s.toml:2: patience.fewerRuns: expected an integer from 0 to 1000"},
      {"[patience]\nfewerRuns = 0.5\n", "s.toml:2: patience.fewerRuns: expected an integer from 0 to 1000"},
      {"[patience]\nquitChance = 0.1\n", "s.toml:2: patience.quitChance: unknown setting"},
      {"[patience.profiles.watcher]\nquitChancePerInterstitial = 0.1\n",
       "s.toml:2: patience.profiles.watcher.quitChancePerInterstitial: unknown setting"},
  };
  for (const auto& c : cases) {
    try {
      GameSettings::Parse(c.text, "s.toml");
      // Reached only when Parse accepted the text. An exception of another type is not caught
      // below and fails the test too.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const scenes::SettingsError& e) {
      const std::string what = e.what();
      // Only the start has to match, so the message may go on after it, as long as it stays on one
      // line.
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(PatienceSettingsFile, TheAssumptionOnOneLine) {
  // The chance is printed as a percentage without trailing zeros: 0.04 gives 4% and 0.025 gives
  // 2.5%.
  EXPECT_EQ(PatienceText({.enabled = true, .windowSeconds = 180, .quitChancePerInterstitial = 0.04, .fewerRuns = 1}),
            "patience: after each interstitial a 4% chance per interstitial in the last 180 s of leaving; "
            "1 fewer returning run after leaving");
  EXPECT_EQ(PatienceText({.enabled = true, .windowSeconds = 90.5, .quitChancePerInterstitial = 0.025, .fewerRuns = 0}),
            "patience: after each interstitial a 2.5% chance per interstitial in the last 90.5 s of leaving; "
            "no returning run lost after leaving");
  EXPECT_EQ(PatienceText({}), "") << "off: nothing to print";
}

// Off, the table changes nothing: not a draw, not a frame, not a figure.
TEST(PatienceLifetime, OffPlaysEveryLifetimeAsWithoutTheTable) {
  const std::string base = ShippedWithoutPatience();
  const GameSettings without = Playable(base);
  // The values behind `enabled = false` are the most drastic ones: were the switch ignored, the
  // player would leave at the first close and lose up to 1000 runs, and the comparison below would
  // show it.
  const GameSettings off =
      Playable(base + "[patience]\nenabled = false\nwindowSeconds = 0\nquitChancePerInterstitial = 1\nfewerRuns = 1000\n");
  std::int64_t interstitials = 0;
  for (std::uint64_t index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    const SessionStats a = Lifetime(without, index);
    EXPECT_EQ(Lifetime(off, index), a);
    EXPECT_EQ(a.impatientRuns, 0);
    // A lifetime that showed none of these has no such key, and `at` would throw on it.
    interstitials += a.placements.count("Interstitial inter-1") ? a.placements.at("Interstitial inter-1").hidden : 0;
  }
  EXPECT_GT(interstitials, 0) << "the lifetimes must close interstitials for patience to have had a chance";
}

// A player certain to leave at the first close: the run ends right there, the summary says why,
// and the lifetime comes back fewer times.
TEST(PatienceLifetime, ACertainQuitEndsTheRunAtTheFirstCloseAndShortensTheLifetime) {
  GameSettings certain = Playable(ShippedWithoutPatience());
  certain.patience = {.enabled = true, .windowSeconds = 180, .quitChancePerInterstitial = 1, .fewerRuns = 1};

  testing::RunFolders folders;
  GameRun run(certain, {.seed = 3, .data_dir = folders.data, .device_dir = folders.device, .seconds = 600});
  char* buffer = nullptr;
  std::size_t size = 0;
  // The buffer and its size are only sure to be up to date once the stream is flushed or closed,
  // hence fclose before the text is copied. The buffer is then the caller's to free.
  std::FILE* out = open_memstream(&buffer, &size);
  PlayPrinted(run, out, /*realtime=*/false);
  std::fclose(out);
  const std::string text(buffer, size);
  std::free(buffer);

  EXPECT_TRUE(run.leftImpatient()) << text;
  // One draw in the whole run: the first close decided it and no later one was reached.
  EXPECT_EQ(run.patienceDraws(), 1) << text;
  EXPECT_LT(run.runtime().unscaledTime(), 600) << text;
  EXPECT_NE(text.find("\npatience: after each interstitial a 100% chance"), std::string::npos) << text;
  const auto closed = text.find("  Interstitial inter-1 closed\n");
  const auto leaves = text.find("  the player leaves, out of patience (1 interstitial seen)\n");
  const auto stopped = text.find("  stopped: the player left out of patience\n");
  ASSERT_NE(closed, std::string::npos) << text;
  EXPECT_LT(closed, leaves) << text;
  // The search starts at the leaving line, so the close that caused it, printed earlier, is not
  // matched.
  EXPECT_EQ(text.find(" closed\n", leaves), std::string::npos) << "nothing closes after the player left\n" << text;
  EXPECT_LT(leaves, stopped) << text;

  // fewerRuns 0 keeps every run; 1000 ends the lifetime with the first run left that way.
  const GameSettings without = Playable(ShippedWithoutPatience());
  for (std::uint64_t index : {0, 1}) {
    SCOPED_TRACE(index);
    const SessionStats before = Lifetime(without, index);
    // The chance is still 1, so players keep leaving early, but each departure costs no returning
    // run and the number of runs must equal the baseline.
    certain.patience.fewerRuns = 0;
    const SessionStats kept = Lifetime(certain, index);
    EXPECT_EQ(kept.runs, before.runs);
    EXPECT_GT(kept.impatientRuns, 0);
    // More than the runs left, so the first impatient run is also the last: exactly one is
    // counted, and the total falls below the baseline.
    certain.patience.fewerRuns = 1000;
    const SessionStats cut = Lifetime(certain, index);
    EXPECT_EQ(cut.impatientRuns, 1);
    EXPECT_LT(cut.runs, before.runs);
    // Leaving in the middle of a run must not itself count as a broken invariant.
    EXPECT_TRUE(cut.violations.empty()) << ::testing::PrintToString(cut.violations);
  }
}

}  // namespace
}  // namespace ringside::app
