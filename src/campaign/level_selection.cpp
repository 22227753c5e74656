/*
 * Runs the campaign's level choice, character store and page switching on top of saved progress.
 * Awake prepares the saved keys, page and store, and OnEnable then marks the level buttons from
 * the saved win count. Choosing a level writes the class-wide state, which Fight turns into a
 * difficulty and the damage hook reads as hit power during battle. Cash and owned characters live
 * in the saved keys, so the store display is rebuilt from them after a purchase.
 */
#include "campaign/level_selection.h"

#include <algorithm>
#include <limits>

#include "ads/mediation/ad_requests.h"
#include "ads/mediation/ads_manager_general.h"
#include "platform/fighting/fighter.h"
#include "platform/fighting/framework.h"
#include "services/saved_keys.h"

namespace ringside::campaign {

using services::SavedKeys;
namespace keys = services::keys;

using engine::GameObject;
using mediation::AdsManagerGeneral;
using mediation::BannerType;

namespace {
void SetActive(GameObject* o, bool active) {
  if (o) o->SetActive(active);
}
// Resolves the weak reference first; an object that is unset or gone is skipped by the overload
// above.
void SetActive(const engine::Weak<GameObject>& o, bool active) { SetActive(o.Get(), active); }
GameObject* Child(GameObject* o, std::size_t index) { return o ? o->child(index) : nullptr; }
}  // namespace

// Needs a current runtime, since the pointer is dereferenced directly.
LevelSelection::Statics& LevelSelection::statics() { return statics(*engine::Runtime::Current()); }

// A level counts as new while the win count is below it: level 7 with 6 wins pays 100 x 7 = 700,
// with 7 wins 50 x 7 = 350. The product is formed in 64 bits so that the clamp sees the true
// value.
std::int32_t LevelSelection::CoinsForWin(std::int32_t level, std::int32_t levelsWon) {
  // Level comes from class-wide state anyone may set: the product saturates instead of wrapping.
  const std::int64_t coins = static_cast<std::int64_t>(levelsWon < level ? 100 : 50) * level;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(coins, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::int32_t LevelSelection::DifficultyEntry(std::int32_t level) {
  if (level <= 5) return 0;
  if (level <= 8) return 1;
  if (level <= 12) return 2;
  if (level <= 15) return 3;
  if (level <= 18) return 4;
  return 5;
}

std::int32_t LevelSelection::HitPower(std::int32_t level, std::int32_t enemy) {
  return level >= 1 && level <= 3 ? 100 : 10 * enemy;
}

// The hook looks up currentHitPower on each hit, so a later change applies without installing it
// again. It holds the runtime by reference, so the runtime must outlive the hook, and assigning it
// replaces a damage hook set before.
void LevelSelection::InstallHitPowerRule(engine::Runtime& rt) {
  fighting::Framework::Of(rt).damageHook = [&rt](const fighting::Fighter& target, float damage) {
    return target.playerNum == 2 ? damage + static_cast<float>(statics(rt).currentHitPower) : damage;
  };
}

std::int32_t LevelSelection::levels() const { return SavedKeys(runtime().prefs()).levels(); }

// ---------------------------------------------------------------- start, enable, disable

void LevelSelection::Awake() {
  statics(runtime()).instance = this;
  SavedKeys keys(runtime().prefs());
  if (!keys.HasLevels()) keys.set_levels(0);
  // Runs after the default is stored. 9 wins still open page 1, 10 wins open page 2.
  ShowPage(keys.levels() > 9 ? 2 : 1);
  _init_Store();
  // Opening the store this way also clears isStore, so one request opens it once.
  if (statics(runtime()).isStore) GamePlayDesign("store");
  mediation::HideBanners(BannerType::largeBanner);
}

// Button indexes start at 0 while the saved value counts wins, so the index equal to the count is
// the next level to play. With 3 wins, buttons 0 to 2 get the won mark, button 3 pulses and the
// rest get the lock. At most one index matches, so a single routine handle is enough; once the
// wins reach the number of buttons, nothing pulses.
void LevelSelection::OnEnable() {
  const std::int32_t won = levels();
  for (std::size_t i = 0; i < levelBtns.size(); ++i) {
    engine::Button* button = levelBtns[i].Get();
    if (!button) continue;
    GameObject* o = button->gameObject();
    const auto level = static_cast<std::int32_t>(i);
    if (level < won) SetActive(o->child(2), true);
    if (level == won) _animationEnumerator = StartCoroutine(Pulse(o->GetComponent<engine::RectTransform>()));
    if (level > won) {
      SetActive(o->child(1), true);
    } else {
      button->interactable = true;
    }
  }
}

void LevelSelection::OnDisable() {
  if (_animationEnumerator) StopCoroutine(_animationEnumerator);
  // Cleared so that a later disable without a new pulse does not stop a finished handle again.
  _animationEnumerator = {};
}

engine::Routine LevelSelection::Pulse(engine::Weak<engine::RectTransform> rect) {
  // Grow, then shrink, each over kPulseDuration of game time, until stopped; a rectangle that
  // goes away ends it.
  const std::pair<float, float> legs[] = {{kPulseStart, kPulseEnd}, {kPulseEnd, kPulseStart}};
  for (;;) {
    for (const auto& [from, to] : legs) {
      float elapsed = 0;
      while (elapsed < kPulseDuration) {
        // Looked up again after every wait, because the rectangle can be destroyed between frames;
        // a raw pointer kept across co_await could dangle.
        engine::RectTransform* r = rect.Get();
        if (!r) co_return;
        // Linear blend: halfway through the growing leg, 1 + 0.25 x 0.5 = 1.125.
        const float s = from + (to - from) * std::min(elapsed / kPulseDuration, 1.0f);
        r->localScale = {s, s};
        elapsed += runtime().deltaTime();
        co_await engine::NextFrame{};
      }
      engine::RectTransform* r = rect.Get();
      if (!r) co_return;
      // The loop ends once the elapsed time reaches the duration, with the last drawn scale still
      // short of the target. This lands exactly on it, and the next leg starts in the same frame.
      r->localScale = {to, to};
    }
  }
}

// ---------------------------------------------------------------- level choice and fight

void LevelSelection::_LevelSelection(int lvlNum) {
  // Checked before any state changes, so a bad binding leaves the earlier choice and labels as
  // they were. The test for values below 1 also protects the unsigned cast and the lvlNum - 1
  // index further down.
  if (lvlNum < 1 || static_cast<std::size_t>(lvlNum) > levelNumber.size()) {
    runtime().log().Error("LevelSelection: level " + std::to_string(lvlNum) + " has no label (" +
                          std::to_string(levelNumber.size()) + " levels authored)");
    return;
  }
  Statics& s = statics(runtime());
  s.currentLevel = lvlNum;
  // Shows the reward before the fight, worked out from the current win count, so a level already
  // won shows the replay amount.
  if (engine::Text* t = coinsText.Get()) t->set_text(std::to_string(CoinsForWin(s.currentLevel, levels())));
  SetActive(fightbutton, true);
  if (engine::Text* t = LevelNumText.Get()) t->set_text(levelNumber[static_cast<std::size_t>(lvlNum - 1)]);
}

void LevelSelection::Fight() {
  const Statics& s = statics(runtime());
  AdsManagerGeneral* ads = AdsManagerGeneral::Instance();
  if (s.currentLevel <= 0 || !ads) return;
  ads->HideBanners(BannerType::smallBanner);
  SetActive(bannerPanel, false);
  fighting::Framework::Of(runtime()).SetAIDifficulty(DifficultyEntry(s.currentLevel));
  Invoke([this] { FightDelay(); }, kFightCoverSeconds);
}

void LevelSelection::FightDelay() { SetActive(loadingscreen, false); }

// ---------------------------------------------------------------- store

void LevelSelection::_init_Store() {
  SavedKeys keys(runtime().prefs());
  if (GameObject* locks = playerLockParent.Get()) {
    for (std::size_t i = 0; i < locks->children().size(); ++i)
      if (keys.OwnsPlayer(static_cast<std::int32_t>(i))) SetActive(Child(locks->child(i), 1), false);
  }
  // Done before the item loop, which reads ownership again and so shows character 0 as owned.
  if (!keys.HasPlayer(0)) keys.set_player_owned(0);
  if (GameObject* items = playerContentGUI.Get()) {
    for (std::size_t i = 0; i < items->children().size(); ++i) {
      const bool owned = keys.OwnsPlayer(static_cast<std::int32_t>(i));
      GameObject* controls = Child(items->child(i), 1);
      SetActive(Child(controls, 6), !owned);
      SetActive(Child(controls, 7), owned);
      SetActive(Child(controls, 8), !owned);
    }
  }
}

// The index must fit both the price list and the store items, as the two are authored separately.
// A missing item container counts as 0 items and refuses every purchase.
void LevelSelection::Purchase(int _index) {
  GameObject* items = playerContentGUI.Get();
  const std::size_t itemCount = items ? items->children().size() : 0;
  if (_index < 0 || static_cast<std::size_t>(_index) >= CharacterPrice.size() ||
      static_cast<std::size_t>(_index) >= itemCount) {
    runtime().log().Error("LevelSelection: store character " + std::to_string(_index) + " is not in the store (" +
                          std::to_string(CharacterPrice.size()) + " prices, " + std::to_string(itemCount) + " items)");
    return;
  }
  SavedKeys keys(runtime().prefs());
  const std::int32_t price = CharacterPrice[static_cast<std::size_t>(_index)];
  // Cash equal to the price is enough: 500 coins buy a 500-coin character and leave 0.
  if (keys.cash() < price) {
    if (GameObject* notice = NotEnoughCoins.Get()) {
      // A copy is shown, so the template stays inactive and can serve the next refusal; each copy
      // removes itself after kNoticeSeconds.
      GameObject* copy = runtime().Instantiate(*notice);
      if (auto* r = copy->GetComponent<engine::RectTransform>()) r->anchoredPosition = {0, 0};
      copy->SetActive(true);
      runtime().Destroy(copy, kNoticeSeconds);
    }
    return;
  }
  keys.set_cash(keys.cash() - price);
  keys.set_player_owned(_index);
  // Rebuilds locks and controls from the saved keys, so the new ownership must be stored first.
  _init_Store();
}

// ---------------------------------------------------------------- panels and pages

void LevelSelection::GamePlayDesign(const std::string& name) {
  Statics& s = statics(runtime());
  if (name == "store") {
    SetActive(StorePanel, true);
    s.isStore = false;
  } else if (name == "store2") {
    SetActive(StorePanel, true);
    SetActive(LevelSelctionPanel, false);
    s.isStore = false;
  } else if (name == "characterSelection") {
    SetActive(StorePanel, false);
    SetActive(LevelSelctionPanel, false);
  } else if (name == "inapp") {
    SetActive(InApppanel, true);
  }
}

// Shows one page with just the arrow that leads to the other. _currentPage must change here
// together with the objects, because the arrow handlers test it.
void LevelSelection::ShowPage(int page) {
  SetActive(page1, page == 1);
  SetActive(page2, page == 2);
  SetActive(leftButton, page == 2);
  SetActive(rightButton, page == 1);
  _currentPage = page;
}

void LevelSelection::RightPage() {
  if (_currentPage < 2) ShowPage(2);
}

void LevelSelection::LeftPage() {
  if (_currentPage >= 2) ShowPage(1);
}

void LevelSelection::Ads_Banner() { mediation::HideBanners(BannerType::largeBanner); }

void LevelSelection::TrySelectStage() { TrySelectStage(runtime().app().RandomRange(0, 4)); }

void LevelSelection::TrySelectStage(int /*stageIndex*/) {}

}  // namespace ringside::campaign
