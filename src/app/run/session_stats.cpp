/*
 * Turns the results of played sessions into running totals and those totals into JSON and figures
 * for a report. Runs are added into a session, a session is reduced to a row and counted, and
 * counts are kept both overall and by profile. Totals of separate shards merge with overflow
 * checks. Reading JSON back is strict: a field that is missing, out of range or at odds with
 * another ends in a StatsError naming its path, and the overall counts must equal the sum of the
 * profiles. Figures are worked out from the counts last, then rounded once for text and JSON
 * alike.
 */
#include "app/run/session_stats.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <utility>

namespace ringside::app {

namespace {
// Searching backwards from position 0 can match only at the start, so a long text without the
// prefix is not scanned to its end.
bool Starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// A member's name as a path shows it: a name with a control character in it is shown as JSON
// writes it, so an error stays on one line.
std::string PathName(std::string_view name) {
  // The cast keeps bytes from 0x80 up, which may be negative as a plain char, from passing for
  // control characters.
  if (std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::string(name);
  // The result is quoted, and a newline in the name becomes the two characters \n. Bytes that are
  // not valid UTF-8 are replaced, since dump would otherwise throw in the middle of building an
  // error message.
  return nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Adds two counts or throws a StatsError. The caller passes the path of the count as `field`, so
// the message tells which one of many did not fit.
std::int64_t Sum(std::int64_t a, std::int64_t b, const std::string& field) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw StatsError(field + ": the sum overflows");
  return out;
}

// One table drives adding, writing and reading, so a counter listed here takes part in AddChecked,
// CountsJson, CountsFromJson and PlacementStats::Add together. Revenue and the load latency stay
// out because they have rules of their own: revenue depends on paid sessions, and latency is a
// histogram.
constexpr std::pair<const char*, std::int64_t PlacementStats::*> kPlacementFields[] = {
    {"requests", &PlacementStats::requests},       {"fills", &PlacementStats::fills},
    {"noFills", &PlacementStats::noFills},         {"shows", &PlacementStats::shows},
    {"impressions", &PlacementStats::impressions}, {"displayFailures", &PlacementStats::displayFailures},
    {"hidden", &PlacementStats::hidden},           {"cutOff", &PlacementStats::cutOff},
    {"rewards", &PlacementStats::rewards},         {"completed", &PlacementStats::completed},
};

// The JSON name stands apart from the member and may differ from it, as userEarnedRewardTrue does
// from rewardTrue. A count in this table is required when read. Listing one here does not fill it:
// Counts::Add or Counts::AddRow must still count it from a session.
constexpr std::pair<const char*, std::int64_t Counts::*> kCounts[] = {
    {"sessions", &Counts::sessions},
    {"runs", &Counts::runs},
    {"closedInterstitial", &Counts::closedInterstitial},
    {"userEarnedRewardTrue", &Counts::rewardTrue},
    {"userEarnedRewardFalse", &Counts::rewardFalse},
    {"rewardedOffers", &Counts::rewardedOffers},
    {"rewardedViews", &Counts::rewardedViews},
    {"coinsPaid", &Counts::coinsPaid},
    {"doublingsPaid", &Counts::doublingsPaid},
    {"adCoins", &Counts::adCoins},
    {"battles", &Counts::battles},
    {"wins", &Counts::wins},
    {"rounds", &Counts::rounds},
    {"adFrames", &Counts::adFrames},
    {"playFrames", &Counts::playFrames},
    {"firstAdSessions", &Counts::firstAdSessions},
    {"firstAdFrames", &Counts::firstAdFrames},
    {"quitRuns", &Counts::quitRuns},
    {"quitSessions", &Counts::quitSessions},
    {"wrongPayouts", &Counts::wrongPayouts},
    {"stuckFlows", &Counts::stuckFlows},
    {"exceptions", &Counts::exceptions},
};

// Written only when some session was paid (the first two) or played with patience (the others).
constexpr std::pair<const char*, std::int64_t Counts::*> kOptionalCounts[] = {
    {"paidSessions", &Counts::paidSessions},
    {"playerDays", &Counts::playerDays},
    {"patienceSessions", &Counts::patienceSessions},
    {"impatientRuns", &Counts::impatientRuns},
};

// CountsFromJson checks the total of each distribution against a number of sessions, so a new
// entry here must get one value for each session, or a case of its own there, as firstAdFramesDist
// has.
constexpr std::pair<const char*, Distribution Counts::*> kDistributions[] = {
    {"playFramesPerSession", &Counts::playFramesDist},
    {"battlesPerSession", &Counts::battlesDist},
    {"coinsPerSession", &Counts::coinsDist},
    {"firstAdFramesPerSession", &Counts::firstAdFramesDist},
};

// A histogram as [value, count] pairs in rising order, zeros left out.
nlohmann::json PairsJson(const auto& pairs) {
  // Starting from an array makes an empty histogram come out as [] and not as null, which Items()
  // would refuse on reading.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [v, c] : pairs)
    if (c) out.push_back({v, c});
  return out;
}

// Reads [value, count] pairs: values rising within [min, max], counts from 1.
template <class F>
void ReadPairs(const JsonField& j, std::int64_t min, std::int64_t max, F&& put) {
  // Empty until the first pair, so that a first value equal to `min` passes. After that each value
  // must be above the one before: [[3,1],[3,2]] fails with "3 after 3 (values rise)". This also
  // rules out duplicates, where the later pair would replace the count of the earlier one in
  // `put`.
  std::optional<std::int64_t> last;
  for (const JsonField& pair : j.Items()) {
    const std::vector<JsonField> two = pair.Items();
    if (two.size() != 2) pair.Fail(std::to_string(two.size()) + " entries, not a [value, count] pair");
    const std::int64_t v = two[0].Int(min, max), c = two[1].Int(1, INT64_MAX);
    if (last && v <= *last) two[0].Fail(std::to_string(v) + " after " + std::to_string(*last) + " (values rise)");
    last = v;
    put(v, c);
  }
}

// A value new to `d` starts from zero through d[v], so the result holds the values of both
// distributions.
void AddDist(Distribution& d, const Distribution& o, const std::string& field) {
  for (const auto& [v, c] : o) d[v] = Sum(d[v], c, field);
}

// Adds `o` into `c` field by field, with `at` as the start of the path in an error. An overflow
// throws midway and leaves `c` partly added, so a caller that needs all or nothing must add into a
// copy, as Totals::Merge does.
void AddChecked(Counts& c, const Counts& o, const std::string& at) {
  for (const auto& [name, field] : kCounts) c.*field = Sum(c.*field, o.*field, at + name);
  c.unsavedWrites = Sum(c.unsavedWrites, o.unsavedWrites, at + "unsavedWrites");
  for (const auto& [name, field] : kOptionalCounts) c.*field = Sum(c.*field, o.*field, at + name);
  for (const auto& [key, p] : o.placements) {
    // The lookup creates a zeroed placement where `c` has none, so a placement whose counts are
    // all zero still shows up in the sum.
    PlacementStats& mine = c.placements[key];
    const std::string place = at + "placements." + PathName(key) + ".";
    for (const auto& [name, field] : kPlacementFields) mine.*field = Sum(mine.*field, p.*field, place + name);
    mine.revenue = Sum(mine.revenue, p.revenue, place + "revenue");
    for (const auto& [b, n] : p.loadLatency.counts)
      mine.loadLatency.counts[b] = Sum(mine.loadLatency.counts[b], n, place + "loadLatency");
  }
  // The length comes from `c` but indexes `o` too: both funnels must have the same number of
  // levels.
  for (std::size_t i = 0; i < c.levelFunnel.size(); ++i)
    c.levelFunnel[i] = Sum(c.levelFunnel[i], o.levelFunnel[i], at + "levelFunnel[" + std::to_string(i) + "]");
  for (const auto& [name, field] : kDistributions) AddDist(c.*field, o.*field, at + name);
}

// This is the written form and also the form in which CheckSums compares two sets of counts. A
// field left out here is therefore not checked against the profiles either.
nlohmann::json CountsJson(const Counts& c) {
  nlohmann::json j;
  for (const auto& [name, field] : kCounts) j[name] = c.*field;
  if (c.unsavedWrites) j["unsavedWrites"] = c.unsavedWrites;  // absent on a healthy disk
  // Both members hang on paidSessions, so playerDays is written even at 0 once a session was paid.
  // CountsFromJson relies on this: it demands both as soon as it sees one.
  if (c.paidSessions) j["paidSessions"] = c.paidSessions, j["playerDays"] = c.playerDays;
  if (c.patienceSessions) j["patienceSessions"] = c.patienceSessions, j["impatientRuns"] = c.impatientRuns;
  nlohmann::json& ps = j["placements"] = nlohmann::json::object();
  for (const auto& [key, p] : c.placements) {
    for (const auto& [name, field] : kPlacementFields) ps[key][name] = p.*field;
    // Written for each placement once some session was paid, zero included, because the reader
    // then requires it.
    if (c.paidSessions) ps[key]["revenue"] = p.revenue;
    nlohmann::json bins = nlohmann::json::array();
    for (const auto& [b, n] : p.loadLatency.counts) bins.push_back({b, n});
    ps[key]["loadLatency"] = std::move(bins);
  }
  j["levelFunnel"] = c.levelFunnel;
  for (const auto& [name, field] : kDistributions) j[name] = PairsJson(c.*field);
  return j;
}

// Goes through Sum because the counts may come from a JSON file: two counts near INT64_MAX end in
// an error and do not wrap to a total that might match by chance.
std::int64_t DistTotal(const Distribution& d) {
  std::int64_t n = 0;
  for (const auto& [v, c] : d) n = Sum(n, c, "a distribution's sessions");
  return n;
}

// Reads one set of counts, the overall ones or a profile's, and checks the fields against each
// other. The order matters: the sessions and runs must be read before the limits that use them,
// and paidSessions before the placements, since it decides whether a revenue is required or
// refused.
Counts CountsFromJson(const JsonField& root) {
  Counts t;
  for (const auto& [name, field] : kCounts) t.*field = root[name].Count();
  if (root.Has("unsavedWrites")) t.unsavedWrites = root["unsavedWrites"].Count();
  // Each pair comes together, with a session behind it, or not at all.
  if (root.Has("paidSessions") || root.Has("playerDays")) {
    t.paidSessions = root["paidSessions"].Int(1, INT64_MAX);
    t.playerDays = root["playerDays"].Count();
    if (t.paidSessions > t.sessions)
      root["paidSessions"].Fail(std::to_string(t.paidSessions) + ", more than its " + std::to_string(t.sessions) +
                                " sessions");
  }
  if (root.Has("patienceSessions") || root.Has("impatientRuns")) {
    t.patienceSessions = root["patienceSessions"].Int(1, INT64_MAX);
    t.impatientRuns = root["impatientRuns"].Count();
    if (t.patienceSessions > t.sessions)
      root["patienceSessions"].Fail(std::to_string(t.patienceSessions) + ", more than its " +
                                    std::to_string(t.sessions) + " sessions");
    if (t.impatientRuns > t.runs)
      root["impatientRuns"].Fail(std::to_string(t.impatientRuns) + ", more than its " + std::to_string(t.runs) +
                                 " runs");
  }
  for (const auto& [key, p] : root["placements"].Members()) {
    PlacementStats& ps = t.placements[key];
    for (const auto& [name, field] : kPlacementFields) ps.*field = p[name].Count();
    // Revenue is counted only for paid sessions, and then for every placement.
    if (t.paidSessions) ps.revenue = p["revenue"].Count();
    else if (p.Has("revenue")) p["revenue"].Fail("revenue, but no session was paid (paidSessions: missing)");
    // kBins itself is a legal bin: Record puts loads too long for the other bins there.
    ReadPairs(p["loadLatency"], 0, LatencyHistogram::kBins,
              [&](std::int64_t b, std::int64_t c) { ps.loadLatency.counts[static_cast<std::int32_t>(b)] = c; });
    // Every impression follows a show, and only an ad on screen is cut off.
    if (ps.impressions > ps.shows)
      p["impressions"].Fail(std::to_string(ps.impressions) + ", more than its " + std::to_string(ps.shows) + " shows");
    if (ps.cutOff > ps.impressions)
      p["cutOff"].Fail(std::to_string(ps.cutOff) + ", more than its " + std::to_string(ps.impressions) +
                       " impressions");
    // The check on cutOff has to come first, as it keeps this difference from going below zero.
    // With 10 impressions and 3 cut off, at most 7 can be completed.
    if (ps.completed > ps.impressions - ps.cutOff)
      p["completed"].Fail(std::to_string(ps.completed) + ", more than its " +
                          std::to_string(ps.impressions - ps.cutOff) + " impressions not cut off");
    // A load is timed from its request to its answer: no more than there were answers.
    std::int64_t timed = 0, answered = 0;
    for (const auto& [b, c] : ps.loadLatency.counts)
      timed = Sum(timed, c, p.path() + ".loadLatency: the sum of loads");
    // When fills and noFills together overflow, their true sum is above anything `timed` can hold,
    // so there is nothing to compare. Otherwise 8 fills and 2 no-fills allow at most 10 timed
    // loads; fewer are accepted.
    if (!__builtin_add_overflow(ps.fills, ps.noFills, &answered) && timed > answered)
      p["loadLatency"].Fail(std::to_string(timed) + " loads timed, more than its " + std::to_string(answered) +
                            " fills and no-fills");
  }
  const JsonField funnel = root["levelFunnel"];
  const std::vector<JsonField> levels = funnel.Items();
  if (levels.size() != t.levelFunnel.size())
    funnel.Fail(std::to_string(levels.size()) + " entries, not " + std::to_string(t.levelFunnel.size()));
  for (std::size_t l = 0; l < levels.size(); ++l) t.levelFunnel[l] = levels[l].Count();
  for (const auto& [name, field] : kDistributions) {
    Distribution& d = t.*field;
    ReadPairs(root[name], 0, INT64_MAX, [&](std::int64_t v, std::int64_t c) { d[v] = c; });
    // AddRow records a first-ad frame only for sessions that had an ad, but the other
    // distributions for every session, zeros included. Of 5 sessions with 3 that saw an ad, the
    // first-ad counts must add up to 3 and the others to 5.
    const std::int64_t of = field == &Counts::firstAdFramesDist ? t.firstAdSessions : t.sessions;
    if (DistTotal(d) != of) root[name].Fail(std::to_string(DistTotal(d)) + " sessions, not " + std::to_string(of));
  }
  if (t.wins > t.battles)
    root["wins"].Fail(std::to_string(t.wins) + " wins of " + std::to_string(t.battles) + " battles");
  if (t.firstAdSessions > t.sessions)
    root["firstAdSessions"].Fail(std::to_string(t.firstAdSessions) + ", more than its " + std::to_string(t.sessions) +
                                 " sessions");
  // A session ends in the quit dialog when its last run did, and that run is among the quit runs,
  // so there are at least as many runs as sessions.
  if (t.quitSessions > t.quitRuns)
    root["quitSessions"].Fail(std::to_string(t.quitSessions) + ", more than its " + std::to_string(t.quitRuns) +
                              " quit runs");
  if (t.doublingsPaid > t.rewardTrue)
    root["doublingsPaid"].Fail(std::to_string(t.doublingsPaid) + ", more than its " + std::to_string(t.rewardTrue) +
                               " rewards earned");
  return t;
}

// Keeps the first `n` entries and leaves a shorter list alone. Erasing, unlike resize, does not
// ask for a default constructor of the element type.
void Truncate(auto& v, std::size_t n) {
  if (v.size() > n) v.erase(v.begin() + static_cast<std::ptrdiff_t>(n), v.end());
}
}  // namespace

// Works directly on `into`, so after a StatsError that object holds part of the sum and should be
// dropped.
void AddCounts(Counts& into, const Counts& o, const std::string& at) { AddChecked(into, o, at); }

// ------------------------------------------------------------------ distributions

void LatencyHistogram::Record(double seconds) {
  // Times below zero count as 0. The upper limit is applied while the bin is still a double, so a
  // huge time lands in bin kBins before the conversion to an integer could go out of range. Bin b
  // below kBins holds the times from b * kBinMs up to, but not including, (b + 1) * kBinMs.
  const double ms = std::max(0.0, seconds * 1000.0);
  const auto bin = static_cast<std::int32_t>(std::min(ms / kBinMs, static_cast<double>(kBins)));
  ++counts[bin];
}

void LatencyHistogram::Add(const LatencyHistogram& o) {
  for (const auto& [b, c] : o.counts) counts[b] += c;
}

std::int64_t LatencyHistogram::total() const {
  std::int64_t n = 0;
  for (const auto& [b, c] : counts) n += c;
  return n;
}

namespace {
// The 1-based rank of the nearest-rank p-th percentile of n values.
std::int64_t Rank(double p, std::int64_t n) {
  // `n` must be at least 1, or the bounds of the clamp would cross; both callers return early on
  // an empty histogram. For 7 values p90 gives ceil(6.3) = 7, for 4 values p50 gives 2, and p = 0
  // is raised to rank 1.
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(p / 100.0 * static_cast<double>(n))), 1, n);
}
}  // namespace

// Walks the bins in rising order until the running count reaches the rank, then answers with the
// upper edge of that bin, so the result is not below the true time except in the open-ended last
// bin. With 3 loads in bin 2 and 1 in bin 5, p50 has rank 2 and gives 3 * kBinMs; p90 has rank 4
// and gives 6 * kBinMs. Loads in bin kBins are reported as kBins * kBinMs.
std::optional<std::int64_t> LatencyHistogram::PercentileMs(double p) const {
  const std::int64_t n = total();
  if (n == 0) return std::nullopt;
  const std::int64_t rank = Rank(p, n);
  std::int64_t seen = 0;
  for (const auto& [b, c] : counts)
    if ((seen += c) >= rank) return std::min<std::int64_t>(std::int64_t{b} + 1, kBins) * kBinMs;
  return std::int64_t{kBins} * kBinMs;
}

// Returns a value that occurred, without interpolating, or nothing for an empty distribution. For
// the value 3 twice, 8 once and 20 once, p50 has rank 2 and gives 3, while p90 has rank 4 and
// gives 20.
std::optional<std::int64_t> Percentile(const Distribution& d, double p) {
  std::int64_t n = 0;
  for (const auto& [v, c] : d) n += c;
  if (n == 0) return std::nullopt;
  const std::int64_t rank = Rank(p, n);
  std::int64_t seen = 0;
  for (const auto& [v, c] : d)
    if ((seen += c) >= rank) return v;
  return d.rbegin()->first;
}

// ------------------------------------------------------------------ adding up

void PlacementStats::Add(const PlacementStats& o) {
  for (const auto& [name, field] : kPlacementFields) this->*field += o.*field;
  revenue += o.revenue;
  loadLatency.Add(o.loadLatency);
}

// Appends one run, `s`, to the session. Runs must be added in the order they were played, because
// the first ad, the level and the quit state depend on it. The index, the profile, `paid`,
// `playerDays` and `patience` are not touched here.
void SessionStats::AddRun(const SessionStats& s) {
  ++runs;
  impatientRuns += s.impatientRuns;
  for (const auto& [key, p] : s.placements) placements[key].Add(p);
  // The run counts frames from its own start, so the frames of the earlier runs are put in front.
  // This has to happen before the loop below adds this run's frames. After 600 frames of play and
  // 100 under an ad, a first ad at frame 50 of this run is at frame 750 of the session. A negative
  // value means no ad yet.
  if (firstAdFrame < 0 && s.firstAdFrame >= 0) firstAdFrame = adFrames + playFrames + s.firstAdFrame;
  for (auto field : {&SessionStats::closedInterstitial, &SessionStats::rewardTrue, &SessionStats::rewardFalse,
                     &SessionStats::rewardedOffers, &SessionStats::rewardedViews, &SessionStats::coinsPaid,
                     &SessionStats::doublingsPaid, &SessionStats::adCoins, &SessionStats::battles, &SessionStats::wins,
                     &SessionStats::rounds, &SessionStats::adFrames, &SessionStats::playFrames, &SessionStats::quitRuns,
                     &SessionStats::unsavedWrites})
    this->*field += s.*field;
  // Replaced and not added up: after the last run these two describe how the session ended.
  quitAtEnd = s.quitRuns > 0;
  levelReached = s.levelReached;
  violations.insert(violations.end(), s.violations.begin(), s.violations.end());
}

// The values are matched to the members by position, and several share a type, so two swapped
// entries would still compile. Keep the order in step with the declaration and with FromJson.
SessionRow SessionRow::Of(const SessionStats& s) {
  return {s.index,    s.profile,    s.runs,         s.coinsPaid, s.levelReached, s.battles,
          s.adFrames, s.playFrames, s.firstAdFrame, s.quitRuns,  s.quitAtEnd,    s.violations};
}

nlohmann::json SessionRow::ToJson() const {
  return {{"index", index},       {"profile", profile},       {"runs", runs},
          {"coins", coins},       {"level", level},           {"battles", battles},
          {"adFrames", adFrames}, {"playFrames", playFrames}, {"firstAdFrame", firstAdFrame},
          {"quitRuns", quitRuns}, {"quitAtEnd", quitAtEnd},   {"violations", violations}};
}

// Braced values are evaluated from left to right, so of several bad fields the first in this order
// is reported. The violations are filled in afterwards, as they need a loop.
SessionRow SessionRow::FromJson(const JsonField& r) {
  SessionRow row{r["index"].Unsigned(),
                 r["profile"].String(),
                 r["runs"].Count(),
                 r["coins"].Count(),
                 r["level"].Int(INT32_MIN, INT32_MAX),
                 r["battles"].Count(),
                 r["adFrames"].Count(),
                 r["playFrames"].Count(),
                 r["firstAdFrame"].Int(-1, INT64_MAX),
                 r["quitRuns"].Count(),
                 r["quitAtEnd"].Bool(),
                 {}};
  for (const JsonField& v : r["violations"].Items()) row.violations.push_back(v.String());
  if (row.quitRuns > row.runs)
    r["quitRuns"].Fail(std::to_string(row.quitRuns) + ", more than its " + std::to_string(row.runs) + " runs");
  if (row.quitAtEnd && row.quitRuns == 0) r["quitAtEnd"].Fail("true, but no run ended in the quit dialog");
  std::int64_t frames = 0;
  // -1 stands for no ad and passes. If the two frame counts overflow when added, no first-ad frame
  // can lie past their true sum, so the check is skipped.
  if (!__builtin_add_overflow(row.adFrames, row.playFrames, &frames) && row.firstAdFrame > frames)
    r["firstAdFrame"].Fail(std::to_string(row.firstAdFrame) + ", past its " + std::to_string(frames) + " frames");
  return row;
}

// The kind of a violation is told by how its text begins. One with another beginning adds to none
// of the three counts, though it is still kept in the row's list.
void Counts::CountViolation(const std::string& v) {
  if (Starts(v, kWrongPayout)) ++wrongPayouts;
  else if (Starts(v, kStuckFlow)) ++stuckFlows;
  else if (Starts(v, kException)) ++exceptions;
}

// Counts what a row alone can tell, so totals can be built from rows as well as from whole
// sessions. RowPart lists the same fields, and a count added here must be added there.
void Counts::AddRow(const SessionRow& r) {
  ++sessions;
  runs += r.runs;
  coinsPaid += r.coins;
  battles += r.battles;
  // A level below 0 goes to the first entry and one above kMaxLevel to the last, so each session
  // falls on exactly one entry and the index stays in range.
  ++levelFunnel[static_cast<std::size_t>(std::clamp<std::int64_t>(r.level, 0, kMaxLevel))];
  adFrames += r.adFrames;
  playFrames += r.playFrames;
  quitRuns += r.quitRuns;
  quitSessions += r.quitAtEnd ? 1 : 0;
  if (r.firstAdFrame >= 0) {
    ++firstAdSessions;
    firstAdFrames += r.firstAdFrame;
    ++firstAdFramesDist[r.firstAdFrame];
  }
  for (const std::string& v : r.violations) CountViolation(v);
  // Recorded for zero as well, so the counts of each of these three distributions add up to
  // `sessions`, which CountsFromJson demands.
  ++playFramesDist[r.playFrames];
  ++battlesDist[r.battles];
  ++coinsDist[r.coins];
}

// Copies the counts that AddRow fills and leaves the others at zero, so a sum built from rows can
// be compared with it like for like.
Counts Counts::RowPart() const {
  Counts c;
  for (auto field : {&Counts::sessions, &Counts::runs, &Counts::coinsPaid, &Counts::battles, &Counts::adFrames,
                     &Counts::playFrames, &Counts::quitRuns, &Counts::quitSessions, &Counts::firstAdSessions,
                     &Counts::firstAdFrames, &Counts::wrongPayouts, &Counts::stuckFlows, &Counts::exceptions})
    c.*field = this->*field;
  c.levelFunnel = levelFunnel;
  for (const auto& [name, field] : kDistributions) c.*field = this->*field;
  return c;
}

// The row comes first and brings the runs, coins, battles, frames, quit counts and violations. The
// lines after it add what a row does not carry; adding one of the row's fields here again would
// count it twice.
void Counts::Add(const SessionStats& s) {
  AddRow(SessionRow::Of(s));
  for (const auto& [key, p] : s.placements) placements[key].Add(p);
  closedInterstitial += s.closedInterstitial;
  rewardTrue += s.rewardTrue;
  rewardFalse += s.rewardFalse;
  rewardedOffers += s.rewardedOffers;
  rewardedViews += s.rewardedViews;
  doublingsPaid += s.doublingsPaid;
  adCoins += s.adCoins;
  // The comma keeps both updates under the condition, so playerDays of an unpaid session is not
  // counted. The same goes for impatientRuns without patience on the next line.
  if (s.paid) ++paidSessions, playerDays += s.playerDays;
  if (s.patience) ++patienceSessions, impatientRuns += s.impatientRuns;
  wins += s.wins;
  rounds += s.rounds;
  unsavedWrites += s.unsavedWrites;
}

// Keeps one entry with the first violation of each broken session, and the violations themselves
// in a second list, up to a limit for each. Entries are appended as they come, so sessions must be
// added by rising index: Merge needs both lists sorted that way.
void Totals::Keep(const SessionRow& r) {
  if (r.violations.empty()) return;
  if (broken.size() < kKeptBroken) broken.push_back({r.index, r.profile, r.violations.front()});
  for (const std::string& v : r.violations) {
    if (violations.size() >= kKeptViolations) break;
    violations.emplace_back(r.index, v);
  }
}

// Counts the session twice, overall and under its profile. This is what makes the overall counts
// equal the sum of the profiles, as FromJson requires.
void Totals::Add(const SessionStats& s) {
  Counts::Add(s);
  profiles[s.profile].Add(s);
  if (!s.violations.empty()) Keep(SessionRow::Of(s));
}

void Totals::Merge(const Totals& o) {
  // Summed on a copy: a shard that overflows a count leaves these totals as they were.
  Totals sum = *this;
  AddChecked(sum, o, "");
  for (const auto& [name, c] : o.profiles) AddChecked(sum.profiles[name], c, "profiles." + PathName(name) + ".");
  // Taken from the shard without comparing, so totals that start out empty get their frame time
  // here. Shards merged together need to share one frame time, since the counts are in frames.
  sum.frameSeconds = o.frameSeconds;
  // The first few of each by session index; a session's own stay in their order.
  const auto byIndex = [](const auto& a, const auto& b) { return a.index < b.index; };
  // Emptied because `sum` began as a copy and the merge appends. Cutting afterwards loses nothing:
  // each side already holds its own lowest indexes, so the lowest of both are among them. Indexes
  // 1, 4 and 2, 3 become 1, 2, 3, 4 before the cut.
  sum.broken.clear();
  std::merge(broken.begin(), broken.end(), o.broken.begin(), o.broken.end(), std::back_inserter(sum.broken), byIndex);
  Truncate(sum.broken, kKeptBroken);
  sum.violations.clear();
  std::merge(violations.begin(), violations.end(), o.violations.begin(), o.violations.end(),
             std::back_inserter(sum.violations), [](const auto& a, const auto& b) { return a.first < b.first; });
  Truncate(sum.violations, kKeptViolations);
  *this = std::move(sum);
}

// The kept broken sessions and violations are not written here, so totals read back with FromJson
// have both lists empty.
nlohmann::json Totals::ToJson() const {
  nlohmann::json j = CountsJson(*this);
  j["frameSeconds"] = frameSeconds;
  nlohmann::json& ps = j["profiles"] = nlohmann::json::object();
  for (const auto& [name, c] : profiles) ps[name] = CountsJson(c);
  return j;
}

Totals Totals::FromJson(const nlohmann::json& j) { return FromJson(JsonField(j, "")); }

namespace {
// `said` and `added` hold either a number as text or one of a few fixed wordings. CheckSums tells
// them apart by their first letter, so a changed wording here or in Quoted must be matched there.
struct Difference {
  std::string path, said, added;
};
std::string Quoted(const nlohmann::json& v) { return v.is_number() ? v.dump() : std::string("other values"); }

// The first place where what a file says differs from what its parts add up to.
std::optional<Difference> FirstDifference(const nlohmann::json& said, const nlohmann::json& added,
                                          const std::string& at) {
  // Equal parts are left at once, so the descent follows only branches that differ. In an object
  // the members of `said` come first, then those that `added` alone has.
  if (said == added) return std::nullopt;
  const auto under = [&](const std::string& k) { return at.empty() ? PathName(k) : at + "." + PathName(k); };
  if (said.is_object() && added.is_object()) {
    for (const auto& [k, v] : said.items()) {
      if (!added.contains(k)) return Difference{under(k), Quoted(v), "none"};
      if (auto d = FirstDifference(v, added[k], under(k))) return d;
    }
    for (const auto& [k, v] : added.items())
      if (!said.contains(k)) return Difference{under(k), "missing", Quoted(v)};
  }
  // Lists of plain numbers, such as levelFunnel, are searched entry by entry to give a path like
  // levelFunnel[3]. Lists of pairs, or of different lengths, are reported as a whole, because
  // their positions need not match: one additional value shifts the pairs after it.
  if (said.is_array() && added.is_array() && said.size() == added.size() && !said.empty() && said[0].is_number())
    for (std::size_t i = 0; i < said.size(); ++i)
      if (auto d = FirstDifference(said[i], added[i], at + "[" + std::to_string(i) + "]")) return d;
  return Difference{at, said.is_number() ? said.dump() : std::string("not that"), Quoted(added)};
}
}  // namespace

// Returns quietly when both sides have the same JSON form and otherwise throws at the first
// difference. `what` names the parts, as in "wins: 12, but its profiles add up to 11".
void CheckSums(const JsonField& at, const Counts& said, const Counts& added, const std::string& what) {
  if (const auto d = FirstDifference(CountsJson(said), CountsJson(added), "")) {
    const JsonField field(at.value(), at.path().empty() ? d->path : at.path() + "." + d->path);
    // No number begins with these letters. They mark a side that has no single number to quote, so
    // the message names the place without the values. "missing" is not among them and is shown
    // next to the expected number.
    if (d->said.front() == 'n' || d->added.front() == 'o' || d->added.front() == 'n')
      field.Fail("not what " + what + " add up to");
    field.Fail(d->said + ", but " + what + " add up to " + d->added);
  }
}

Totals Totals::FromJson(const JsonField& root) {
  Totals t;
  static_cast<Counts&>(t) = CountsFromJson(root);
  const JsonField frame = root["frameSeconds"];
  t.frameSeconds = frame.Number();
  // Written as a negated range so that a value that is not a number would fail too, since its
  // comparisons are false.
  if (!(t.frameSeconds > 0 && t.frameSeconds <= 1)) frame.Fail("not a frame time in seconds (above 0, at most 1)");
  Counts sum;
  const JsonField profiles = root["profiles"];
  for (const auto& [name, p] : profiles.Members()) {
    Counts& c = t.profiles[name] = CountsFromJson(p);
    AddChecked(sum, c, "profiles: the sum of ");
  }
  // Zero rows of unused units are every profile's too.
  for (const auto& [key, p] : t.placements) sum.placements.try_emplace(key);
  // By now the fields of the root and of each profile agree within themselves; this checks them
  // against each other. A placement added as zero above still fails if the root counts something
  // for it.
  CheckSums(root, t, sum, "its profiles");
  return t;
}

std::string UnsavedProgressLine(std::int64_t unsavedWrites) {
  return "progress not saved: " + std::to_string(unsavedWrites) + (unsavedWrites == 1 ? " write" : " writes") +
         " did not reach the disk";
}

// ------------------------------------------------------------------ strict reading

JsonField JsonField::operator[](std::string_view name) const {
  const std::string at = path_.empty() ? PathName(name) : path_ + "." + PathName(name);
  if (!value_.is_object()) Fail("expected an object with " + std::string(name) + ", not " + Shown());
  const auto it = value_.find(name);
  // Built with the path of the absent member, so the error names what was looked for and not the
  // object around it.
  if (it == value_.end()) JsonField(value_, at).Fail("missing");
  return {*it, at};
}

std::vector<JsonField> JsonField::Items() const {
  if (!value_.is_array()) Fail("expected a list, not " + Shown());
  std::vector<JsonField> out;
  out.reserve(value_.size());
  for (std::size_t i = 0; i < value_.size(); ++i) out.emplace_back(value_[i], path_ + "[" + std::to_string(i) + "]");
  return out;
}

std::vector<std::pair<std::string, JsonField>> JsonField::Members() const {
  if (!value_.is_object()) Fail("expected an object, not " + Shown());
  std::vector<std::pair<std::string, JsonField>> out;
  for (const auto& [name, v] : value_.items()) out.emplace_back(name, JsonField(v, path_ + "." + PathName(name)));
  return out;
}

// Accepts a whole number within [min, max]; `max` must not be negative, as it is compared as
// unsigned below. A number written as 3.0 is read as floating point and refused.
std::int64_t JsonField::Int(std::int64_t min, std::int64_t max) const {
  const auto range = [&] {
    return " (expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ")";
  };
  if (value_.is_number_unsigned()) {
    // The parser reads every whole number from 0 up as unsigned.
    const auto u = value_.get<std::uint64_t>();
    // Compared before the conversion: 9223372036854775808 is reported as too large and does not
    // turn into a negative number. Past this line the value fits a signed 64-bit integer.
    if (u > static_cast<std::uint64_t>(max)) Fail(std::to_string(u) + " is too large" + range());
    if (static_cast<std::int64_t>(u) < min) Fail(std::to_string(u) + " is too small" + range());
    return static_cast<std::int64_t>(u);
  }
  // Also true for unsigned values, so the unsigned case has to be handled first. What gets here
  // from a parsed text is negative; a value built in memory from a signed integer may be positive,
  // hence the check against `max`.
  if (value_.is_number_integer()) {
    const auto i = value_.get<std::int64_t>();
    if (i < min) Fail(std::to_string(i) + (i < 0 && min == 0 ? " is negative" : " is too small") + range());
    if (i > max) Fail(std::to_string(i) + " is too large" + range());
    return i;
  }
  Fail(Shown() + " is not a whole number" + range());
}

// Takes the full unsigned 64-bit range, which Int cannot return; a session index needs it.
std::uint64_t JsonField::Unsigned() const {
  if (value_.is_number_unsigned()) return value_.get<std::uint64_t>();
  if (value_.is_number_integer()) Fail(Shown() + " is negative");
  Fail(Shown() + " is not a whole number");
}

double JsonField::Number() const {
  if (!value_.is_number()) Fail(Shown() + " is not a number");
  return value_.get<double>();
}

bool JsonField::Bool() const {
  if (!value_.is_boolean()) Fail(Shown() + " is not true or false");
  return value_.get<bool>();
}

// The reference points into the JSON value and is not a copy, so it must not outlive that value.
const std::string& JsonField::String() const {
  if (!value_.is_string()) Fail(Shown() + " is not a text");
  return value_.get_ref<const std::string&>();
}

void JsonField::Fail(const std::string& what) const { throw StatsError((path_.empty() ? "" : path_ + ": ") + what); }

// Objects and lists are only named, to keep messages short. Other values are quoted up to 40
// bytes; a longer one is cut to 37 plus three dots.
std::string JsonField::Shown() const {
  if (value_.is_object()) return "an object";
  if (value_.is_array()) return "a list";
  // dump() escapes control characters, so the quote stays on one line.
  std::string s = value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

namespace {
bool IsInterstitial(const std::string& key) { return Starts(key, "Interstitial "); }
bool IsRewarded(const std::string& key) { return Starts(key, "Rewarded "); }

std::int64_t Interstitials(const std::map<std::string, PlacementStats>& placements) {
  std::int64_t n = 0;
  for (const auto& [key, p] : placements)
    if (IsInterstitial(key)) n += p.impressions;
  return n;
}

// Revenue is counted in nano-USD and shown in USD (totals, eCPM) or US cents (per session or
// player-day, where a player's figures are cents).
constexpr double kUsd = 1e-9, kCents = 1e-7, kUsdPerThousand = 1e-6;
constexpr const char* kCentsUnit = "US cents";
constexpr const char* kEcpmUnit = "USD per 1000 impressions";
}  // namespace

// Gives the figures of one session as a numerator, a denominator and a scale, undivided. Sessions
// can then be summed on both sides before dividing, so a session with 100 requests weighs more in
// the fill rate than one with 2. A denominator may be 0 here. The names match those of
// SessionFigures where both give the same figure.
std::vector<KpiTerm> SessionKpis(const SessionStats& s, double frameSeconds) {
  std::vector<KpiTerm> k;
  const std::int64_t play = s.playFrames, playMinutesDen = play;
  // At 0.02 seconds a frame this is 3000 frames a minute, so 2 impressions in 6000 frames of play
  // give 2 / 6000 * 3000 = 1 per minute.
  const double perMinute = 60.0 / frameSeconds;  // impressions per frame of play, shown per minute
  for (const auto& [name, p] : s.placements) {
    k.push_back({name + " fill rate", "%", p.fills, p.fills + p.noFills, 100});
    k.push_back({name + " show rate", "%", p.impressions, p.shows, 100});
    k.push_back({name + " impressions per session", "", p.impressions, 1, 1});
    k.push_back({name + " impressions per minute", "per minute of play", p.impressions, playMinutesDen, perMinute});
    if (IsRewarded(name)) k.push_back({name + " completion rate", "%", p.completed, p.impressions - p.cutOff, 100});
  }
  // The whole revenue must be known before the loop below, where it is the denominator of each
  // placement's share.
  std::int64_t revenue = 0, impressions = 0;
  for (const auto& [name, p] : s.placements) revenue += p.revenue, impressions += p.impressions;
  if (s.paid)
    for (const auto& [name, p] : s.placements) {
      // 5,000,000 nano-USD are 0.005 USD, shown as 0.5 cents. Over 2 impressions the eCPM on the
      // next line is 5,000,000 / 2 * 1e-6 = 2.5 USD per thousand.
      k.push_back({name + " revenue per session", kCentsUnit, p.revenue, 1, kCents});
      k.push_back({name + " eCPM", kEcpmUnit, p.revenue, p.impressions, kUsdPerThousand});
      k.push_back({name + " share of revenue", "%", p.revenue, revenue, 100});
    }
  k.push_back({"coins per session", "", s.coinsPaid, 1, 1});
  k.push_back({"battles per session", "", s.battles, 1, 1});
  k.push_back({"level reached", "", s.levelReached, 1, 1});
  k.push_back({"time under an ad", "% of time in the game", s.adFrames, s.adFrames + play, 100});
  k.push_back({"play time per session", "min", play, 1, frameSeconds / 60.0});
  k.push_back({"interstitials per battle", "", Interstitials(s.placements), s.battles, 1});
  // A session without an ad gives 0 over 0 and so adds to neither side of the mean, where a time
  // of 0 seconds would pull it down. A first ad at frame 900 of 0.02 seconds gives 18 seconds.
  k.push_back(
      {"time to first ad", "s", std::max<std::int64_t>(s.firstAdFrame, 0), s.firstAdFrame >= 0 ? 1 : 0, frameSeconds});
  k.push_back({"doublings paid per session", "", s.doublingsPaid, 1, 1});
  k.push_back({"coins from ads", "% of coins paid", s.adCoins, s.coinsPaid, 100});
  k.push_back({"runs ended in the quit dialog", "% of runs", s.quitRuns, s.runs, 100});
  k.push_back({"sessions ended in the quit dialog", "% of sessions", s.quitAtEnd ? 1 : 0, 1, 100});
  if (s.paid) {
    k.push_back({"revenue per session", kCentsUnit, revenue, 1, kCents});
    k.push_back({"revenue per player-day", kCentsUnit, revenue, s.playerDays, kCents});
    k.push_back({"eCPM", kEcpmUnit, revenue, impressions, kUsdPerThousand});
  }
  if (s.patience) {
    k.push_back({"runs per player", "", s.runs, 1, 1});
    k.push_back({"runs left out of patience", "% of runs", s.impatientRuns, s.runs, 100});
  }
  return k;
}

// ------------------------------------------------------------------ the report's figures

namespace {
// In doubles: the counts of a file may be as large as a count can be, and their sums larger.
double D(std::int64_t v) { return static_cast<double>(v); }

// Nothing is returned for a denominator of zero or less. FigureText shows that as "-" and
// FiguresJson as null, which keeps "no data" apart from a true 0.
std::optional<double> Ratio(double num, double den, double scale = 1) {
  if (den <= 0) return std::nullopt;
  return scale * num / den;
}

double InterstitialImpressions(const std::map<std::string, PlacementStats>& placements) {
  double n = 0;
  for (const auto& [key, p] : placements)
    if (IsInterstitial(key)) n += D(p.impressions);
  return n;
}

std::optional<double> Scaled(std::optional<std::int64_t> v, double scale) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v) * scale;
}

std::string WithUnit(const std::string& name, const std::string& unit) {
  return unit.empty() ? name : name + " (" + unit + ")";
}

// Rounded as FigureText shows it, so that the JSON holds what the table and the page show.
std::optional<double> Shown(std::optional<double> v) {
  // Three ranges: 123.4 becomes 123, 12.34 becomes 12.3 and 1.234 becomes 1.23. A value may round
  // into the next range: 9.996 becomes 10, which FigureText then prints as a whole number.
  if (!v) return v;
  const double a = std::fabs(*v);
  const double f = a >= 100 ? 1 : a >= 10 ? 10 : 100;
  return std::round(*v * f) / f;
}

struct Named {
  std::string name, unit;
  std::optional<double> value;
};

// The figures per session and per run of one set of counts, named as SessionKpis names them.
std::vector<Named> SessionFigures(const Counts& c, double frameSeconds, bool paid, bool patience) {
  // Which figures are listed, and in what order, depends on `paid` and `patience` alone and not on
  // the counts. FigureTables matches the profiles to the lines by position, so a figure without
  // data must stay in the list with an empty value.
  const double minutes = frameSeconds / 60.0;
  const auto n = [](double v) { return std::optional<double>(v); };
  std::vector<Named> f = {
      {"sessions", "", n(c.sessions)},
      {"runs", "", n(c.runs)},
      {"play time per session", "min", Ratio(c.playFrames, c.sessions, minutes)},
      {"play time per session p10", "min", Scaled(Percentile(c.playFramesDist, 10), minutes)},
      {"play time per session p50", "min", Scaled(Percentile(c.playFramesDist, 50), minutes)},
      {"play time per session p90", "min", Scaled(Percentile(c.playFramesDist, 90), minutes)},
      {"battles per session", "", Ratio(c.battles, c.sessions)},
      {"battles per session p10", "", Scaled(Percentile(c.battlesDist, 10), 1)},
      {"battles per session p50", "", Scaled(Percentile(c.battlesDist, 50), 1)},
      {"battles per session p90", "", Scaled(Percentile(c.battlesDist, 90), 1)},
      {"coins per session", "", Ratio(c.coinsPaid, c.sessions)},
      {"coins per session p10", "", Scaled(Percentile(c.coinsDist, 10), 1)},
      {"coins per session p50", "", Scaled(Percentile(c.coinsDist, 50), 1)},
      {"coins per session p90", "", Scaled(Percentile(c.coinsDist, 90), 1)},
      {"level reached", "",
       [&]() -> std::optional<double> {
         // The mean level, from the funnel: 2 sessions at level 3 and 1 at level 6 give (6 + 6) /
         // 3 = 4. Levels above kMaxLevel enter as kMaxLevel, because AddRow put them there.
         double sum = 0;
         for (std::size_t l = 0; l < c.levelFunnel.size(); ++l) sum += static_cast<double>(l) * D(c.levelFunnel[l]);
         return Ratio(sum, D(c.sessions));
       }()},
      {"interstitials per battle", "", Ratio(InterstitialImpressions(c.placements), D(c.battles))},
      {"time to first ad", "s", Ratio(c.firstAdFrames, c.firstAdSessions, frameSeconds)},
      {"time to first ad p50", "s", Scaled(Percentile(c.firstAdFramesDist, 50), frameSeconds)},
      {"time to first ad p90", "s", Scaled(Percentile(c.firstAdFramesDist, 90), frameSeconds)},
      {"sessions with no impression", "", n(D(c.sessions) - D(c.firstAdSessions))},
      {"time under an ad", "% of time in the game", Ratio(D(c.adFrames), D(c.adFrames) + D(c.playFrames), 100)},
      {"doublings paid per session", "", Ratio(c.doublingsPaid, c.sessions)},
      {"coins from ads", "% of coins paid", Ratio(c.adCoins, c.coinsPaid, 100)},
      {"runs ended in the quit dialog", "% of runs", Ratio(c.quitRuns, c.runs, 100)},
      {"sessions ended in the quit dialog", "% of sessions", Ratio(c.quitSessions, c.sessions, 100)},
  };
  // Decided by the caller for the whole report, so a profile with no paid session still gets these
  // lines, with "-" where there is nothing to divide by.
  if (paid) {
    double revenue = 0, impressions = 0;
    for (const auto& [key, p] : c.placements) revenue += D(p.revenue), impressions += D(p.impressions);
    f.push_back({"revenue", "USD", n(revenue * kUsd)});
    f.push_back({"revenue per session", kCentsUnit, Ratio(revenue, D(c.sessions), kCents)});
    f.push_back({"player-days per session", "", Ratio(c.playerDays, c.sessions)});
    f.push_back({"revenue per player-day", kCentsUnit, Ratio(revenue, D(c.playerDays), kCents)});
    f.push_back({"eCPM", kEcpmUnit, Ratio(revenue, impressions, kUsdPerThousand)});
  }
  if (patience) {
    f.push_back({"runs per player", "", Ratio(c.runs, c.sessions)});
    f.push_back({"runs left out of patience", "% of runs", Ratio(c.impatientRuns, c.runs, 100)});
  }
  return f;
}

// Appends two tables for one set of counts, and a third with revenue if `paid`. Values are matched
// to the column titles by position, so a new column needs its value at the same place in each
// line.
void PlacementTables(std::vector<FigureTable>& out, const Counts& c, double frameSeconds, const std::string& whose,
                     bool paid) {
  const auto n = [](std::int64_t v) { return std::optional<double>(static_cast<double>(v)); };
  FigureTable counts{"ad placements, " + whose + ": requests and shows",
                     "placement",
                     {"requests", "fills", "no-fills", WithUnit("fill rate", "%"), "shows", "impressions",
                      WithUnit("show rate", "%"), "display failures", "closed", "cut off", "rewards"},
                     {}};
  FigureTable rates{"ad placements, " + whose + ": per session, per minute, completion and load latency",
                    "placement",
                    {"impressions per session", WithUnit("impressions per minute", "per minute of play"), "completed",
                     WithUnit("completion rate", "%"), WithUnit("load p50", "ms"), WithUnit("load p90", "ms"),
                     WithUnit("load p99", "ms")},
                    {}};
  for (const auto& [key, p] : c.placements) {
    counts.lines.push_back({key,
                            {n(p.requests), n(p.fills), n(p.noFills), Ratio(D(p.fills), D(p.fills) + D(p.noFills), 100),
                             n(p.shows), n(p.impressions), Ratio(p.impressions, p.shows, 100), n(p.displayFailures),
                             n(p.hidden), n(p.cutOff), n(p.rewards)}});
    const LatencyHistogram& latency = p.loadLatency;
    const auto ms = [&latency](double q) { return Scaled(latency.PercentileMs(q), 1); };
    // Per session and per minute refer to all sessions and play time of this set, not just those
    // in which the placement was used. Completion applies to rewarded placements, so the others
    // get an empty value that keeps the columns aligned.
    rates.lines.push_back(
        {key,
         {Ratio(p.impressions, c.sessions), Ratio(p.impressions, c.playFrames, 60.0 / frameSeconds),
          IsRewarded(key) ? n(p.completed) : std::nullopt,
          IsRewarded(key) ? Ratio(p.completed, p.impressions - p.cutOff, 100) : std::nullopt, ms(50), ms(90), ms(99)}});
  }
  out.push_back(std::move(counts));
  out.push_back(std::move(rates));
  if (!paid) return;
  FigureTable money{"ad placements, " + whose + ": revenue",
                    "placement",
                    {WithUnit("revenue", "USD"), WithUnit("eCPM", kEcpmUnit),
                     WithUnit("revenue per session", kCentsUnit), WithUnit("share of revenue", "%")},
                    {}};
  double revenue = 0;
  for (const auto& [key, p] : c.placements) revenue += D(p.revenue);
  for (const auto& [key, p] : c.placements)
    money.lines.push_back({key,
                           {std::optional<double>(D(p.revenue) * kUsd), Ratio(p.revenue, p.impressions, kUsdPerThousand),
                            Ratio(p.revenue, c.sessions, kCents), Ratio(D(p.revenue), revenue, 100)}});
  out.push_back(std::move(money));
}
}  // namespace

// Builds the tables in report order: placements overall, then the figures per session and run with
// a column for each profile, then the placements of each profile.
std::vector<FigureTable> FigureTables(const Totals& t) {
  std::vector<FigureTable> out;
  FigureTable sessions{"per session and per run, all sessions and by profile", "figure", {"all"}, {}};
  for (const auto& [name, c] : t.profiles) sessions.columns.push_back(name);
  // Taken from the overall totals and passed on for each profile, so that all the lists of figures
  // have the same lines.
  const bool paid = t.paidSessions > 0, patience = t.patienceSessions > 0;
  const std::vector<Named> all = SessionFigures(t, t.frameSeconds, paid, patience);
  for (const Named& f : all) sessions.lines.push_back({WithUnit(f.name, f.unit), {f.value}});
  for (const auto& [name, c] : t.profiles) {
    // Line i of a profile is the same figure as line i of the overall list, so the value goes
    // there without comparing names.
    const std::vector<Named> mine = SessionFigures(c, t.frameSeconds, paid, patience);
    for (std::size_t i = 0; i < mine.size(); ++i) sessions.lines[i].values.push_back(mine[i].value);
  }
  PlacementTables(out, t, t.frameSeconds, "all sessions", paid);
  out.push_back(std::move(sessions));
  for (const auto& [name, c] : t.profiles) PlacementTables(out, c, t.frameSeconds, "profile " + name, paid);
  // Rounding comes last and in one place: shares and means above are worked out from exact inputs,
  // and the text and the JSON start from the same rounded values.
  for (FigureTable& table : out)
    for (FigureTable::Line& line : table.lines)
      for (std::optional<double>& v : line.values) v = Shown(v);
  return out;
}

std::string FigureText(std::optional<double> v) {
  if (!v) return "-";
  char buf[64];
  const double a = std::fabs(*v);
  // Whole numbers are shown without decimals whatever their size, so 5 is "5" but 0.5 is "0.50"
  // and 12.5 is "12.5".
  if (*v == std::floor(*v) && a < 1e15) std::snprintf(buf, sizeof buf, "%.0f", *v);
  else std::snprintf(buf, sizeof buf, "%.*f", a >= 100 ? 0 : a >= 10 ? 1 : 2, *v);
  return buf;
}

nlohmann::json FiguresJson(const std::vector<FigureTable>& tables) {
  nlohmann::json out = nlohmann::json::array();
  for (const FigureTable& t : tables) {
    nlohmann::json lines = nlohmann::json::array();
    for (const FigureTable::Line& l : t.lines) {
      nlohmann::json values = nlohmann::json::array();
      // An empty figure becomes null and is not left out, so the values stay lined up with the
      // columns.
      for (const std::optional<double>& v : l.values) values.push_back(v ? nlohmann::json(*v) : nlohmann::json());
      lines.push_back({{"label", l.label}, {"values", std::move(values)}});
    }
    out.push_back({{"title", t.title}, {"columns", t.columns}, {"lines", std::move(lines)}});
  }
  return out;
}

}  // namespace ringside::app
