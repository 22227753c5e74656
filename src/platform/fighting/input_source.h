#pragma once
// Where a fighter's input comes from, one frame at a time. The battle asks player 1's source,
// then player 2's, once per fight frame; sources that draw random numbers use the battle's
// generator, so a seeded battle replays frame for frame.
//
// Sources: TouchInput (the touch controller), ScriptedInput (timed presses), Autopilot (plays
// with a skill setting) and the two AI engines, RandomAI and FuzzyAI.
#include <cstdint>

namespace ringside::fighting {

class Battle;
class Fighter;

// Buttons relative to the fighter: Forward is towards the opponent.
enum class InputButton : std::uint8_t {
  Forward = 1 << 0,
  Back = 1 << 1,
  Up = 1 << 2,
  Down = 1 << 3,
  Block = 1 << 4,
  Light = 1 << 5,
  Heavy = 1 << 6,
  Special = 1 << 7,
};

struct InputFrame {
  std::uint8_t buttons = 0;
  bool has(InputButton b) const { return (buttons & static_cast<std::uint8_t>(b)) != 0; }
  InputFrame& operator|=(InputButton b) {
    buttons |= static_cast<std::uint8_t>(b);
    return *this;
  }
  bool operator==(const InputFrame&) const = default;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual InputFrame Read(Battle& battle, const Fighter& self) = 0;
};

}  // namespace ringside::fighting
