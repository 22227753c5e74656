/*
 * Passes two of the ad manager's events on as fixed texts, remembering the manager it subscribed
 * to so that disabling undoes those same subscriptions.
 */
#include "app/common/callback_probe.h"

namespace ringside::app {

void CallbackProbe::OnEnable() {
  mediation::_ads_manager* m = mediation::_ads_manager::Instance();
  // No retry: without a manager the probe stays silent until it is enabled again.
  if (!m) return;
  m->ClosedInterstitial.Subscribe(this, &CallbackProbe::OnClosedInterstitial);
  m->UserEarnedReward.Subscribe(this, &CallbackProbe::OnUserEarnedReward);
  manager_ = m;
}

void CallbackProbe::OnDisable() {
  // Asks the remembered manager, not Instance(), which may by now return another or none.
  if (mediation::_ads_manager* m = manager_.Get()) {
    m->ClosedInterstitial.Unsubscribe(this, &CallbackProbe::OnClosedInterstitial);
    m->UserEarnedReward.Unsubscribe(this, &CallbackProbe::OnUserEarnedReward);
  }
  manager_ = nullptr;
}

void CallbackProbe::OnClosedInterstitial() {
  if (report) report("callback ClosedInterstitial");
}

void CallbackProbe::OnUserEarnedReward(bool earned) {
  if (report) report(earned ? "callback UserEarnedReward(true)" : "callback UserEarnedReward(false)");
}

}  // namespace ringside::app
