// Every screen places its banner through the facade, and a battle asks for one each round: the
// facade's routing (hide, priority list pick, readiness check) must stay a small multiple of the
// adapter's own banner request it ends in. Both sides run against the simulated SDK, log off.
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "platform/engine/runtime.h"
#include "platform/maxsdk/simulated_sdk.h"
#include "ratio.h"

namespace {

using namespace ringside;
using Adapter = applovin::AdsManager_Applovin;
using mediation::AdsManagerGeneral;

void BM_AutomaticSmallBannerFacadeVsAdapter(benchmark::State& state) {
  const std::filesystem::path meminfo =
      std::filesystem::temp_directory_path() / ("ringside-facade-bench-meminfo-" + std::to_string(::getpid()));
  std::ofstream(meminfo) << "MemTotal: 8000000 kB\nMemAvailable: 4000000 kB\n";

  engine::Runtime rt;
  rt.log().SetCapture(false);
  rt.app().set_meminfo_path(meminfo);
  rt.app().set_system_memory_mb(4096);
  maxsdk::SimulatedSdkConfig cfg;
  cfg.initDelaySeconds = 0.1;
  cfg.defaults.loadLatencySeconds = 0.1;
  maxsdk::SimulatedSdk& sdk = maxsdk::SimulatedSdk::Install(rt, cfg);

  Adapter* adapter = nullptr;
  AdsManagerGeneral* facade = nullptr;
  rt.RegisterScene(0, [&](engine::Runtime& r) {
    adapter = r.CreateObject("AdsManager_Applovin")->AddComponent<Adapter>();
    adapter->BannerID = "banner-1";
    adapter->isBanner = true;
    adapter->isAutoInitilize = true;
    auto* obj = r.CreateObject("AdsManagerGeneral");
    r.CreateObject("LoadingAdBG", obj)->SetActive(false);
    facade = obj->AddComponent<AdsManagerGeneral>();
    facade->smallBannerList = {mediation::NetworkType::Applovin};
  });
  rt.LoadScene(0);
  rt.AdvanceSeconds(0.5);
  adapter->IsBannerLoaded(Adapter::BannerType::SmallBannerType);
  rt.AdvanceSeconds(0.5);
  if (!adapter->IsBannerLoaded(Adapter::BannerType::SmallBannerType)) {
    state.SkipWithError("banner did not load");
    return;
  }

  // The simulated SDK keeps a timeline of every call; both sides trim it alike.
  int calls = 0;
  auto trim = [&] {
    if (++calls % 4096 == 0) sdk.clear_trace();
  };
  ringside::bench::MeasureRatio(
      state,
      [&] {
        facade->ShowBanner(mediation::BannerType::smallBanner, mediation::BannerPosition::TopCentre,
                           mediation::NetworkType::Automatic);
        trim();
      },
      [&] {
        adapter->ShowBanner(Adapter::BannerType::SmallBannerType, Adapter::BannerPosition::TopCenter);
        trim();
      },
      5.0);
  state.counters["banner_visible"] = sdk.banner("banner-1")->visible ? 1 : 0;
  std::filesystem::remove(meminfo);
}
BENCHMARK(BM_AutomaticSmallBannerFacadeVsAdapter);

}  // namespace
