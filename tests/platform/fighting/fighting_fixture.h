#pragma once
// A runtime with the fighting framework's objects and the shipped configuration, one fixed
// update per frame, and a record of every framework event as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/runtime.h"
#include "platform/fighting/battle.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "platform/fighting/screen.h"
#include "platform/fighting/scripted_input.h"
#include "scenes/fighting_scene.h"
#include "scenes/fighting_settings.h"

namespace ringside::testing {

inline fighting::GlobalConfig ShippedFightingConfig() {
  static const fighting::GlobalConfig config =
      scenes::FightingSettings::Load(std::string(RINGSIDE_SOURCE_DIR) + "/config/fighting.toml");
  return config;
}

// Writes each framework event it hears as one line.
struct EventRecord {
  std::vector<std::string> lines;
  static std::string P(const fighting::Fighter* f) { return f ? "P" + std::to_string(f->playerNum) : "-"; }
  void ScreenChanged(fighting::Screen* a, fighting::Screen* b) {
    auto name = [](fighting::Screen* s) { return s ? std::string(fighting::ScreenKindName(s->kind())) : "none"; };
    lines.push_back("screen " + name(a) + " -> " + name(b));
  }
  void GameBegin(fighting::Fighter* a, fighting::Fighter* b, const fighting::StageOptions*) {
    lines.push_back("game begins " + P(a) + " " + P(b));
  }
  void GameEnds(fighting::Fighter* w, fighting::Fighter* l) { lines.push_back("game ends " + P(w) + " " + P(l)); }
  void RoundBegins(int r) { lines.push_back("round begins " + std::to_string(r)); }
  void RoundEnds(fighting::Fighter* w, fighting::Fighter* l) { lines.push_back("round ends " + P(w) + " " + P(l)); }
  void Life(float v, fighting::Fighter* f) {
    lines.push_back("life " + P(f) + " " + std::to_string(static_cast<int>(v)));
  }
  void Paused(bool p) { lines.push_back(p ? "paused" : "continued"); }
  void Alert(const std::string& m, fighting::Fighter* f) { lines.push_back("alert " + m + (f ? " " + P(f) : "")); }

  void Listen(fighting::Framework& fw) {
    fw.OnScreenChanged.Subscribe(this, &EventRecord::ScreenChanged);
    fw.OnGameBegin.Subscribe(this, &EventRecord::GameBegin);
    fw.OnGameEnds.Subscribe(this, &EventRecord::GameEnds);
    fw.OnRoundBegins.Subscribe(this, &EventRecord::RoundBegins);
    fw.OnRoundEnds.Subscribe(this, &EventRecord::RoundEnds);
    fw.OnLifePointsChange.Subscribe(this, &EventRecord::Life);
    fw.OnGamePaused.Subscribe(this, &EventRecord::Paused);
    fw.OnNewAlert.Subscribe(this, &EventRecord::Alert);
  }
  // The lines that start with `prefix`, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
};

class FightingTest : public ::testing::Test {
 protected:
  FightingTest() : rt(Options()) {}
  static engine::RuntimeOptions Options() {
    engine::RuntimeOptions o;
    o.seed = 1;
    o.frame_seconds = 0.02;
    o.fixed_step_seconds = 0.02;
    return o;
  }
  // Builds the framework's objects with `templates` and loads `config`; a frame runs the host's
  // start.
  void Build(fighting::ScreenTemplates templates = {}, fighting::GlobalConfig config = ShippedFightingConfig()) {
    host = scenes::FightingScene::Build(rt, std::move(templates));
    fw.LoadConfig(std::move(config));
    record.Listen(fw);
    rt.Step();
  }
  // A battle of the configuration's first two versus characters on its first stage, both
  // players on scripted input (an empty script stands still).
  fighting::Battle& StartScripted(std::vector<fighting::ScriptedInput::Press> p1,
                                  std::vector<fighting::ScriptedInput::Press> p2 = {}) {
    fw.SetInputSource(1, std::make_shared<fighting::ScriptedInput>(std::move(p1)));
    fw.SetInputSource(2, std::make_shared<fighting::ScriptedInput>(std::move(p2)));
    const auto roster = fw.GetVersusModeSelectableCharacters();
    fw.SetPlayer(1, roster[0]);
    fw.SetPlayer(2, roster[1]);
    fw.SetStage(&fw.config->stages[0]);
    fw.StartBattle(0);
    EXPECT_NE(fw.battle(), nullptr);
    return *fw.battle();
  }
  // Steps until `done` or `limit` seconds of frames have run; false if it timed out.
  template <class F>
  bool RunUntil(F done, double limit = 600) {
    for (int i = 0; i < static_cast<int>(limit / 0.02) && !done(); ++i) rt.Step();
    return done();
  }

  engine::Runtime rt;
  fighting::Framework& fw = fighting::Framework::Of(rt);
  fighting::FrameworkHost* host = nullptr;
  EventRecord record;
};

// Heavy attacks every second from `from` seconds on, walking in between: knocks a still
// opponent out in a few seconds.
inline std::vector<fighting::ScriptedInput::Press> HeavyBarrage(float from = 1.5f, int count = 400) {
  using fighting::InputButton;
  using fighting::ScriptedInput;
  std::vector<ScriptedInput::Press> p{{0, 1e6f, ScriptedInput::Buttons({InputButton::Forward})}};
  for (int i = 0; i < count; ++i)
    p.push_back({from + static_cast<float>(i), 0, ScriptedInput::Buttons({InputButton::Heavy})});
  return p;
}

}  // namespace ringside::testing
