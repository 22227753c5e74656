#pragma once
// A scene that cannot run as built. A scene builder throws it; the load passes it on to whoever
// loaded or stepped the runtime (every other error of a builder is logged and the load goes on).
// The runtime is left as the failed load left it: the caller ends the run.
#include <stdexcept>

namespace ringside::engine {

class SceneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ringside::engine
