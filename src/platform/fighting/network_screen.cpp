/*
 * Reads the configured port, giving 0 while the framework has no configuration.
 */
#include "platform/fighting/network_screen.h"

namespace ringside::fighting {

std::int32_t NetworkScreen::port() const {
  const Framework& fw = framework();
  return fw.config ? fw.config->network.port : 0;
}

}  // namespace ringside::fighting
