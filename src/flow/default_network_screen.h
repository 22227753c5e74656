#pragma once
// `DefaultNetworkScreen`: the network lobby; at Start it shows the device's address and the
// framework's network port in `myInfoText`: "IP: <address>\nPort: <port>".
#include "platform/engine/text.h"
#include "platform/fighting/network_screen.h"

namespace ringside::flow {

class DefaultNetworkScreen : public fighting::NetworkScreen {
 public:
  engine::Weak<engine::Text> myInfoText;  // optional

 protected:
  void Start() override;
};

}  // namespace ringside::flow
