/*
 * Marks the screen as hosting and logs the configured port, or 0 when the framework has no
 * configuration.
 */
#include "platform/fighting/host_game_screen.h"

#include <string>

#include "platform/engine/runtime.h"

namespace ringside::fighting {

void HostGameScreen::StartHostingGame() {
  hosting_ = true;
  const Framework& fw = framework();
  runtime().log().Info("Hosting on port " + std::to_string(fw.config ? fw.config->network.port : 0));
}

}  // namespace ringside::fighting
