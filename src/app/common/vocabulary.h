#pragma once
// The names the whole program reads and prints the ad stack by: the buttons of the two test
// panels, the settable fields of a simulated ad unit, the network's and the adapter's states,
// with the parsers of a single value. The lab, the stack view, the autopilot and the play page
// all read them here, so a word means the same wherever a tester types or reads it; a unit's
// fill, viewer and reward order words are the simulated SDK's own (the settings file reads them
// too).
//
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
#include <utility>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/applovin/testing_applovin.h"
#include "ads/mediation/testing_ads_manager_general.h"
#include "platform/engine/application.h"
#include "platform/fighting/touch_controller.h"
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
template <class E>
struct Named {
  std::string_view name;
  E value;
};
template <class E>
using SdkWord = std::pair<std::string_view, E>;  // a row of the SDK's tables

template <class Row>
std::string_view NameOfRow(const Row& row) {
  return row.name;
}
template <class E>
std::string_view NameOfRow(const SdkWord<E>& row) {
  return row.first;
}
template <class E>
const E& ValueOfRow(const Named<E>& row) {
  return row.value;
}
template <class E>
const E& ValueOfRow(const SdkWord<E>& row) {
  return row.second;
}

// The names of a table's rows, joined by ", ".
template <class T>
std::string JoinNames(const T& table) {
  std::string out;
  for (const auto& row : table) out += (out.empty() ? "" : ", ") + std::string(NameOfRow(row));
  return out;
}

double ParseDouble(std::string_view what, const std::string& text, double min, double max);
std::int64_t ParseInt(std::string_view what, const std::string& text, std::int64_t min, std::int64_t max);
bool ParseBool(std::string_view what, const std::string& text);
// An error code by its published name or its number.
std::int32_t ParseErrorCode(std::string_view what, const std::string& text);

inline constexpr double kMaxSeconds = 24 * 3600;  // as the settings file allows
inline constexpr double kMaxEcpm = 10000;          // USD per thousand impressions, as the settings file allows

template <class Row, std::size_t N>
auto ParseName(std::string_view what, const std::string& text, const Row (&table)[N]) {
  for (const auto& row : table)
    if (NameOfRow(row) == text) return ValueOfRow(row);
  throw CommandError(std::string(what) + ": " + Quote(text) + " is not one of " + JoinNames(table));
}

template <class E, class Row, std::size_t N>
std::string NameOf(E value, const Row (&table)[N]) {
  for (const auto& row : table)
    if (ValueOfRow(row) == value) return std::string(NameOfRow(row));
  return std::to_string(static_cast<int>(value));
}

// The vocabulary of the settings file's [network] tables.
inline constexpr const auto& kFills = maxsdk::kFillWords;
inline constexpr const auto& kViewers = maxsdk::kViewerWords;
inline constexpr const auto& kRewardOrders = maxsdk::kRewardOrderWords;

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

// The buttons of player 1's touch controls, by their names on the play page (`touch Left down`).
inline constexpr Named<fighting::TouchButton> kTouchButtons[] = {
    {"Left", fighting::TouchButton::Left},   {"Right", fighting::TouchButton::Right},
    {"Up", fighting::TouchButton::Up},       {"Down", fighting::TouchButton::Down},
    {"Block", fighting::TouchButton::Block}, {"Light", fighting::TouchButton::Light},
    {"Heavy", fighting::TouchButton::Heavy}, {"Special", fighting::TouchButton::Special}};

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
extern const std::array<UnitField, 15> kUnitFields;
// Every field of a unit with its value: "fill always, fillProbability 1, ...".
std::string Describe(const maxsdk::UnitConfig& u);

}  // namespace ringside::app
