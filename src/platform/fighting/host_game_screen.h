#pragma once
// Waits for a peer that never comes: hosting opens no socket.
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"

namespace ringside::fighting {

class HostGameScreen : public Screen {
 public:
  // Logs "Hosting on port <port>"; nothing listens.
  virtual void StartHostingGame();
  virtual void StopHostingGame() { framework().StartNetworkGameScreen(); }
  bool hosting() const { return hosting_; }

 private:
  bool hosting_ = false;
};

}  // namespace ringside::fighting
