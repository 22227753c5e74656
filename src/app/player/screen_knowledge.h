#pragma once
// What a player knows about each screen: which of its buttons lead on, which offer a rewarded
// video, which turn a prompt down, which walk back or out, which pause or resume a fight, and
// which a player leaves alone (store pages, the privacy page, credits). One table, one row per
// screen by the name ReadScreen gives it; it grows as the game's screens arrive.
//
//   const ScreenRules* rules = RulesFor("after battle");
//   Intent i = Classify(rules, button);   // by the button's object name and its label
//
// A word matches, case-insensitively, anywhere in the last part of the button's path or in its
// label; the first matching rule of the screen's row decides, then the rules every screen shares
// (pages outside the game, screens a campaign player skips: Avoid). A button no rule names is
// Other: pressed only when nothing better is there.
#include <span>
#include <string_view>

#include "app/player/screen_reader.h"

namespace ringside::app {

enum class Intent {
  Advance,  // leads on through the game (earlier rules of a row are preferred)
  Level,    // picks a level: the player takes the highest one it can press
  Offer,    // offers a rewarded video
  Decline,  // turns a prompt down ("later"); pressed before anything that leads on
  Back,     // walks back or out of a menu
  Pause,    // pauses the fight
  Resume,   // goes back to the fight
  Avoid,    // never pressed by the autopilot
  Other,
};
std::string_view IntentName(Intent i);

struct ButtonRule {
  std::string_view word;
  Intent intent;
};

struct ScreenRules {
  std::string_view screen;
  std::span<const ButtonRule> rules;
  bool fight = false;  // a fight runs under it: buttons are pressed only to pause or go on
};

// Null for a screen the table does not know (then every button is Other).
const ScreenRules* RulesFor(std::string_view screen);
// The intent, with the index of the deciding rule of the row (the row's size when none of them).
Intent Classify(const ScreenRules* rules, const UiButton& button, std::size_t* rank = nullptr);

}  // namespace ringside::app
