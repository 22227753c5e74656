#pragma once
// The network lobby. Network play is not part of this game: the screen reports the device's
// address and the configured port, and hosting or joining connects to nothing.
#include <cstdint>
#include <string>

#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class NetworkScreen : public Screen {
 public:
  std::string GetIp() const { return framework().deviceAddress(); }
  std::int32_t port() const;
  virtual void HostGame() { framework().StartHostGameScreen(); }
  virtual void JoinGame() { framework().StartJoinGameScreen(); }
  virtual void GoToMainMenuScreen() { framework().StartMainMenuScreen(); }
};

}  // namespace ringside::fighting
