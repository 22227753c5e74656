/*
 * Parses the fighting.toml kept in the source tree, first to see that it holds enough for the
 * game, then in copies broken at one spot to see that the error leads there. Each copy is made by
 * replacing text found in the shipped file, so a change to one of those lines needs the same
 * change in the table here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "scenes/fighting_settings.h"

namespace ringside::scenes {
namespace {

// Read on each call from the source tree, so an edited file is tested without a copy step.
std::string Shipped() {
  std::ifstream in(std::string(RINGSIDE_SOURCE_DIR) + "/config/fighting.toml");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(FightingSettings, ShippedFileHasTheRosterTheGameNeeds) {
  const fighting::GlobalConfig c = FightingSettings::Parse(Shipped(), "fighting.toml");
  EXPECT_GE(c.versusModeCharacters.size(), 11u);  // the campaign draws characters 0 to 10
  EXPECT_FALSE(c.storyModeCharacters.empty());
  EXPECT_FALSE(c.trainingModeCharacters.empty());
  EXPECT_GE(c.stages.size(), 4u);
  EXPECT_GE(c.difficultySettings.size(), 6u);  // entries 0 to 5 by level band
  for (const auto& ch : c.characters) {
    EXPECT_FALSE(ch.characterName.empty());
    EXPECT_GT(ch.profilePictureBig.width, 0);
    EXPECT_TRUE(ch.selectionSound);
    EXPECT_GT(ch.light.totalFrames(), 0);
  }
  // A character's moves table changes only what it lists.
  const auto* kaito = c.FindCharacter("kaito");
  ASSERT_NE(kaito, nullptr);
  EXPECT_EQ(kaito->light.damage, 38);
  // Kaito's range has to match jax's because only what his table lists may differ. Giving either
  // of them a range of his own breaks this line.
  EXPECT_EQ(kaito->light.range, c.FindCharacter("jax")->light.range);
}

// Each broken file names itself, the line (when there is one) and the key.
TEST(FightingSettings, ErrorsNameFileLineAndKey) {
  const std::string good = Shipped();
  struct Case {
    const char* what;
    std::string from, to;
    const char* message;  // a regular expression
  };
  const Case cases[] = {
      {"wrong type", "totalRounds = 3", "totalRounds = \"three\"",
       "^f.toml:[0-9]+: rounds.totalRounds: expected an integer"},
      {"out of range", "port = 7777", "port = 70000",
       "^f.toml:[0-9]+: network.port: expected an integer from 1 to 65535"},
      {"missing", "lifePoints = 600\n", "", "^f.toml: rounds.lifePoints: missing$"},
      {"unknown key", "[network]\n", "[network]\nprot = 1\n", "^f.toml:[0-9]+: network.prot: unknown setting$"},
      {"unknown character in a list", "story = [\"jax\"", "story = [\"jacks\"",
       "^f.toml:[0-9]+: roster.story: expected one of"},
      {"bad height", "height = \"low\"", "height = \"ankle\"",
       "^f.toml:[0-9]+: moves.special.height: expected one of high, mid, low$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    const auto at = text.find(c.from);
    // Fails here when the shipped text no longer contains the piece to break; otherwise the case
    // would test nothing. Only the first match is replaced.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    try {
      FightingSettings::Parse(text, "f.toml");
      ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
      // The patterns start with ^, so the message must begin with the file name handed to Parse.
      EXPECT_TRUE(std::regex_search(e.what(), std::regex(c.message))) << e.what();
    }
  }
}

}  // namespace
}  // namespace ringside::scenes
