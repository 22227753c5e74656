/*
 * Runs simulated sessions of the game under given settings, gathers them into one set of totals
 * and puts these out as text, an HTML page and a JSON file; it also joins the JSON files of shards
 * into one result. In a run, Simulate hands sessions to a pool of jobs, adds up the finished ones
 * and passes their rows to a SimulationFile. In a merge, ReadShard streams a file through a parser
 * callback and checks its parts against each other, then RunMerge interleaves the rows. Both end
 * in Report, which picks the exit status. Writer and reader share one layout: run and shard before
 * the rows, rows rising by session.
 */
#include "app/run/simulate.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <queue>

#include <sodium.h>

#include "ringside_version.h"  // written by the build

#include "app/common/exit_status.h"
#include "app/common/scratch_dir.h"
#include "app/fight.h"
#include "app/player/player_profile.h"
#include "app/run/game_run.h"
#include "app/run/session_pool.h"
#include "scenes/game_settings.h"

namespace ringside::app {

namespace {

// The arguments must fit fmt as printf wants them, so strings go in as c_str() and sizes with %zu.
// One call yields at most 511 characters; what goes past that is cut.
std::string Format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// In doubles: a sum of two counts may be past what a count can hold.
double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }
// Counts become doubles before they are added, so that the sum in a Percent call cannot overflow
// an int64.
double D(std::int64_t v) { return static_cast<double>(v); }

}  // namespace

bool WriteFile(const std::string& path, const std::string& text, std::FILE* err) {
  std::ofstream f(path, std::ios::trunc | std::ios::binary);
  f << text;
  // Closed before the test: buffered bytes may reach the disk only now, so a full disk would go
  // unseen if f were tested right after the <<.
  f.close();
  if (!f) {
    std::fprintf(err, "ringside simulate: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Fits element text and attributes in double quotes. Other bytes pass unchanged, so UTF-8 text
// stays whole.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ------------------------------------------------------------------ running

Totals Simulate(const scenes::GameSettings& settings, const SimulateOptions& o,
                const std::function<void(std::int64_t, std::int64_t)>& progress,
                const std::function<void(const SessionRow&)>& row) {
  // The sessions of the shard, first + k * step for k below count (or the one of --session).
  const auto first = static_cast<std::uint64_t>(o.session >= 0 ? o.session : o.shardIndex - 1);
  // With --session the index itself is the start and the shard plays no part: count is 1, so k
  // stays 0 and step is multiplied away.
  const auto step = static_cast<std::uint64_t>(o.shardCount);
  // With 10 sessions, shard 3/4 starts at 2 and has (10 - 3) / 4 + 1 = 2 sessions, 2 and 6. With 2
  // sessions the same shard has none, and the test before the division keeps the subtraction from
  // going negative. ReadShard works out the same size in another form, so the two must change
  // together.
  const std::uint64_t count = o.session >= 0 ? 1
                              : o.sessions < o.shardIndex
                                  ? 0
                                  : static_cast<std::uint64_t>(o.sessions - o.shardIndex) / step + 1;
  // Each lifetime's store is thrown away with it: kept in memory, the synced writes of many jobs
  // do not queue for one disk (on a disk, J = 8 ran at under half of 8 times one job).
  ScratchDir scratch("ringside-simulate", ScratchDir::InMemory());
  // Checked once for the batch rather than at every run's load; a fault put in by `prepare` may
  // be one the check should see, so such runs check for themselves.
  const bool checked = !o.play && !o.prepare && count > 0 && SceneStarts(settings);
  Totals totals;
  PlayInOrder<SessionStats>(
      count, o.jobs,
      [&](std::uint64_t k) {
        // The setup hangs on the session's own index and not on k or the shard: session 6 is k = 1
        // of shard 3/4 and k = 0 under --session 6, yet gets the same seed and index. Replays rely
        // on this. The index in the folder name also keeps jobs that run side by side out of each
        // other's store.
        const std::uint64_t i = first + k * step;
        const SessionSetup setup{.index = i,
                                 .seed = o.seed,
                                 .profile = o.profile,
                                 .chaos = o.chaos,
                                 .folder = scratch.path() / ("session-" + std::to_string(i)),
                                 .prepare = o.prepare,
                                 .sceneChecked = checked};
        return o.play ? o.play(setup) : PlayLifetime(settings, setup);
      },
      [&](SessionStats&& s) {
        // ReadShard refuses a file whose rows do not rise by session, so this has to be called in
        // the order of k, whatever order the jobs finish in.
        totals.Add(s);
        if (row) row(SessionRow::Of(s));
      },
      progress);
  return totals;
}

std::string ProgramVersion() { return RINGSIDE_VERSION; }

// Hashes in pieces of 64 KiB, so a large file is not held in memory. The result is "sha256:" and
// 64 hex digits, 71 characters; ReportTitle counts on that prefix when it shortens it.
std::string FileHash(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  char buf[1 << 16];
  // The last read usually comes up short and fails, but gcount still tells how much it got. A file
  // of 70000 bytes gives 65536 and then 4464 by way of the second test; the read after that gets
  // nothing and ends the loop. An empty file yields the hash of no bytes.
  while (f.read(buf, sizeof buf) || f.gcount() > 0)
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buf),
                              static_cast<unsigned long long>(f.gcount()));
  // End of file also ends the loop, so only bad() tells a real read error from a normal end.
  // Without it, the hash of half a file would pass for that of the whole.
  if (f.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  std::string out = "sha256:";
  for (unsigned char c : digest) out += Format("%02x", c);
  return out;
}

namespace {
// What comes before the rows: the run, its fingerprint and the shard.
nlohmann::json FileHead(const SimulateOptions& o) {
  // Seed, profile and chaos stand both in run and in fingerprint, from the same options; ReadShard
  // refuses a file where the two differ.
  nlohmann::json j;
  j["run"] = {{"sessions", o.sessions}, {"seed", o.seed}, {"profile", o.profile}, {"chaos", o.chaos}};
  j["fingerprint"] = {{"settings", o.settingsHash}, {"fighting", o.fightingHash},
                      {"version", o.version},       {"seed", o.seed},
                      {"profile", o.profile},       {"chaos", o.chaos}};
  // A whole run has no shard member. RunMerge sets the shard to 1/1 before it writes, so its file
  // gets the head of a run made in one piece.
  if (o.shardCount > 1) j["shard"] = {{"index", o.shardIndex}, {"count", o.shardCount}};
  if (!o.assumptions.empty()) j["assumptions"] = o.assumptions;
  return j;
}

// The figures are worked out from the totals and hold nothing new. ReadShard works them out again
// and wants them equal, so a change to FigureTables makes it refuse files written before the
// change whose figures come out differently.
nlohmann::json FileTotals(const Totals& t) {
  nlohmann::json j = t.ToJson();
  j["figures"] = FiguresJson(FigureTables(t));
  return j;
}

// The name has to sort after "run" and "shard" and before "totals". The JSON library orders
// members by name, and ReadShard needs the run and the shard before it can check the first row.
constexpr const char* kRows = "sliceRows";

// A value as dump(1) writes it `depth` levels down.
std::string Indented(const nlohmann::json& v, int depth) {
  // dump escapes newlines inside strings, so each '\n' here is layout and may be followed by
  // spaces. At depth 2 the object {"a": 1} gets its member line indented by 3 and its closing
  // brace by 2. The first line gets no indent, as the caller has already written what stands
  // before it.
  const std::string text = v.dump(1);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(static_cast<std::size_t>(depth), ' ');
  }
  return out;
}
}  // namespace

// Builds the whole document in memory. SimulationFile writes the same members in the same layout
// piece by piece, so a change to one has to be made in the other.
nlohmann::json SimulationJson(const SimulateOptions& o, const Totals& t, const std::vector<SessionRow>& rows) {
  nlohmann::json j = FileHead(o);
  nlohmann::json& rs = j[kRows] = nlohmann::json::array();
  for (const SessionRow& r : rows) rs.push_back(r.ToJson());
  j["totals"] = FileTotals(t);
  return j;
}

// Writes to path + ".partial" and leaves the file at path alone until Finish renames over it. The
// head goes out at once, so the options must already hold their hashes and assumptions. A failure
// does not throw: it is kept in failed_ and shows when Finish returns false.
SimulationFile::SimulationFile(std::string path, const SimulateOptions& o)
    : path_(std::move(path)), partial_(path_ + ".partial") {
  file_ = std::fopen(partial_.c_str(), "wb");
  if (!file_) {
    failed_ = true;
    return;
  }
  // The members sort as a whole document's do: fingerprint, run, shard, then the rows.
  std::string head = "{\n";
  const nlohmann::json members = FileHead(o);
  for (const auto& [name, v] : members.items())
    head += " " + nlohmann::json(name).dump() + ": " + Indented(v, 1) + ",\n";
  head += std::string(" \"") + kRows + "\": ";
  // From here on failed_ only goes from false to true, so one lost write anywhere spoils the whole
  // file.
  failed_ = std::fputs(head.c_str(), file_) < 0;
}

// file_ is still open only if Finish was not reached, for example after an exception in the run.
// The partial file is then removed and an earlier file at path stays as it was.
SimulationFile::~SimulationFile() {
  if (file_) {
    std::fclose(file_);
    std::remove(partial_.c_str());
  }
}

// Rows are written in the order they come, so the caller must pass them rising by session. After a
// failure this does nothing, and the run goes on to its totals.
void SimulationFile::Row(const SessionRow& row) {
  if (failed_) return;
  // The separator goes before the row, as it is not known whether another follows: the first row
  // opens the list, later ones start with a comma.
  const std::string text = (rows_ ? ",\n  " : "[\n  ") + Indented(row.ToJson(), 2);
  rows_ = true;
  failed_ = std::fputs(text.c_str(), file_) < 0;
}

// To be called once, after the last row. It returns true only when every write, the close and the
// rename have succeeded; a second call finds file_ null and returns false, as does one after a
// failed open.
bool SimulationFile::Finish(const Totals& t) {
  if (!file_) return false;
  // Without rows the list was never opened, so it is written here as [], the way dump writes an
  // empty array.
  const std::string tail =
      std::string(rows_ ? "\n ],\n" : "[],\n") + " \"totals\": " + Indented(FileTotals(t), 1) + "\n}\n";
  failed_ = failed_ || std::fputs(tail.c_str(), file_) < 0;
  // fclose stands first so that it runs even after an earlier failure; the other way round, the ||
  // would skip it and leave the file open. Its result counts too, as buffered text may be written
  // only now.
  failed_ = (std::fclose(file_) != 0) || failed_;
  // Tells the destructor that the file is closed, so it neither closes it again nor removes the
  // partial file.
  file_ = nullptr;
  // The partial file lies in the same folder as the target, so the rename replaces the target in
  // one step and a reader sees either the old file or the complete new one.
  if (failed_ || std::rename(partial_.c_str(), path_.c_str()) != 0) {
    std::remove(partial_.c_str());
    return false;
  }
  return true;
}

std::string AssumptionLines(const std::map<std::string, std::string>& assumptions) {
  std::string out;
  for (const auto& [name, text] : assumptions) out += text + "\n";
  return out;
}

// Names the first field that differs, in the order listed, or returns an empty string when all
// agree. The number of sessions is not part of the fingerprint, so RunMerge compares it
// separately.
std::string FingerprintMismatch(const SimulateOptions& a, const SimulateOptions& b, const std::string& bFile) {
  // Returns std::string and not const char* because the tuples in the list must all have the same
  // type; a new field has to be turned into a std::string as well.
  const auto flag = [](bool v) { return std::string(v ? "true" : "false"); };
  for (const auto& [field, mine, theirs] :
       {std::tuple{"settings", a.settingsHash, b.settingsHash}, std::tuple{"fighting", a.fightingHash, b.fightingHash},
        std::tuple{"version", a.version, b.version}, std::tuple{"seed", std::to_string(a.seed), std::to_string(b.seed)},
        std::tuple{"profile", a.profile, b.profile}, std::tuple{"chaos", flag(a.chaos), flag(b.chaos)}})
    if (mine != theirs)
      return std::string("fingerprint.") + field + ": " + mine + " is not that of " + bFile + " (" + theirs + ")";
  return {};
}

std::string FingerprintText(const SimulateOptions& o) {
  return "fingerprint: settings " + o.settingsHash + ", fighting " + o.fightingHash + ", version " + o.version +
         ", seed " + std::to_string(o.seed) + ", profile " + o.profile + ", chaos " + (o.chaos ? "true" : "false");
}

// ------------------------------------------------------------------ the table

namespace {
// A column's header over up to three lines of its width.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  for (std::string w; words >> w;) {
    // Words are packed greedily. At width 9, "coins paid per session" becomes "coins", "paid per"
    // and "session", as "coins paid" would take 10. A word wider than width gets a line of its
    // own; TextTable avoids that by making a column at least as wide as its longest word.
    if (!lines.empty() && lines.back().size() + 1 + w.size() <= width) lines.back() += " " + w;
    else lines.push_back(w);
  }
  return lines;
}

// Works out all widths first, then prints the header lines and the rows. Every line must have
// exactly as many values as there are columns: the width pass reads values[c] for each column, and
// the printing pass reads width[c] for each value.
std::string TextTable(const FigureTable& t) {
  std::size_t label = t.what.size();
  for (const FigureTable::Line& l : t.lines) label = std::max(label, l.label.size());
  std::vector<std::size_t> width;
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    // Columns are at least 9 wide, then grow to the longest single word of the header and the
    // widest value. The whole header does not count, as it is wrapped.
    std::size_t w = 9;
    std::istringstream words(t.columns[c]);
    for (std::string word; words >> word;) w = std::max(w, word.size());
    for (const FigureTable::Line& l : t.lines) w = std::max(w, FigureText(l.values[c]).size());
    width.push_back(w);
  }
  std::vector<std::vector<std::string>> heads;
  // Starts at 1 so that a table without columns still prints the line with t.what.
  std::size_t depth = 1;
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    heads.push_back(Wrapped(t.columns[c], width[c]));
    depth = std::max(depth, heads.back().size());
  }
  std::string out = "\n" + t.title + "\n";
  for (std::size_t d = 0; d < depth; ++d) {
    std::string line = Format("%-*s", static_cast<int>(label), d + 1 == depth ? t.what.c_str() : "");
    for (std::size_t c = 0; c < heads.size(); ++c) {
      // Headers sit on their last line, as the values below them do.
      const std::size_t pad = depth - heads[c].size();
      const std::string word = d >= pad ? heads[c][d - pad] : "";
      line += Format(" %*s", static_cast<int>(width[c]), word.c_str());
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  for (const FigureTable::Line& l : t.lines) {
    std::string line = Format("%-*s", static_cast<int>(label), l.label.c_str());
    for (std::size_t c = 0; c < l.values.size(); ++c)
      line += Format(" %*s", static_cast<int>(width[c]), FigureText(l.values[c]).c_str());
    out += line + "\n";
  }
  return out;
}
}  // namespace

std::string TotalsTable(const Totals& t) {
  std::string out;
  for (const FigureTable& table : FigureTables(t)) out += TextTable(table);
  // int64_t may be long or long long depending on the platform, while %lld takes long long alone.
  auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
  out += Format("\nsessions %lld (%lld runs)\n", ll(t.sessions), ll(t.runs));
  out += Format("callbacks: ClosedInterstitial %lld, UserEarnedReward(true) %lld, (false) %lld\n",
                ll(t.closedInterstitial), ll(t.rewardTrue), ll(t.rewardFalse));
  out += Format("rewarded: offers %lld, videos watched %lld, coins paid %lld (%lld by %lld doublings)\n",
                ll(t.rewardedOffers), ll(t.rewardedViews), ll(t.coinsPaid), ll(t.adCoins), ll(t.doublingsPaid));
  out += Format("battles %lld, wins %lld, rounds %lld\n", ll(t.battles), ll(t.wins), ll(t.rounds));
  if (t.patienceSessions)
    out += Format("patience: %lld of %lld runs left out of patience\n", ll(t.impatientRuns), ll(t.runs));
  if (t.paidSessions) {
    std::int64_t revenue = 0;
    // Revenue is kept per placement, so the total is summed here and shown only when some session
    // had paid ads counted.
    for (const auto& [key, p] : t.placements) revenue += p.revenue;
    out += Format("revenue: %lld nano-USD over %lld player-days\n", ll(revenue), ll(t.playerDays));
  }
  out += "levels reached:";
  // Prints how many sessions stand at each level, without the empty levels: {3, 0, 5} gives " 0:3
  // 2:5". The chart in TotalsHtml shows the running remainder of the same counts instead.
  for (std::size_t l = 0; l < t.levelFunnel.size(); ++l)
    if (t.levelFunnel[l]) out += Format(" %zu:%lld", l, ll(t.levelFunnel[l]));
  out += "\n";
  const double ad = static_cast<double>(t.adFrames) * t.frameSeconds,
               play = static_cast<double>(t.playFrames) * t.frameSeconds;
  // The share is taken from the frame counts and the seconds from frames times frameSeconds: 600
  // ad frames beside 2400 in play are 20.0%, whatever a frame lasts.
  out += Format("time: under an ad %.0f s (%.1f%%), in play %.0f s\n", ad,
                Percent(D(t.adFrames), D(t.adFrames) + D(t.playFrames)), play);
  out += Format("invariants: wrong payouts %lld, stuck flows %lld, exceptions %lld\n", ll(t.wrongPayouts),
                ll(t.stuckFlows), ll(t.exceptions));
  // Caps the list on the terminal. With 27 broken invariants, 20 are listed and the last line
  // reads "... and 7 more".
  constexpr std::size_t kShown = 20;
  for (std::size_t i = 0; i < t.violations.size() && i < kShown; ++i)
    out += Format("  session %llu: %s\n", static_cast<unsigned long long>(t.violations[i].first),
                  t.violations[i].second.c_str());
  const std::int64_t broken = t.wrongPayouts + t.stuckFlows + t.exceptions;
  if (broken > static_cast<std::int64_t>(kShown)) out += Format("  ... and %lld more\n", ll(broken - kShown));
  if (t.unsavedWrites) out += UnsavedProgressLine(t.unsavedWrites) + "\n";
  return out;
}

// Flags at their default, the mix of profiles and chaos off, are left out. So is the shard, since
// Simulate goes straight to the index given by --session.
std::string ReplayCommand(const SimulateOptions& o, std::uint64_t session) {
  std::string c = "ringside simulate";
  if (!o.settingsFile.empty()) c += " --settings " + o.settingsFile;
  if (!o.fightingFile.empty()) c += " --fighting " + o.fightingFile;
  c += " --sessions " + std::to_string(o.sessions) + " --seed " + std::to_string(o.seed);
  if (o.profile != "mix") c += " --profile " + o.profile;
  if (o.chaos) c += " --chaos";
  return c + " --session " + std::to_string(session);
}

std::string ReplayLines(const SimulateOptions& o, const Totals& t) {
  std::string out;
  // The seed in brackets is the session's own, derived from the run's seed and its index. The
  // replay command carries the run's seed instead, as the session's is derived from it again.
  for (const Totals::Broken& b : t.broken)
    out += Format("session %llu (seed %llu, %s): %s\n  replay: %s\n", static_cast<unsigned long long>(b.index),
                  static_cast<unsigned long long>(SessionSeed(o.seed, b.index)), b.profile.c_str(), b.violation.c_str(),
                  ReplayCommand(o, b.index).c_str());
  return out;
}

std::string ReportTitle(const SimulateOptions& o) {
  // A settings file is named by its path. Failing that, as in a merge whose output options name
  // none, the hash is cut to 19 characters, "sha256:" and 12 hex digits. The text "built-in
  // defaults" must match the one RunSimulate puts in settingsHash.
  const std::string settings =
      !o.settingsFile.empty() ? o.settingsFile
      : o.settingsHash == "built-in defaults" || o.settingsHash.empty()
          ? std::string("the built-in settings")
          : "settings " + o.settingsHash.substr(0, std::min<std::size_t>(o.settingsHash.size(), 19));
  return "Sessions of " + settings + ": " + std::to_string(o.sessions) + " sessions, seed " + std::to_string(o.seed) +
         ", " + (o.profile == "mix" ? std::string("a mix of profiles") : "profile " + o.profile) + ", chaos " +
         (o.chaos ? "on" : "off");
}

// ------------------------------------------------------------------ the page

namespace {

constexpr int kPageWidth = 1100;  // px: the page's widest, charts and tables included

// A round step for about five gridlines up to `max`: 1, 2 or 5 times a power of ten.
double GridStep(double max) {
  // max must be above 0 for the logarithm; BarChart sees to that. For 230, raw is 46 and p is 10,
  // and of 10, 20 and 50 the first to reach 46 is 50. For 37, raw is 7.4 and p is 1, so none of 1,
  // 2 and 5 is enough and the step is 10.
  const double raw = max / 5, p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

// A bar chart: one bar per (label, value), the value over the bar, a y axis in `unit` with its
// gridlines.
std::string BarChart(const std::string& title, const std::vector<std::pair<std::string, double>>& bars,
                     const char* colour, const std::string& unit) {
  const int w = kPageWidth - 60, h = 280, left = 70, bottom = 80, top = 20;
  double max = 0;
  for (const auto& [label, v] : bars) max = std::max(max, v);
  // With no bars, or all of them at zero, the axis runs to 1; this keeps log10 and the divisions
  // by max away from zero.
  if (max <= 0) max = 1;
  const double step = GridStep(max);
  // Rounded up to a whole step so that the top gridline is at or above the highest bar: 230 with a
  // step of 50 gives an axis up to 250.
  max = std::ceil(max / step) * step;
  const double plot = h - bottom - top;
  std::string s =
      Format("<h2>%s</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" role=\"img\">\n",
             Escape(title).c_str(), w, h);
  // The half step of slack keeps the top gridline: adding up a step such as 0.2 can land slightly
  // past max, and a plain y <= max would then drop it.
  for (double y = 0; y <= max + step / 2; y += step) {
    // SVG's y grows downwards, so heights are subtracted from the baseline at h - bottom.
    const double py = h - bottom - plot * y / max;
    s += Format("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>\n", left, py, w - 10, py,
                y == 0 ? "#888" : "#e4e4e4");
    s += Format("<text x=\"%d\" y=\"%.1f\" font-size=\"10\" text-anchor=\"end\">%s</text>\n", left - 6, py + 3,
                FigureText(y).c_str());
  }
  s += Format("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#888\"/>\n", left, top, left, h - bottom);
  s += Format(
      "<text x=\"14\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\" transform=\"rotate(-90 14 %.1f)\">%s</text>\n",
      top + plot / 2, top + plot / 2, Escape(unit).c_str());
  // The bars share 960 px. With 4 of them a slot is 240 px wide: 36 px of margin on each side and
  // a bar of 168 px. The labels are placed at x + slot * 0.35, the middle of the bar.
  const double slot = bars.empty() ? 0 : static_cast<double>(w - left - 10) / static_cast<double>(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double bh = plot * bars[i].second / max;
    const double x = left + slot * static_cast<double>(i) + slot * 0.15;
    const std::string value = FigureText(bars[i].second);
    s += Format(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"><title>%s: %s %s</title></rect>\n", x,
        h - bottom - bh, slot * 0.7, bh, colour, Escape(bars[i].first).c_str(), value.c_str(), Escape(unit).c_str());
    s += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"middle\">%s</text>\n", x + slot * 0.35,
                h - bottom - bh - 4, value.c_str());
    s += Format(
        "<text x=\"%.1f\" y=\"%d\" font-size=\"10\" text-anchor=\"end\" transform=\"rotate(-35 %.1f %d)\">%s</text>\n",
        x + slot * 0.35, h - bottom + 14, x + slot * 0.35, h - bottom + 14, Escape(bars[i].first).c_str());
  }
  return s + "</svg>\n";
}

std::string HtmlTable(const FigureTable& t) {
  std::string s = "<h2>" + Escape(t.title) + "</h2>\n<table>\n<tr><th>" + Escape(t.what) + "</th>";
  for (const std::string& c : t.columns) s += "<th>" + Escape(c) + "</th>";
  s += "</tr>\n";
  for (const FigureTable::Line& l : t.lines) {
    s += "<tr><th>" + Escape(l.label) + "</th>";
    for (const std::optional<double>& v : l.values) s += "<td>" + FigureText(v) + "</td>";
    s += "</tr>\n";
  }
  return s + "</table>\n";
}

}  // namespace

// Builds a page that stands alone, with its styles and SVG charts inline and no script. Titles,
// assumptions, labels and violations go through Escape on their way in; text added later has to do
// the same.
std::string TotalsHtml(const Totals& t, const std::string& title, const std::string& fingerprint,
                       const std::map<std::string, std::string>& assumptions) {
  std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
                  "</title>\n<style>body{font-family:sans-serif;margin:2em auto;padding:0 1em;color:#222;max-width:" +
                  std::to_string(kPageWidth) +
                  "px}h2{margin-top:2em;font-size:1.1em}"
                  "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:right;border-bottom:1px solid #ddd;"
                  "font-weight:normal}tr:first-child th{font-weight:bold;vertical-align:bottom}"
                  "th:first-child{text-align:left}.bad{color:#b00}</style></head><body>\n";
  s += "<h1>" + Escape(title) + "</h1>\n";
  if (!fingerprint.empty()) s += "<p class=\"fingerprint\"><code>" + Escape(fingerprint) + "</code></p>\n";
  for (const auto& [name, text] : assumptions) s += "<p class=\"assumption\">" + Escape(text) + "</p>\n";
  s += Format(
      "<p>%lld sessions (a session is one player's lifetime of several runs), %lld runs. Invariants: <span "
      "class=\"%s\">%lld wrong payouts, %lld stuck flows, %lld exceptions</span>.</p>\n",
      static_cast<long long>(t.sessions), static_cast<long long>(t.runs),
      t.wrongPayouts + t.stuckFlows + t.exceptions ? "bad" : "", static_cast<long long>(t.wrongPayouts),
      static_cast<long long>(t.stuckFlows), static_cast<long long>(t.exceptions));
  std::vector<std::pair<std::string, double>> shows, fill;
  for (const auto& [key, p] : t.placements) {
    shows.emplace_back(key, static_cast<double>(p.impressions));
    // The share of fills among answered requests, rounded to one decimal: 2 fills and 1 no-fill
    // give 66.7. A placement without any answer gets 0, since Percent returns that for an empty
    // whole.
    fill.emplace_back(key, std::round(Percent(D(p.fills), D(p.fills) + D(p.noFills)) * 10) / 10);
  }
  s += BarChart("Impressions per placement", shows, "#3b7dd8", "impressions");
  s += BarChart("Fill rate per placement", fill, "#46a35e", "% of answered requests");
  std::vector<std::pair<std::string, double>> adShare;
  // Takes Counts, so that the same sum serves the totals and each single profile.
  const auto share = [](const Counts& c) {
    return std::round(Percent(D(c.adFrames), D(c.adFrames) + D(c.playFrames)) * 10) / 10;
  };
  adShare.emplace_back("all sessions", share(t));
  for (const auto& [name, c] : t.profiles) adShare.emplace_back(name, share(c));
  s += BarChart("Time under an ad, as a share of the time in the game", adShare, "#c04f4f", "% of time in the game");
  std::vector<std::pair<std::string, double>> funnel;
  // levelFunnel[l] counts the sessions that got no further than l, so taking it off leaves those
  // that reached the next level. Ten sessions with a funnel of {3, 5, 2} give bars of 10, 7 and 2.
  std::int64_t reached = t.sessions;
  for (std::size_t l = 0; l < t.levelFunnel.size(); ++l) {
    funnel.emplace_back("level " + std::to_string(l), static_cast<double>(reached));
    reached -= t.levelFunnel[l];
  }
  s += BarChart("Sessions that reached each level (\"levels\" at least n)", funnel, "#d8863b", "sessions");
  const std::int64_t maxCoins = t.coinsDist.empty() ? 0 : t.coinsDist.rbegin()->first;
  // Rounds up to get about ten bins of whole coins. A maximum of 47 gives a step of 5 and ten
  // bins, 0-4 to 45-49; a maximum of 50 gives the same step and an eleventh bin, 50-54. The lower
  // limit of 1 keeps the loop below moving when no coins were paid.
  const std::int64_t step = std::max<std::int64_t>(1, (maxCoins + 9) / 10);
  std::vector<std::pair<std::string, double>> coins;
  for (std::int64_t lo = 0; lo <= maxCoins; lo += step) {
    double n = 0;
    // coinsDist is ordered by coins, so lower_bound finds the start of the bin and the walk ends
    // at its upper edge; values that no session had simply do not occur.
    for (auto it = t.coinsDist.lower_bound(lo); it != t.coinsDist.end() && it->first < lo + step; ++it)
      n += static_cast<double>(it->second);
    coins.emplace_back(step == 1 ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(lo + step - 1), n);
  }
  s += BarChart("Sessions by coins paid per session", coins, "#9a5bd0", "sessions");
  for (const FigureTable& table : FigureTables(t)) s += HtmlTable(table);
  std::string broken;
  for (const auto& [index, v] : t.violations)
    broken += Format("<li>session %llu: %s</li>\n", static_cast<unsigned long long>(index), Escape(v).c_str());
  const auto all = static_cast<std::size_t>(t.wrongPayouts + t.stuckFlows + t.exceptions);
  if (all > t.violations.size())
    broken += Format("<li>... and %zu more (the JSON has them all)</li>\n", all - t.violations.size());
  if (!broken.empty()) s += "<h2>Broken invariants</h2>\n<ul class=\"bad\">\n" + broken + "</ul>\n";
  s += "<p><small>Laid out for a page of at most " + std::to_string(kPageWidth) + " px.</small></p>\n";
  return s + "</body></html>\n";
}

// ------------------------------------------------------------------ checking what comes in

bool ParseShard(std::string_view text, SimulateOptions& o) {
  const auto number = [](std::string_view digits, int& out) {
    // from_chars alone would take "-2", so anything but digits is turned away first, as is an
    // empty part. A number too large for an int passes this test and fails at ec below.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  const std::size_t slash = text.find('/');
  int i = 0, n = 0;
  // "2/4" is accepted; "0/4", "5/4", "2/" and "2/4/8" are not. o is written only after every check
  // has passed, so a refusal leaves it as it was.
  if (slash == std::string_view::npos || !number(text.substr(0, slash), i) || !number(text.substr(slash + 1), n) ||
      i < 1 || i > n)
    return false;
  o.shardIndex = i;
  o.shardCount = n;
  return true;
}

// Returns why path cannot be written, or an empty string when it can. The contents of an existing
// file are left alone, and a file created for the test is removed again.
std::string OutputProblem(const std::string& path) {
  const auto reason = [](int err) { return std::string(" (") + std::strerror(err) + ")"; };
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a folder";
    // Opened without truncating: the file is only replaced once the run is done.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return "cannot be written" + reason(errno);
    ::close(fd);
    return {};
  }
  // Only a missing file leads on to the test of its folder; any other error, such as a folder on
  // the way that may not be searched, is reported as it is.
  if (errno != ENOENT) return "cannot be written" + reason(errno);
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent path, which stands for the current folder.
  const std::string folder = parent.empty() ? "." : parent.string();
  if (::stat(folder.c_str(), &st) != 0) return "its folder " + folder + " does not exist";
  if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
  // The only sure test of a place (permissions, a read-only mount, ACLs) is to create the file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot be created" + reason(errno);
  ::close(fd);
  ::unlink(path.c_str());
  return {};
}

namespace {
// The run, fingerprint and shard of a file, checked against each other.
void ReadRun(const JsonField& root, const nlohmann::json* shardValue, SimulateOptions& run) {
  // ReadShard calls this twice: at the first row with the members caught so far, and after parsing
  // with the whole document. That is why the shard comes as a value of its own; when it is null,
  // the shard in run stays as it was.
  const JsonField r = root["run"];
  run.sessions = r["sessions"].Int(1, kMaxSessions);
  run.seed = r["seed"].Unsigned();
  const JsonField profile = r["profile"];
  run.profile = profile.String();
  if (run.profile != "mix" && !FindProfile(run.profile))
    profile.Fail(profile.Shown() + " is not mix or one of " + ProfileNames());
  run.chaos = r["chaos"].Bool();
  if (shardValue) {
    const JsonField shard(*shardValue, "shard"), index = shard["index"];
    // A count of at least 1 matters beyond the message: ReadShard takes the remainder by it and
    // divides by it.
    run.shardCount = static_cast<int>(shard["count"].Int(1, INT_MAX));
    run.shardIndex = static_cast<int>(index.Int(1, INT_MAX));
    if (run.shardIndex > run.shardCount)
      index.Fail(std::to_string(run.shardIndex) + " is more than shard.count, " + std::to_string(run.shardCount));
  }
}

std::string SliceText(const SimulateOptions& run) {
  return "shard " + std::to_string(run.shardIndex) + "/" + std::to_string(run.shardCount) + " of " +
         std::to_string(run.sessions) + " sessions";
}
}  // namespace

// Reads one result file as a stream. Rows are checked, added up and handed to onRow as they are
// parsed, then dropped, so memory does not grow with their number. The rest of the document is
// checked after that, so onRow may already have seen rows of a file that is refused in the end; a
// caller must treat them as provisional until this returns.
Shard ReadShard(std::istream& in, const std::function<void(const SessionRow&)>& onRow) {
  using Event = nlohmann::json::parse_event_t;
  std::string member;  // the top-level member being read
  bool inRows = false, rowsSeen = false;
  // Copies caught by the callback, since the document is not at hand while it is still being
  // parsed.
  std::optional<nlohmann::json> runValue, shardValue;
  std::optional<SimulateOptions> slice;  // the run, once the first row needs it
  std::int64_t k = 0;
  // Empty until the first row, so that session 0 is not mistaken for a repeat.
  std::optional<std::uint64_t> last;
  Totals sums;  // what the rows add up to, all and per profile, and the sessions they keep
  const auto row = [&](const nlohmann::json& value) {
    const JsonField r(value, std::string(kRows) + "[" + std::to_string(k++) + "]");
    if (!runValue) JsonField(value, kRows).Fail("before run");
    if (!slice) {
      // Done at the first row and then kept. A shard that came after the rows would therefore be
      // missed, which is why the callback refuses one.
      slice.emplace();
      ReadRun(JsonField(nlohmann::json{{"run", *runValue}}, ""), shardValue ? &*shardValue : nullptr, *slice);
    }
    const SessionRow got = SessionRow::FromJson(r);
    // Equal indexes are refused along with falling ones, so no session counts twice. The size
    // check at the end and the merge by index in RunMerge both build on this.
    if (last && got.index <= *last)
      r["index"].Fail("session " + std::to_string(got.index) + " after session " + std::to_string(*last) +
                      " (rows rise by session)");
    last = got.index;
    // For shard 3/4 of 10 sessions the remainder by 4 has to be 2: sessions 2 and 6 pass, 5
    // belongs to another shard and 10 is past the run.
    if (got.index >= static_cast<std::uint64_t>(slice->sessions) ||
        static_cast<std::int64_t>(got.index % static_cast<std::uint64_t>(slice->shardCount)) != slice->shardIndex - 1)
      r["index"].Fail("session " + std::to_string(got.index) + " is not one of " + SliceText(*slice));
    // In a mixed run any known profile will do; otherwise each row must have the profile of the
    // run.
    const bool fits = slice->profile == "mix" ? FindProfile(got.profile) != nullptr : got.profile == slice->profile;
    if (!fits) {
      const JsonField p = r["profile"];
      p.Fail(p.Shown() +
             (slice->profile == "mix" ? " is not one of " + ProfileNames() : " in a run of " + slice->profile));
    }
    // One row's counts are added twice, to the whole and to its profile, to be compared later with
    // what the file claims for both.
    Counts one;
    one.AddRow(got);
    AddCounts(sums, one, "sliceRows: the sum of ");
    AddCounts(sums.profiles[got.profile], one, "sliceRows: the sum of ");
    sums.Keep(got);
    if (onRow) onRow(got);
  };
  const nlohmann::json::parser_callback_t callback = [&](int depth, Event event, nlohmann::json& parsed) {
    // depth is the nesting level of the event: 1 for the members of the document, 2 for the
    // elements of a member that is a list. The key comes before its value, so member tells the
    // later events at depth 1 whose value they belong to.
    if (depth == 1 && event == Event::key) {
      member = parsed.get<std::string>();
      if (member == "shard" && rowsSeen) JsonField(parsed, "shard").Fail("after " + std::string(kRows));
      return true;
    }
    if (depth == 1 && member == kRows && event == Event::array_start) {
      inRows = rowsSeen = true;
      return true;
    }
    if (depth == 1 && inRows && event == Event::array_end) {
      inRows = false;
      return true;
    }
    // Only complete objects are caught here. A run that is not an object leaves runValue empty,
    // and the first row then fails.
    if (depth == 1 && event == Event::object_end) {
      if (member == "run") runValue = parsed;
      if (member == "shard") shardValue = parsed;
      return true;
    }
    // Events from inside a row come at depth 3 or more and pass through, so the row is whole when
    // its object ends. A plain value or a list in place of a row is refused at once.
    if (inRows && depth == 2) {
      if (event == Event::object_end) {
        row(parsed);
        return false;  // checked and handed on: not kept
      }
      if (event == Event::value || event == Event::array_end)
        JsonField(parsed, std::string(kRows) + "[" + std::to_string(k) + "]")
            .Fail("expected an object, not " + JsonField(parsed, "").Shown());
    }
    return true;
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in, callback);
  } catch (const nlohmann::json::exception& e) {  // out_of_range too: a number past a double
    throw StatsError(std::string("not JSON: ") + e.what());
  }
  const JsonField root(j, "");
  Shard s;
  // Reads the run again from the finished document; for a file without rows this is the first time
  // it is checked at all.
  ReadRun(root, j.is_object() && j.contains("shard") ? &j["shard"] : nullptr, s.run);
  // Written from the run's own options: a fingerprint at odds with its run is no file of ours.
  const JsonField print = root["fingerprint"];
  s.run.settingsHash = print["settings"].String();
  s.run.fightingHash = print["fighting"].String();
  s.run.version = print["version"].String();
  if (const JsonField f = print["seed"]; f.Unsigned() != s.run.seed)
    f.Fail(f.Shown() + ", but run.seed is " + std::to_string(s.run.seed));
  if (const JsonField f = print["profile"]; f.String() != s.run.profile)
    f.Fail(f.Shown() + ", but run.profile is " + root["run"]["profile"].Shown());
  if (const JsonField f = print["chaos"]; f.Bool() != s.run.chaos)
    f.Fail(f.Shown() + ", but run.chaos is " + (s.run.chaos ? "true" : "false"));
  if (root.Has("assumptions"))
    for (const auto& [name, text] : root["assumptions"].Members()) s.run.assumptions[name] = text.String();
  // The callback dropped the rows as they were read, so the list is empty by now and only its
  // being a list can be checked.
  root[kRows].Items();  // a list, however long it was
  const JsonField totals = root["totals"];
  s.totals = Totals::FromJson(totals);
  // The totals written in the file must equal the sum of its rows, as far as rows carry the
  // counts. The profiles follow in both directions: one seen in the rows must be in the totals,
  // and one in the totals without rows is compared with zero counts.
  CheckSums(totals, s.totals.RowPart(), sums.RowPart(), "the session rows");
  for (const auto& [name, c] : sums.profiles)
    if (!s.totals.profiles.contains(name)) totals["profiles"][name].Fail("missing");
  for (const auto& [name, c] : s.totals.profiles) {
    const auto mine = sums.profiles.find(name);
    CheckSums(totals["profiles"][name], c.RowPart(), mine == sums.profiles.end() ? Counts{} : mine->second.RowPart(),
              "the session rows");
  }
  // The broken sessions and their violations are taken from the rows; RunMerge passes them on with
  // the totals.
  s.totals.broken = std::move(sums.broken);
  s.totals.violations = std::move(sums.violations);
  if (totals["figures"].value() != FiguresJson(FigureTables(s.totals)))
    totals["figures"].Fail("not the figures of these totals");

  // The rows rise by session and each is of the slice, so as many rows as the slice has are the slice.
  const std::int64_t first = s.run.shardIndex - 1, count = s.run.shardCount;
  // Shard 3/4 of 10 sessions: (10 - 2 + 3) / 4 = 2, the count Simulate arrives at. A shard that
  // starts past the last session has 0.
  const std::int64_t sliceSize = first < s.run.sessions ? (s.run.sessions - first + count - 1) / count : 0;
  if (s.totals.sessions != sliceSize)
    totals["sessions"].Fail(std::to_string(s.totals.sessions) + ", but " + SliceText(s.run) + " has " +
                            std::to_string(sliceSize));
  return s;
}

// For text already in memory: collects the rows into rows if that is not null. When the text is
// refused, rows may already hold those read before the fault.
Shard ReadShard(std::string_view text, std::vector<SessionRow>* rows) {
  std::istringstream in{std::string(text)};
  return ReadShard(in, [&](const SessionRow& r) {
    if (rows) rows->push_back(r);
  });
}

// ------------------------------------------------------------------ the commands

// Both outputs are checked before any work, so a typo in a path does not cost a whole run.
bool OutputsWritable(const SimulateOptions& o, const char* who, std::FILE* err) {
  for (const auto& [flag, path] : {std::pair{"--json", &o.json}, std::pair{"--report", &o.report}}) {
    if (path->empty()) continue;
    if (const std::string problem = OutputProblem(*path); !problem.empty()) {
      std::fprintf(err, "%s: %s %s: %s\n", who, flag, path->c_str(), problem.c_str());
      return false;
    }
  }
  return true;
}

namespace {
std::string RunText(const SimulateOptions& o) {
  return "sessions " + std::to_string(o.sessions) + ", seed " + std::to_string(o.seed) + ", profile " + o.profile +
         ", chaos " + (o.chaos ? "true" : "false");
}

// The table, the replay lines and the page; the JSON file is written as the sessions come.
int Report(const SimulateOptions& o, const Totals& t, SimulationFile* json, std::FILE* out, std::FILE* err) {
  // Text goes out first, so the table and the replay lines are there even if a file cannot be
  // written afterwards.
  std::fputs(AssumptionLines(o.assumptions).c_str(), out);
  std::fputs(TotalsTable(t).c_str(), out);
  std::fputs((FingerprintText(o) + "\n").c_str(), out);
  std::fputs(ReplayLines(o, t).c_str(), out);
  // The files are finished before the exit status is chosen, so a run with broken invariants still
  // leaves its JSON and its page. A failed write outranks the invariants in the status.
  if (json && !json->Finish(t)) {
    std::fprintf(err, "ringside simulate: cannot write %s\n", o.json.c_str());
    return kBadSetup;
  }
  if (!o.report.empty() && !WriteFile(o.report, TotalsHtml(t, ReportTitle(o), FingerprintText(o), o.assumptions), err))
    return kBadSetup;
  // Broken invariants come before unsaved progress when both occurred.
  if (t.wrongPayouts + t.stuckFlows + t.exceptions) return kInvariantBroken;
  return t.unsavedWrites ? kProgressNotSaved : kAllHeld;
}
}  // namespace

// Returns an empty function when err is not a terminal or the run has fewer than 50 sessions. The
// function it returns keeps err, which must stay open as long as it is in use.
std::function<void(std::int64_t, std::int64_t)> ProgressBar(std::FILE* err, std::int64_t sessions) {
  if (!::isatty(::fileno(err)) || sessions < 50) return {};
  return [err](std::int64_t done, std::int64_t total) {
    // 30 of 120 sessions fill 40 * 30 / 120 = 10 of the 40 places. The lower limit of 1 guards the
    // division when there is nothing to do. The \r in the output draws each state over the one
    // before.
    const int width = 40, filled = static_cast<int>(width * done / std::max<std::int64_t>(total, 1));
    std::fprintf(err, "\r[%s%s] %lld/%lld", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(), static_cast<long long>(done),
                 static_cast<long long>(total));
    if (done == total) std::fputs("\n", err);
    std::fflush(err);
  };
}

// Checks paths and profile and works out the hashes before any session is played, so bad input
// fails early. An exception from the run destroys the unfinished SimulationFile, and an earlier
// result at that path stays.
int RunSimulate(const scenes::GameSettings& settings, const SimulateOptions& o, std::FILE* out, std::FILE* err) {
  if (!OutputsWritable(o, "ringside simulate", err)) return kBadSetup;
  if (o.profile != "mix" && !FindProfile(o.profile)) {
    std::fprintf(err, "ringside simulate: --profile %s: not mix or one of %s\n", o.profile.c_str(),
                 ProfileNames().c_str());
    return kBadSetup;
  }
  // The copy carries the assumptions and hashes for the outputs; Simulate works from o and needs
  // neither.
  SimulateOptions run = o;
  run.assumptions = Assumptions(settings);
  try {
    // A hash set by the caller is kept; only an empty one is worked out here.
    if (run.settingsHash.empty())
      run.settingsHash = o.settingsFile.empty() ? "built-in defaults" : FileHash(o.settingsFile);
    if (run.fightingHash.empty())
      run.fightingHash = FileHash(o.fightingFile.empty() ? kDefaultFightingConfig : o.fightingFile);
  } catch (const std::exception& e) {
    std::fprintf(err, "ringside simulate: %s\n", e.what());
    return kBadSetup;
  }
  const auto progress = ProgressBar(err, o.sessions);
  const auto started = std::chrono::steady_clock::now();
  std::optional<SimulationFile> json;
  if (!o.json.empty()) json.emplace(o.json, run);
  Totals t;
  try {
    t = Simulate(settings, o, progress, [&](const SessionRow& r) {
      if (json) json->Row(r);
    });
  } catch (const std::exception& e) {
    std::fprintf(err, "ringside simulate: %s\n", e.what());
    return kBadSetup;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(err, "%lld sessions in %.1f s on %d jobs\n", static_cast<long long>(t.sessions), wall, o.jobs);
  return Report(run, t, json ? &*json : nullptr, out, err);
}

// Goes through the files twice over: first each is checked, added to the totals and, with --json,
// spooled row by row; then the spools are merged into one file. Any bad file ends the merge before
// the output file is begun.
int RunMerge(const std::vector<std::string>& files, const SimulateOptions& output, std::FILE* out, std::FILE* err) {
  constexpr const char* kWho = "ringside simulate merge";
  if (!OutputsWritable(output, kWho, err)) return kBadSetup;
  Totals t;
  std::optional<Shard> first;
  std::string firstFile;
  std::set<int> shards;
  // Each shard's rows wait on disk, one line each, to be interleaved by session index: nothing
  // grows with the sessions but the files.
  std::optional<ScratchDir> spool;
  std::vector<std::filesystem::path> spools;
  for (const std::string& file : files) {
    try {
      std::ifstream f(file, std::ios::binary);
      if (!f) throw std::runtime_error("cannot read it");
      std::ofstream rows;
      // Without --json nobody needs the rows again, so they are checked and counted but not
      // spooled.
      if (!output.json.empty()) {
        if (!spool) spool.emplace("ringside-merge");
        spools.push_back(spool->path() / std::to_string(spools.size()));
        rows.open(spools.back(), std::ios::binary);
        if (!rows) throw std::runtime_error("cannot spool its rows in " + spool->path().string());
      }
      Shard s = ReadShard(f, [&](const SessionRow& r) {
        if (rows.is_open()) rows << r.ToJson().dump() << '\n';
      });
      if (f.bad()) throw std::runtime_error("cannot read it");
      if (rows.is_open()) {
        // As in WriteFile, a failed write may show only at the close; without the test, rows could
        // go missing from the merged file.
        rows.close();
        if (!rows) throw std::runtime_error("cannot spool its rows in " + spool->path().string());
      }
      if (!first) {
        first = s;
        firstFile = file;
      }
      const SimulateOptions& a = s.run;
      const SimulateOptions& b = first->run;
      // Figures of other settings, another fighting configuration or another build do not add up.
      if (const std::string why = FingerprintMismatch(a, b, firstFile); !why.empty()) throw std::runtime_error(why);
      // The number of sessions matters here because the fingerprint leaves it out: shard 1/2 of
      // 100 sessions and shard 2/2 of 200 would otherwise pass as a pair.
      if (a.sessions != b.sessions || a.seed != b.seed || a.profile != b.profile || a.chaos != b.chaos)
        throw std::runtime_error("its run (" + RunText(a) + ") is not that of " + firstFile + " (" + RunText(b) + ")");
      if (a.shardCount != b.shardCount)
        throw std::runtime_error("a shard of " + std::to_string(a.shardCount) + ", not of " +
                                 std::to_string(b.shardCount));
      // Times are worked out as frames times frameSeconds, so frame counts can be added up only if
      // a frame lasts equally long in all shards.
      if (s.totals.frameSeconds != first->totals.frameSeconds)
        throw std::runtime_error("totals.frameSeconds is not that of " + firstFile);
      if (!shards.insert(a.shardIndex).second)
        throw std::runtime_error("shard " + std::to_string(a.shardIndex) + " is there twice");
      t.Merge(s.totals);
    } catch (const std::exception& e) {
      std::fprintf(err, "%s: %s: %s\n", kWho, file.c_str(), e.what());
      return kBadSetup;
    }
  }
  // ReadShard keeps each index between 1 and the shard count, and repeats were refused above, so
  // as many indexes as shards means that all are there. An empty list of files ends here as "0 of
  // 0 shards given".
  if (!first || static_cast<int>(shards.size()) != first->run.shardCount) {
    std::fprintf(err, "%s: %zu of %d shards given\n", kWho, shards.size(), first ? first->run.shardCount : 0);
    return kBadSetup;
  }
  // Paths come from the caller's options, while everything that describes the run comes from the
  // first shard, which the others were found to match.
  SimulateOptions o = output;
  o.sessions = first->run.sessions;
  o.seed = first->run.seed;
  o.profile = first->run.profile;
  o.chaos = first->run.chaos;
  o.settingsHash = first->run.settingsHash;
  o.fightingHash = first->run.fightingHash;
  o.version = first->run.version;
  o.assumptions = first->run.assumptions;
  o.shardIndex = o.shardCount = 1;
  std::optional<SimulationFile> json;
  if (!o.json.empty()) {
    json.emplace(o.json, o);
    // The next row of each shard; the lowest session index goes first.
    std::vector<std::ifstream> in;
    using Next = std::pair<std::uint64_t, std::size_t>;
    // Holds at most one entry per shard, its next row. With shards of sessions 0, 2, 4 and 1, 3 it
    // starts with 0 and 1; taking 0 brings in 2, and so on up to 4. This works because the rows in
    // each spool rise by session.
    std::priority_queue<Next, std::vector<Next>, std::greater<>> next;
    std::vector<SessionRow> head(spools.size());
    const auto pull = [&](std::size_t i) {
      std::string line;
      // At the end of a spool nothing is queued, so that shard drops out; one without any rows
      // never enters.
      if (!std::getline(in[i], line)) return;
      const nlohmann::json j = nlohmann::json::parse(line);
      head[i] = SessionRow::FromJson(JsonField(j, ""));
      next.emplace(head[i].index, i);
    };
    for (const auto& path : spools) in.emplace_back(path, std::ios::binary);
    for (std::size_t i = 0; i < in.size(); ++i) pull(i);
    while (!next.empty()) {
      const std::size_t i = next.top().second;
      next.pop();
      // Has to come before pull, which overwrites head[i] with the next row of that shard.
      json->Row(head[i]);
      pull(i);
    }
  }
  return Report(o, t, json ? &*json : nullptr, out, err);
}

}  // namespace ringside::app
