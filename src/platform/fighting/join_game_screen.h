#pragma once
// Joining finds no peer: it goes straight to the connection-lost screen.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class JoinGameScreen : public Screen {
 public:
  virtual void JoinGame() { framework().StartConnectionLostScreen(); }
  virtual void GoToNetworkGameScreen() { framework().StartNetworkGameScreen(); }
};

}  // namespace ringside::fighting
