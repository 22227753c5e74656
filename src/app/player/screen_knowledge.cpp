#include "app/player/screen_knowledge.h"

#include <cstdint>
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

// A name or a label in lower case, for the words to be looked for in it. Only ASCII letters
// change, as the C locale the game runs in has it; what fits is held without an allocation.
// Most words are told apart by their first character alone: one it does not hold is not looked
// for further.
class Lowered {
 public:
  explicit Lowered(std::string_view s) {
    char* out = s.size() <= sizeof(small_) ? small_ : (large_.resize(s.size()), large_.data());
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
      out[i] = c;
      held_ |= Bit(c);
    }
    text_ = std::string_view(out, s.size());
  }
  Lowered(const Lowered&) = delete;
  Lowered& operator=(const Lowered&) = delete;
  // Whether the lower-case `word` lies anywhere in it.
  bool Has(std::string_view word) const {
    if (!word.empty() && !(held_ & Bit(word[0]))) return false;
    return text_.find(word) != std::string_view::npos;
  }

 private:
  // Characters share bits: the test only rules out.
  static std::uint64_t Bit(char c) { return std::uint64_t{1} << (static_cast<unsigned char>(c) & 63); }

  char small_[64];
  std::string large_;
  std::string_view text_;
  std::uint64_t held_ = 0;
};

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
  const std::string_view path = button.path;
  const std::size_t slash = path.rfind('/');
  const Lowered name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  const Lowered label(button.label);
  auto matches = [&](std::string_view w) { return name.Has(w) || label.Has(w); };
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
