#pragma once
// `DefaultJoinGameScreen`: the framework's screen with the game's connection-status text, which it
// leaves unchanged; nothing of its own beyond that.
#include "platform/engine/text.h"
#include "platform/fighting/join_game_screen.h"

namespace ringside::flow {

class DefaultJoinGameScreen : public fighting::JoinGameScreen {
 public:
  engine::Weak<engine::Text> connectionStatus;  // authored; left as it is
};

}  // namespace ringside::flow
