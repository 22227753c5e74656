#pragma once
// The words of the ad lab: the parsers of a script line's arguments, and the name tables that
// read and print the ad stack's values (the stack view prints the adapter's statuses from the
// same tables).
//
//   ExpectCount("wait", args, 1, 1, "wait <seconds>");
//   const double s = ParseDouble("wait", args[0], 0, kMaxSeconds);        // throws CommandError
//   const auto fill = ParseName("unit fill", "never", kFills);             // UnitConfig::Fill::Never
//   NameOf(Adapter::RequestStatus::Loaded, kRequestStatuses);             // "Loaded"
//
// A parser throws CommandError with a text that names the command, quotes the bad word (with
// anything unprintable escaped) and says what would be right. NameOf writes a value outside its
// table as its decimal figure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/applovin/testing_applovin.h"
#include "ads/mediation/testing_ads_manager_general.h"
#include "platform/engine/application.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::app {

// A bad line: the text says what is wrong and what would be right.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Quoted for an error text, with anything unprintable escaped.
std::string Quote(std::string_view s);
// A number as a script would write it: no trailing zeros ("2.5", "1").
std::string Num(double v);
// Splits a line into words; a word starting with '#' ends the line.
std::vector<std::string> Words(std::string_view line);

// The names of a table's rows, joined by ", ".
template <class T>
std::string JoinNames(const T& table) {
  std::string out;
  for (const auto& row : table) out += (out.empty() ? "" : ", ") + std::string(row.name);
  return out;
}

void ExpectCount(std::string_view command, std::span<const std::string> args, std::size_t min, std::size_t max,
                 std::string_view usage);
double ParseDouble(std::string_view what, const std::string& text, double min, double max);
std::int64_t ParseInt(std::string_view what, const std::string& text, std::int64_t min, std::int64_t max);
bool ParseBool(std::string_view what, const std::string& text);
// An error code by its published name or its number.
std::int32_t ParseErrorCode(std::string_view what, const std::string& text);

inline constexpr double kMaxSeconds = 24 * 3600;  // as the settings file allows

template <class E>
struct Named {
  std::string_view name;
  E value;
};

template <class E, std::size_t N>
E ParseName(std::string_view what, const std::string& text, const Named<E> (&table)[N]) {
  for (const auto& row : table)
    if (row.name == text) return row.value;
  throw CommandError(std::string(what) + ": " + Quote(text) + " is not one of " + JoinNames(table));
}

template <class E, std::size_t N>
std::string NameOf(E value, const Named<E> (&table)[N]) {
  for (const auto& row : table)
    if (row.value == value) return std::string(row.name);
  return std::to_string(static_cast<int>(value));
}

// The vocabulary of the settings file's [network] tables.
inline constexpr Named<maxsdk::UnitConfig::Fill> kFills[] = {{"always", maxsdk::UnitConfig::Fill::Always},
                                                             {"never", maxsdk::UnitConfig::Fill::Never},
                                                             {"probability", maxsdk::UnitConfig::Fill::Probability},
                                                             {"scripted", maxsdk::UnitConfig::Fill::Scripted}};
inline constexpr Named<maxsdk::UnitConfig::Viewer> kViewers[] = {
    {"watches", maxsdk::UnitConfig::Viewer::WatchesToEnd}, {"closes", maxsdk::UnitConfig::Viewer::ClosesEarly}};
inline constexpr Named<maxsdk::UnitConfig::RewardOrder> kRewardOrders[] = {
    {"reward-first", maxsdk::UnitConfig::RewardOrder::RewardThenHidden},
    {"hidden-first", maxsdk::UnitConfig::RewardOrder::HiddenThenReward},
    {"none", maxsdk::UnitConfig::RewardOrder::NoReward}};

// The `network` command's words, and the names the state prints.
inline constexpr Named<engine::NetworkReachability> kReachability[] = {
    {"on", engine::NetworkReachability::ViaLocalAreaNetwork},
    {"carrier", engine::NetworkReachability::ViaCarrier},
    {"off", engine::NetworkReachability::NotReachable},
};
inline constexpr Named<engine::NetworkReachability> kReachabilityNames[] = {
    {"NotReachable", engine::NetworkReachability::NotReachable},
    {"ViaCarrier", engine::NetworkReachability::ViaCarrier},
    {"ViaLocalAreaNetwork", engine::NetworkReachability::ViaLocalAreaNetwork},
};

// The adapter's statuses, by their names in the game.
using AdapterStatus = applovin::AdsManager_Applovin::InitilizeStatus;
using AdapterRequest = applovin::AdsManager_Applovin::RequestStatus;
inline constexpr Named<AdapterStatus> kInitilizeStatuses[] = {{"None", AdapterStatus::None},
                                                              {"Initilizing", AdapterStatus::Initilizing},
                                                              {"Initilized", AdapterStatus::Initilized},
                                                              {"Failed", AdapterStatus::Failed}};
inline constexpr Named<AdapterRequest> kRequestStatuses[] = {{"None", AdapterRequest::None},
                                                             {"Sending", AdapterRequest::Sending},
                                                             {"Loaded", AdapterRequest::Loaded},
                                                             {"Failed", AdapterRequest::Failed}};

// The buttons of the two test panels.
struct FacadeOp {
  std::string_view name;
  void (mediation::TestingAdsManagerGeneral::*press)();
};
inline constexpr FacadeOp kFacadeOps[] = {
    {"ShowSmallBanner", &mediation::TestingAdsManagerGeneral::ShowSmallBanner},
    {"ShowLargeBanner", &mediation::TestingAdsManagerGeneral::ShowLargeBanner},
    {"HideBanners", &mediation::TestingAdsManagerGeneral::HideBanners},
    {"LoadInterstitial", &mediation::TestingAdsManagerGeneral::LoadInterstitial},
    {"ShowInterstitial", &mediation::TestingAdsManagerGeneral::ShowInterstitial},
    {"LoadRewarded", &mediation::TestingAdsManagerGeneral::LoadRewarded},
    {"ShowRewarded", &mediation::TestingAdsManagerGeneral::ShowRewarded},
};

struct ApplovinOp {
  std::string_view name;
  void (applovin::Testing_Applovin::*press)();
};
inline constexpr ApplovinOp kApplovinOps[] = {
    {"ShowBanner", &applovin::Testing_Applovin::ShowBanner},
    {"HideBanner", &applovin::Testing_Applovin::HideBanner},
    {"ShowMRec", &applovin::Testing_Applovin::ShowMRec},
    {"HideMRec", &applovin::Testing_Applovin::HideMRec},
    {"LoadInterstitial", &applovin::Testing_Applovin::LoadInterstitial},
    {"ShowInterstitial", &applovin::Testing_Applovin::ShowInterstitial},
    {"LoadRewardedVideo", &applovin::Testing_Applovin::LoadRewardedVideo},
    {"ShowRewardedVideo", &applovin::Testing_Applovin::ShowRewardedVideo},
    {"LoadRewardedInterstitial", &applovin::Testing_Applovin::LoadRewardedInterstitial},
    {"ShowRewardedInterstitial", &applovin::Testing_Applovin::ShowRewardedInterstitial},
    {"LoadAppOpen", &applovin::Testing_Applovin::LoadAppOpen},
    {"ShowAppOpen", &applovin::Testing_Applovin::ShowAppOpen},
    {"ShowMediationDebugger", &applovin::Testing_Applovin::ShowMediationDebugger},
};

// One settable field of a simulated ad unit: checks and applies its values.
struct UnitField {
  std::string_view name;
  std::string_view values;
  void (*set)(maxsdk::UnitConfig& u, std::span<const std::string> values);  // throws CommandError
  std::string (*get)(const maxsdk::UnitConfig& u);
};
extern const std::array<UnitField, 11> kUnitFields;
// Every field of a unit with its value: "fill always, fillProbability 1, ...".
std::string Describe(const maxsdk::UnitConfig& u);

}  // namespace ringside::app
