// The fighting framework: a frame of a CPU-vs-CPU battle against an idle frame of the same
// scene with the fight frozen by the framework's pause; and whole battles a second.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/battle_gui.h"
#include "platform/fighting/framework.h"
#include "ratio.h"
#include "scenes/fighting_scene.h"
#include "scenes/fighting_settings.h"

namespace {

using namespace ringside;

const fighting::GlobalConfig& Config() {
  static const fighting::GlobalConfig c =
      scenes::FightingSettings::Load(std::string(RINGSIDE_SOURCE_DIR) + "/config/fighting.toml");
  return c;
}

// The framework's objects with a battle display, a CPU-vs-CPU battle under way.
struct Arena {
  explicit Arena(std::uint64_t seed, double frame = 1.0 / 60) : rt(Options(seed, frame)) {
    fighting::ScreenTemplates t;
    t[static_cast<std::size_t>(fighting::ScreenKind::BattleGUI)] = [](engine::GameObject* parent) -> fighting::Screen* {
      engine::GameObject* o = parent->runtime().CreateObject("Battle", parent);
      o->SetActive(false);
      auto* gui = o->AddComponent<fighting::BattleGUI>();
      for (auto* g : {&gui->player1GUI, &gui->player2GUI}) {
        g->lifeBar = parent->runtime().CreateObject("Life", o)->AddComponent<engine::Slider>();
        g->name = parent->runtime().CreateObject("Name", o)->AddComponent<engine::Text>();
      }
      gui->timer = parent->runtime().CreateObject("Timer", o)->AddComponent<engine::Text>();
      gui->mainAlert = parent->runtime().CreateObject("Alert", o)->AddComponent<engine::Text>();
      return gui;
    };
    scenes::FightingScene::Build(rt, std::move(t), false);
    fw.LoadConfig(Config());
    fw.audio().set_keep(false);
    fw.SetCpuControl(1, true);
    fw.SetCpuControl(2, true);
    // As the game's battle display does: the next round at once unless the match is decided.
    fw.OnRoundEnds.Subscribe(this, &Arena::NextRound);
    Start();
  }
  void NextRound(fighting::Fighter*, fighting::Fighter*) {
    if (!fw.battle()->decided()) fw.StartNewRound();
  }
  static engine::RuntimeOptions Options(std::uint64_t seed, double frame) {
    engine::RuntimeOptions o;
    o.seed = seed;
    o.frame_seconds = frame;
    return o;
  }
  void Start() {
    const auto roster = fw.GetVersusModeSelectableCharacters();
    fw.SetPlayer(1, roster[battles % roster.size()]);
    fw.SetPlayer(2, roster[(battles + 3) % roster.size()]);
    fw.SetStage(&fw.config->stages[battles % fw.config->stages.size()]);
    fw.StartBattle(0);
    ++battles;
  }
  // A frame; a battle that has ended is followed by the next one, so a frame is always of a
  // battle in progress.
  void Frame() {
    rt.Step();
    // While paused the battle never ends, so this costs the same on both sides.
    if (fw.battle()->phase() == fighting::Battle::Phase::Over) Start();
  }
  engine::Runtime rt;
  fighting::Framework& fw = fighting::Framework::Of(rt);
  std::size_t battles = 0;
};

void BM_BattleFrameVsFrozenFrame(benchmark::State& state) {
  Arena fighting(1), frozen(1);
  frozen.rt.AdvanceFrames(200);
  frozen.fw.PauseGame(true);
  fighting.rt.AdvanceFrames(200);
  bench::MeasureRatio(
      state, [&] { fighting.Frame(); }, [&] { frozen.Frame(); }, 2.0);
}
BENCHMARK(BM_BattleFrameVsFrozenFrame);

// Whole battles on one core, one fixed update a frame.
void BM_BattlesPerSecond(benchmark::State& state) {
  Arena a(3, 0.02);
  std::int64_t battles = 0;
  for (auto _ : state) {
    const std::size_t before = a.battles;
    while (a.battles == before) a.Frame();
    ++battles;
  }
  state.counters["battles_per_s"] = benchmark::Counter(static_cast<double>(battles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BattlesPerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
