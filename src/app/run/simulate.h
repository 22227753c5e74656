#pragma once
// `ringside simulate`: many player lifetimes (PlayLifetime), each on its own runtime and store
// folder, spread over `jobs` threads, added up in session order, so the same seed gives the same
// totals whatever the number of jobs. Prints a table (with a progress bar on a terminal for long
// runs), and writes the totals as JSON and as a self-contained HTML page on request.
//
//   SimulateOptions o{.sessions = 1000, .jobs = 8, .seed = 3, .chaos = true};
//   Totals t = Simulate(settings, o, progress);
//   int status = RunSimulate(settings, o, stdout, stderr);       // table, files, exit status
//   int status = RunMerge({"a.json", "b.json"}, {.json = "all.json"}, stdout, stderr);
//
// A shard I/N plays the sessions whose index i has i % N == I - 1; merging the N shards' JSON
// gives exactly the JSON of the whole run, byte for byte (the shard is recorded so that merge can
// check that the files belong together and that none is missing or repeated). Neither keeps a
// row per session in memory: simulate writes each session's row to the file as it comes, and
// merge reads the shards as they come, spools their rows to a scratch folder and writes them
// interleaved by session index.
//
// Every JSON file carries the fingerprint of what produced it: the content hashes of the settings
// file and of the fighting configuration, the program's version, the seed, the profile mix and
// the chaos switch; and, when the settings make some, the assumptions about players the figures
// rest on (patience, runs per player-day), which the table and the page print under the title. Merge refuses shards
// whose fingerprints differ, naming the field, and the merged file keeps the shards' fingerprint.
//
// Bad input is refused with exit status 2 and a message naming the value, before any session
// is played: a shard that is not I/N with 1 <= I <= N <= 2^31 - 1, a --json or --report path in
// a folder that does not exist, that is a folder, or that cannot be written. Merge refuses a
// shard file that simulate could not have written (ReadShard), naming the file and the field.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/session_stats.h"

namespace ringside::scenes {
class GameSettings;
}

namespace ringside::app {

class GameRun;
struct SessionSetup;

inline constexpr std::int64_t kMaxSessions = 100000000;

// The program's version: `git describe` of the build's sources when configured, else the project's.
std::string ProgramVersion();
// "sha256:<hex>" of a file's bytes; throws std::runtime_error when it cannot be read.
std::string FileHash(const std::string& path);

struct SimulateOptions {
  std::int64_t sessions = 100;
  int jobs = 1;
  std::uint64_t seed = 0;
  std::string profile = "mix";
  bool chaos = false;
  int shardIndex = 1, shardCount = 1;  // 1-based
  std::string json;                    // write the totals here (empty: no file)
  std::string report;                  // write the HTML page here (empty: no file)
  std::int64_t session = -1;           // play only the session of this index (--session K; -1: all of the shard)
  std::string settingsFile;            // the settings file named on the command line, for the replay commands
  std::string fightingFile;
  // "sha256:<hex>" of the settings file's bytes ("built-in defaults" without one) and of the
  // fighting configuration's; RunSimulate reads the files for them when empty.
  std::string settingsHash, fightingHash;
  std::string version = ProgramVersion();  // of the program that played the sessions
  // The assumptions about players the figures rest on (Assumptions of the settings: "patience",
  // "playerDays"), printed with every result and in the file's "assumptions"; RunSimulate reads
  // them from the settings.
  std::map<std::string, std::string> assumptions;
  // Called with each run before it boots (SessionSetup::prepare); for tests.
  std::function<void(GameRun&)> prepare;
  // Plays one lifetime in place of PlayLifetime; for tests of what is done with the results.
  std::function<SessionStats(const SessionSetup&)> play;
};

// Plays the sessions of the shard; `progress(done, total)` and `row` (each session's row as it
// is added, in session order) are called on the calling thread. Nothing of a session is kept
// but its counts and, for the first broken ones, their violations.
Totals Simulate(const scenes::GameSettings& settings, const SimulateOptions& options,
                const std::function<void(std::int64_t, std::int64_t)>& progress = {},
                const std::function<void(const SessionRow&)>& row = {});

// The JSON file of a run as one document: what was asked, its fingerprint, one row per session
// of the slice ("sliceRows", in session order) and the totals with the report's figures.
nlohmann::json SimulationJson(const SimulateOptions& options, const Totals& totals,
                              const std::vector<SessionRow>& rows = {});

// The same file written as the sessions come: the members before the rows at once, each row as
// it is given, the totals at the end; byte for byte SimulationJson(...).dump(1) and a newline.
// It is written beside `path` and takes its place at Finish, so a run that fails leaves what was
// there.
class SimulationFile {
 public:
  SimulationFile(std::string path, const SimulateOptions& options);
  ~SimulationFile();
  SimulationFile(const SimulationFile&) = delete;
  SimulationFile& operator=(const SimulationFile&) = delete;
  void Row(const SessionRow& row);
  // False when the file could not be written whole.
  bool Finish(const Totals& totals);

 private:
  std::string path_, partial_;
  std::FILE* file_ = nullptr;
  bool rows_ = false, failed_ = false;
};
// What tells a's fingerprint from b's, the first field that differs, as merge refuses it
// ("fingerprint.settings: sha256:... is not that of b.json (sha256:...)"); empty when they match.
std::string FingerprintMismatch(const SimulateOptions& a, const SimulateOptions& b, const std::string& bFile);
// The fingerprint on one line, as the table and the page print it.
std::string FingerprintText(const SimulateOptions& options);

// Reads `--shard I/N` into the options; false (options unchanged) for anything else.
bool ParseShard(std::string_view text, SimulateOptions& options);

// What is wrong with writing an output file at `path` (empty: nothing). Creates no file and
// changes none that is there.
std::string OutputProblem(const std::string& path);

// Checks --json and --report of `o` with OutputProblem; says what is wrong on `err` as `who`.
bool OutputsWritable(const SimulateOptions& o, const char* who, std::FILE* err);
// Replaces the file at `path` with `text`; false, said on `err`, when it could not.
bool WriteFile(const std::string& path, const std::string& text, std::FILE* err);
// Text for HTML: the markup characters as entities.
std::string Escape(std::string_view s);
// A bar on a terminal `err` for runs of 50 sessions or more (empty otherwise), for Simulate's progress.
std::function<void(std::int64_t, std::int64_t)> ProgressBar(std::FILE* err, std::int64_t sessions);

// One shard's JSON file as simulate writes it: the run (sessions, seed, profile, chaos and the
// shard, 1/1 without one), its fingerprint (whose seed, profile and chaos are the run's) and its
// totals, whose session rows must be exactly the shard's slice and add up to the totals (per
// profile too), and whose figures must be those of the totals. The file is read as it comes:
// each row is checked and handed to `row` (in session order) and not kept, so a file of any
// number of sessions is read in bounded memory. The totals' kept sessions come from the rows.
// Throws StatsError naming the field ("shard.index: 5 is more than shard.count, 3"); the
// members must come in the order simulate writes them (run, shard before the rows).
struct Shard {
  SimulateOptions run;
  Totals totals;
};
Shard ReadShard(std::istream& in, const std::function<void(const SessionRow&)>& row = {});
Shard ReadShard(std::string_view text, std::vector<SessionRow>* rows = nullptr);

// Exit status: 0 all invariants held, 1 some broke, 2 bad options or files, 3 all held but some
// writes of the saved progress did not reach the disk.
int RunSimulate(const scenes::GameSettings& settings, const SimulateOptions& options, std::FILE* out, std::FILE* err);
int RunMerge(const std::vector<std::string>& files, const SimulateOptions& output, std::FILE* out, std::FILE* err);

// The command that plays session `session` of the run `o` alone (`--session K`).
std::string ReplayCommand(const SimulateOptions& o, std::uint64_t session);
// The first few sessions with broken invariants, each with its seed, its first violation and the
// command that replays it.
std::string ReplayLines(const SimulateOptions& o, const Totals& t);

// The terminal table and the HTML page of a set of totals: the same figures (FigureTables), and
// the counts, funnel and invariants beside them. The page is laid out for at most 1100 px.
std::string TotalsTable(const Totals& totals);
// The page's title for a run: the settings file, sessions, seed, profiles and chaos.
std::string ReportTitle(const SimulateOptions& o);
// `fingerprint`: a line under the title (empty: none); `assumptions` the lines under it.
std::string TotalsHtml(const Totals& totals, const std::string& title, const std::string& fingerprint = {},
                       const std::map<std::string, std::string>& assumptions = {});
// The assumptions' lines, one each ("patience: ...\n"); empty for none.
std::string AssumptionLines(const std::map<std::string, std::string>& assumptions);

}  // namespace ringside::app
