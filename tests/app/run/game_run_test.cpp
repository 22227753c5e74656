// `ringside run`'s ways out (PlayPrinted): however the run ends, its summary and its broken
// invariants are printed and decide the exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/run/game_run.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "platform/engine/preference_store.h"
#include "scenes/fighting_settings.h"
#include "scenes/game_settings.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The fault put in: seven coins appear from nowhere a second after the game scene is up (a
// payout with no win), then `end` runs on every frame until it has ended the run.
class Fault : public engine::Component {
 public:
  std::function<bool(engine::Runtime&)> end;  // true once it has acted

 protected:
  void Update() override {
    engine::Runtime& rt = runtime();
    if (!paid_ && rt.unscaledTime() > 7.5) {
      paid_ = true;
      rt.prefs().SetInt("cash", rt.prefs().GetInt("cash", 0) + 7);
    }
    if (paid_ && !done_) done_ = end(rt);
  }

 private:
  bool paid_ = false, done_ = false;
};

TEST(RunWaysOut, EveryEndPrintsTheSummaryAndTheInvariants) {
  scenes::GameSettings settings;
  settings.fighting = scenes::FightingSettings::Load(RINGSIDE_SOURCE_DIR "/config/fighting.toml");
  const struct {
    const char* name;
    std::function<bool(engine::Runtime&)> end;
    const char* stopped;
    bool processEnded;
  } cases[] = {
      // The system closes the application on the after-battle screen, whose quit handler ends
      // the process at once, in the middle of the run.
      {"the game ends its process",
       [](engine::Runtime& rt) {
         if (!battle::DefaultVersusModeAfterBattleScreen::instance()) return false;
         rt.NotifyApplicationQuit();
         return true;
       },
       "stopped: the game ended its process\n", true},
      {"the game quits",
       [](engine::Runtime& rt) {
         rt.app().Quit();
         return true;
       },
       "stopped: the player quit the game\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RunFolders folders;
    GameRun run(settings, {.seed = 3, .data_dir = folders.data, .device_dir = folders.device, .seconds = 600});
    engine::GameObject* fault = run.runtime().CreateObject("Fault");
    run.runtime().DontDestroyOnLoad(fault);
    fault->AddComponent<Fault>()->end = c.end;

    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    const int status = PlayPrinted(run, out, /*realtime=*/false);
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);

    EXPECT_EQ(status, 1) << text;
    EXPECT_TRUE(Contains(text, c.stopped)) << text;
    EXPECT_TRUE(Contains(text, "\ncoins paid ")) << text;
    EXPECT_TRUE(Contains(text, "\ninvariant broken: wrong payout: \"cash\" 7, the rule says 0 (+7) (no battle yet)\n"))
        << text;
    EXPECT_EQ(Contains(text, "  the game ended its process\n"), c.processEnded) << text;
    EXPECT_LT(run.runtime().unscaledTime(), 120) << "the run ended there, not at its 600 s";
  }
}

}  // namespace
}  // namespace ringside::app
