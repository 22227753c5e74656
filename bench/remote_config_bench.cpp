// Applying a configuration answer runs on the main thread, inside a frame: reading it into
// records and rewriting the lists should cost little beyond parsing the JSON itself.
#include <nlohmann/json.hpp>
#include <string>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "ads/mediation/ads_remote_config.h"
#include "ratio.h"

namespace {

using namespace ringside;

// About 1 MiB: every placement title over and over, ten networks each, ids of realistic length.
std::string ConfigurationAnswer() {
  static const char* const kTitles[] = {"SmallBanner", "LargeBanner", "InterstitialResession", "Interstitial",
                                        "AppOpen",     "Rewarded",    "RewardedInterstitial",  "SmartBanner"};
  static const char* const kNetworks[] = {"Applovin", "Admob", "Unity", "Liftoff", "IronSource"};
  nlohmann::json app;
  app["appNetworks"] = nlohmann::json::array();
  for (const char* n : kNetworks) app["appNetworks"].push_back({{"network", n}, {"networkKey", std::string(86, 'k')}});
  app["adSource"] = nlohmann::json::array();
  std::string text;
  for (int s = 0; text.size() < (1u << 20); ++s) {
    // Source s takes title s % 8 and gives all its networks one key that starts with s: source 12
    // is an AppOpen whose keys read "12f3a9c2d41b7e60".
    nlohmann::json source = {{"title", kTitles[s % 8]}, {"networks", nlohmann::json::array()}};
    // Ten entries over five names, so each network appears twice in a source.
    for (int n = 0; n < 10; ++n)
      source["networks"].push_back({{"title", kNetworks[n % 5]}, {"adKey", std::to_string(s) + "f3a9c2d41b7e60"}});
    app["adSource"].push_back(std::move(source));
    // A dump serializes everything built so far, so the size is taken only at every 64th source;
    // the loop can end only right after such a dump, which leaves the answer at 1 MiB or up to 64
    // sources more.
    if (s % 64 == 0) text = nlohmann::json({{"apps", {app}}}).dump();
  }
  return nlohmann::json({{"apps", {app}}}).dump();
}

void ApplyVsParse(benchmark::State& state, bool debugLog) {
  engine::Runtime rt;
  rt.log().SetCapture(false);
  auto* facade = rt.CreateObject("AdsManagerGeneral")->AddComponent<mediation::AdsManagerGeneral>();
  facade->isDebugLog = debugLog;
  rt.CreateObject("AdsManager_Applovin")->AddComponent<applovin::AdsManager_Applovin>();
  mediation::AdsRemoteConfig remote(rt, facade->MakeRemoteConfigHost());
  // Built once, ahead of the timing, so that both sides read the same text and neither pays for
  // making it.
  const std::string answer = ConfigurationAnswer();
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
  ringside::bench::MeasureRatio(
      state, [&] { remote.GetQuerryResult(answer); }, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(answer)); },
      2.0, 3);
  // Each LargeBanner source carries ten networks. The title recurs through the answer and the
  // answer is applied again and again, so a list that was appended to would miss 10 just as an
  // ignored answer would.
  if (facade->largeBannerList.size() != 10) state.SkipWithError("the answer was not applied");
}

void BM_ApplyConfigurationVsParse(benchmark::State& state) { ApplyVsParse(state, false); }
// Same answer and same 2.0 limit, so the debug log has to fit in the same allowance over the
// parse.
void BM_ApplyConfigurationWithDebugLogVsParse(benchmark::State& state) { ApplyVsParse(state, true); }
BENCHMARK(BM_ApplyConfigurationVsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyConfigurationWithDebugLogVsParse)->Unit(benchmark::kMillisecond);

}  // namespace
