/*
 * Checks SavedKeys against the raw preference store: what an empty store yields, how player keys
 * are spelled, and which stored name each accessor uses. The tests wrap the prefs of a new
 * engine::Runtime and count on that store starting empty. Going round the accessors with GetInt
 * and SetInt matters, because a name misspelt alike in setter and getter would still agree with
 * itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/runtime.h"
#include "services/saved_keys.h"

namespace {

using namespace ringside;
using services::SavedKeys;
namespace keys = services::keys;

TEST(SavedKeys, FreshInstallationReadsTheTableDefaults) {
  engine::Runtime rt;
  SavedKeys k(rt.prefs());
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
  EXPECT_EQ(rt.prefs().GetInt("player12", 0), 1);
  // "player1" is a prefix of "player12", so owning 12 must not make 1 look present.
  EXPECT_FALSE(k.HasPlayer(1));
}

// Stored files outlive versions: each accessor reads and writes the store under the exact name
// written here, none of which the framework uses.
TEST(SavedKeys, AccessorsUseTheStoredNames) {
  struct Row {
    const char* stored;
    std::function<void(SavedKeys&)> write;
    std::int32_t written;
    std::function<std::int32_t(const SavedKeys&)> read;
  };
  // Setters that take a number write 7, which differs from the default 0; flag rows must store 1.
  const Row rows[] = {
      {"levels", [](SavedKeys& k) { k.set_levels(7); }, 7, [](const SavedKeys& k) { return k.levels(); }},
      {"cash", [](SavedKeys& k) { k.set_cash(7); }, 7, [](const SavedKeys& k) { return k.cash(); }},
      {"player4", [](SavedKeys& k) { k.set_player_owned(4); }, 1,
       [](const SavedKeys& k) { return k.OwnsPlayer(4) ? 1 : 0; }},
      {"RateUs", [](SavedKeys& k) { k.set_rateUs(7); }, 7, [](const SavedKeys& k) { return k.rateUs(); }},
      {"NotFirstSession", [](SavedKeys& k) { k.set_notFirstSession(7); }, 7,
       [](const SavedKeys& k) { return k.notFirstSession(); }},
      {"TutorialStarted", [](SavedKeys& k) { k.set_tutorialStarted(); }, 1,
       [](const SavedKeys& k) { return k.HasTutorialStarted() ? 1 : 0; }},
      {"IsLowTotalRAM", [](SavedKeys& k) { k.set_isLowTotalRAM(true); }, 1,
       [](const SavedKeys& k) { return k.isLowTotalRAM() ? 1 : 0; }},
      {"isResessionApplovin", [](SavedKeys& k) { k.set_isResessionApplovin(7); }, 7,
       [](const SavedKeys& k) { return k.isResessionApplovin(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    EXPECT_FALSE(keys::IsFrameworkKey(row.stored));
    engine::Runtime written;
    SavedKeys w(written.prefs());
    row.write(w);
    // The fallback -1 exposes a setter that wrote under another name.
    EXPECT_EQ(written.prefs().GetInt(row.stored, -1), row.written);

    // A separate runtime keeps the write above from feeding this read, so the 1 can only come from
    // SetInt.
    engine::Runtime stored;
    stored.prefs().SetInt(row.stored, 1);
    EXPECT_EQ(row.read(SavedKeys(stored.prefs())), 1) << "reads the stored name";
  }
  // The opposite case, without which a check that answers false for everything would pass.
  EXPECT_TRUE(keys::IsFrameworkKey("SoundsVolume"));
}

}  // namespace
