#pragma once
// The game as the play page sees it: the ad lab's runtime on the simulated network, stepped by
// whoever paces it (the server's loop, at 1, 2 or 8 frames per wall-clock frame, or none while
// paused), with the page's commands and a JSON picture of everything on screen.
//
//   PlaySession session(settings, {.seed = 1, .data_dir = d, .device_dir = v});
//   session.Start();                       // scene 0; the boot runs frame by frame
//   session.Frame();                       // `speed` frames of the game
//   if (auto error = session.Run(ParsePlayCommand(body))) ...   // nothing changed
//   nlohmann::json state = session.State();
//   for (std::string& line : session.TakeLines()) ...            // the lab's timeline
//
// Commands: Press and Touch are the player's taps: they are checked now (the button exists and
// can be pressed, the touch controls exist) and carried out through the runtime's main-thread
// queue, at the next frame the game runs. A touch button let go before the fight has run a frame
// with it held (a key tapped between two frames) is let go after that frame, so no tap is lost.
// Speed applies at once. Lab commands are lines of the ad lab (network, units, memory, the
// full-screen ad's close button, the test panels), run between frames, so they work while the
// game is paused under an ad or the clock stands still.
//
// The state: "clock", "screen" [width, height], "scene", "ui"
// (UiSnapshot), "ads" {"views": banners and MRecs on screen with their unit ids, positions and
// rectangles; "fullscreen": the ad on screen with its countdown, or null; "reward": the last
// reward granted, or null}, "battle" (the framework's battle, or null; its "display": the game's
// battle display is up and draws the life bars, timer and announcements itself), "touch"
// (player 1's held buttons, or null without touch controls), "device" (network, memory) and
// "units" (how the simulated network serves each ad unit).
//
// Main thread only; the settings must outlive the session.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lab/adlab.h"
#include "app/serve/play_command.h"
#include "app/serve/ui_snapshot.h"

namespace ringside::app {

class PlaySession {
 public:
  PlaySession(const scenes::GameSettings& settings, AdLabOptions options);
  ~PlaySession();
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  void Start();
  // Runs `speed()` frames (none at speed 0).
  void Frame();
  int speed() const { return speed_; }

  // The error of a command that cannot run now, in which case nothing changed.
  std::optional<std::string> Run(const PlayCommand& command);

  nlohmann::json State();
  // The timeline lines written since the last call.
  std::vector<std::string> TakeLines();

  engine::Runtime& runtime() { return lab_->runtime(); }

 private:
  std::optional<std::string> Press(std::int64_t id);
  std::optional<std::string> Touch(fighting::TouchButton button, bool down);
  nlohmann::json Ads();
  nlohmann::json Battle();
  void NoteRewards();
  // The fight's frame while a fight reads player 1's touch controls, else none.
  std::optional<std::int64_t> FightFrame();
  void SettleTaps();

  std::vector<std::string> lines_;
  std::string partial_;
  std::FILE* out_ = nullptr;  // the lab's timeline, cut into lines_
  std::unique_ptr<AdLab> lab_;
  // Of the lab's runtime, which stays for the session: the page's commands have no relaunch.
  UiSnapshot ui_;
  int speed_ = 1;
  std::uint8_t unseen_presses_ = 0;  // touch buttons pressed at fight frame pressed_at_
  std::uint8_t late_releases_ = 0;   // ... and let go since
  std::int64_t pressed_at_ = 0;
  struct Reward {
    std::string adUnitId, reward;
    double realTime;
  };
  std::optional<Reward> reward_;

  static ssize_t WriteOut(void* cookie, const char* data, std::size_t size);
};

}  // namespace ringside::app
