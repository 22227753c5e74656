/*
 * Adds up play results at three levels: runs into a session, sessions into totals, and totals into
 * other totals, with a JSON form that can be read back. Two tables pair each count's JSON name
 * with its member, and adding, writing and reading loop over them so that they agree on the
 * fields. Members outside the tables, such as the funnel, the rows and the unsaved writes, are
 * handled by hand in each function. Rows must be added in session order, because Merge relies on
 * it.
 */
#include "app/session_stats.h"

#include <algorithm>
#include <string_view>

namespace ringside::app {

namespace {
// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool Starts(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Drives Add, ToJson and FromJson. A counter added to PlacementStats without a row here would be
// neither summed nor saved; with one, FromJson demands its name in every placement it reads.
constexpr std::pair<const char*, std::int64_t PlacementStats::*> kPlacementFields[] = {
    {"requests", &PlacementStats::requests},
    {"fills", &PlacementStats::fills},
    {"noFills", &PlacementStats::noFills},
    {"shows", &PlacementStats::shows},
    {"displayFailures", &PlacementStats::displayFailures},
    {"hidden", &PlacementStats::hidden},
    {"rewards", &PlacementStats::rewards},
};

// The names are the file format and can differ from the members: "userEarnedRewardTrue" is
// rewardTrue. Merge and the JSON functions use this table, but Totals::Add lists its fields
// itself, so a new count has to go in both places.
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

// The run counts as one whatever its own runs field says, and the index, seed and profile of this
// session stay as they are.
void SessionStats::AddRun(const SessionStats& s) {
  ++runs;
  // Indexing creates a zeroed entry for a placement seen for the first time, so no separate insert
  // is needed.
  for (const auto& [key, p] : s.placements) placements[key].Add(p);
  for (auto field : {&SessionStats::closedInterstitial, &SessionStats::rewardTrue, &SessionStats::rewardFalse,
                     &SessionStats::rewardedOffers, &SessionStats::rewardedViews, &SessionStats::coinsPaid,
                     &SessionStats::battles, &SessionStats::wins, &SessionStats::rounds, &SessionStats::adFrames,
                     &SessionStats::playFrames, &SessionStats::unsavedWrites})
    this->*field += s.*field;
  // Replaced, neither summed nor kept at its highest: runs ending on 5 and then 3 leave 3. Runs
  // must therefore be added in the order they were played.
  levelReached = s.levelReached;
  violations.insert(violations.end(), s.violations.begin(), s.violations.end());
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
  // The funnel has slots 0 to 20. The clamp keeps the index inside it: a level of 25 counts in
  // slot 20 and -1 in slot 0, while the row below keeps the raw value.
  ++levelFunnel[static_cast<std::size_t>(std::clamp(s.levelReached, 0, kMaxLevel))];
  adFrames += s.adFrames;
  playFrames += s.playFrames;
  // Each violation raises at most one counter, chosen by its prefix. One with another prefix
  // raises none, but its text is still kept in the row.
  for (const std::string& v : s.violations) {
    if (Starts(v, kWrongPayout)) ++wrongPayouts;
    else if (Starts(v, kStuckFlow)) ++stuckFlows;
    else if (Starts(v, kException)) ++exceptions;
  }
  unsavedWrites += s.unsavedWrites;
  // Filled by position, so the order here must match the declaration of Row.
  rows.push_back({s.index, s.profile, s.coinsPaid, s.levelReached, s.adFrames, s.playFrames, s.violations});
}

void Totals::Merge(const Totals& o) {
  for (const auto& [name, field] : kCounts) this->*field += o.*field;
  unsavedWrites += o.unsavedWrites;
  for (const auto& [key, p] : o.placements) placements[key].Add(p);
  for (std::size_t i = 0; i < levelFunnel.size(); ++i) levelFunnel[i] += o.levelFunnel[i];
  // The length of a frame, not a count, so it is taken over and not added.
  frameSeconds = o.frameSeconds;
  std::vector<Row> merged;
  merged.reserve(rows.size() + o.rows.size());
  // std::merge needs both inputs sorted by index already. Rows 0, 2 and 1, 3 become 0, 1, 2, 3;
  // for equal indices this object's row comes first.
  std::merge(rows.begin(), rows.end(), o.rows.begin(), o.rows.end(), std::back_inserter(merged),
             [](const Row& a, const Row& b) { return a.index < b.index; });
  rows = std::move(merged);
}

nlohmann::json Totals::ToJson() const {
  nlohmann::json j;
  for (const auto& [name, field] : kCounts) j[name] = this->*field;
  j["frameSeconds"] = frameSeconds;
  if (unsavedWrites) j["unsavedWrites"] = unsavedWrites;  // absent on a healthy disk: files as before
  // Set to an empty object explicitly, since without any placement the value would otherwise be
  // null. The session rows get an empty array for the same reason.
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

// A missing name or a wrong type throws, so a damaged file does not turn into zeros.
Totals Totals::FromJson(const nlohmann::json& j) {
  Totals t;
  for (const auto& [name, field] : kCounts) t.*field = j.at(name).get<std::int64_t>();
  t.frameSeconds = j.at("frameSeconds").get<double>();
  // The one field with a default, matching ToJson, which leaves it out when it is 0.
  t.unsavedWrites = j.value("unsavedWrites", std::int64_t{0});
  for (const auto& [key, p] : j.at("placements").items())
    for (const auto& [name, field] : kPlacementFields) t.placements[key].*field = p.at(name).get<std::int64_t>();
  // An array with fewer than kMaxLevel + 1 entries throws.
  t.levelFunnel = j.at("levelFunnel").get<std::array<std::int64_t, kMaxLevel + 1>>();
  // Rows keep the order of the file and are not sorted here; a later Merge needs them by index.
  for (const auto& r : j.at("sessionRows"))
    t.rows.push_back({r.at("index").get<std::uint64_t>(), r.at("profile").get<std::string>(),
                      r.at("coins").get<std::int64_t>(), r.at("level").get<std::int64_t>(),
                      r.at("adFrames").get<std::int64_t>(), r.at("playFrames").get<std::int64_t>(),
                      r.at("violations").get<std::vector<std::string>>()});
  return t;
}

// Only 1 takes the singular, "1 write"; 0 and 2 read "0 writes" and "2 writes".
std::string UnsavedProgressLine(std::int64_t unsavedWrites) {
  return "progress not saved: " + std::to_string(unsavedWrites) + (unsavedWrites == 1 ? " write" : " writes") +
         " did not reach the disk";
}

}  // namespace ringside::app
