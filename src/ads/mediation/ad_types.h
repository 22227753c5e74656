#pragma once
// The ad vocabulary every screen speaks to the ad facade (AdsManagerGeneral): which banner, where,
// which placement, which network. Values are fixed (scene data and the remote configuration store
// them as numbers), so never renumber.
//
//   facade->ShowBanner(BannerType::smallBanner, BannerPosition::TopCentre, NetworkType::Automatic);
//   log.Info(std::string("picked ") + EnumName(NetworkType::Applovin));   // "Applovin"
//
// EnumName gives the value's name as declared here; a value outside the enum (a number read from
// outside) is written as its decimal figure.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ringside::mediation {

enum class BannerType : std::int32_t {
  smallBanner = 0,
  smartBanner = 1,     // no back end serves it
  largeBanner = 2,     // the adapter's medium rectangle
  adaptiveBanner = 3,  // no back end serves it
  none = 4,            // nothing shown; also the hide-everything argument
};

// Note the order of the top row: left, right, centre.
enum class BannerPosition : std::int32_t {
  TopLeft = 0,
  TopRight = 1,
  TopCentre = 2,
  BottomLeft = 3,
  BottomRight = 4,
  BottomCentre = 5,
};

// Only Applovin delivers ads; the other networks are names kept for the remote configuration.
enum class NetworkType : std::int32_t {
  Admob = 0,
  Unity = 1,
  Applovin = 2,
  Liftoff = 3,
  UTM = 4,
  Automatic = 5,  // resolved by the placement's priority list and backfill
  None = 6,       // the placement's last ad was shown
  IronSource = 7,
};

enum class InterstitialType : std::int32_t {
  interstitialResession = 0,
  interstitialStatic = 1,
  interstitial = 2,
  appOpen = 3,
  UTM = 4,  // no priority list, no back end
};

enum class RewardedType : std::int32_t {
  rewarded = 0,
  rewardedInterstitial = 1,
  UTM = 2,  // no priority list, no back end
};

// Every placement that has a priority list.
enum class AllAdType : std::int32_t {
  smallBanner = 0,
  smartBanner = 1,
  largeBanner = 2,
  adaptiveBanner = 3,
  interstitialResession = 4,
  interstitialStatic = 5,
  interstitial = 6,
  appOpen = 7,
  rewarded = 8,
  rewardedInterstitial = 9,
};
inline constexpr std::size_t kAllAdTypeCount = 10;

// What a network's show does when its ad is not ready. Each step only ever falls to a later one,
// so a show always ends.
enum class IfFalseThenCallTo : std::int32_t {
  Automatic = 0,       // the Automatic show of the same placement
  Backfill = 1,        // the backfill chain of the ad kind
  JustReturnBool = 2,  // no fallback
};

enum class AccountType : std::int32_t { Corvale = 0, Pendrix = 1, Oxmere = 2 };

enum class DebugType : std::int32_t { Log = 0, LogError = 1, LogWarning = 2 };

namespace detail {
template <std::size_t N, class E>
std::string NameIn(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::int32_t>(value);
  if (i >= 0 && static_cast<std::size_t>(i) < N) return std::string(names[static_cast<std::size_t>(i)]);
  return std::to_string(i);
}
}  // namespace detail

inline std::string EnumName(BannerType v) {
  static constexpr std::array<std::string_view, 5> k{"smallBanner", "smartBanner", "largeBanner", "adaptiveBanner",
                                                     "none"};
  return detail::NameIn(k, v);
}
inline std::string EnumName(BannerPosition v) {
  static constexpr std::array<std::string_view, 6> k{"TopLeft",    "TopRight",    "TopCentre",
                                                     "BottomLeft", "BottomRight", "BottomCentre"};
  return detail::NameIn(k, v);
}
inline std::string EnumName(NetworkType v) {
  static constexpr std::array<std::string_view, 8> k{"Admob", "Unity",     "Applovin", "Liftoff",
                                                     "UTM",   "Automatic", "None",     "IronSource"};
  return detail::NameIn(k, v);
}
inline std::string EnumName(InterstitialType v) {
  static constexpr std::array<std::string_view, 5> k{"interstitialResession", "interstitialStatic", "interstitial",
                                                     "appOpen", "UTM"};
  return detail::NameIn(k, v);
}
inline std::string EnumName(RewardedType v) {
  static constexpr std::array<std::string_view, 3> k{"rewarded", "rewardedInterstitial", "UTM"};
  return detail::NameIn(k, v);
}
inline std::string EnumName(AllAdType v) {
  static constexpr std::array<std::string_view, kAllAdTypeCount> k{
      "smallBanner",        "smartBanner",  "largeBanner", "adaptiveBanner", "interstitialResession",
      "interstitialStatic", "interstitial", "appOpen",     "rewarded",       "rewardedInterstitial"};
  return detail::NameIn(k, v);
}

}  // namespace ringside::mediation
