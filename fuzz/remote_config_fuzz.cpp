// Feeds arbitrary bytes to both answer handlers of the remote ad configuration, as a hostile
// server could, and checks that an answer which does not parse changes nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "ads/mediation/ads_remote_config.h"
#include "ads/mediation/remote_config_records.h"

namespace {

using namespace ringside;
using mediation::AdsManagerGeneral;
using mediation::AllAdType;

struct World {
  engine::Runtime rt;  // no data folder: the token stays in memory
  AdsManagerGeneral* facade = nullptr;
  applovin::AdsManager_Applovin* adapter = nullptr;
  mediation::AdsRemoteConfig* remote = nullptr;

  World() {
    rt.log().SetCapture(false);
    facade = rt.CreateObject("AdsManagerGeneral")->AddComponent<AdsManagerGeneral>();
    facade->isDebugLog = true;  // the log texts are built from the answer too
    adapter = rt.CreateObject("AdsManager_Applovin")->AddComponent<applovin::AdsManager_Applovin>();
    // The facade's own, as the game uses it. No endpoint: a token that parses leads to a query
    // that the transport refuses at once.
    remote = &facade->remoteConfig();
  }

  std::array<AdsManagerGeneral::NetworkList, mediation::kAllAdTypeCount> Lists() {
    std::array<AdsManagerGeneral::NetworkList, mediation::kAllAdTypeCount> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = *facade->GetList(static_cast<AllAdType>(i));
    return out;
  }
};

bool Parses(const std::string& text) {
  try {
    return !mediation::ParseBaseData(text).apps.empty();
  } catch (const mediation::RemoteConfigError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World w;
  const std::string text(reinterpret_cast<const char*>(data), size);

  w.remote->GetTokenResult(text);

  w.facade->smallBannerList = {mediation::NetworkType::Admob};
  const auto before = w.Lists();
  w.remote->GetQuerryResult(text);
  if (w.Lists() != before && !Parses(text)) std::abort();  // a refused answer must change nothing

  w.rt.Step();  // handles whatever the transport posted back
  return 0;
}
