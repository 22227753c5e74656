/*
 * Keeps the service in the runtime's own slot; installing again replaces it, and installing null
 * makes `Of` return null.
 */
#include "platform/analytics/analytics_service.h"

namespace ringside::analytics {

AnalyticsService* AnalyticsService::Of(engine::Runtime& rt) { return rt.Statics<Slot>().service.get(); }

void AnalyticsService::Install(engine::Runtime& rt, std::shared_ptr<AnalyticsService> service) {
  rt.Statics<Slot>().service = std::move(service);
}

}  // namespace ringside::analytics
