#pragma once
// Makes sure the feedback-report service is configured: when created, configures it with its
// default settings if it has no client yet, and leaves an existing client alone.
#include "platform/engine/runtime.h"

namespace ringside::services {

class UserReportingConfigureOnly : public engine::Component {
 protected:
  void Awake() override;
};

}  // namespace ringside::services
