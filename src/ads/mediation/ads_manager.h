#pragma once
// `_ads_manager`: the ad wait panel, the two ad outcome callbacks and the run's launch flags.
//
//   if (auto* m = _ads_manager::Instance()) {
//     m->ClosedInterstitial.Subscribe(this, &MainMenu::OnInterstitialClosed);
//     m->ToggleAdWaitPanel(true);
//   }
//
// One instance lives for the whole run: the first object registers itself and is kept alive
// across scene loads; a duplicate brought in by a reloaded scene destroys its own object.
// The adapter raises the callbacks on the registered instance only. `ClosedInterstitial` fires
// when an interstitial is handed to the SDK for display (before the player closes it) and when
// one fails to load; `UserEarnedReward(true)` fires on a granted reward and again when the video
// closes, `UserEarnedReward(false)` when a rewarded video fails to load.
//
// A reward the game owes for a rewarded video is held here, not by the screen that asked for
// the video: the video's notifications may come seconds after the player has left that screen,
// or the scene. `AwaitReward(pay)` before the show; the first `UserEarnedReward(true)` after it
// runs `pay` once, whichever screen is up then (and whether or not one listens); false runs
// nothing and keeps it waiting; a later `AwaitReward` replaces one still waiting. The handler
// that pays is this object's own, subscribed while it is enabled.
//
// Audio: a resume gives the sound back, with the sound-effects switch on, whatever the switch
// says then: in a battle the focus comes back (switching it on) before the resume, and the
// facade, which handles the resume first, has just put back the mute of the focus loss.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/game_object.h"
#include "platform/engine/graphic.h"
#include "platform/engine/runtime.h"

namespace ringside::mediation {

struct MaskableGraphicColorPair {
  engine::Weak<engine::Graphic> maskableGraphic;
  engine::Color color;
};

class _ads_manager : public engine::Component {
 public:
  // Class-wide values (one set per runtime).
  struct Statics {
    bool isLaunched = false;
    bool showedResesion = false;
    engine::Weak<_ads_manager> instance;
  };
  static Statics& statics();
  static _ads_manager* Instance();

  std::int32_t loadingTime = 0;
  engine::Weak<engine::GameObject> adWaitCanvas;
  std::vector<MaskableGraphicColorPair> maskableGraphics;

  engine::Event<bool> UserEarnedReward;
  engine::Event<> ClosedInterstitial;

  void AwaitReward(std::function<void()> pay);
  bool rewardAwaited() const { return static_cast<bool>(owedReward_); }

  void ToggleAdWaitPanel(bool toggle);
  void ToggleMaskable(bool toggle, bool clear);
  void TurnOffAdWaitPanel();
  void init();

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationFocus(bool focusStatus) override;
  void OnApplicationPause(bool isPause) override;

 private:
  void PayOwedReward(bool earned);

  std::function<void()> owedReward_;
};

}  // namespace ringside::mediation
