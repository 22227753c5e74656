#pragma once
// The framework's screens by role, and the template the scene authors for each.
#include <array>
#include <cstdint>
#include <functional>

namespace ringside::engine {
class GameObject;
}

namespace ringside::fighting {

class Screen;

enum class ScreenKind : std::int32_t {
  MainMenu,
  VersusMode,
  GameModeSelection,
  CharacterSelection,
  StageSelection,
  LoadingBattle,
  BattleGUI,
  AfterBattle,
  Options,
  Intro,
  Credits,
  Network,
  HostGame,
  JoinGame,
  ConnectionLost,
};
inline constexpr std::size_t kScreenKinds = 15;

const char* ScreenKindName(ScreenKind kind);

// Builds one screen's object under `parent` and returns its screen component. Build the object
// inactive, with its fields set: the framework activates it, so the screen wakes with its
// fields in place, as a prefab does.
using ScreenTemplate = std::function<Screen*(engine::GameObject* parent)>;
using ScreenTemplates = std::array<ScreenTemplate, kScreenKinds>;

}  // namespace ringside::fighting
