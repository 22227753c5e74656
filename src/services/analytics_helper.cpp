/*
 * Turns each gameplay call into one custom event carrying at most one parameter. All of them go
 * through Send, which looks up the service of the current runtime at the moment of the call, so
 * nothing is cached here and an exception thrown inside Send stops there.
 */
#include "services/analytics_helper.h"

#include "platform/analytics/analytics_service.h"

namespace ringside::services {

namespace {
void Send(const char* name, const analytics::Parameters& parameters) {
  try {
    engine::Runtime* rt = engine::Runtime::Current();
    // Without a current runtime, or without a service on it, the event is dropped, not queued.
    if (!rt) return;
    if (analytics::AnalyticsService* service = analytics::AnalyticsService::Of(*rt))
      service->CustomEvent(name, parameters);
  } catch (...) {
    // Dropped on purpose: the game carries on as if the event had been sent.
  }
}
}  // namespace

void AnalyticsHelper::LogLevelStart(std::int32_t level) { Send(LEVEL_START, {{LevelParameter, level}}); }
void AnalyticsHelper::LogLevelComplete(std::int32_t level) { Send(LEVEL_COMPLETE, {{LevelParameter, level}}); }
void AnalyticsHelper::LogLevelPaused() { Send(LEVEL_PAUSED, {}); }
void AnalyticsHelper::LogTutorialStarted() { Send(TUTORIAL_STARTED, {}); }
void AnalyticsHelper::LogTutorialFinished() { Send(TUTORIAL_FINISHED, {}); }
void AnalyticsHelper::LogTutorialButtonClicked(std::int32_t buttonIndex) {
  Send(TUTORIAL_BUTTON_CLICKED, {{TutorialButtonClickedParameter, buttonIndex}});
}

}  // namespace ringside::services
