#pragma once
// The game scene in a battle: the repository's settings file, the simulated ad network behind
// the real ad objects, the framework with the test roster (life 100: four kicks knock out) and
// both fighters driven by `Brawler`s the test switches on and off.
//
//   BattleWorld w;
//   w.StartBattle(3);            // level 3, player 1 attacks
//   w.PlayRound(1);              // player 1 knocks player 2 out; the round ends
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "battle/default_battle_gui.h"
#include "battle/default_versus_mode_after_battle_screen.h"
#include "battle/managergame.h"
#include "campaign/campaign_world.h"
#include "platform/analytics/analytics_service.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/input_source.h"
#include "platform/fighting/touch_controller.h"

namespace ringside::testing {

// Walks in and kicks while `on`; stands still otherwise. `hits` caps the kicks (-1: no cap).
struct Brawler : fighting::InputSource {
  bool on = false;
  int hits = -1;
  fighting::InputFrame Read(fighting::Battle& battle, const fighting::Fighter& self) override {
    using fighting::InputButton;
    fighting::InputFrame in;
    if (!on || hits == 0 || !self.isFree()) return in;
    const float gap = std::fabs(battle.opponent(self).position - self.position);
    if (gap > self.character->heavy.range - 0.1f) {
      in |= InputButton::Forward;
    } else {
      in |= InputButton::Heavy;
      if (hits > 0) --hits;
    }
    return in;
  }
};

struct AnalyticsLog : analytics::AnalyticsService {
  std::vector<std::pair<std::string, analytics::Parameters>> events;
  void CustomEvent(std::string_view name, const analytics::Parameters& p) override {
    events.emplace_back(std::string(name), p);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.first);
    return out;
  }
};

struct BattleWorld : CampaignWorld {
  std::shared_ptr<Brawler> p1 = std::make_shared<Brawler>(), p2 = std::make_shared<Brawler>();
  std::shared_ptr<AnalyticsLog> analytics = std::make_shared<AnalyticsLog>();

  explicit BattleWorld(const Prefs& prefs = {}, const Network& network = {},
                       const std::function<void(fighting::GlobalConfig&)>& roster = {})
      : CampaignWorld(prefs, network) {
    fighting::GlobalConfig c = FightingRoster();
    c.rounds.lifePoints = 100;
    if (roster) roster(c);
    fw().LoadConfig(c);
    fw().SetInputSource(1, p1);
    fw().SetInputSource(2, p2);
    analytics::AnalyticsService::Install(rt, analytics);
  }

  battle::managergame* manager() { return battle::managergame::instance(); }
  battle::DefaultBattleGUI* gui() { return dynamic_cast<battle::DefaultBattleGUI*>(fw().battleGUI()); }
  battle::DefaultVersusModeAfterBattleScreen* after() {
    return dynamic_cast<battle::DefaultVersusModeAfterBattleScreen*>(screen());
  }
  fighting::Battle* fight() { return fw().battle(); }
  bool PauseButtonShown() { return manager()->Pausebtn.Get()->activeSelf(); }

  // Straight into a battle of `level`: fighters 0 and 5 on stage 1, player 1's brawler on.
  void StartBattle(int level) {
    campaign().currentLevel = level;
    fw().StartPlayerVersusCpu(0);
    const auto roster = fw().GetVersusModeSelectableCharacters();
    fw().SetPlayer(1, roster[0]);
    fw().SetPlayer(2, roster[5]);
    fw().SetStage(&fw().config->stages[1]);
    fw().StartBattle(0);
    p1->on = true;
    p2->on = false;
  }
  // Runs until the round now under way has ended (or `seconds` passed); `winner` attacks.
  void PlayRound(int winner, double seconds = 30) {
    p1->on = winner == 1;
    p2->on = winner == 2;
    fighting::Battle* b = fight();
    ASSERT_NE(b, nullptr);
    const int round = b->round();
    const double end = rt.unscaledTime() + seconds;
    while (fight() == b && b->phase() != fighting::Battle::Phase::BetweenRounds &&
           b->phase() != fighting::Battle::Phase::Ending && b->phase() != fighting::Battle::Phase::Over &&
           rt.unscaledTime() < end)
      rt.Step();
    ASSERT_EQ(b->round(), round);
    p1->on = p2->on = false;
  }
  void Advance(double seconds) { rt.AdvanceSeconds(seconds); }
  // The object at `path` under the battle interface.
  engine::GameObject* Interface(const std::string& path) {
    engine::GameObject* o = manager()->gameObject();
    std::stringstream in(path);
    for (std::string part; o && std::getline(in, part, '/');) o = o->FindChild(part);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  // Taps the interface's button at `path`; a button a tap cannot reach fails the test.
  bool PressInterface(const std::string& path) {
    engine::GameObject* o = Interface(path);
    return Tap(rt, o ? o->GetComponent<engine::Button>() : nullptr);
  }
  bool MRecVisible() {
    const auto* a = applovin::AdsManager_Applovin::Instance();
    const auto* m = a ? sdk->mrec(a->MRecID) : nullptr;
    return m && m->visible;
  }
  bool SmallBannerVisible() {
    const auto* a = applovin::AdsManager_Applovin::Instance();
    const auto* b = a ? sdk->banner(a->BannerID) : nullptr;
    return b && b->visible;
  }
};

}  // namespace ringside::testing
