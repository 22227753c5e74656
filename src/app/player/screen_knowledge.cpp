#include "app/player/screen_knowledge.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ringside::app {

namespace {

using I = Intent;

// Pages outside the game and screens a campaign player does not visit, on every screen after
// the screen's own rules.
constexpr ButtonRule kElsewhere[] = {
    {"privacy", I::Avoid},  {"crosspromo", I::Avoid}, {"rate", I::Avoid},  {"try", I::Avoid},    {"credits", I::Avoid},
    {"network", I::Avoid},  {"host", I::Avoid},       {"join", I::Avoid},  {"native", I::Avoid}, {"promo", I::Avoid},
    {"training", I::Avoid}, {"options", I::Avoid},    {"store", I::Avoid}, {"buy", I::Avoid}};

constexpr ButtonRule kIntro[] = {{"start", I::Advance}, {"continue", I::Advance}, {"skip", I::Advance}};
constexpr ButtonRule kMainMenu[] = {{"quit", I::Back},    {"exit", I::Back},      {"move", I::Avoid},
                                    {"story", I::Avoid},  {"versus", I::Advance}, {"play", I::Advance},
                                    {"start", I::Advance}};
constexpr ButtonRule kVersusMode[] = {{"back", I::Back},     {"playervsplayer", I::Avoid}, {"cpuvscpu", I::Avoid},
                                      {"fight", I::Advance}, {"cpu", I::Advance},          {"play", I::Advance}};
constexpr ButtonRule kGameMode[] = {
    {"back", I::Back}, {"campaign", I::Advance}, {"arcade", I::Advance}, {"story", I::Advance}, {"play", I::Advance}};
// The framework's own character screen (a cursor and a select button) and the campaign's level
// selection (level buttons, then the fight button; the fighter grid when the campaign asks).
constexpr ButtonRule kCharacterSelection[] = {{"back", I::Back},      {"fight", I::Advance},     {"level", I::Level},
                                              {"select", I::Advance}, {"character", I::Advance}, {"left", I::Avoid},
                                              {"right", I::Avoid},    {"previous", I::Avoid},    {"next", I::Avoid},
                                              {"page", I::Avoid},     {"close", I::Decline}};
constexpr ButtonRule kStageSelection[] = {
    {"back", I::Back}, {"fight", I::Advance}, {"start", I::Advance}, {"select", I::Advance}, {"stage", I::Advance}};
constexpr ButtonRule kBattle[] = {{"continue", I::Resume}, {"roundcomplete", I::Resume},
                                  {"resume", I::Resume},   {"pause", I::Pause},
                                  {"restart", I::Avoid},   {"home", I::Back},
                                  {"main", I::Back},       {"menu", I::Back}};
constexpr ButtonRule kPause[] = {{"resume", I::Resume}, {"continue", I::Resume}, {"restart", I::Avoid},
                                 {"yes", I::Advance},   {"home", I::Back},       {"main", I::Back},
                                 {"menu", I::Back}};
constexpr ButtonRule kAfterBattle[] = {
    {"2x", I::Offer},      {"double", I::Offer},       {"rewardvideo", I::Offer}, {"later", I::Decline},
    {"maybe", I::Decline}, {"rateushide", I::Decline}, {"close", I::Decline},     {"next", I::Advance},
    {"retry", I::Advance}, {"repeat", I::Advance},     {"again", I::Advance},     {"home", I::Back},
    {"menu", I::Back},     {"main", I::Back},          {"stage", I::Avoid},       {"character", I::Avoid}};
constexpr ButtonRule kOptions[] = {{"back", I::Advance}, {"close", I::Advance}, {"ok", I::Advance}};
constexpr ButtonRule kConnectionLost[] = {{"ok", I::Advance}, {"back", I::Advance}, {"menu", I::Advance}};

constexpr ScreenRules kTable[] = {
    {"intro", kIntro},
    {"main menu", kMainMenu},
    {"versus mode", kVersusMode},
    {"game mode selection", kGameMode},
    {"character selection", kCharacterSelection},
    {"stage selection", kStageSelection},
    {"battle display", kBattle, true},
    {"pause", kPause},
    {"after battle", kAfterBattle},
    {"options", kOptions},
    {"credits", kOptions},
    {"connection lost", kConnectionLost},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string_view IntentName(Intent i) {
  switch (i) {
    case I::Advance: return "advance";
    case I::Level: return "level";
    case I::Offer: return "offer";
    case I::Decline: return "decline";
    case I::Back: return "back";
    case I::Pause: return "pause";
    case I::Resume: return "resume";
    case I::Avoid: return "avoid";
    case I::Other: return "other";
  }
  return "?";
}

const ScreenRules* RulesFor(std::string_view screen) {
  for (const ScreenRules& r : kTable)
    if (r.screen == screen) return &r;
  return nullptr;
}

Intent Classify(const ScreenRules* rules, const UiButton& button, std::size_t* rank) {
  const std::size_t slash = button.path.rfind('/');
  const std::string name = Lower(slash == std::string::npos ? button.path : button.path.substr(slash + 1));
  const std::string label = Lower(button.label);
  auto matches = [&](std::string_view w) {
    return name.find(w) != std::string::npos || label.find(w) != std::string::npos;
  };
  const std::size_t own = rules ? rules->rules.size() : 0;
  for (std::size_t i = 0; i < own; ++i)
    if (matches(rules->rules[i].word)) {
      if (rank) *rank = i;
      return rules->rules[i].intent;
    }
  if (rank) *rank = own;
  for (const ButtonRule& r : kElsewhere)
    if (matches(r.word)) return r.intent;
  return Intent::Other;
}

}  // namespace ringside::app
