/*
 * Writes the device's address and port into the optional label once.
 */
#include "flow/default_network_screen.h"

namespace ringside::flow {

void DefaultNetworkScreen::Start() {
  if (engine::Text* t = myInfoText.Get()) t->set_text("IP: " + GetIp() + "\nPort: " + std::to_string(port()));
}

}  // namespace ringside::flow
