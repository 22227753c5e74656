// The programs on a disk that fills while they run (a real file size limit on the child): the
// game plays on exactly as on a healthy disk, and the end says how much of the saved progress
// never reached the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/ringside_program.h"
#include "platform/engine/log.h"
#include "platform/engine/preference_store.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramLaunch;
using test_support::ProgramRun;
using test_support::RunRingside;

// Enough for the store to open and take the first writes, not a whole campaign's worth of WAL:
// the disk fills mid-run.
constexpr rlim_t kFullDisk = 32 * 1024;

const std::regex kUnsavedLine("progress not saved: [1-9][0-9]* writes? did not reach the disk\n");

// The output without what may differ between the two disks: the summary line itself, the
// store's own log lines, and the run's speed.
std::string SameGame(const std::string& out) {
  const std::string s = std::regex_replace(out, std::regex(".*(progress not saved|preference store ).*\n"), "");
  return std::regex_replace(s, std::regex("real-time factor [0-9]+x"), "");
}

TEST(FullDisk, TheGamePlaysOnAndTheEndSaysWhatWasNotSaved) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "play.adlab";
  std::ofstream(script) << "autopilot on\nwait 200\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int fullStatus;  // the lab reports the line on its timeline, and has no status for it
    // One run of the application plays the same game; a lifetime's later runs start from what
    // the disk kept, which is less.
    bool sameGame;
  } cases[] = {
      {"run", {"run", "--settings", "config/ringside.toml", "--levels", "3"}, 3, true},
      {"simulate", {"simulate", "--settings", "config/ringside.toml", "--sessions", "2", "--seed", "1"}, 3, false},
      {"adlab", {"adlab", "--settings", "config/ringside.toml", "--seed", "1", "--script", script.string()}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun runs[2];
    for (int full = 0; full < 2; ++full) {
      ProgramLaunch launch;
      launch.args = c.args;
      const fs::path data = dir.path() / (std::string(c.name) + (full ? "-full" : "-healthy"));
      if (c.name == std::string("run")) launch.args.insert(launch.args.end(), {"--data-dir", data.string()});
      if (full) launch.fileSizeLimit = kFullDisk;
      runs[full] = RunRingside(launch);
    }
    const ProgramRun &healthy = runs[0], &full = runs[1];
    EXPECT_EQ(healthy.status, 0) << healthy.err;
    EXPECT_FALSE(std::regex_search(healthy.out, std::regex("progress not saved"))) << healthy.out;
    EXPECT_EQ(full.status, c.fullStatus) << full.err;
    EXPECT_TRUE(std::regex_search(full.out, kUnsavedLine)) << full.out;
    if (c.sameGame) {
      EXPECT_EQ(SameGame(full.out), SameGame(healthy.out));
    }
    if (c.name == std::string("run")) {
      EXPECT_TRUE(full.out.find("levels 3, battles 3 (3 won)") != std::string::npos) << "every win was paid";
      std::ptrdiff_t stops = 0;
      for (std::size_t at = 0; (at = full.err.find("progress is no longer being saved", at)) != std::string::npos; ++at)
        ++stops;
      EXPECT_EQ(stops, 1) << "one line, not one per failed write: " << full.err;
      // What reached the disk before it filled is whole: every level won there is paid for.
      engine::Log log;
      auto prefs = engine::PreferenceStore::Open(dir.path() / "run-full" / engine::kPreferenceFileName, log);
      EXPECT_TRUE(log.Entries().empty());
      const std::int32_t levels = prefs->GetInt("levels");
      EXPECT_EQ(prefs->GetInt("cash"), 50 * levels * (levels + 1)) << "levels " << levels;
    }
  }
}

}  // namespace
}  // namespace ringside::app
