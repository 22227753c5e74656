#include "platform/fighting/battle_gui.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"

namespace ringside::fighting {

BattleGUI::PlayerGUI& BattleGUI::gui(const Fighter& f) { return f.playerNum == 1 ? player1GUI : player2GUI; }

void BattleGUI::OnGameBegin(Fighter* player1, Fighter* player2, const StageOptions* /*stage*/) {
  for (Fighter* f : {player1, player2}) {
    if (!f) continue;
    PlayerGUI& g = gui(*f);
    if (engine::Text* t = g.name.Get()) t->set_text(f->character->characterName);
    if (engine::Image* i = g.portrait.Get()) i->sprite = f->character->profilePictureBig.name;
    if (engine::Slider* s = g.lifeBar.Get()) s->set_value(1);
    for (auto& mark : g.wonRoundsImages)
      if (engine::GameObject* o = mark.Get()) o->SetActive(false);
  }
}

void BattleGUI::OnGameEnd(Fighter* /*winner*/, Fighter* /*loser*/) {}

void BattleGUI::OnRoundBegin(int /*roundNumber*/) {
  for (PlayerGUI* g : {&player1GUI, &player2GUI}) {
    if (engine::Slider* s = g->lifeBar.Get()) s->set_value(1);
    if (engine::Text* t = g->alert.Get()) t->set_text("");
  }
}

void BattleGUI::OnRoundEnd(Fighter* winner, Fighter* /*loser*/) {
  if (!winner) return;
  PlayerGUI& g = gui(*winner);
  for (std::size_t i = 0; i < g.wonRoundsImages.size(); ++i)
    if (engine::GameObject* o = g.wonRoundsImages[i].Get()) o->SetActive(static_cast<int>(i) < winner->roundsWon);
}

void BattleGUI::OnNewAlert(const std::string& message, Fighter* fighter) {
  engine::Text* label = fighter ? gui(*fighter).alert.Get() : mainAlert.Get();
  if (label) label->set_text(message);
}

void BattleGUI::OnLifePointsChange(float newValue, Fighter* fighter) {
  if (!fighter || !(fighter->maxLifePoints > 0)) return;
  if (engine::Slider* s = gui(*fighter).lifeBar.Get()) s->set_value(newValue / fighter->maxLifePoints);
}

bool BattleGUI::IsRoundOrFightMessage(const std::string& message) const {
  const Framework& fw = framework();
  if (!fw.config) return false;
  const AnnouncerOptions& a = fw.config->announcer;
  if (message == a.fight) return true;
  const std::string key = "{round}";
  const auto at = a.round.find(key);
  if (at == std::string::npos) return message == a.round;
  const std::string head = a.round.substr(0, at), tail = a.round.substr(at + key.size());
  if (message.size() <= head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
      message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = message.substr(head.size(), message.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

void BattleGUI::OnGamePaused(bool isPaused) {
  if (!pauseScreen) return;
  if (!isPaused) {
    ClosePauseScreen();
    return;
  }
  if (pause_instance_) return;
  engine::Canvas* canvas = framework().canvas();
  if (!canvas) return;
  Screen* s = pauseScreen(canvas->gameObject());
  if (!s) return;
  s->gameObject()->SetActive(true);
  pause_instance_ = s;
  s->OnShow();
}

void BattleGUI::ClosePauseScreen() {
  Screen* s = pause_instance_.Get();
  if (!s) return;
  pause_instance_.Reset();
  s->OnHide();
  s->gameObject()->SetActive(false);
  runtime().Destroy(s->gameObject());
}

void BattleGUI::OnHide() {
  hiding_ = true;
  ClosePauseScreen();
  Screen::OnHide();
}

void BattleGUI::DoFixedUpdate() {
  Screen::DoFixedUpdate();
  engine::Text* t = timer.Get();
  const Battle* b = framework().battle();
  if (!t || !b) return;
  const float left = b->secondsLeft();
  const int seconds = left < 0 ? -1 : static_cast<int>(std::ceil(left));
  if (seconds == shown_seconds_) return;
  shown_seconds_ = seconds;
  t->set_text(seconds < 0 ? "" : std::to_string(seconds));
}

}  // namespace ringside::fighting
