#pragma once
// `DefaultHostGameScreen`: the framework's screen with the game's connection-status text, which it
// leaves unchanged; nothing of its own beyond that.
#include "platform/engine/text.h"
#include "platform/fighting/host_game_screen.h"

namespace ringside::flow {

class DefaultHostGameScreen : public fighting::HostGameScreen {
 public:
  engine::Weak<engine::Text> connectionStatus;  // authored; left as it is
};

}  // namespace ringside::flow
