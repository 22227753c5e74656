// The simulator's verdict against a game with a fault put in: each fault below, built into the
// game by a component that only this test adds, must come out of `simulate` as a broken invariant
// of its kind, with exit status 1 and a command that replays the session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ads/mediation/ads_manager.h"
#include "app/player/screen_reader.h"
#include "app/run/game_run.h"
#include "app/run/simulate.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "platform/engine/button.h"
#include "platform/fighting/framework.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "services/saved_keys.h"
#include "support/shipped_game.h"

namespace {

using namespace ringside;
using After = battle::DefaultVersusModeAfterBattleScreen;

// Each fault acts at one of four points in GameFault. The three win faults act once when a won
// battle's screen appears, and PaysAFailedVideo acts on the reward event. The three doubling
// faults replace the callback left waiting when the doubling button is clicked, and the last two
// strip listeners from buttons in every Update.
enum class Fault {
  DoublingPaysTwice,
  PaysOnRewardAndOnClose,
  WinPaysTwice,
  PaysAFailedVideo,
  VersusNeverMovesOn,
  WinPaysNothing,
  DoublingNeverPays,
  LevelsNeverRaised,
  NextDoesNothing,
};

// Writes the saved cash directly, past the game's own payment code. A negative amount takes coins
// back, which is how WinPaysNothing cancels a win.
void AddCash(engine::Runtime& rt, std::int32_t coins) {
  services::SavedKeys keys(rt.prefs());
  keys.set_cash(keys.cash() + coins);
}

// The game with one fault: it works on the game's own objects as a wrong line of its code would.
class GameFault : public engine::Component {
 public:
  Fault fault{};

 protected:
  void Update() override {
    engine::Runtime& rt = runtime();
    // The manager may not exist yet, so this retries each frame until it does. A filled ads_ then
    // stops a second subscription, which would pay the coins twice per event.
    if (fault == Fault::PaysAFailedVideo && !ads_.Get())
      if (mediation::_ads_manager* ads = mediation::_ads_manager::Instance()) {
        ads->UserEarnedReward.Subscribe(this, &GameFault::OnReward);
        ads_ = ads;
      }
    After* screen = After::instance();
    // Update sees the same screen for many frames. Remembering it in seen_ makes Won run once per
    // screen, so a payout fault changes the cash once per win.
    if (screen && screen != seen_.Get()) {
      seen_ = screen;
      if (fighting::Framework::Of(rt).isLevelComplete) Won(*screen);
    }
    // Sampled only while no after-battle screen is up, so the value from before the win survives
    // until Won writes it back. With 4 saved before the win and 5 after it, Won restores 4.
    if (!screen) levelsBefore_ = services::SavedKeys(rt.prefs()).levels();
    if (screen) HookDoubling(*screen);
    if (fault == Fault::VersusNeverMovesOn || fault == Fault::NextDoesNothing) DeadenButtons();
  }
  void OnDestroy() override {
    if (mediation::_ads_manager* ads = ads_.Get()) ads->UserEarnedReward.Unsubscribe(this, &GameFault::OnReward);
  }

 private:
  void Won(After& screen) {
    engine::Runtime& rt = runtime();
    // With a reward of 100, WinPaysTwice adds a further 100 to what the game pays, and
    // WinPaysNothing takes 100 away so that the win nets zero.
    if (fault == Fault::WinPaysTwice) AddCash(rt, screen.reward());
    if (fault == Fault::WinPaysNothing) AddCash(rt, -screen.reward());
    if (fault == Fault::LevelsNeverRaised) services::SavedKeys(rt.prefs()).set_levels(levelsBefore_);
  }

  // Needs no check of the fault, because Update subscribes it for PaysAFailedVideo alone. It pays
  // the reward when the event says nothing was earned and an after-battle screen is up.
  void OnReward(bool earned) {
    if (After* screen = After::instance(); !earned && screen) AddCash(runtime(), screen->reward());
  }

  // Heard after the screen's own listener: what it left waiting with `_ads_manager` is replaced.
  void HookDoubling(After& screen) {
    engine::GameObject* control = screen._2xButton.Get();
    auto* button = control ? control->GetComponent<engine::Button>() : nullptr;
    // Without the hooked_ check, every frame would add another listener to the same button. A new
    // screen's control differs from the remembered one and gets its own listener.
    if (!button || hooked_.Get() == control) return;
    hooked_ = control;
    // The screen is held weakly and checked at the click, since it may be gone by then. The reward
    // is also read at the click, not when the listener is added.
    button->onClick.AddListener([rt = &runtime(), f = fault, screen = engine::Weak<After>(&screen)] {
      mediation::_ads_manager* ads = mediation::_ads_manager::Instance();
      if (!ads || !screen.Get()) return;
      const std::int32_t coins = screen.Get()->reward();
      if (f == Fault::DoublingNeverPays) ads->AwaitReward({});
      if (f == Fault::DoublingPaysTwice) ads->AwaitReward([rt, coins] { AddCash(*rt, 2 * coins); });
      // The first call pays and registers a second callback, so the next call pays again. For a
      // reward of 100 that is two payments of 100, where DoublingPaysTwice makes one of 200.
      if (f == Fault::PaysOnRewardAndOnClose)
        ads->AwaitReward([rt, coins, ads] {
          AddCash(*rt, coins);
          ads->AwaitReward([rt, coins] { AddCash(*rt, coins); });  // and once more on the next
        });
    });
  }

  // Runs every frame, so buttons that appear later lose their listeners too. The versus screen
  // loses those of all its buttons, the after-battle screen only those whose path contains "Next"
  // or whose label contains "NEXT".
  void DeadenButtons() {
    const std::optional<app::ScreenView> view = app::ReadScreen(runtime());
    if (!view) return;
    for (const app::UiButton& b : view->buttons) {
      const bool next = b.path.find("Next") != std::string::npos || b.label.find("NEXT") != std::string::npos;
      if ((fault == Fault::VersusNeverMovesOn && view->name == "versus mode") ||
          (fault == Fault::NextDoesNothing && view->name == "after battle" && next))
        b.button->onClick.RemoveAllListeners();
    }
  }

  engine::Weak<After> seen_;
  engine::Weak<engine::GameObject> hooked_;
  engine::Weak<mediation::_ads_manager> ads_;
  std::int32_t levelsBefore_ = 0;
};

const scenes::GameSettings& Settings() { return ringside::testing::ShippedGame(); }

TEST(SimulateVerdict, ReportsEachFaultPutIntoTheGame) {
  // A copy in which the rewarded unit never fills, so that a video fails and OnReward has an
  // unearned reward to pay for. The cases point into it, so it must outlive the loop.
  scenes::GameSettings noVideo = Settings();
  noVideo.network.units["reward-1"].fill = maxsdk::UnitConfig::Fill::Never;
  const struct {
    const char* name;
    Fault fault;
    const char* kind;
    const scenes::GameSettings* settings;
  } cases[] = {
      {"the doubling pays twice", Fault::DoublingPaysTwice, "wrong payout: ", &Settings()},
      {"pays on reward and on close", Fault::PaysOnRewardAndOnClose, "wrong payout: ", &Settings()},
      {"a win pays twice", Fault::WinPaysTwice, "wrong payout: ", &Settings()},
      {"pays a failed video", Fault::PaysAFailedVideo, "wrong payout: ", &noVideo},
      {"versus screen never moves on", Fault::VersusNeverMovesOn, "stuck flow: ", &Settings()},
      {"a win pays nothing", Fault::WinPaysNothing, "wrong payout: ", &Settings()},
      {"the doubling never pays", Fault::DoublingNeverPays, "wrong payout: ", &Settings()},
      {"\"levels\" is never raised", Fault::LevelsNeverRaised, "wrong payout: \"levels\"", &Settings()},
      {"NEXT on the after-battle screen does nothing", Fault::NextDoesNothing, "stuck flow: ", &Settings()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::SimulateOptions o;
    o.sessions = 2;
    o.seed = 5;
    o.profile = "watcher";                    // takes every doubling it is offered
    o.settingsFile = "config/ringside.toml";  // named in the replay commands, never read: the settings are in memory
    o.settingsHash = "in memory";
    // The holder must survive scene loads, or the fault would vanish at the first scene change.
    // The fault is set after AddComponent, so GameFault reads it in Update.
    o.prepare = [f = c.fault](app::GameRun& run) {
      engine::GameObject* holder = run.runtime().CreateObject("Fault");
      run.runtime().DontDestroyOnLoad(holder);
      holder->AddComponent<GameFault>()->fault = f;
    };
    // open_memstream sets the buffer and size reliably only after a flush or close, so the text is
    // copied after fclose. The buffer is then the caller's to free.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::FILE* err = std::tmpfile();
    const int status = app::RunSimulate(*c.settings, o, out, err);
    std::fclose(out);
    std::fclose(err);
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find(c.kind), std::string::npos) << text;
    EXPECT_NE(text.find("replay: ringside simulate --settings config/ringside.toml --sessions 2 --seed 5 --profile "
                        "watcher --session "),
              std::string::npos)
        << text;
  }
}

// The replay command's `--session K` plays exactly session K of the run: the same broken invariants.
TEST(SimulateVerdict, ASessionReplaysAlone) {
  app::SimulateOptions o;
  o.sessions = 3;
  o.seed = 5;
  o.chaos = true;
  o.prepare = [](app::GameRun& run) {
    engine::GameObject* holder = run.runtime().CreateObject("Fault");
    run.runtime().DontDestroyOnLoad(holder);
    holder->AddComponent<GameFault>()->fault = Fault::WinPaysNothing;
  };
  std::vector<app::SessionRow> all, one;
  app::Simulate(Settings(), o, {}, [&](const app::SessionRow& r) { all.push_back(r); });
  // Sessions count from zero, so 2 selects the third, which is compared with all[2].
  o.session = 2;
  app::Simulate(Settings(), o, {}, [&](const app::SessionRow& r) { one.push_back(r); });
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(one[0], all[2]);
  EXPECT_FALSE(one[0].violations.empty());
}

// The same sessions with no fault put in: nothing to report, so the faults above are the faults'.
TEST(SimulateVerdict, TheGameAsBuiltPassesTheSameSessions) {
  app::SimulateOptions o;
  o.sessions = 2;
  o.seed = 5;
  o.profile = "watcher";
  const app::Totals t = app::Simulate(Settings(), o);
  EXPECT_EQ(t.wrongPayouts + t.stuckFlows + t.exceptions, 0);
  // Guards against an empty pass: with no doubling watched, the zero counts above would say
  // nothing about the doubling faults.
  EXPECT_GT(t.rewardTrue, 0) << "doublings were watched";
}

}  // namespace
