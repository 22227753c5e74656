#pragma once
// Listens to `_ads_manager`'s two outcome callbacks, as a game screen does, and reports each
// raise: "callback ClosedInterstitial", "callback UserEarnedReward(true)".
//
//   GameObject* o = rt.CreateObject("AdLabProbe");
//   o->AddComponent<CallbackProbe>()->report = [&](std::string_view what) { timeline.Line(what); };
//
// It subscribes to the registered `_ads_manager` when enabled (add it once the game scene is up)
// and unsubscribes when disabled. Being the last subscriber, it reports a raise after the
// game's own handlers have run.
#include <functional>
#include <string_view>

#include "ads/mediation/ads_manager.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace ringside::app {

class CallbackProbe : public engine::Component {
 public:
  std::function<void(std::string_view)> report;
  bool subscribed() const { return static_cast<bool>(manager_); }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnClosedInterstitial();
  void OnUserEarnedReward(bool earned);

  engine::Weak<mediation::_ads_manager> manager_;
};

}  // namespace ringside::app
