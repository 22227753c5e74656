/*
 * Checks the typed access to the game's stored keys against a runtime's preference store: defaults
 * when nothing is stored, the spelling of character keys, and names kept apart from the
 * framework's.
 */
#include <gtest/gtest.h>

#include "campaign/saved_keys.h"
#include "platform/engine/runtime.h"

namespace {

using namespace ringside;
using campaign::SavedKeys;
namespace keys = campaign::keys;

TEST(SavedKeys, FreshInstallationReadsTheTableDefaults) {
  engine::Runtime rt;
  SavedKeys k(rt.prefs());
  // The Has calls tell a missing key from a stored 0, which the getters cannot.
  EXPECT_FALSE(k.HasLevels());
  EXPECT_EQ(k.levels(), 0);
  EXPECT_EQ(k.cash(), 0);
  EXPECT_FALSE(k.OwnsPlayer(0));
  EXPECT_EQ(k.rateUs(), 0);
  EXPECT_FALSE(k.HasNotFirstSession());
  EXPECT_FALSE(k.HasTutorialStarted());
  EXPECT_FALSE(k.HasIsLowTotalRAM());
  EXPECT_EQ(k.isResessionApplovin(), 0);
}

TEST(SavedKeys, PlayerKeysArePrefixAndPlainDecimal) {
  EXPECT_EQ(keys::Player(0), "player0");
  EXPECT_EQ(keys::Player(3), "player3");
  EXPECT_EQ(keys::Player(12), "player12");
  engine::Runtime rt;
  SavedKeys k(rt.prefs());
  k.set_player_owned(12);
  // Read straight from the store, so the spelling is checked too.
  EXPECT_EQ(rt.prefs().GetInt("player12", 0), 1);
  // player1 is a prefix of player12, yet must not count as present.
  EXPECT_FALSE(k.HasPlayer(1));
}

TEST(SavedKeys, NoGameKeyUsesAFrameworkName) {
  for (auto key : {keys::kLevels, keys::kCash, keys::kRateUs, keys::kNotFirstSession,
                   keys::kTutorialStarted, keys::kIsLowTotalRAM, keys::kIsResessionApplovin})
    EXPECT_FALSE(keys::IsFrameworkKey(key)) << key;
  EXPECT_TRUE(keys::IsFrameworkKey("SoundsVolume"));
}

}  // namespace
