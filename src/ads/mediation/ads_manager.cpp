#include "ads/mediation/ads_manager.h"

#include "battle/managergame.h"
#include "platform/engine/rect_transform.h"
#include "platform/fighting/framework.h"

namespace ringside::mediation {

using engine::Runtime;

_ads_manager::Statics& _ads_manager::statics() { return Runtime::Current()->Statics<Statics>(); }

_ads_manager* _ads_manager::Instance() {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  Statics& s = rt->Statics<Statics>();
  if (!s.instance) s.instance = rt->FindObjectOfType<_ads_manager>();
  return s.instance.Get();
}

void _ads_manager::Awake() {
  Statics& s = runtime().Statics<Statics>();
  if (!s.instance) {
    s.instance = this;
    runtime().DontDestroyOnLoad(gameObject());
  } else if (s.instance.Get() != this) {
    runtime().Destroy(gameObject());
  }
}

void _ads_manager::Start() {
  Invoke([this] { init(); }, 1.0f);
}

void _ads_manager::init() { runtime().Statics<Statics>().isLaunched = true; }

void _ads_manager::OnEnable() {
  ClosedInterstitial.Subscribe(this, &_ads_manager::TurnOffAdWaitPanel);
  UserEarnedReward.Subscribe(this, &_ads_manager::PayOwedReward);
}

void _ads_manager::OnDisable() {
  ClosedInterstitial.Unsubscribe(this, &_ads_manager::TurnOffAdWaitPanel);
  UserEarnedReward.Unsubscribe(this, &_ads_manager::PayOwedReward);
}

void _ads_manager::AwaitReward(std::function<void()> pay) { owedReward_ = std::move(pay); }

void _ads_manager::PayOwedReward(bool earned) {
  if (!earned || !owedReward_) return;
  // Cleared before it runs: a video's second notification, or one raised from inside `pay`,
  // finds nothing owed.
  const std::function<void()> pay = std::move(owedReward_);
  owedReward_ = nullptr;
  pay();
}

void _ads_manager::TurnOffAdWaitPanel() { ToggleAdWaitPanel(false); }

void _ads_manager::ToggleAdWaitPanel(bool toggle) {
  ToggleMaskable(toggle, true);
  _ads_manager* registered = Instance();
  if (!registered) return;
  engine::GameObject* panel = registered->adWaitCanvas.Get();
  if (!panel) return;
  auto* rect = panel->GetComponent<engine::RectTransform>();
  if (!rect) return;
  rect->anchoredPosition = {rect->anchoredPosition.x, toggle ? 0.0f : -10000.0f};
  panel->SetActive(toggle);
}

void _ads_manager::ToggleMaskable(bool toggle, bool clear) {
  _ads_manager* registered = Instance();
  if (!registered) return;
  for (const auto& pair : registered->maskableGraphics) {
    engine::Graphic* g = pair.maskableGraphic.Get();
    if (!g) continue;
    if (toggle) {
      g->set_color(pair.color);
    } else {
      g->set_color(clear ? engine::Color{0, 0, 0, 0} : engine::Color{0, 0, 0, 1});
    }
  }
}

void _ads_manager::OnApplicationFocus(bool focusStatus) {
  auto& fw = fighting::Framework::Of(runtime());
  battle::managergame* battle = battle::managergame::instance();
  // The in-battle manager lives in the game scene for the whole run, so "in a battle" is also
  // the framework's battle being under way: focus changes in the menus leave the audio alone.
  if (!fw.config || !battle || !battle->pausepanel || !fw.battle()) return;
  auto& app = runtime().app();
  if (focusStatus && !fw.isRoundComplete) {
    if (!fw.config->soundfx) {
      app.set_audio_paused(false);
      fw.config->soundfx = true;
    }
  } else if (fw.config->soundfx) {
    app.set_audio_paused(true);
    fw.config->soundfx = false;
  }
}

void _ads_manager::OnApplicationPause(bool isPause) {
  auto& fw = fighting::Framework::Of(runtime());
  if (!fw.config) return;
  auto& app = runtime().app();
  if (isPause) {
    if (fw.config->soundfx) {
      app.set_audio_paused(true);
      fw.config->soundfx = false;
    }
  } else if (!fw.config->soundfx || app.audio_paused()) {
    // The facade has just put back the audio pause it saved when the ad paused the game, and
    // in a battle that is the mute of the focus loss just before. When the focus came back
    // first it has switched the sound effects on already, so the switch alone would leave the
    // game silent for the rest of the run.
    app.set_audio_paused(false);
    fw.config->soundfx = true;
  }
}

}  // namespace ringside::mediation
