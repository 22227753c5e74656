#pragma once
// What a tester sees of the ad stack, read off the running game: the loading overlay, the ad
// wait panel, each banner and MRec on screen with its position, the plates behind them, the
// facade's priority lists and the adapter's ad unit ids.
//
//   AdStackView view(rt, sdk);
//   rt.Step();
//   for (const std::string& change : view.Changes()) timeline.Line(change);
//   //  "overlay on", "banner banner-1 shown at TopCenter", "plate BannerBG hidden", ...
//   for (const std::string& line : view.Report()) ...   // the full picture, for `state`
//
// Changes() compares with what the previous call saw (the first call with "nothing on screen,
// empty lists") and returns one line per difference, in a fixed order: scene, overlay, wait
// panel, banners, MRecs, plates, lists, ad unit ids. Only reads: it never calls an operation of
// the game (the facade's LoadingAdBG() would log), so watching changes nothing.
//
// The runtime and the SDK must outlive the view. Objects are looked up on every call, so a
// missing or destroyed object simply reads as absent.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ui_types.h"
#include "platform/maxsdk/simulated_sdk.h"

namespace ringside::engine {
class Runtime;
}  // namespace ringside::engine
namespace ringside::mediation {
class AdsManagerGeneral;
class _ads_manager;
}  // namespace ringside::mediation

namespace ringside::app {

class AdStackView {
 public:
  AdStackView(engine::Runtime& runtime, maxsdk::SimulatedSdk& sdk);

  std::vector<std::string> Changes();
  std::vector<std::string> Report();

  // Whether the facade's loading overlay, and the ad wait panel, are up right now.
  static bool OverlayUp(engine::Runtime& runtime);
  static bool WaitPanelUp(engine::Runtime& runtime);

  // The same two questions for a watcher that asks every frame: the registered facade and
  // manager are reached without looking them up each time, and the overlay is looked for by
  // name only while one of the facade's children is up. The runtime must outlive it.
  class PanelWatch {
   public:
    explicit PanelWatch(engine::Runtime& runtime) : runtime_(runtime) {}
    bool OverlayUp();
    bool WaitPanelUp();

   private:
    engine::Runtime& runtime_;
    const engine::Weak<mediation::AdsManagerGeneral>* facade_ = nullptr;  // the registered one
    const engine::Weak<mediation::_ads_manager>* manager_ = nullptr;
  };

 private:
  struct Banner {
    bool visible = false;
    maxsdk::BannerPosition position = maxsdk::BannerPosition::TopLeft;
    bool operator==(const Banner&) const = default;
  };
  struct Plate {
    bool shown = false;
    engine::Vector2 position;
    engine::Vector2 anchor;
    bool operator==(const Plate&) const = default;
  };
  struct State {
    int scene = -1;
    bool overlay = false;
    bool waitPanel = false;
    std::map<std::string, Banner> banners, mrecs;  // by ad unit id
    Plate bannerPlate, mrecPlate;
    // (field name, value) in the order the facade and the adapter declare them:
    // ("smallBannerList", "[Applovin, Admob]"), ("BannerID", "banner-1").
    std::vector<std::pair<std::string, std::string>> lists, ids;
  };

  State Observe();
  static void DiffBanners(const char* kind, const std::map<std::string, Banner>& before,
                          const std::map<std::string, Banner>& after, std::vector<std::string>& out);
  static void DiffPlate(const char* name, const Plate& before, const Plate& after, std::vector<std::string>& out);
  static std::string PlateText(const char* name, const Plate& p);

  engine::Runtime& runtime_;
  maxsdk::SimulatedSdk& sdk_;
  std::set<std::string> bannerIds_, mrecIds_;  // every id the adapter has used
  State last_;
};

}  // namespace ringside::app
