#pragma once
// The play page's commands: small JSON objects posted to /command, checked in full before
// anything runs, so a bad one changes nothing.
//
//   PlayCommand c = ParsePlayCommand(R"({"cmd":"press","id":42})");   // throws PlayCommandError
//
// | cmd      | fields                                   | what it does                                 |
// |----------|------------------------------------------|----------------------------------------------|
// | press    | id: a node id of the UI state            | presses that button, as a tap does           |
// | touch    | button: Left Right Up Down Block Light   | holds or lets go of a button of player 1's   |
// |          | Heavy Special; down: true/false          | touch controls                               |
// | speed    | value: 0 (pause), 1, 2 or 8              | how fast the game clock runs on the wall one |
// | closeAd  |                                          | the viewer closes the full-screen ad         |
// | network  | state: on, off, carrier or error         | the device's network                         |
// | unit     | unit, field, value                       | how the simulated network serves an ad unit  |
// |          |                                          | (the lab's `unit` fields, e.g. fill never)   |
// | memory   | which: total or available; mb: 0..2^20   | the device's memory                          |
// | facade   | op: a button of the facade's test panel  | presses it (the lab's `facade` ops)          |
// | applovin | op: a button of the adapter's test panel | presses it (the lab's `applovin` ops)        |
// | relaunch |                                          | starts the game again, as a returning player |
// | slide    | id: a slider's node id; value: a number  | moves the slider there (clamped to its range)|
// | toggle   | id: a toggle's node id; on: true/false   | sets the toggle                              |
// | choose   | id: a drop-down's node id; value: index  | picks that option of the drop-down           |
//
// A body that is not JSON, or holds a number no double can take, is refused like any other bad
// command: PlayCommandError is the only exception, and its text is ours, never the JSON
// library's. Every field is required and no other field is allowed. The last seven become a line
// of the ad lab (Lab, in `line`), whose own checks then apply; their words are checked here to be
// single plain words, so no value can add a word to the line.
//
// `page` is not part of the body: the server fills it in with the page that sent the command
// (the token its event stream handed it), and makes a Leave command of its own when a page's
// event stream ends, so that whatever that page held is let go.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/fighting/touch_controller.h"

namespace ringside::app {

class PlayCommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PlayCommand {
  enum class Kind { Press, Touch, Speed, Lab, Leave, Slide, Toggle, Choose };
  Kind kind = Kind::Lab;
  std::int64_t id = 0;                                         // Press, Slide, Toggle, Choose
  double value = 0;                                            // Slide; Choose (an index)
  fighting::TouchButton button = fighting::TouchButton::Left;  // Touch
  bool down = false;                                           // Touch; Toggle (on)
  int speed = 1;                                               // Speed
  std::string line;                                            // Lab
  std::string page;  // the sending page's token; empty for a request of no page
};

// Longest body accepted.
inline constexpr std::size_t kMaxCommandBytes = 4096;

PlayCommand ParsePlayCommand(std::string_view body);

// The touch button's name as the page writes it ("Left"), and back.
const char* TouchButtonName(fighting::TouchButton button);

}  // namespace ringside::app
