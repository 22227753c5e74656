#pragma once
// The authored scenes, by build index: 0 splash, 1 loading, 2 game.
//
//   GameScenes::Register(rt, SceneData{});
//   rt.LoadScene(GameScenes::kSplash);
#include <cstdint>

#include "platform/engine/runtime.h"

namespace ringside::scenes {

// What the scenes' author sets on the objects.
struct SceneData {
  std::int32_t adsManagerLoadingTime = 3;     // `_ads_manager`: start delay of the boot pass
  std::int32_t loadingScreenLoadingTime = 2;  // `LoadingScreen`: start delay of later passes
};

class GameScenes {
 public:
  static constexpr int kSplash = 0;
  static constexpr int kLoading = 1;
  static constexpr int kGame = 2;

  static void Register(engine::Runtime& rt, const SceneData& data);

 private:
  static void BuildSplash(engine::Runtime& rt);
  static void BuildLoading(engine::Runtime& rt, const SceneData& data);
  static void BuildGame(engine::Runtime& rt);
};

}  // namespace ringside::scenes
