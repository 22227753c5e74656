#include "app/run/session_stats.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace ringside::app {

namespace {
bool Starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// A member's name as a path shows it: a name with a control character in it is shown as JSON
// writes it, so an error stays on one line.
std::string PathName(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return std::string(name);
  return nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::int64_t Sum(std::int64_t a, std::int64_t b, const std::string& field) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw StatsError(field + ": the sum overflows");
  return out;
}

constexpr std::pair<const char*, std::int64_t PlacementStats::*> kPlacementFields[] = {
    {"requests", &PlacementStats::requests},       {"fills", &PlacementStats::fills},
    {"noFills", &PlacementStats::noFills},         {"shows", &PlacementStats::shows},
    {"impressions", &PlacementStats::impressions}, {"displayFailures", &PlacementStats::displayFailures},
    {"hidden", &PlacementStats::hidden},           {"cutOff", &PlacementStats::cutOff},
    {"rewards", &PlacementStats::rewards},
};

constexpr std::pair<const char*, std::int64_t Totals::*> kCounts[] = {
    {"sessions", &Totals::sessions},
    {"runs", &Totals::runs},
    {"closedInterstitial", &Totals::closedInterstitial},
    {"userEarnedRewardTrue", &Totals::rewardTrue},
    {"userEarnedRewardFalse", &Totals::rewardFalse},
    {"rewardedOffers", &Totals::rewardedOffers},
    {"rewardedViews", &Totals::rewardedViews},
    {"coinsPaid", &Totals::coinsPaid},
    {"battles", &Totals::battles},
    {"wins", &Totals::wins},
    {"rounds", &Totals::rounds},
    {"adFrames", &Totals::adFrames},
    {"playFrames", &Totals::playFrames},
    {"wrongPayouts", &Totals::wrongPayouts},
    {"stuckFlows", &Totals::stuckFlows},
    {"exceptions", &Totals::exceptions},
};
}  // namespace

void PlacementStats::Add(const PlacementStats& o) {
  for (const auto& [name, field] : kPlacementFields) this->*field += o.*field;
}

void SessionStats::AddRun(const SessionStats& s) {
  ++runs;
  impatientRuns += s.impatientRuns;
  for (const auto& [key, p] : s.placements) placements[key].Add(p);
  for (auto field : {&SessionStats::closedInterstitial, &SessionStats::rewardTrue, &SessionStats::rewardFalse,
                     &SessionStats::rewardedOffers, &SessionStats::rewardedViews, &SessionStats::coinsPaid,
                     &SessionStats::battles, &SessionStats::wins, &SessionStats::rounds, &SessionStats::adFrames,
                     &SessionStats::playFrames, &SessionStats::unsavedWrites})
    this->*field += s.*field;
  levelReached = s.levelReached;
  violations.insert(violations.end(), s.violations.begin(), s.violations.end());
}

void Totals::CountViolation(const std::string& v) {
  if (Starts(v, kWrongPayout)) ++wrongPayouts;
  else if (Starts(v, kStuckFlow)) ++stuckFlows;
  else if (Starts(v, kException)) ++exceptions;
}

void Totals::Add(const SessionStats& s) {
  ++sessions;
  runs += s.runs;
  for (const auto& [key, p] : s.placements) placements[key].Add(p);
  closedInterstitial += s.closedInterstitial;
  rewardTrue += s.rewardTrue;
  rewardFalse += s.rewardFalse;
  rewardedOffers += s.rewardedOffers;
  rewardedViews += s.rewardedViews;
  coinsPaid += s.coinsPaid;
  battles += s.battles;
  wins += s.wins;
  rounds += s.rounds;
  ++levelFunnel[static_cast<std::size_t>(std::clamp(s.levelReached, 0, kMaxLevel))];
  adFrames += s.adFrames;
  playFrames += s.playFrames;
  for (const std::string& v : s.violations) CountViolation(v);
  unsavedWrites += s.unsavedWrites;
  rows.push_back({s.index, s.profile, s.coinsPaid, s.levelReached, s.adFrames, s.playFrames, s.violations});
}

void Totals::Merge(const Totals& o) {
  // Summed on a copy (without the rows, which may be many): a shard that overflows a count
  // leaves these totals as they were.
  std::vector<Row> mine = std::exchange(rows, {});
  Totals sum;
  try {
    sum = *this;
    for (const auto& [name, field] : kCounts) sum.*field = Sum(sum.*field, o.*field, name);
    sum.unsavedWrites = Sum(sum.unsavedWrites, o.unsavedWrites, "unsavedWrites");
    for (const auto& [key, p] : o.placements)
      for (const auto& [name, field] : kPlacementFields)
        sum.placements[key].*field =
            Sum(sum.placements[key].*field, p.*field, "placements." + PathName(key) + "." + name);
    for (std::size_t i = 0; i < levelFunnel.size(); ++i)
      sum.levelFunnel[i] = Sum(sum.levelFunnel[i], o.levelFunnel[i], "levelFunnel[" + std::to_string(i) + "]");
  } catch (...) {
    rows = std::move(mine);
    throw;
  }
  sum.frameSeconds = o.frameSeconds;
  sum.rows.reserve(mine.size() + o.rows.size());
  std::merge(mine.begin(), mine.end(), o.rows.begin(), o.rows.end(), std::back_inserter(sum.rows),
             [](const Row& a, const Row& b) { return a.index < b.index; });
  *this = std::move(sum);
}

nlohmann::json Totals::ToJson() const {
  nlohmann::json j;
  for (const auto& [name, field] : kCounts) j[name] = this->*field;
  j["frameSeconds"] = frameSeconds;
  if (unsavedWrites) j["unsavedWrites"] = unsavedWrites;  // absent on a healthy disk: files as before
  nlohmann::json& ps = j["placements"] = nlohmann::json::object();
  for (const auto& [key, p] : placements)
    for (const auto& [name, field] : kPlacementFields) ps[key][name] = p.*field;
  j["levelFunnel"] = levelFunnel;
  nlohmann::json& rs = j["sessionRows"] = nlohmann::json::array();
  for (const Row& r : rows)
    rs.push_back({{"index", r.index},
                  {"profile", r.profile},
                  {"coins", r.coins},
                  {"level", r.level},
                  {"adFrames", r.adFrames},
                  {"playFrames", r.playFrames},
                  {"violations", r.violations}});
  return j;
}

Totals Totals::FromJson(const nlohmann::json& j) { return FromJson(JsonField(j, "")); }

Totals Totals::FromJson(const JsonField& root) {
  Totals t;
  for (const auto& [name, field] : kCounts) t.*field = root[name].Count();
  const JsonField frame = root["frameSeconds"];
  t.frameSeconds = frame.Number();
  if (root.Has("unsavedWrites")) t.unsavedWrites = root["unsavedWrites"].Count();
  if (!(t.frameSeconds > 0 && t.frameSeconds <= 1)) frame.Fail("not a frame time in seconds (above 0, at most 1)");
  for (const auto& [key, p] : root["placements"].Members()) {
    PlacementStats& ps = t.placements[key];
    for (const auto& [name, field] : kPlacementFields) ps.*field = p[name].Count();
    // Every impression follows a show, and only an ad on screen is cut off.
    if (ps.impressions > ps.shows)
      p["impressions"].Fail(std::to_string(ps.impressions) + ", more than its " + std::to_string(ps.shows) + " shows");
    if (ps.cutOff > ps.impressions)
      p["cutOff"].Fail(std::to_string(ps.cutOff) + ", more than its " + std::to_string(ps.impressions) +
                       " impressions");
  }
  const JsonField funnel = root["levelFunnel"];
  const std::vector<JsonField> levels = funnel.Items();
  if (levels.size() != t.levelFunnel.size())
    funnel.Fail(std::to_string(levels.size()) + " entries, not " + std::to_string(t.levelFunnel.size()));
  for (std::size_t l = 0; l < levels.size(); ++l) t.levelFunnel[l] = levels[l].Count();

  // What the rows add up to, beside what the file says they add up to.
  Totals sums;
  for (const JsonField& r : root["sessionRows"].Items()) {
    Row row{r["index"].Unsigned(),
            r["profile"].String(),
            r["coins"].Count(),
            r["level"].Int(INT32_MIN, INT32_MAX),
            r["adFrames"].Count(),
            r["playFrames"].Count(),
            {}};
    for (const JsonField& v : r["violations"].Items()) row.violations.push_back(v.String());
    if (!t.rows.empty() && row.index <= t.rows.back().index)
      r["index"].Fail("session " + std::to_string(row.index) + " after session " + std::to_string(t.rows.back().index) +
                      " (rows rise by session)");
    sums.coinsPaid = Sum(sums.coinsPaid, row.coins, "sessionRows: the sum of coins");
    sums.adFrames = Sum(sums.adFrames, row.adFrames, "sessionRows: the sum of adFrames");
    sums.playFrames = Sum(sums.playFrames, row.playFrames, "sessionRows: the sum of playFrames");
    ++sums.levelFunnel[static_cast<std::size_t>(std::clamp<std::int64_t>(row.level, 0, kMaxLevel))];
    for (const std::string& v : row.violations) sums.CountViolation(v);
    t.rows.push_back(std::move(row));
  }
  sums.sessions = static_cast<std::int64_t>(t.rows.size());
  const auto mismatch = [&](const char* name, std::int64_t said, std::int64_t added, const char* what) {
    if (said != added)
      root[name].Fail(std::to_string(said) + ", but the session rows have " + std::to_string(added) + " " + what);
  };
  mismatch("sessions", t.sessions, sums.sessions, "sessions");
  mismatch("coinsPaid", t.coinsPaid, sums.coinsPaid, "coins");
  mismatch("adFrames", t.adFrames, sums.adFrames, "frames");
  mismatch("playFrames", t.playFrames, sums.playFrames, "frames");
  mismatch("wrongPayouts", t.wrongPayouts, sums.wrongPayouts, "of them");
  mismatch("stuckFlows", t.stuckFlows, sums.stuckFlows, "of them");
  mismatch("exceptions", t.exceptions, sums.exceptions, "of them");
  for (std::size_t l = 0; l < levels.size(); ++l)
    if (t.levelFunnel[l] != sums.levelFunnel[l])
      levels[l].Fail(std::to_string(t.levelFunnel[l]) + ", but " + std::to_string(sums.levelFunnel[l]) +
                     " session rows end on level " + std::to_string(l));
  if (t.wins > t.battles)
    root["wins"].Fail(std::to_string(t.wins) + " wins of " + std::to_string(t.battles) + " battles");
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

std::int64_t JsonField::Int(std::int64_t min, std::int64_t max) const {
  const auto range = [&] {
    return " (expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ")";
  };
  if (value_.is_number_unsigned()) {
    // The parser reads every whole number from 0 up as unsigned.
    const auto u = value_.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) Fail(std::to_string(u) + " is too large" + range());
    if (static_cast<std::int64_t>(u) < min) Fail(std::to_string(u) + " is too small" + range());
    return static_cast<std::int64_t>(u);
  }
  if (value_.is_number_integer()) {
    const auto i = value_.get<std::int64_t>();
    if (i < min) Fail(std::to_string(i) + (i < 0 && min == 0 ? " is negative" : " is too small") + range());
    if (i > max) Fail(std::to_string(i) + " is too large" + range());
    return i;
  }
  Fail(Shown() + " is not a whole number" + range());
}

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

const std::string& JsonField::String() const {
  if (!value_.is_string()) Fail(Shown() + " is not a text");
  return value_.get_ref<const std::string&>();
}

void JsonField::Fail(const std::string& what) const { throw StatsError((path_.empty() ? "" : path_ + ": ") + what); }

std::string JsonField::Shown() const {
  if (value_.is_object()) return "an object";
  if (value_.is_array()) return "a list";
  // dump() escapes control characters, so the quote stays on one line.
  std::string s = value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

std::vector<KpiTerm> SessionKpis(const SessionStats& s, double frameSeconds) {
  std::vector<KpiTerm> k;
  const std::int64_t play = s.playFrames, playMinutesDen = play;
  const double perMinute = 60.0 / frameSeconds;  // impressions per frame of play, shown per minute
  for (const auto& [name, p] : s.placements) {
    k.push_back({name + " fill rate", "%", p.fills, p.fills + p.noFills, 100});
    k.push_back({name + " show rate", "%", p.impressions, p.shows, 100});
    k.push_back({name + " impressions per session", "", p.impressions, 1, 1});
    k.push_back({name + " impressions per minute", "per minute of play", p.impressions, playMinutesDen, perMinute});
  }
  k.push_back({"coins per session", "", s.coinsPaid, 1, 1});
  k.push_back({"battles per session", "", s.battles, 1, 1});
  k.push_back({"level reached", "", s.levelReached, 1, 1});
  k.push_back({"time under an ad", "% of play time", s.adFrames, s.adFrames + play, 100});
  k.push_back({"play time per session", "min", play, 1, frameSeconds / 60.0});
  return k;
}

}  // namespace ringside::app
