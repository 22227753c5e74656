#pragma once
// A player's tap on a button of the screen: it presses the button only when a tap at its centre
// reaches it (engine::TapMap), and otherwise fails the test saying why and what lies over it.
//
//   ASSERT_TRUE(Tap(rt, w.ButtonAt("LevelSelctionPanel/FightButton")));
//   EXPECT_EQ(TapBlockOf(rt, copy), engine::TapBlock::Covered);   // a guard that must hold
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/button.h"
#include "platform/engine/hit_test.h"
#include "platform/engine/runtime.h"

namespace ringside::testing {

// "A/B/C": the button's object and what holds it, from its root.
inline std::string PathOf(const engine::GameObject* o) {
  std::string path;
  for (; o; o = o->parent()) path = path.empty() ? o->name() : o->name() + "/" + path;
  return path;
}

inline engine::TapBlock TapBlockOf(engine::Runtime& rt, const engine::Button* button) {
  return button ? engine::TapMap(rt).Reach(*button).block : engine::TapBlock::Inactive;
}

// Presses `button` as a tap would; a null, covered, switched-off or hidden button fails the test.
inline bool Tap(engine::Runtime& rt, engine::Button* button) {
  if (!button) {
    ADD_FAILURE() << "tap: no button there";
    return false;
  }
  const engine::TapReach r = engine::TapMap(rt).Reach(*button);
  if (r.block != engine::TapBlock::None) {
    ADD_FAILURE() << "tap on " << PathOf(button->gameObject()) << ": " << engine::TapBlockText(r.block)
                  << (r.cover ? " (" + PathOf(r.cover) + ")" : std::string());
    return false;
  }
  return button->Press();
}

}  // namespace ringside::testing
