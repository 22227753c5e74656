/*
 * Plays the game as a seeded person would, pressing menu buttons and fighting battles through the
 * touch controls. Tick watches the top screen and, after a wait, lets Decide pick and press one of
 * its buttons; with no screen up, PanelTick presses the ad test panel instead. set_fighting adds
 * or removes an object whose TouchPilot copies the autopilot's input to the touch controller on
 * each fixed step. The player's waits and chances draw from the one rng_, so an added or dropped
 * draw shifts the later choices of a seed.
 */
#include "app/player/autopilot_player.h"

#include <cctype>
#include <memory>

#include "app/common/vocabulary.h"
#include "platform/fighting/autopilot.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/fighting/touch_controller.h"

namespace ringside::app {

namespace {

constexpr const char* kTouchObject = "AutopilotTouch";

using fighting::InputButton;
using fighting::TouchButton;

// Player 1's thumbs: the framework's autopilot decides, the touch controller carries it.
class TouchPilot : public engine::Component {
 public:
  // Read once, when the first step of a fight builds pilot_, so a later change has no effect.
  float skill = 0.5f;

 protected:
  void FixedUpdate() override {
    // The framework is one of the runtime's class-wide values: it stays where it is found.
    if (!framework_) framework_ = &fighting::Framework::Of(runtime());
    fighting::Framework& fw = *framework_;
    fighting::TouchController* pad = fw.touchController();
    if (!pad) return;
    fighting::Battle* battle = fw.battle();
    if (!battle || battle->phase() != fighting::Battle::Phase::Fight || fw.isPaused()) {
      pad->ReleaseAll();
      return;
    }
    if (!pilot_) pilot_ = std::make_unique<fighting::Autopilot>(skill, runtime().fixedDeltaTime());
    const fighting::Fighter& self = battle->fighter(1);
    const fighting::InputFrame in = pilot_->Read(*battle, self);
    pad->ReleaseAll();
    // The autopilot thinks in forward and back, the pad in left and right: for a fighter with
    // facing -1, Forward presses Left.
    const bool facesRight = self.facing > 0;
    if (in.has(InputButton::Forward)) pad->Press(facesRight ? TouchButton::Right : TouchButton::Left);
    if (in.has(InputButton::Back)) pad->Press(facesRight ? TouchButton::Left : TouchButton::Right);
    constexpr std::pair<InputButton, TouchButton> kSame[] = {
        {InputButton::Up, TouchButton::Up},       {InputButton::Down, TouchButton::Down},
        {InputButton::Block, TouchButton::Block}, {InputButton::Light, TouchButton::Light},
        {InputButton::Heavy, TouchButton::Heavy}, {InputButton::Special, TouchButton::Special}};
    for (auto [from, to] : kSame)
      if (in.has(from)) pad->Press(to);
  }

 private:
  fighting::Framework* framework_ = nullptr;
  std::unique_ptr<fighting::Autopilot> pilot_;
};

// The level a level button names: the number its label shows, else the one its name ends in.
int LevelOf(const UiButton& b) {
  for (const std::string& s : {b.label, b.path}) {
    // Finds the last run of digits, so "Stage 2-13" gives 13. Runs of six digits or more are
    // passed over, which keeps stoi in range, and 0 means no number was found.
    std::size_t end = s.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(s[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(s[begin - 1]))) --begin;
    if (begin < end && end - begin < 6) return std::stoi(s.substr(begin, end - begin));
  }
  return 0;
}

}  // namespace

AutopilotPlayer::AutopilotPlayer(engine::Runtime& rt, const PlayerProfile& profile, std::uint64_t seed)
    : rt_(rt), profile_(profile), rng_(seed) {}

// Reaches into the runtime to remove the touch object, so the runtime must still be alive.
AutopilotPlayer::~AutopilotPlayer() { set_fighting(false); }

bool AutopilotPlayer::Chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }

void AutopilotPlayer::set_fighting(bool on) {
  fighting_ = on;
  engine::GameObject* existing = nullptr;
  // One already on its way out (turned off earlier in this frame) no longer counts: it goes at
  // the frame's end, and a player turned on again needs thumbs of its own.
  for (const auto& root : rt_.roots())
    if (root->name() == kTouchObject && !root->destroy_requested()) existing = root.get();
  if (on && !existing) {
    engine::GameObject* o = rt_.CreateObject(kTouchObject);
    rt_.DontDestroyOnLoad(o);
    o->AddComponent<TouchPilot>()->skill = profile_.skill;
  } else if (!on && existing) {
    if (auto* pad = fighting::Framework::Of(rt_).touchController()) pad->ReleaseAll();
    rt_.Destroy(existing);
  }
}

void AutopilotPlayer::Tick() {
  // The framework is one of the runtime's class-wide values: it stays where it is found.
  if (!framework_) framework_ = &fighting::Framework::Of(rt_);
  const void* screen = TopScreen(*framework_);
  if (screen != screen_) {
    screen_ = screen;
    // Counted down from this same tick: a value of 3 would let two ticks pass and decide on the
    // third.
    wait_ = kSettleFrames;
    offer_decided_ = false;
    level_chosen_ = false;
  }
  if (!screen) return PanelTick();
  if (--wait_ > 0) return;
  wait_ = kDecisionFrames + std::uniform_int_distribution<int>(0, kDecisionFrames / 2)(rng_);
  if (const std::optional<ScreenView> view = ReadScreen(rt_)) Decide(*view);
}

void AutopilotPlayer::PanelTick() {
  if (--panel_wait_ > 0) return;
  // Drawn before the panel is looked up, so a missing panel is also looked for again only after
  // 180 to 480 ticks.
  panel_wait_ = std::uniform_int_distribution<int>(180, 480)(rng_);
  auto* panel = rt_.FindObjectOfType<mediation::TestingAdsManagerGeneral>();
  if (!panel) return;
  const FacadeOp& op = kFacadeOps[std::uniform_int_distribution<std::size_t>(0, std::size(kFacadeOps) - 1)(rng_)];
  if (op.name == "ShowRewarded") {
    // The offer is reported before the chance is drawn, so a refused one counts too.
    if (onOffer) onOffer();
    if (!Chance(profile_.watchesRewarded)) return;
  }
  if (say) say("press test panel: " + std::string(op.name));
  (panel->*(op.press))();
}

const UiButton* AutopilotPlayer::Decide(const ScreenView& view) {
  const ScreenRules* rules = RulesFor(view.name);
  struct Seen {
    const UiButton* button;
    Intent intent;
    std::size_t rank;
  };
  std::vector<Seen> seen;
  for (const UiButton& b : view.buttons) {
    std::size_t rank = 0;
    const Intent i = Classify(rules, b, &rank);
    // A level is picked once per screen; leaving out the level buttons afterwards lets the next
    // decision reach a button that advances.
    if (i != Intent::Avoid && !(i == Intent::Level && level_chosen_)) seen.push_back({&b, i, rank});
  }
  auto first = [&](Intent i) -> const UiButton* {
    for (const Seen& s : seen)
      if (s.intent == i) return s.button;
    return nullptr;
  };
  const UiButton* choice = nullptr;
  if (rules && rules->fight) {
    // In a fight only Resume or Pause is pressed, and with neither chosen the result is null; the
    // moves come from TouchPilot.
    if (!(choice = first(Intent::Resume)) && Chance(profile_.pausesBattles)) choice = first(Intent::Pause);
  } else {
    const UiButton* offer = first(Intent::Offer);
    if (offer && !offer_decided_) {
      // One decision per screen: an offer seen again is neither reported nor watched until the
      // screen changes.
      offer_decided_ = true;
      if (onOffer) onOffer();
    } else {
      offer = nullptr;
    }
    if (const UiButton* resume = first(Intent::Resume))
      choice = Chance(profile_.leavesMenus) && first(Intent::Back) ? first(Intent::Back) : resume;
    else if (offer && Chance(profile_.watchesRewarded)) choice = offer;
    else if (const UiButton* decline = first(Intent::Decline)) choice = decline;
    else if (first(Intent::Back) && Chance(profile_.leavesMenus)) choice = first(Intent::Back);
    if (!choice) {
      // The lowest rank wins. At equal rank a level beats a button without a number, and the
      // highest level wins: of levels 1, 2 and 3 it is 3.
      const Seen* best = nullptr;
      for (const Seen& s : seen)
        if ((s.intent == Intent::Advance || s.intent == Intent::Level) &&
            (!best || s.rank < best->rank ||
             (s.rank == best->rank && s.intent == Intent::Level && LevelOf(*s.button) >= LevelOf(*best->button))))
          best = &s;
      choice = best ? best->button : first(Intent::Other);
    }
  }
  if (!choice) return nullptr;
  for (const Seen& s : seen)
    if (s.button == choice && s.intent == Intent::Level) level_chosen_ = true;
  if (say) {
    // Points at the caller's view only while `say` runs, since that view may not outlive this
    // call.
    pressing_from_ = &view;
    say("press " + view.name + ": " + choice->path + (choice->label.empty() ? "" : " \"" + choice->label + "\""));
    pressing_from_ = nullptr;
  }
  // Pressed after the line is written, so the line precedes whatever the press prints.
  choice->button->Press();
  return choice;
}

}  // namespace ringside::app
