// The observer holds the store's "cash" and "levels" against its ledger only when one of them has
// moved. A payout the game gets wrong without touching the store (the ledger alone moves) must
// still be told in the frame it happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ads/mediation/ads_manager.h"
#include "app/player/player_profile.h"
#include "app/run/game_run.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "platform/engine/button.h"
#include "platform/fighting/framework.h"
#include "scenes/game_settings.h"
#include "services/saved_keys.h"
#include "support/shipped_game.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

using After = battle::DefaultVersusModeAfterBattleScreen;

enum class Fault {
  WinLeavesTheStore,   // the after-battle screen's payout undone in the frame it is made
  DoublingPaysNothing  // the doubling's video earns its reward and nothing is paid
};

// The game with one fault, as a wrong line of its code would have it.
class GameFault : public engine::Component {
 public:
  Fault fault{};

 protected:
  void Update() override {
    services::SavedKeys keys(runtime().prefs());
    After* screen = After::instance();
    if (!screen) {
      cash_ = keys.cash();
      levels_ = keys.levels();
      return;
    }
    if (screen == seen_.Get()) return;
    seen_ = screen;
    if (fault == Fault::WinLeavesTheStore && fighting::Framework::Of(runtime()).isLevelComplete)
      keys.set_progress(levels_, cash_);
    engine::GameObject* control = screen->_2xButton.Get();
    auto* button = control ? control->GetComponent<engine::Button>() : nullptr;
    if (fault == Fault::DoublingPaysNothing && button)
      button->onClick.AddListener([] {
        if (mediation::_ads_manager* ads = mediation::_ads_manager::Instance()) ads->AwaitReward({});
      });
  }

 private:
  engine::Weak<After> seen_;
  std::int32_t cash_ = 0, levels_ = 0;
};

TEST(PlayObserver, TellsAWrongPayoutInTheFrameTheFiguresPartWays) {
  const struct {
    const char* name;
    Fault fault;
  } cases[] = {
      {"a win leaves the store as it was", Fault::WinLeavesTheStore},
      {"the doubling pays nothing", Fault::DoublingPaysNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RunFolders folders;
    GameRun run(testing::ShippedGame(), {.seed = 5,
                                         .data_dir = folders.data,
                                         .device_dir = folders.device,
                                         .profile = FindProfile("watcher"),
                                         .seconds = 900});
    engine::Runtime& rt = run.runtime();
    engine::GameObject* holder = rt.CreateObject("Fault");
    rt.DontDestroyOnLoad(holder);
    holder->AddComponent<GameFault>()->fault = c.fault;
    const PlayObserver& observer = run.observer();
    const std::vector<std::string>& told = run.observer().stats().violations;
    run.Boot();
    // Told in the first frame after which the store and the rule disagree, and not before.
    std::int64_t parted = -1;
    while (parted < 0 && run.Step()) {
      services::SavedKeys keys(rt.prefs());
      const bool apart = keys.cash() != observer.ledger().cash() || keys.levels() != observer.ledger().levels();
      if (apart) parted = rt.frameCount();
      ASSERT_EQ(told.empty(), !apart) << "frame " << rt.frameCount();
    }
    ASSERT_GE(parted, 0) << "the fault never showed";
    EXPECT_EQ(told.front().rfind("wrong payout: \"cash\" ", 0), 0u) << told.front();
  }
}

}  // namespace
}  // namespace ringside::app
