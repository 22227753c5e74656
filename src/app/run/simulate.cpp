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

constexpr std::int64_t kListedViolations = 200;  // on the page; the JSON has every one
constexpr int kReplayedSessions = 5;             // broken sessions given with a command that replays them

std::string Format(const char* fmt, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

double Percent(std::int64_t part, std::int64_t whole) {
  return whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& text, std::FILE* err) {
  std::ofstream f(path, std::ios::trunc | std::ios::binary);
  f << text;
  f.close();
  if (!f) {
    std::fprintf(err, "ringside simulate: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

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
                const std::function<void(std::int64_t, std::int64_t)>& progress) {
  // The sessions of the shard, first + k * step for k below count (or the one of --session).
  const auto first = static_cast<std::uint64_t>(o.session >= 0 ? o.session : o.shardIndex - 1);
  const auto step = static_cast<std::uint64_t>(o.shardCount);
  const std::uint64_t count = o.session >= 0 ? 1
                              : o.sessions < o.shardIndex
                                  ? 0
                                  : static_cast<std::uint64_t>(o.sessions - o.shardIndex) / step + 1;
  // Each lifetime's store is thrown away with it: kept in memory, the synced writes of many jobs
  // do not queue for one disk (on a disk, J = 8 ran at under half of 8 times one job).
  ScratchDir scratch("ringside-simulate", ScratchDir::InMemory());
  Totals totals;
  PlayInOrder<SessionStats>(
      count, o.jobs,
      [&](std::uint64_t k) {
        const std::uint64_t i = first + k * step;
        return PlayLifetime(settings, {.index = i,
                                       .seed = o.seed,
                                       .profile = o.profile,
                                       .chaos = o.chaos,
                                       .folder = scratch.path() / ("session-" + std::to_string(i)),
                                       .prepare = o.prepare});
      },
      [&](SessionStats&& s) { totals.Add(s); }, progress);
  return totals;
}

std::string ProgramVersion() { return RINGSIDE_VERSION; }

std::string FileHash(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  char buf[1 << 16];
  while (f.read(buf, sizeof buf) || f.gcount() > 0)
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buf),
                              static_cast<unsigned long long>(f.gcount()));
  if (f.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  std::string out = "sha256:";
  for (unsigned char c : digest) out += Format("%02x", c);
  return out;
}

nlohmann::json SimulationJson(const SimulateOptions& o, const Totals& t) {
  nlohmann::json j;
  j["run"] = {{"sessions", o.sessions}, {"seed", o.seed}, {"profile", o.profile}, {"chaos", o.chaos}};
  j["fingerprint"] = {{"settings", o.settingsHash}, {"fighting", o.fightingHash},
                      {"version", o.version},       {"seed", o.seed},
                      {"profile", o.profile},       {"chaos", o.chaos}};
  if (o.shardCount > 1) j["shard"] = {{"index", o.shardIndex}, {"count", o.shardCount}};
  j["totals"] = t.ToJson();
  return j;
}

std::string FingerprintText(const SimulateOptions& o) {
  return "fingerprint: settings " + o.settingsHash + ", fighting " + o.fightingHash + ", version " + o.version +
         ", seed " + std::to_string(o.seed) + ", profile " + o.profile + ", chaos " + (o.chaos ? "true" : "false");
}

// ------------------------------------------------------------------ the table

std::string TotalsTable(const Totals& t) {
  std::string out;
  out += Format("%-34s %9s %9s %9s %6s %9s %9s %9s %9s %9s %9s\n", "placement", "requests", "fills", "no-fills",
                "fill%", "shows", "impr.", "disp.fail", "closed", "cut off", "rewards");
  for (const auto& [key, p] : t.placements)
    out +=
        Format("%-34s %9lld %9lld %9lld %5.1f%% %9lld %9lld %9lld %9lld %9lld %9lld\n", key.c_str(),
               static_cast<long long>(p.requests), static_cast<long long>(p.fills), static_cast<long long>(p.noFills),
               Percent(p.fills, p.fills + p.noFills), static_cast<long long>(p.shows),
               static_cast<long long>(p.impressions), static_cast<long long>(p.displayFailures),
               static_cast<long long>(p.hidden), static_cast<long long>(p.cutOff), static_cast<long long>(p.rewards));
  auto ll = [](std::int64_t v) { return static_cast<long long>(v); };
  out += Format("\nsessions %lld (%lld runs)\n", ll(t.sessions), ll(t.runs));
  out += Format("callbacks: ClosedInterstitial %lld, UserEarnedReward(true) %lld, (false) %lld\n",
                ll(t.closedInterstitial), ll(t.rewardTrue), ll(t.rewardFalse));
  out += Format("rewarded: offers %lld, videos watched %lld, coins paid %lld\n", ll(t.rewardedOffers),
                ll(t.rewardedViews), ll(t.coinsPaid));
  out += Format("battles %lld, wins %lld, rounds %lld\n", ll(t.battles), ll(t.wins), ll(t.rounds));
  out += "levels reached:";
  for (std::size_t l = 0; l < t.levelFunnel.size(); ++l)
    if (t.levelFunnel[l]) out += Format(" %zu:%lld", l, ll(t.levelFunnel[l]));
  out += "\n";
  const double ad = static_cast<double>(t.adFrames) * t.frameSeconds,
               play = static_cast<double>(t.playFrames) * t.frameSeconds;
  out += Format("time: under an ad %.0f s (%.1f%%), in play %.0f s\n", ad,
                Percent(t.adFrames, t.adFrames + t.playFrames), play);
  out += Format("invariants: wrong payouts %lld, stuck flows %lld, exceptions %lld\n", ll(t.wrongPayouts),
                ll(t.stuckFlows), ll(t.exceptions));
  int shown = 0;
  for (const Totals::Row& r : t.rows)
    for (const std::string& v : r.violations)
      if (shown++ < 20) out += Format("  session %llu: %s\n", static_cast<unsigned long long>(r.index), v.c_str());
  if (shown > 20) out += Format("  ... and %d more\n", shown - 20);
  if (t.unsavedWrites) out += UnsavedProgressLine(t.unsavedWrites) + "\n";
  return out;
}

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
  int listed = 0;
  for (const Totals::Row& r : t.rows) {
    if (r.violations.empty()) continue;
    if (listed++ == kReplayedSessions) break;
    out += Format("session %llu (seed %llu, %s): %s\n  replay: %s\n", static_cast<unsigned long long>(r.index),
                  static_cast<unsigned long long>(SessionSeed(o.seed, r.index)), r.profile.c_str(),
                  r.violations.front().c_str(), ReplayCommand(o, r.index).c_str());
  }
  return out;
}

// ------------------------------------------------------------------ the page

namespace {

// A bar chart: one bar per (label, value), with the value over the bar.
std::string BarChart(const std::string& title, const std::vector<std::pair<std::string, double>>& bars,
                     const char* colour, const char* unit) {
  const int w = 720, h = 260, left = 50, bottom = 70, top = 30;
  double max = 0;
  for (const auto& [label, v] : bars) max = std::max(max, v);
  if (max <= 0) max = 1;
  std::string s =
      Format("<h2>%s</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" role=\"img\">\n",
             Escape(title).c_str(), w, h);
  s +=
      Format("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#888\"/>\n", left, h - bottom, w - 10, h - bottom);
  const double slot = bars.empty() ? 0 : static_cast<double>(w - left - 10) / static_cast<double>(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double bh = (h - bottom - top) * bars[i].second / max;
    const double x = left + slot * static_cast<double>(i) + slot * 0.15;
    s += Format(
        "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"><title>%s: %g%s</title></rect>\n", x,
        h - bottom - bh, slot * 0.7, bh, colour, Escape(bars[i].first).c_str(), bars[i].second, unit);
    s += Format("<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" text-anchor=\"middle\">%g%s</text>\n", x + slot * 0.35,
                h - bottom - bh - 4, bars[i].second, unit);
    s += Format(
        "<text x=\"%.1f\" y=\"%d\" font-size=\"10\" text-anchor=\"end\" transform=\"rotate(-35 %.1f %d)\">%s</text>\n",
        x + slot * 0.35, h - bottom + 14, x + slot * 0.35, h - bottom + 14, Escape(bars[i].first).c_str());
  }
  return s + "</svg>\n";
}

}  // namespace

std::string TotalsHtml(const Totals& t, const std::string& title, const std::string& fingerprint) {
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Escape(title) +
      "</title>\n<style>body{font-family:sans-serif;margin:2em;color:#222}h2{margin-top:2em;font-size:1.1em}"
      "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:right;border-bottom:1px solid #ddd}"
      "td:first-child,th:first-child{text-align:left}.bad{color:#b00}</style></head><body>\n";
  s += "<h1>" + Escape(title) + "</h1>\n";
  if (!fingerprint.empty()) s += "<p class=\"fingerprint\"><code>" + Escape(fingerprint) + "</code></p>\n";
  s += Format(
      "<p>%lld sessions, %lld runs. Invariants: <span class=\"%s\">%lld wrong payouts, %lld stuck flows, %lld "
      "exceptions</span>.</p>\n",
      static_cast<long long>(t.sessions), static_cast<long long>(t.runs),
      t.wrongPayouts + t.stuckFlows + t.exceptions ? "bad" : "", static_cast<long long>(t.wrongPayouts),
      static_cast<long long>(t.stuckFlows), static_cast<long long>(t.exceptions));
  std::vector<std::pair<std::string, double>> shows, fill;
  for (const auto& [key, p] : t.placements) {
    shows.emplace_back(key, static_cast<double>(p.impressions));
    fill.emplace_back(key, std::round(Percent(p.fills, p.fills + p.noFills) * 10) / 10);
  }
  s += BarChart("Impressions per placement", shows, "#3b7dd8", "");
  s += BarChart("Fill rate per placement", fill, "#46a35e", "%");
  std::vector<std::pair<std::string, double>> funnel;
  std::int64_t reached = t.sessions;
  for (std::size_t l = 0; l < t.levelFunnel.size(); ++l) {
    funnel.emplace_back("level " + std::to_string(l), static_cast<double>(reached));
    reached -= t.levelFunnel[l];
  }
  s += BarChart("Sessions that reached each level (\"levels\" at least n)", funnel, "#d8863b", "");
  std::int64_t maxCoins = 0;
  for (const Totals::Row& r : t.rows) maxCoins = std::max(maxCoins, r.coins);
  const std::int64_t step = std::max<std::int64_t>(1, (maxCoins + 9) / 10);
  std::vector<std::pair<std::string, double>> coins;
  for (std::int64_t lo = 0; lo <= maxCoins; lo += step) {
    double n = 0;
    for (const Totals::Row& r : t.rows) n += r.coins >= lo && r.coins < lo + step ? 1 : 0;
    coins.emplace_back(step == 1 ? std::to_string(lo) : std::to_string(lo) + "-" + std::to_string(lo + step - 1), n);
  }
  s += BarChart("Sessions by coins paid", coins, "#9a5bd0", "");
  const double ad = static_cast<double>(t.adFrames) * t.frameSeconds / 60;
  const double play = static_cast<double>(t.playFrames) * t.frameSeconds / 60;
  s += BarChart("Ad time and play time (minutes)", {{"under an ad", std::round(ad)}, {"in play", std::round(play)}},
                "#c04f4f", "");
  s += "<h2>Placements</h2>\n<table><tr><th>placement</th><th>requests</th><th>fills</th><th>no-fills</th><th>show "
       "attempts</th><th>impressions</th><th>display failures</th><th>closed</th><th>cut "
       "off</th><th>rewards</th></tr>\n";
  for (const auto& [key, p] : t.placements)
    s += Format(
        "<tr><td>%s</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td><td>%lld</td>"
        "<td>%lld</td><td>%lld</td></tr>\n",
        Escape(key).c_str(), static_cast<long long>(p.requests), static_cast<long long>(p.fills),
        static_cast<long long>(p.noFills), static_cast<long long>(p.shows), static_cast<long long>(p.impressions),
        static_cast<long long>(p.displayFailures), static_cast<long long>(p.hidden), static_cast<long long>(p.cutOff),
        static_cast<long long>(p.rewards));
  s += "</table>\n";
  std::string broken;
  std::int64_t listed = 0, all = 0;
  for (const Totals::Row& r : t.rows)
    for (const std::string& v : r.violations)
      if (++all <= kListedViolations)
        broken += Format("<li>session %llu: %s</li>\n", static_cast<unsigned long long>(r.index), Escape(v).c_str()),
            ++listed;
  if (all > listed)
    broken += Format("<li>... and %lld more (the JSON has them all)</li>\n", static_cast<long long>(all - listed));
  if (!broken.empty()) s += "<h2>Broken invariants</h2>\n<ul class=\"bad\">\n" + broken + "</ul>\n";
  return s + "</body></html>\n";
}

// ------------------------------------------------------------------ checking what comes in

bool ParseShard(std::string_view text, SimulateOptions& o) {
  const auto number = [](std::string_view digits, int& out) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  const std::size_t slash = text.find('/');
  int i = 0, n = 0;
  if (slash == std::string_view::npos || !number(text.substr(0, slash), i) || !number(text.substr(slash + 1), n) ||
      i < 1 || i > n)
    return false;
  o.shardIndex = i;
  o.shardCount = n;
  return true;
}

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
  if (errno != ENOENT) return "cannot be written" + reason(errno);
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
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

Shard ReadShard(std::string_view text) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {  // out_of_range too: a number past a double
    throw StatsError(std::string("not JSON: ") + e.what());
  }
  const JsonField root(j, "");
  Shard s;
  const JsonField run = root["run"];
  s.run.sessions = run["sessions"].Int(1, kMaxSessions);
  s.run.seed = run["seed"].Unsigned();
  const JsonField profile = run["profile"];
  s.run.profile = profile.String();
  if (s.run.profile != "mix" && !FindProfile(s.run.profile))
    profile.Fail(profile.Shown() + " is not mix or one of " + ProfileNames());
  s.run.chaos = run["chaos"].Bool();
  // Written from the run's own options: a fingerprint at odds with its run is no file of ours.
  const JsonField print = root["fingerprint"];
  s.run.settingsHash = print["settings"].String();
  s.run.fightingHash = print["fighting"].String();
  s.run.version = print["version"].String();
  if (const JsonField f = print["seed"]; f.Unsigned() != s.run.seed)
    f.Fail(f.Shown() + ", but run.seed is " + std::to_string(s.run.seed));
  if (const JsonField f = print["profile"]; f.String() != s.run.profile)
    f.Fail(f.Shown() + ", but run.profile is " + profile.Shown());
  if (const JsonField f = print["chaos"]; f.Bool() != s.run.chaos)
    f.Fail(f.Shown() + ", but run.chaos is " + (s.run.chaos ? "true" : "false"));
  if (root.Has("shard")) {
    const JsonField shard = root["shard"], index = shard["index"];
    s.run.shardCount = static_cast<int>(shard["count"].Int(1, INT_MAX));
    s.run.shardIndex = static_cast<int>(index.Int(1, INT_MAX));
    if (s.run.shardIndex > s.run.shardCount)
      index.Fail(std::to_string(s.run.shardIndex) + " is more than shard.count, " + std::to_string(s.run.shardCount));
  }
  const JsonField totals = root["totals"];
  s.totals = Totals::FromJson(totals);

  // The rows rise by session (FromJson checks it), so rows of the slice, as many as the slice
  // has, are the slice.
  const std::int64_t first = s.run.shardIndex - 1, count = s.run.shardCount;
  const std::int64_t slice = first < s.run.sessions ? (s.run.sessions - first + count - 1) / count : 0;
  const std::string which = "shard " + std::to_string(s.run.shardIndex) + "/" + std::to_string(count) + " of " +
                            std::to_string(s.run.sessions) + " sessions";
  if (s.totals.sessions != slice)
    totals["sessions"].Fail(std::to_string(s.totals.sessions) + ", but " + which + " has " + std::to_string(slice));
  const std::vector<JsonField> rows = totals["sessionRows"].Items();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Totals::Row& row = s.totals.rows[k];
    if (row.index >= static_cast<std::uint64_t>(s.run.sessions) ||
        static_cast<std::int64_t>(row.index % count) != first)
      rows[k]["index"].Fail("session " + std::to_string(row.index) + " is not one of " + which);
    const bool fits = s.run.profile == "mix" ? FindProfile(row.profile) != nullptr : row.profile == s.run.profile;
    if (!fits) {
      const JsonField p = rows[k]["profile"];
      p.Fail(p.Shown() +
             (s.run.profile == "mix" ? " is not one of " + ProfileNames() : " in a run of " + s.run.profile));
    }
  }
  return s;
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

int Report(const SimulateOptions& o, const Totals& t, const nlohmann::json& j, std::FILE* out, std::FILE* err) {
  std::fputs(TotalsTable(t).c_str(), out);
  std::fputs((FingerprintText(o) + "\n").c_str(), out);
  std::fputs(ReplayLines(o, t).c_str(), out);
  if (!o.json.empty() && !WriteFile(o.json, j.dump(1) + "\n", err)) return kBadSetup;
  if (!o.report.empty() &&
      !WriteFile(o.report, TotalsHtml(t, "ringside simulate: " + j["run"].dump(), FingerprintText(o)), err))
    return kBadSetup;
  if (t.wrongPayouts + t.stuckFlows + t.exceptions) return kInvariantBroken;
  return t.unsavedWrites ? kProgressNotSaved : kAllHeld;
}
}  // namespace

std::function<void(std::int64_t, std::int64_t)> ProgressBar(std::FILE* err, std::int64_t sessions) {
  if (!::isatty(::fileno(err)) || sessions < 50) return {};
  return [err](std::int64_t done, std::int64_t total) {
    const int width = 40, filled = static_cast<int>(width * done / std::max<std::int64_t>(total, 1));
    std::fprintf(err, "\r[%s%s] %lld/%lld", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(width - filled), '.').c_str(), static_cast<long long>(done),
                 static_cast<long long>(total));
    if (done == total) std::fputs("\n", err);
    std::fflush(err);
  };
}

int RunSimulate(const scenes::GameSettings& settings, const SimulateOptions& o, std::FILE* out, std::FILE* err) {
  if (!OutputsWritable(o, "ringside simulate", err)) return kBadSetup;
  if (o.profile != "mix" && !FindProfile(o.profile)) {
    std::fprintf(err, "ringside simulate: --profile %s: not mix or one of %s\n", o.profile.c_str(),
                 ProfileNames().c_str());
    return kBadSetup;
  }
  SimulateOptions run = o;
  try {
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
  Totals t;
  try {
    t = Simulate(settings, o, progress);
  } catch (const std::exception& e) {
    std::fprintf(err, "ringside simulate: %s\n", e.what());
    return kBadSetup;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(err, "%lld sessions in %.1f s on %d jobs\n", static_cast<long long>(t.sessions), wall, o.jobs);
  return Report(run, t, SimulationJson(run, t), out, err);
}

int RunMerge(const std::vector<std::string>& files, const SimulateOptions& output, std::FILE* out, std::FILE* err) {
  constexpr const char* kWho = "ringside simulate merge";
  if (!OutputsWritable(output, kWho, err)) return kBadSetup;
  Totals t;
  std::optional<Shard> first;
  std::string firstFile;
  std::set<int> shards;
  for (const std::string& file : files) {
    try {
      std::ifstream f(file, std::ios::binary);
      if (!f) throw std::runtime_error("cannot read it");
      std::ostringstream text;
      text << f.rdbuf();
      if (f.bad()) throw std::runtime_error("cannot read it");
      Shard s = ReadShard(text.str());
      if (!first) {
        first = s;
        firstFile = file;
      }
      const SimulateOptions& a = s.run;
      const SimulateOptions& b = first->run;
      // Figures of other settings, another fighting configuration or another build do not add up.
      for (const auto& [field, mine, theirs] :
           {std::tuple{"settings", &a.settingsHash, &b.settingsHash},
            std::tuple{"fighting", &a.fightingHash, &b.fightingHash}, std::tuple{"version", &a.version, &b.version}})
        if (*mine != *theirs)
          throw std::runtime_error(std::string("fingerprint.") + field + ": " + *mine + " is not that of " + firstFile +
                                   " (" + *theirs + ")");
      for (const auto& [field, mine, theirs] :
           {std::tuple{"seed", std::to_string(a.seed), std::to_string(b.seed)},
            std::tuple{"profile", a.profile, b.profile},
            std::tuple{"chaos", std::string(a.chaos ? "true" : "false"), std::string(b.chaos ? "true" : "false")}})
        if (mine != theirs)
          throw std::runtime_error(std::string("fingerprint.") + field + ": " + mine + " is not that of " + firstFile +
                                   " (" + theirs + ")");
      if (a.sessions != b.sessions || a.seed != b.seed || a.profile != b.profile || a.chaos != b.chaos)
        throw std::runtime_error("its run (" + RunText(a) + ") is not that of " + firstFile + " (" + RunText(b) + ")");
      if (a.shardCount != b.shardCount)
        throw std::runtime_error("a shard of " + std::to_string(a.shardCount) + ", not of " +
                                 std::to_string(b.shardCount));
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
  if (!first || static_cast<int>(shards.size()) != first->run.shardCount) {
    std::fprintf(err, "%s: %zu of %d shards given\n", kWho, shards.size(), first ? first->run.shardCount : 0);
    return kBadSetup;
  }
  SimulateOptions o = output;
  o.sessions = first->run.sessions;
  o.seed = first->run.seed;
  o.profile = first->run.profile;
  o.chaos = first->run.chaos;
  o.settingsHash = first->run.settingsHash;
  o.fightingHash = first->run.fightingHash;
  o.version = first->run.version;
  o.shardIndex = o.shardCount = 1;
  return Report(o, t, SimulationJson(o, t), out, err);
}

}  // namespace ringside::app
