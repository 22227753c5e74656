#pragma once
// `DefaultConnectionLostScreen`: the framework's screen as it stands; the game adds nothing to it.
#include "platform/fighting/connection_lost_screen.h"

namespace ringside::flow {

class DefaultConnectionLostScreen : public fighting::ConnectionLostScreen {};

}  // namespace ringside::flow
