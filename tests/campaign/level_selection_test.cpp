/*
 * Plays the character selection screen as a player would and checks its level panel, fight cover
 * and character store. The tests store keys before the scene loads, show the screen, tap buttons
 * by path and read back what is active, stored or logged. Where no button can make the call, such
 * as an index out of range, they call the component directly. Time moves when a test or a helper
 * steps the runtime, so waits can be checked to within a few frames.
 */
#include "campaign/level_selection.h"

#include <gtest/gtest.h>

#include "campaign/campaign_world.h"
#include "platform/engine/rect_transform.h"
#include "platform/engine/text.h"
#include "services/saved_keys.h"

namespace {

using namespace ringside;
using campaign::LevelSelection;
using ringside::testing::CampaignWorld;

// Needs ShowCharacterSelection first: the result is dereferenced unchecked, and the component sits
// on the current screen's object.
LevelSelection& Levels(CampaignWorld& w) { return *w.screen()->GetComponent<LevelSelection>(); }

// The numbering runs on across the pages: 10 gives Page1/Level10 and 11 gives Page2/Level11.
std::string LevelPath(int n) {
  return (n <= 10 ? "LevelSelctionPanel/Page1/Level" : "LevelSelctionPanel/Page2/Level") + std::to_string(n);
}

float Scale(CampaignWorld& w, int level) {
  return w.At(LevelPath(level))->GetComponent<engine::RectTransform>()->localScale.x;
}

// Captures the count by value, because the returned function runs after this call has ended.
CampaignWorld::Prefs Won(int levels) {
  return [levels](engine::PreferenceStore& p) { p.SetInt("levels", levels); };
}

TEST(LevelSelection, APageOfTenLevelsByTheLevelsWon) {
  // Nine wins leave level 10 next, still on page 1; ten leave level 11, on page 2. Twenty leave no
  // next level, and the panel stays on page 2.
  for (auto [won, page] : {std::pair{9, 1}, {10, 2}, {20, 2}}) {
    SCOPED_TRACE(won);
    CampaignWorld w(Won(won));
    w.ShowCharacterSelection();
    EXPECT_EQ(Levels(w)._currentPage, page);
    EXPECT_EQ(w.Active("LevelSelctionPanel/Page1"), page == 1);
    EXPECT_EQ(w.Active("LevelSelctionPanel/Page2"), page == 2);
    // The arrow shown is the one that leads to the other page.
    EXPECT_EQ(w.Active("LevelSelctionPanel/LeftButton"), page == 2);
    EXPECT_EQ(w.Active("LevelSelctionPanel/RightButton"), page == 1);
  }
  CampaignWorld w(Won(9));
  w.ShowCharacterSelection();
  EXPECT_TRUE(w.Press("LevelSelctionPanel/RightButton"));
  EXPECT_TRUE(w.Active("LevelSelctionPanel/Page2"));
  EXPECT_FALSE(w.Active("LevelSelctionPanel/Page1"));
  // Called directly, because the right button is hidden on page 2 and a tap could not reach it.
  Levels(w).RightPage();  // already there: nothing
  EXPECT_EQ(Levels(w)._currentPage, 2);
  EXPECT_TRUE(w.Press("LevelSelctionPanel/LeftButton"));
  EXPECT_TRUE(w.Active("LevelSelctionPanel/Page1"));
  EXPECT_FALSE(w.Active("LevelSelctionPanel/LeftButton"));
}

TEST(LevelSelection, WonAndLockMarksAndTheOneButtonThatPulses) {
  CampaignWorld fresh;
  fresh.ShowCharacterSelection();
  // The default of -1 tells a stored 0 from a missing key.
  EXPECT_EQ(fresh.rt.prefs().GetInt("levels", -1), 0) << "stored when the screen starts";
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    // With nothing won, level 1 is the next to play and so the one open button; the others carry
    // the lock.
    EXPECT_EQ(fresh.ButtonAt(LevelPath(n))->interactable, n == 1);
    EXPECT_EQ(fresh.Active(LevelPath(n) + "/Lock"), n > 1);
    EXPECT_FALSE(fresh.Active(LevelPath(n) + "/Won"));
  }
  // Grow to 1.25 over a second of game time, back over the next, and again.
  fresh.rt.AdvanceSeconds(0.5);
  // Half way up: 1 + 0.25 * 0.5 = 1.125.
  EXPECT_NEAR(Scale(fresh, 1), 1.125f, 0.01f);
  fresh.rt.AdvanceSeconds(0.51);
  EXPECT_NEAR(Scale(fresh, 1), 1.25f, 0.01f);
  fresh.rt.AdvanceSeconds(1.0);
  // The tolerance is wider here because frame rounding adds up over the steps; at 60 frames a
  // second one frame moves the scale by about 0.004.
  EXPECT_NEAR(Scale(fresh, 1), 1.0f, 0.02f);
  fresh.rt.AdvanceSeconds(0.5);
  EXPECT_NEAR(Scale(fresh, 1), 1.125f, 0.02f);
  // A locked neighbour keeps its size, so the pulse is confined to the next level's button.
  EXPECT_FLOAT_EQ(Scale(fresh, 2), 1.0f);

  CampaignWorld all(Won(20));
  all.ShowCharacterSelection();
  // Half a second in, a pulse would stand near 1.125, so a scale of 1 on the buttons below means
  // that none is running.
  all.rt.AdvanceSeconds(0.5);
  for (int n = 1; n <= 20; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(all.ButtonAt(LevelPath(n))->interactable);
    EXPECT_TRUE(all.Active(LevelPath(n) + "/Won"));
    EXPECT_FALSE(all.Active(LevelPath(n) + "/Lock"));
    EXPECT_FLOAT_EQ(Scale(all, n), 1.0f);
  }
  // With all twenty won there is no next level to point at, so no routine is started.
  EXPECT_FALSE(Levels(all)._animationEnumerator);
}

TEST(LevelSelection, ThePulseStopsWhenDisabledAndEndsWhenItsRectangleGoes) {
  // Three wins make level 4 the one that pulses.
  CampaignWorld w(Won(3));
  w.ShowCharacterSelection();
  LevelSelection& ls = Levels(w);
  const engine::RoutineHandle pulse = ls._animationEnumerator;
  ASSERT_TRUE(pulse);
  w.rt.AdvanceSeconds(0.5);
  ls.SetEnabled(false);
  // Disabling empties the handle too; enabling below must fill it again.
  EXPECT_FALSE(ls._animationEnumerator);
  const float held = Scale(w, 4);
  w.rt.AdvanceSeconds(1.0);
  EXPECT_FLOAT_EQ(Scale(w, 4), held);

  ls.SetEnabled(true);
  ASSERT_TRUE(ls._animationEnumerator);
  // Takes away just the rectangle that the routine scales, while the component that runs the
  // routine lives on.
  w.rt.Destroy(w.At(LevelPath(4))->GetComponent<engine::RectTransform>());
  w.rt.AdvanceFrames(2);
  // Asks the runtime, since a filled handle does not prove that its routine still runs.
  EXPECT_FALSE(w.rt.IsRunning(ls._animationEnumerator));
}

TEST(LevelSelection, ChoosingALevelShowsWhatAWinPaysAndTheFightButton) {
  // With six won, level 7 is a first win and pays 700; with seven won it is a replay and pays
  // half, 350.
  for (auto [won, coins] : {std::pair{6, "700"}, {7, "350"}}) {
    SCOPED_TRACE(won);
    CampaignWorld w(Won(won));
    w.ShowCharacterSelection();
    EXPECT_FALSE(w.Active("LevelSelctionPanel/FightButton"));
    EXPECT_TRUE(w.Press(LevelPath(7)));
    EXPECT_EQ(w.campaign().currentLevel, 7);
    EXPECT_EQ(w.campaign().currentEnemy, 7);
    EXPECT_EQ(w.At("LevelSelctionPanel/CoinsText")->GetComponent<engine::Text>()->text(), coins);
    EXPECT_EQ(w.At("LevelSelctionPanel/LevelNumText")->GetComponent<engine::Text>()->text(), "Level 7");
    EXPECT_TRUE(w.Active("LevelSelctionPanel/FightButton"));
  }
}

TEST(LevelSelection, ALevelWithoutALabelIsRefused) {
  CampaignWorld w(Won(20));
  w.ShowCharacterSelection();
  // The nearest values outside 1 to 20, plus a negative one. No button carries them, so the method
  // is called directly.
  for (int level : {0, -1, 21}) {
    SCOPED_TRACE(level);
    Levels(w)._LevelSelection(level);
    // 0 stands for no level chosen, so a refusal must leave it there and keep the fight button
    // hidden.
    EXPECT_EQ(w.campaign().currentLevel, 0);
    EXPECT_FALSE(w.Active("LevelSelctionPanel/FightButton"));
    EXPECT_TRUE(w.Logged("LevelSelection: level " + std::to_string(level) + " has no label (20 levels authored)"));
  }
}

TEST(LevelSelection, FightSetsTheDifficultyEntryOfTheLevelsBand) {
  CampaignWorld w(Won(20));
  w.ShowCharacterSelection();
  // The pairs 5 and 6, 12 and 13, 18 and 19 sit on either side of a band's edge; 20 shows that the
  // last band reaches the final level.
  for (auto [level, entry] : {std::pair{5, 0}, {6, 1}, {12, 2}, {13, 3}, {18, 4}, {19, 5}, {20, 5}}) {
    SCOPED_TRACE(level);
    w.fw().SetAIDifficulty(level % 2 ? 1 : 4);  // something else first
    Levels(w)._LevelSelection(level);
    Levels(w).Fight();
    EXPECT_EQ(w.fw().config->selectedDifficulty, entry);
    // The entry is stored as well as set in the running configuration.
    EXPECT_EQ(w.rt.prefs().GetInt("DifficultyLevel", -1), entry);
  }
  // Without a chosen level nothing changes.
  w.campaign().currentLevel = 0;
  // The loop ended on entry 5, so 3 still standing after Fight shows that nothing was written.
  w.fw().SetAIDifficulty(3);
  Levels(w).Fight();
  EXPECT_EQ(w.fw().config->selectedDifficulty, 3);
}

TEST(LevelSelection, TheFightCoverGoesAfterThreeSecondsOfGameTime) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  w.facade()->ShowBanner(mediation::BannerType::smallBanner, mediation::BannerPosition::TopCentre,
                         mediation::NetworkType::Automatic);
  w.rt.AdvanceSeconds(0.5);
  // Must hold first, or the later check that the banner is gone would pass without one ever
  // showing.
  ASSERT_TRUE(w.AnyBannerVisible());
  ASSERT_TRUE(w.Press(LevelPath(1)));
  ASSERT_TRUE(w.Press("LevelSelctionPanel/FightButton"));
  EXPECT_TRUE(w.Active("FightCover"));
  EXPECT_FALSE(w.Active("BannerPanel"));
  EXPECT_FALSE(w.AnyBannerVisible());
  EXPECT_FALSE(w.Active("LevelSelctionPanel")) << "on to the character grid";
  const double pressed = w.rt.time();
  // The cover has to stand on every frame before 3 s. The 1e-9 keeps a sum of frame times that
  // falls a rounding error short of 3 from asking for one frame too many.
  while (w.rt.time() - pressed < 3.0 - 1e-9) {
    EXPECT_TRUE(w.Active("FightCover")) << w.rt.time() - pressed;
    w.rt.Step();
  }
  EXPECT_FALSE(w.Active("FightCover"));

  CampaignWorld frozen;
  frozen.ShowCharacterSelection();
  ASSERT_TRUE(frozen.Press(LevelPath(1)));
  ASSERT_TRUE(frozen.Press("LevelSelctionPanel/FightButton"));
  frozen.rt.set_timeScale(0);
  // Ten seconds pass with game time at a standstill, so the whole 3 s are still owed once the
  // scale is back at 1.
  frozen.rt.AdvanceSeconds(10);
  EXPECT_TRUE(frozen.Active("FightCover"));
  frozen.rt.set_timeScale(1);
  frozen.rt.AdvanceSeconds(3.05);
  EXPECT_FALSE(frozen.Active("FightCover"));
}

TEST(LevelSelection, AFreshStoreOwnsTheFirstCharacter) {
  CampaignWorld w;
  w.ShowCharacterSelection();
  EXPECT_EQ(w.rt.prefs().GetInt("player0", 0), 1);
  EXPECT_TRUE(w.Active("StorePanel/PlayerContent/Item0/Controls/Owned"));
  EXPECT_FALSE(w.Active("StorePanel/PlayerContent/Item0/Controls/BuyButton"));
  EXPECT_FALSE(w.Active("StorePanel/PlayerContent/Item0/Controls/Price"));
  EXPECT_TRUE(w.Active("StorePanel/PlayerLocks/Lock0/LockImage")) << "the lock pass ran before player0 existed";
  EXPECT_TRUE(w.Active("StorePanel/PlayerContent/Item1/Controls/BuyButton"));
  // An unowned character has no key at all, not a key holding 0.
  EXPECT_FALSE(w.rt.prefs().HasKey("player1"));
  // A second setup finds player0 already stored, so this time the lock goes.
  Levels(w)._init_Store();
  EXPECT_FALSE(w.Active("StorePanel/PlayerLocks/Lock0/LockImage"));
}

// The store's buy button, tapped: exactly the price buys the character and leaves no coins; one
// coin less buys nothing and shows the notice for four seconds.
TEST(LevelSelection, BuyingTakesExactlyThePriceAndOneCoinLessShowsTheNotice) {
  for (const int cash : {1500, 1499}) {
    SCOPED_TRACE(cash);
    const bool enough = cash == 1500;
    CampaignWorld w([cash](engine::PreferenceStore& p) { p.SetInt("cash", cash); });
    w.ShowCharacterSelection();
    // The two cash amounts are built around this price, so a changed price stops the test here.
    ASSERT_EQ(Levels(w).CharacterPrice[3], 1500);
    ASSERT_TRUE(w.Press("LevelSelctionPanel/StoreButton"));
    EXPECT_TRUE(w.Press("StorePanel/PlayerContent/Item3/Controls/BuyButton"));
    EXPECT_EQ(w.rt.prefs().GetInt("cash", -1), enough ? 0 : cash);
    EXPECT_EQ(w.rt.prefs().HasKey("player3"), enough);
    EXPECT_EQ(w.Active("StorePanel/PlayerContent/Item3/Controls/Owned"), enough);
    EXPECT_EQ(w.Active("StorePanel/PlayerContent/Item3/Controls/BuyButton"), !enough);
    EXPECT_EQ(w.Active("StorePanel/PlayerLocks/Lock3/LockImage"), !enough);
    // The notice is a copy of a hidden template, hence the name with (Clone).
    EXPECT_EQ(w.rt.Find("NotEnoughCoins(Clone)") != nullptr, !enough);
    if (enough) continue;
    EXPECT_FALSE(w.Active("NotEnoughCoins")) << "the template stays hidden";
    // 3.9 s and then 4.1 s fall on either side of the notice's four seconds.
    w.rt.AdvanceSeconds(3.9);
    EXPECT_NE(w.rt.Find("NotEnoughCoins(Clone)"), nullptr);
    w.rt.AdvanceSeconds(0.2);
    EXPECT_EQ(w.rt.Find("NotEnoughCoins(Clone)"), nullptr);
  }
}

TEST(LevelSelection, AStoreIndexOutsideThePricesOrItemsIsRefused) {
  // Far more than the added price of 10, so a refusal cannot come from a lack of coins.
  CampaignWorld w([](engine::PreferenceStore& p) { p.SetInt("cash", 100000); });
  w.ShowCharacterSelection();
  LevelSelection& ls = Levels(w);
  // Taken before the extra price goes in: index count then has a price but no item, and count + 1
  // has neither.
  const int count = static_cast<int>(ls.CharacterPrice.size());
  ls.CharacterPrice.push_back(10);  // a price without an item
  for (int index : {-1, count, count + 1}) {
    SCOPED_TRACE(index);
    ls.Purchase(index);
    EXPECT_EQ(w.rt.prefs().GetInt("cash", -1), 100000);
    EXPECT_FALSE(w.rt.prefs().HasKey(services::keys::Player(index)));
  }
  EXPECT_TRUE(w.Logged("LevelSelection: store character -1 is not in the store (" + std::to_string(count + 1) +
                       " prices, " + std::to_string(count) + " items)"));
}

TEST(LevelSelection, TheStoreRequestIsOneShot) {
  CampaignWorld w;
  w.campaign().isStore = true;
  w.ShowCharacterSelection();
  EXPECT_TRUE(w.Active("StorePanel"));
  EXPECT_TRUE(w.Active("LevelSelctionPanel"));
  // Showing the screen uses up the request, so the second showing below opens without the store.
  EXPECT_FALSE(w.campaign().isStore);
  w.ShowCharacterSelection();
  EXPECT_FALSE(w.Active("StorePanel"));

  // The store entry of the level panel opens the store in place of the levels; closing it
  // leaves no panel (the grid waits for the fight button).
  ASSERT_TRUE(w.Press("LevelSelctionPanel/StoreButton"));
  EXPECT_TRUE(w.Active("StorePanel"));
  EXPECT_FALSE(w.Active("LevelSelctionPanel"));
  ASSERT_TRUE(w.Press("StorePanel/CloseButton"));
  EXPECT_FALSE(w.Active("StorePanel"));
  EXPECT_FALSE(w.Active("LevelSelctionPanel"));
  Levels(w).GamePlayDesign("inapp");
  EXPECT_TRUE(w.Active("InApppanel"));
  Levels(w).GamePlayDesign("Store");  // not a command
  EXPECT_FALSE(w.Active("StorePanel"));
}

}  // namespace
