#pragma once
// The game's analytics events. Every operation sends one custom event to the runtime's
// analytics service and swallows whatever goes wrong: analytics never disturbs the game.
#include <cstdint>

namespace ringside::services {

class AnalyticsHelper {
 public:
  static constexpr const char* LEVEL_START = "Level_Start";
  static constexpr const char* LEVEL_COMPLETE = "Level_Complete";
  static constexpr const char* LEVEL_PAUSED = "Level_Paused";
  static constexpr const char* TUTORIAL_STARTED = "Tutorial_Started";
  static constexpr const char* TUTORIAL_FINISHED = "Tutorial_Finished";
  static constexpr const char* TUTORIAL_BUTTON_CLICKED = "tutorialButtonClicked";
  static constexpr const char* LevelParameter = "level";
  static constexpr const char* TutorialButtonClickedParameter = "tutorialButton";

  static void LogLevelStart(std::int32_t level);
  static void LogLevelComplete(std::int32_t level);
  static void LogLevelPaused();
  static void LogTutorialStarted();
  static void LogTutorialFinished();
  static void LogTutorialButtonClicked(std::int32_t buttonIndex);
};

}  // namespace ringside::services
