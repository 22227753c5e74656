/*
 * Runs the fight command through RunRingside and checks its exit status and text. The cases cover
 * repeatable seeded battles, the table printed for several battles, and set-up errors, which give
 * status 2 and a message in err.
 */
#include <gtest/gtest.h>

#include "app/ringside_program.h"

namespace ringside::test_support {
namespace {

// Puts "fight" ahead of the caller's arguments, so {"--p1", "nobody"} launches as fight --p1
// nobody.
ProgramRun Fight(std::vector<std::string> args) {
  ProgramLaunch launch;
  launch.args = {"fight"};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  return RunRingside(launch);
}

TEST(FightCommand, SeedRepeatsTheBattleLog) {
  const ProgramRun a = Fight({"--seed", "5", "--p1", "kaito", "--p2", "brick"});
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_NE(a.out.find("game begins  P1 Kaito Ren vs P2 Brick Malone"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("announce \"K.O.\""), std::string::npos);
  EXPECT_NE(a.out.find("\nwinner: "), std::string::npos);
  EXPECT_EQ(Fight({"--seed", "5", "--p1", "kaito", "--p2", "brick"}).out, a.out);
  EXPECT_NE(Fight({"--seed", "6", "--p1", "kaito", "--p2", "brick"}).out, a.out);
}

TEST(FightCommand, BattlesPrintTheResultTable) {
  const ProgramRun r = Fight({"--battles", "3", "--difficulty", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The padding is part of the match, so a changed column width fails these checks even when the
  // values are right.
  EXPECT_NE(r.out.find("1     Amateur    Random "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1     Amateur    Fuzzy  "), std::string::npos) << r.out;
}

TEST(FightCommand, BadSetUpIsStatusTwo) {
  const ProgramRun missing = Fight({"--config", "no/such.toml"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no/such.toml: cannot be read"), std::string::npos) << missing.err;
  const ProgramRun who = Fight({"--p1", "nobody"});
  EXPECT_EQ(who.status, 2);
  EXPECT_NE(who.err.find("no character \"nobody\""), std::string::npos) << who.err;
}

}  // namespace
}  // namespace ringside::test_support
