#pragma once
// `LevelSelection`: the campaign's level panel and character store, on the object of the
// character selection screen, and the campaign state that the battle screens share.
//
//   auto& s = LevelSelection::statics(rt);     // currentLevel, currentEnemy, currentHitPower, isStore
//   levelSelection->_LevelSelection(7);          // bound to the level 7 button
//   levelSelection->Fight();                     // bound to the fight button
//
// Lifetime on the screen's object (the screen is created when the framework shows it):
//   created  (Awake)      `instance`, "levels" stored as 0 if absent, the page by "levels", the
//                         store built, the store opened when `isStore` asks for it, the large
//                         banner hidden;
//   enabled  (OnEnable)   won and lock marks shown, open buttons made interactable, the next level
//                         to play pulsing (1 s grow to 1.25, 1 s back, again until disabled);
//   disabled (OnDisable)  the pulse stopped and forgotten.
// The pass on enable only shows marks and enables buttons, never the reverse: the authored
// scene starts with every mark hidden and every button off.
//
// Indexes that come from authored bindings (a level, a store character) are checked against the
// authored lists: outside them the call does nothing and logs an error.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/game_object.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/routine.h"
#include "platform/engine/runtime.h"
#include "platform/engine/text.h"

namespace ringside::campaign {

// An asset holding a level number; nothing in the campaign reads or writes it.
struct LevelDataHolderSO {
  std::int32_t currentLevel = 0;
};

class LevelSelection : public engine::Component {
 public:
  // Class-wide campaign state, one set per runtime, never saved.
  struct Statics {
    std::int32_t currentLevel = 0;          // 1 to 20; 0: none chosen yet
    std::int32_t currentEnemy = 0;          // used only for the hit power
    std::int32_t currentHitPower = 0;       // added to every hit player 2 takes
    bool isStore = false;                   // open the store at the next start
    engine::Weak<LevelSelection> instance;  // the one that started last
  };
  static Statics& statics(engine::Runtime& rt) { return rt.Statics<Statics>(); }
  static Statics& statics();  // of the current runtime

  // The coins a win of `level` pays when "levels" is `levelsWon`: 100 x level the first time,
  // 50 x level on a replay.
  static std::int32_t CoinsForWin(std::int32_t level, std::int32_t levelsWon);
  // Entry of the framework's difficulty table for `level`: 0 for levels 1-5, 1 for 6-8, 2 for
  // 9-12, 3 for 13-15, 4 for 16-18, 5 from 19 on.
  static std::int32_t DifficultyEntry(std::int32_t level);
  // The hit power set when player 1's fighter is chosen: 100 on levels 1-3, else 10 x enemy.
  static std::int32_t HitPower(std::int32_t level, std::int32_t enemy);

  // Plugs the campaign's damage rule into the framework: every hit player 2 takes gets
  // `currentHitPower` on top, after the framework's own rule, so a hit that may not knock out
  // can still knock player 2 out.
  static void InstallHitPowerRule(engine::Runtime& rt);

  // ---- authored fields
  // Level i + 1 is levelBtns[i]; child 1 of its object is the lock mark, child 2 the won mark.
  std::vector<engine::Weak<engine::Button>> levelBtns;
  engine::Weak<engine::GameObject> LevelSelctionPanel, StorePanel, InApppanel;
  engine::Weak<engine::GameObject> fightbutton;
  // One item per store character; in child 1 of an item, controls 6 and 8 show while the
  // character is not owned, control 7 once it is.
  engine::Weak<engine::GameObject> playerContentGUI;
  // One lock overlay per store character; child 1 of each is the lock image.
  engine::Weak<engine::GameObject> playerLockParent;
  std::vector<std::int32_t> CharacterPrice;         // coins, in store order
  engine::Weak<engine::GameObject> NotEnoughCoins;  // the notice's template (kept inactive)
  engine::Weak<engine::Text> LevelNumText, coinsText;
  std::vector<std::string> levelNumber;            // entry n - 1 names level n
  engine::Weak<engine::GameObject> loadingscreen;  // the fight cover
  engine::Weak<engine::GameObject> bannerPanel;    // optional plate behind the small banner
  engine::Weak<engine::GameObject> leftButton, rightButton, page1, page2;

  // ---- state
  std::int32_t _currentPage = 1;
  engine::RoutineHandle _animationEnumerator;  // the pulse that runs, if any

  static constexpr float kPulseDuration = 1.0f;
  static constexpr float kPulseStart = 1.0f;
  static constexpr float kPulseEnd = 1.25f;
  static constexpr float kFightCoverSeconds = 3.0f;
  static constexpr float kNoticeSeconds = 4.0f;

  // ---- operations bound to the screen's controls
  void _LevelSelection(int lvlNum);
  void _CurrentEnemy(int Enemy) { statics(runtime()).currentEnemy = Enemy; }
  // Without a chosen level or without the ad facade: nothing. Otherwise the small banner goes,
  // the difficulty entry of the level is set, and the fight cover goes 3 s of game time later.
  void Fight();
  void FightDelay();
  void _init_Store();
  void Purchase(int _index);
  // "store", "store2", "characterSelection" or "inapp"; any other text does nothing.
  void GamePlayDesign(const std::string& name);
  void RightPage();
  void LeftPage();
  void Ads_Banner();
  void rewardVideo() {}
  // Draws a stage index from 0 to 3 and passes it on; the stage choice itself stays with the
  // stage selection screen, so the index is dropped.
  void TrySelectStage();
  void TrySelectStage(int stageIndex);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine Pulse(engine::Weak<engine::RectTransform> rect);
  void ShowPage(int page);
  std::int32_t levels() const;
};

}  // namespace ringside::campaign
