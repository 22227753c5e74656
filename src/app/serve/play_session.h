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
// Commands run as the ad lab's lines, between frames, and go on the timeline as the lab echoes a
// script's ("> press Quit", "> touch Left down", "> unit inter-1 fill never"; a line that fails
// is taken back off). A press is the lab's `press` by the button's path on the screen on top (a button the lab cannot
// name so is pressed through the runtime's queue at the next frame, and is left out of the
// script), a touch is the lab's `touch`, the rest are the lab's own words. The options screen's
// controls (slide, toggle, choose) are set through the runtime's queue at the next frame, as a
// finger would set them; the lab has no words for them, so they are left out of the script.
// Speed applies at once. They work while the game is paused under an ad or the clock stands still.
//
// Pages: a touch comes from a page (PlayCommand::page) and is held for it; when that page goes
// (Leave) every button it holds and no other page holds is let go (by the lab's `touch ... up`,
// so the script has it too); once the game has quit there is nothing to let go of.
//
// The game's quit: once the game has ended its process no frame runs, and every command but
// `relaunch` (and speed) is refused until a relaunch starts the game again as a returning player.
//
// Script: every command that ran, as a lab script that replays the session (`ringside adlab
// --script`): "frames <n>" for the frames run between commands, counted from the moment the game
// scene came up, as the lab's boot leaves it, and up to now at the end.
//
// The state: "clock", "screen" [width, height], "scene", "quit" (the game has ended its
// process), "ui" (UiSnapshot), "ads" {"views": banners and MRecs on screen with their unit ids,
// positions and rectangles; "fullscreen": the ad on screen with its countdown, or null;
// "reward": the last reward granted, or null}, "battle" (the framework's battle, or null; its
// "display": the game's battle display is up and draws the life bars, timer and announcements
// itself), "touch" (player 1's held buttons, or null without touch controls), "device" (network,
// memory) and "units" (each ad unit with the value of every field of the lab's `unit`).
// Vocabulary() is what the page draws its controls from: the test panels' ops and the unit
// fields with their words.
//
// Main thread only; the settings must outlive the session.
#include <cstdint>
#include <cstdio>
#include <map>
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
  // Runs `speed()` frames (none at speed 0, none once the game has quit).
  void Frame();
  int speed() const { return speed_; }

  // The error of a command that cannot run now, in which case nothing changed.
  std::optional<std::string> Run(const PlayCommand& command);

  nlohmann::json State();
  static nlohmann::json Vocabulary();
  // The timeline lines written since the last call.
  std::vector<std::string> TakeLines();
  // The session's commands so far, as lab script lines (without a header).
  std::string Script() const;

  engine::Runtime& runtime() { return lab_->runtime(); }

 private:
  std::optional<std::string> Press(std::int64_t id);
  std::optional<std::string> Touch(const std::string& page, fighting::TouchButton button, bool down);
  void Leave(const std::string& page);
  // Slide, Toggle, Choose: a control of the screen, set as a finger would.
  std::optional<std::string> Set(const PlayCommand& c);
  // Runs a lab line, and on success echoes and records it.
  std::optional<std::string> Lab(const std::string& line);
  nlohmann::json Ads();
  nlohmann::json Battle();
  void NoteRewards();
  // After a relaunch the runtime is a new one.
  void Follow();

  std::vector<std::string> lines_;
  std::string partial_;
  std::FILE* out_ = nullptr;  // the lab's timeline, cut into lines_
  std::unique_ptr<AdLab> lab_;
  engine::Runtime* followed_ = nullptr;
  std::unique_ptr<UiSnapshot> ui_;  // of followed_
  int speed_ = 1;
  std::map<std::string, std::uint8_t> held_;  // page -> touch buttons it holds
  std::string script_;
  std::int64_t frames_ = 0;  // run since the last command of the script
  struct Reward {
    std::string adUnitId, reward;
    double realTime;
  };
  std::optional<Reward> reward_;

  static ssize_t WriteOut(void* cookie, const char* data, std::size_t size);
};

}  // namespace ringside::app
