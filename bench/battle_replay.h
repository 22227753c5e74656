#pragma once
// What the fights of a run cost alone: each battle the run recorded (fighters, stage, seed, the
// difficulty of player 2's AI and player 1's presses) fought again through the framework, with
// no screen, ad, store or player around it, on this thread's processor time.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/framework.h"
#include "scenes/fighting_scene.h"

namespace ringside::bench {

inline double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct ReplayCost {
  double cpu_s = 0;
  std::int64_t frames = 0;  // engine frames stepped, one fixed update each
  std::int64_t battles = 0;
};

// The framework's host alone in a runtime (no screen, ad network or store), one fixed update a
// frame; each battle begun from its record, a new round as soon as one ends (the session's wait
// for a tap is no fight), the next battle once it is over.
struct ReplayArena {
  engine::Runtime rt{Options()};
  fighting::Framework& fw = fighting::Framework::Of(rt);

  explicit ReplayArena(const fighting::GlobalConfig& config) {
    rt.log().SetCapture(false);
    scenes::FightingScene::Build(rt, {}, false);
    fw.LoadConfig(config);
    fw.audio().set_keep(false);
    fw.OnRoundEnds.Subscribe(this, &ReplayArena::NextRound);
  }
  static engine::RuntimeOptions Options() {
    engine::RuntimeOptions o;
    o.frame_seconds = o.fixed_step_seconds;
    return o;
  }
  void NextRound(fighting::Fighter*, fighting::Fighter*) {
    if (!fw.battle()->decided()) fw.StartNewRound();
  }
};

inline ReplayCost ReplayBattles(const fighting::GlobalConfig& config, const std::vector<fighting::BattleRecord>& records) {
  ReplayArena arena(config);
  ReplayCost cost;
  const double c0 = ThreadCpuSeconds();
  for (const fighting::BattleRecord& r : records) {
    arena.fw.StartReplay(r);
    for (std::int64_t guard = 0; arena.fw.battle()->phase() != fighting::Battle::Phase::Over && guard < 1'000'000;
         ++guard) {
      arena.rt.Step();
      ++cost.frames;
    }
    ++cost.battles;
  }
  cost.cpu_s = ThreadCpuSeconds() - c0;
  return cost;
}

}  // namespace ringside::bench
