// `ringside adlab` and `ringside run` as a user meets them: the program itself, run on the example
// scripts and on bad input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/ringside_program.h"
#include "support/graphql_peer.h"
#include "support/test_runtime.h"

namespace ringside::app {
namespace {

namespace fs = std::filesystem;
using test_support::GraphQLPeer;
using test_support::ProgramLaunch;
using test_support::ProgramRun;
using test_support::RunRingside;

// The test process reads the example files through this absolute path, while the child is given
// relative ones such as "config/ringside.toml", so the child has to run in a folder where those
// resolve.
const fs::path kSource = RINGSIDE_SOURCE_DIR;

// A file that cannot be opened comes back as an empty string, not as an error. Where a missing
// file must not pass for an empty one, check that it exists first, as the example test does before
// it compares.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held, so a test can reuse one path for script after script. The stream
// closes on return, which puts the text in place before the child that reads it is started.
void Write(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Runs the program once and returns its status and both outputs. Only the common launch fields are
// offered here: a test that needs another, such as the interrupt in CtrlCStillPrintsTheSummary,
// fills a ProgramLaunch itself and calls RunRingside.
ProgramRun Ringside(std::vector<std::string> args, std::vector<std::string> env = {}, std::string input = {},
                    bool terminal = false) {
  ProgramLaunch launch;
  launch.args = std::move(args);
  launch.env = std::move(env);
  launch.input = std::move(input);
  launch.terminal = terminal;
  return RunRingside(launch);
}

// The seed is passed even when the caller names none, because the expected timelines are compared
// byte for byte and the seed changes what the ad network answers.
std::vector<std::string> AdLabArgs(const std::string& script, const std::string& seed = "1") {
  return {"adlab", "--settings", "config/ringside.toml", "--seed", seed, "--script", script};
}

// ------------------------------------------------------------------ the examples

std::vector<std::string> ExampleNames() {
  // Names are file stems: "examples/first_launch.adlab" gives "first_launch", from which the tests
  // build the script, .expected and .peer.json paths.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(kSource / "examples"))
    if (entry.path().extension() == ".adlab") names.push_back(entry.path().stem().string());
  // A directory is listed in no particular order, so sorting keeps the order of the parameterized
  // tests the same from one machine to the next.
  std::sort(names.begin(), names.end());
  return names;
}

// Holds no state of its own: it only carries the example's name to the test as its parameter.
class AdLabExample : public ::testing::TestWithParam<std::string> {};

// Each example prints exactly its expected timeline. RINGSIDE_UPDATE_EXPECTED=1 rewrites the
// expected files instead (then read the diff before committing it).
TEST_P(AdLabExample, PrintsItsExpectedTimeline) {
  const std::string name = GetParam();
  const fs::path expected = kSource / "examples" / (name + ".expected");
  const fs::path peer_state = kSource / "examples" / (name + ".peer.json");
  std::vector<std::string> env;

  std::unique_ptr<GraphQLPeer> peer;
  std::vector<std::string> secrets;
  // The .peer.json file is optional. An example that has one talks to a local GraphQL server,
  // which must be up and hold this state before the child starts; the others run with no extra
  // environment.
  if (fs::exists(peer_state)) {
    // Without Node the server cannot run, so the example is skipped rather than failed. The skip
    // also leaves the test body here, before anything is launched.
    if (!GraphQLPeer::NodePath()) GTEST_SKIP() << GraphQLPeer::kNoNode;
    nlohmann::json state = nlohmann::json::parse(Read(peer_state));
    peer = std::make_unique<GraphQLPeer>();
    state["reset"] = true;
    peer->Control(state);
    // The child learns the address and the password from its environment alone. Both "password"
    // and "token" must be strings in the state file: reading a missing one as a string throws and
    // fails the test.
    env = {"RINGSIDE_REMOTE_URL=" + peer->Url(), "RINGSIDE_CORVALE_PASSWORD=" + state["password"].get<std::string>()};
    secrets = {state["password"].get<std::string>(), state["token"].get<std::string>()};
  }

  const ProgramRun run = Ringside(AdLabArgs("examples/" + name + ".adlab"), env);
  // Asserted before the update branch below, so a run that ended badly is never written out as an
  // expected timeline. The checks on the error output and the secrets mark the test as failed but
  // let it go on.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const std::string& secret : secrets) {
    EXPECT_FALSE(Contains(run.out, secret)) << "a secret reached the timeline";
    EXPECT_FALSE(Contains(run.err, secret)) << "a secret reached the error output";
  }
  // Only the exact value "1" rewrites; any other value compares as usual. The skip afterwards
  // keeps a rewriting run from being counted as one that checked its timeline.
  if (const char* update = std::getenv("RINGSIDE_UPDATE_EXPECTED"); update && std::string(update) == "1") {
    Write(expected, run.out);
    GTEST_SKIP() << "rewrote " << expected;
  }
  // Read would turn a missing file into an empty string and the failure into a long text
  // difference; this names the file instead.
  ASSERT_TRUE(fs::exists(expected)) << "no expected timeline " << expected;
  EXPECT_EQ(run.out, Read(expected));
  if (peer) {
    // The count is exact, so a repeated login or a retried query fails here even when the timeline
    // still matches.
    EXPECT_EQ(peer->Requests().size(), 2u) << "one login and one query";
  }
}

// The list is taken from the folder when the tests are registered, so a new script is picked up
// without a change here. Its stem becomes part of the test's name, and GoogleTest accepts only
// letters, digits and underscores there: "first_launch" works, "first-launch" would not.
INSTANTIATE_TEST_SUITE_P(Examples, AdLabExample, ::testing::ValuesIn(ExampleNames()),
                         [](const auto& info) { return info.param; });

// The parameterized suite runs whatever scripts it finds, so a deleted one would simply drop out
// of it unnoticed. The names written out here catch that, and the second loop catches a script
// added without its expected file.
TEST(AdLabExamples, EveryScriptHasItsTimelineAndTheFlowsAreThere) {
  const std::vector<std::string> names = ExampleNames();
  for (const char* flow : {"interstitial_fill", "interstitial_no_fill", "rewarded_closed_early", "remote_config",
                           "pause_in_resume_window", "first_launch", "returning_player", "versus_interstitial",
                           "stage_step_interstitial", "battle_pause", "battle_lost", "chaos_rewarded",
                           "banner_refresh_revenue"})
    EXPECT_NE(std::find(names.begin(), names.end(), flow), names.end()) << flow;
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(kSource / "examples" / (name + ".expected"))) << name;
}

// ------------------------------------------------------------------ bad lines

struct BadLine {
  // Also used as the trace text, so a failure shows which entry it came from.
  const char* line;
  const char* message;  // part of the error text
};
// Two tests share this table. One runs each line in a script of its own; the other types them all
// into a single session, so no entry may change state that a later one depends on. There the
// message is looked for right after "error: ", so it has to be the beginning of the error text,
// not a piece from its middle. Limits are tried just past the edge where that matters: 4097 MB
// available against a total of 4096.
const BadLine kBadLines[] = {
    {"bogus", "unknown command \"bogus\" (help lists the commands)"},
    {"wait", "wait: missing argument"},
    {"wait 2s", "wait: \"2s\" is not a number"},
    {"wait -1", "wait: \"-1\" is out of range (0 to 86400)"},
    {"wait nan", "wait: \"nan\" is out of range"},
    {"wait 1 2", "wait: unexpected \"2\""},
    {"relaunch now", "relaunch: unexpected \"now\""},
    {"frames 1.5", "frames: \"1.5\" is not a whole number"},
    {"frames 99999999999999999999", "frames: \"99999999999999999999\" is out of range"},
    {"facade ShowRewardedVideo", "facade: unknown op \"ShowRewardedVideo\" (ops: ShowSmallBanner"},
    {"applovin ShowSmallBanner", "applovin: unknown op \"ShowSmallBanner\" (ops: ShowBanner"},
    {"unit inter-1 colour red", "unit: unknown field \"colour\" (fields: fill, fillProbability"},
    {"unit inter-9 fill never", "unit: unknown ad unit \"inter-9\" (the game's units: banner-1, mrec-1, inter-1"},
    {"unit inter-1 fill sometimes", "unit fill: \"sometimes\" is not one of always, never, probability, scripted"},
    {"unit inter-1 fillProbability 1.5", "unit fillProbability: \"1.5\" is out of range (0 to 1)"},
    {"unit inter-1 viewer", "unit viewer: expects exactly one value"},
    {"unit inter-1 script 204 bogus", "unit script: \"bogus\" is neither an error code number nor one of"},
    {"unit banner-1 refreshSeconds -30", "unit refreshSeconds: \"-30\" is out of range (0 to 86400)"},
    {"unit banner-1 ecpm lots", "unit ecpm: \"lots\" is not a number"},
    {"unit banner-1 ecpmSpread 2", "unit ecpmSpread: \"2\" is out of range (0 to 1)"},
    {"network maybe", "network: \"maybe\" is not one of on, carrier, off"},
    {"focus up", "focus: \"up\" is not on or off"},
    {"memory total lots", "memory total: \"lots\" is not a whole number"},
    {"memory available 4097", "memory available: 4097 MB is above the 4096 MB total (raise memory total first)"},
    {"help nosuch", "help: unknown command \"nosuch\""},
    {"state now", "state: unexpected \"now\""},
    {"wait \x1b[2J", "wait: \"\\x1b[2J\" is not a number"},
    {"press", "press: missing argument"},
    {"fight 0.5:kick", "fight button: \"kick\" is not one of forward, back"},
    {"fight 0.5+x:light", "fight: \"x\" is not a number"},
    {"fight light", "fight: \"light\" is not <at>[+<hold>]:<button>"},
    {"autopilot on nobody", "autopilot on: \"nobody\" is not one of watcher, skipper, restless"},
    {"battle manual", "battle: \"manual\" is not auto"},
    {"touch Kick down", "touch: \"Kick\" is not one of Left, Right, Up, Down, Block"},
    {"touch Left pressed", "touch: \"pressed\" is not down or up"},
};

TEST(AdLabScript, StopsAtTheFirstBadLineWithItsNumber) {
  testing::TempDir dir;
  for (const BadLine& bad : kBadLines) {
    SCOPED_TRACE(bad.line);
    const fs::path script = dir.path() / "bad.adlab";
    // The bad command is the fourth line: "wait 0.1", a comment and an empty line come before it.
    // The ":4: " expected below therefore also shows that comments and empty lines are counted.
    Write(script, std::string("wait 0.1\n# a comment\n\n") + bad.line + "\nstate\n");
    const ProgramRun run = Ringside(AdLabArgs(script.string()));
    // A script that fails while running gives 1; the set-up tests further down expect 2 for a run
    // that never began.
    EXPECT_EQ(run.status, 1);
    // Finding the prefix at position 0 means the error output starts with it, so nothing may be
    // printed to stderr ahead of the script's error.
    EXPECT_EQ(run.err.rfind(script.string() + ":4: ", 0), 0u) << run.err;
    EXPECT_TRUE(Contains(run.err, bad.message)) << run.err;
    EXPECT_TRUE(Contains(run.out, "> wait 0.1")) << "the lines before it ran";
    EXPECT_FALSE(Contains(run.out, "> state\n")) << "nothing after it ran";
  }
}

// A player's tap reaches the ad, not the game under it: the lab says so rather than pressing.
TEST(AdLabScript, NoPressReachesTheGameUnderAFullScreenAd) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "under.adlab";
  // The press is the fifth line, hence ":5:" below. The first wait lets the game reach its main
  // menu and the second lets the ad come up, which the "screen" line confirms before the press is
  // tried.
  Write(script, "wait 3\nfacade ShowInterstitial\nwait 0.5\nscreen\npress TutorialManager/VersusMode(Clone)\n");
  const ProgramRun run = Ringside(AdLabArgs(script.string()));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, ":5: press: a full-screen ad covers the game")) << run.err;
  EXPECT_TRUE(Contains(run.out, "screen main menu (under a full-screen ad)")) << run.out;
  EXPECT_FALSE(Contains(run.out, "screen versus mode")) << run.out;
}

TEST(AdLabInteractive, ReportsEachBadLineAndGoesOn) {
  std::string input;
  // Each entry goes in as a line of its own. Unlike a script, the session must survive them all,
  // since the lines added after the loop are what prove that it went on.
  for (const BadLine& bad : kBadLines) input += std::string(bad.line) + "\n";
  // The bad script line above must not have changed the unit.
  input += "unit inter-1\nstate\nquit\n";
  const ProgramRun run = Ringside({"adlab", "--settings", "config/ringside.toml"}, {}, input, /*terminal=*/true);
  // Errors typed at a terminal do not count against the session: it ends with 0 after "quit",
  // though every line of the table was refused.
  EXPECT_EQ(run.status, 0) << run.err;
  for (const BadLine& bad : kBadLines) EXPECT_TRUE(Contains(run.err, "error: " + std::string(bad.message))) << bad.line;
  EXPECT_TRUE(Contains(run.err, "adlab> ")) << "a prompt on a terminal";
  // The table holds "unit inter-1 script 204 bogus", whose first value is valid. The empty list
  // here shows that a command is refused as a whole: 204 was not kept when "bogus" failed.
  EXPECT_TRUE(Contains(run.out, "unit inter-1: fill always, fillProbability 1, script [], ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  state\n")) << "the session went on to the end";
  EXPECT_FALSE(Contains(run.out, "  > ")) << "commands typed at a terminal are not echoed";
  // The table's entry with an escape byte gives this check something to catch; its error message
  // spells the byte out as the four characters \x1b.
  EXPECT_FALSE(Contains(run.out, "\x1b")) << "no control character reaches the terminal";
}

// ------------------------------------------------------------------ repeatability

TEST(AdLabScript, SameSeedSameTimelineFromAFileOrAPipe) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "coin.adlab";
  // Half of the loads should fill, and the draw comes from the seed. The wait gives the game time
  // to start before the first load.
  std::string text = "unit inter-1 fill probability\nunit inter-1 fillProbability 0.5\nwait 2.5\n";
  // Eight loads leave room for both a fill and a failure, which the two event checks below need.
  // Changing the count or the seed can leave the timeline with only one of them.
  for (int i = 0; i < 8; ++i) text += "applovin LoadInterstitial\nwait 1\n";
  Write(script, text);

  const ProgramRun first = Ringside(AdLabArgs(script.string(), "7"));
  // No --script here: the same text arrives on standard input, which is not a terminal. The
  // outputs are compared whole, so the timeline must not mention where its commands came from, nor
  // the name of a temporary folder.
  const ProgramRun piped = Ringside({"adlab", "--settings", "config/ringside.toml", "--seed", "7"}, {}, text);
  const ProgramRun other = Ringside(AdLabArgs(script.string(), "8"));
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(Contains(first.out, "Interstitial.OnAdLoadFailedEvent inter-1 NoFill"));
  EXPECT_TRUE(Contains(first.out, "Interstitial.OnAdLoadedEvent inter-1"));
  EXPECT_EQ(piped.out, first.out);
  EXPECT_NE(other.out, first.out) << "the seed drives the network's fill";
}

// ------------------------------------------------------------------ set-up errors

TEST(AdLabSetup, BadSettingsAndMissingFilesAreReported) {
  testing::TempDir dir;
  const fs::path bad = dir.path() / "bad.toml";
  // The wrong value stands on the second line of the file, which is the ":2:" in the expected
  // messages.
  Write(bad, "[applovin]\nNoBannerBelow = \"lots\"\n");
  // This script is valid, so in the cases that use it only the settings or the options can be at
  // fault.
  const fs::path script = dir.path() / "ok.adlab";
  Write(script, "state\n");
  const std::string data = (dir.path() / "data").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The same mistake is tried through `adlab`, `run` and the bare program, since each must report
  // it alike. For --seed, -1 must be refused rather than wrapped to a huge unsigned number, and
  // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit integer can hold.
  const Case cases[] = {
      {{"adlab", "--settings", bad.string(), "--script", script.string()},
       bad.string() + ":2: applovin.NoBannerBelow: expected an integer"},
      {{"run", "--settings", bad.string(), "--duration", "1", "--data-dir", data},
       bad.string() + ":2: applovin.NoBannerBelow: expected an integer"},
      {{"--settings", bad.string(), "--duration", "1", "--data-dir", data},
       bad.string() + ":2: applovin.NoBannerBelow: expected an integer"},
      {{"adlab", "--settings", (dir.path() / "none.toml").string(), "--script", script.string()},
       (dir.path() / "none.toml").string() + ": cannot be read"},
      {{"run", "--settings", dir.path().string(), "--duration", "1", "--data-dir", data},
       dir.path().string() + ": is a folder, not a settings file"},
      {{"adlab", "--script", (dir.path() / "none.adlab").string()}, "cannot read the script"},
      {{"adlab", "--script", dir.path().string()}, dir.path().string() + " is a folder, not a file of commands"},
      {{"--seed", "-1", "--duration", "1", "--data-dir", data}, "--seed: \"-1\" is not a whole number from 0"},
      {{"run", "--seed", "-1", "--duration", "1", "--data-dir", data}, "--seed: \"-1\" is not a whole number"},
      {{"adlab", "--seed", "-1", "--script", script.string()}, "--seed: \"-1\" is not a whole number"},
      {{"fight", "--seed", "-1"}, "--seed: \"-1\" is not a whole number"},
      {{"simulate", "--seed", "18446744073709551616"}, "--seed: \"18446744073709551616\" is not a whole number"},
      {{"serve", "--seed", "-1"}, "--seed: \"-1\" is not a whole number"},
      {{"--duration", "5", "adlab", "--script", script.string()}, "--duration belongs to `run`"},
      {{"adlab", "--bogus"}, "--bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun run = Ringside(c.args);
    // Status 2 together with an empty standard output is how these cases show that the program
    // stopped before the game started.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(run.out, "") << "nothing ran";
  }
}

// A script that fails to read half way (here a file that opens but cannot be read) is not a
// script that ran to its end.
TEST(AdLabSetup, AScriptThatCannotBeReadIsNotAGoodEnd) {
  // "self" is the process that opens the path, so this is the child's own memory. Opening it
  // succeeds, but reading from offset 0 fails because nothing is mapped there, which is the late
  // failure wanted here.
  const ProgramRun run = Ringside(AdLabArgs("/proc/self/mem"));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(Contains(run.err, "/proc/self/mem: cannot be read: ")) << run.err;
}

TEST(AdLabSetup, EachRunGetsAFreshFolderThatIsRemovedAtExit) {
  testing::TempDir tmp;
  const fs::path script = tmp.path() / "s.adlab";
  Write(script, "wait 3\n");
  const fs::path bad = tmp.path() / "bad.adlab";
  Write(bad, "wait 3\nbogus\n");
  // One script runs to its end and the other stops at its second line, so the folder must go away
  // on the failing path as well as on the good one.
  for (const fs::path& s : {script, bad}) {
    SCOPED_TRACE(s.string());
    // With no --data-dir the lab makes its own folder. Pointing TMPDIR at the test's folder puts
    // it where the search below looks, away from those of other runs on the machine.
    const ProgramRun run = Ringside(AdLabArgs(s.string()), {"TMPDIR=" + tmp.path().string()});
    EXPECT_TRUE(Contains(run.out, "sdk event OnSdkInitializedEvent")) << run.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename().string().rfind("ringside-adlab-", 0) == 0) left.push_back(e.path().string());
    // The message is evaluated only when the check fails, so front() is not called on the empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

// Each subcommand's help is where a user looks for its options.
TEST(RingsideHelp, EverySubcommandListsItsOwnOptions) {
  const struct {
    std::vector<std::string> args;
    // A sample that must appear, not the full list: a new option does not break the test, but a
    // renamed or removed one named here does.
    std::vector<std::string> options;
  } cases[] = {
      {{"--help"}, {"--duration", "--levels", "--player", "--settings"}},
      {{"run", "--help"}, {"--duration", "--levels", "--player", "--settings", "--realtime", "--data-dir"}},
      {{"adlab", "--help"}, {"--script", "--settings", "--data-dir"}},
      {{"fight", "--help"}, {"--p1", "--battles", "--skill"}},
      {{"serve", "--help"}, {"--port", "--host", "--settings"}},
      {{"simulate", "--help"}, {"--sessions", "--jobs", "--shard"}},
      {{"simulate", "merge", "--help"}, {"--json", "--report"}},
  };
  for (const auto& c : cases) {
    // Three arguments mean a nested subcommand: {"simulate", "merge", "--help"} is traced as
    // "simulate merge", {"adlab", "--help"} as "adlab".
    SCOPED_TRACE(c.args.front() + (c.args.size() > 2 ? " " + c.args[1] : ""));
    const ProgramRun run = Ringside(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& option : c.options) EXPECT_TRUE(Contains(run.out, option)) << option << "\n" << run.out;
  }
}

// The built-in defaults serve no ad at all: a command that runs on them says so, and how to get
// a network, before a tester reads the silence as the game's.
TEST(RingsideSettings, WithoutSettingsEveryCommandSaysNoAdNetworkIsConfigured) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "s.adlab";
  Write(script, "wait 1\n");
  const std::string data = (dir.path() / "data").string();
  // serve on an address it cannot listen on: the note comes before that error, and the test
  // does not have to stop a server.
  const std::vector<std::string> cases[] = {
      {"--duration", "1", "--data-dir", data},         {"run", "--duration", "1", "--data-dir", data},
      {"adlab", "--script", script.string()},          {"simulate", "--sessions", "1"},
      {"serve", "--host", "256.0.0.1", "--port", "0"},
  };
  const std::string note = "no ad network is configured";
  const std::string how = "--settings config/ringside.toml configures one";
  for (const auto& c : cases) {
    // Every command runs twice, so the test also shows that the note goes away once settings are
    // given; a note printed unconditionally would fail the second round.
    for (bool with_settings : {false, true}) {
      ProgramLaunch launch;
      launch.args = c;
      if (with_settings) launch.args.insert(launch.args.end(), {"--settings", "config/ringside.toml"});
      SCOPED_TRACE(launch.args.front() + (with_settings ? " with settings" : ""));
      const ProgramRun run = RunRingside(launch);
      // The exit status is left unchecked on purpose, because the `serve` case is meant to fail.
      // Comparing with !with_settings demands the note in one round and its absence in the other.
      EXPECT_EQ(Contains(run.err, note), !with_settings) << run.err;
      EXPECT_EQ(Contains(run.err, how), !with_settings) << run.err;
    }
  }
}

// ------------------------------------------------------------------ the game in the lab

// After the game's quit a relaunch goes on with the script, as the play page's download has it:
// the next run boots to the main menu and the lines after it run.
TEST(AdLabGame, ARelaunchAfterTheGamesQuitGoesOnWithTheScript) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "quit.adlab";
  // The first relaunch starts run 2, whose menu offers the quit dialog; the one after QuitYes
  // starts run 3, the number looked for below. The waits give the menu, then the dialog, time to
  // be there before it is pressed.
  Write(script,
        "autopilot on\nwait 3\nautopilot off\nrelaunch\nwait 8\npress Quit\nwait 7\n"
        "press QuitPanel/QuitYes\nrelaunch\nwait 8\nscreen\n");
  const ProgramRun run = Ringside(AdLabArgs(script.string()));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::size_t quit = run.out.find("  app Quit requested by the game\n");
  // Must stop the test: with no match, substr below would be given npos and throw. Cutting the
  // output at the quit matters because run 2 has already printed a relaunch line and shown the
  // menu.
  ASSERT_NE(quit, std::string::npos) << run.out;
  const std::string after = run.out.substr(quit);
  EXPECT_TRUE(Contains(after, "relaunch: run 3 of the application")) << after;
  EXPECT_TRUE(Contains(after, "> screen\n")) << after;
  EXPECT_TRUE(Contains(after, "screen main menu")) << after;
}

// A returning player's menu offers the quit dialog; its second press quits the game, and the
// session ends there as a run does: nothing after it runs, and that is a good end.
TEST(AdLabGame, TheQuitDialogsSecondPressEndsTheSession) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "quit.adlab";
  // The same way to the dialog as in the test above, but with no relaunch after the quit, so the
  // last two commands must never be echoed.
  Write(script,
        "autopilot on\nwait 3\nautopilot off\nrelaunch\nwait 8\npress Quit\nwait 7\n"
        "press QuitPanel/QuitYes\nwait 5\nstate\n");
  const ProgramRun run = Ringside(AdLabArgs(script.string()));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::size_t press = run.out.find("press main menu: QuitPanel/QuitYes\n");
  ASSERT_NE(press, std::string::npos) << run.out;
  const std::string after = run.out.substr(press);
  EXPECT_TRUE(Contains(after, "  app Quit requested by the game\n")) << after;
  // The line end in the pattern keeps it from matching "app Quit requested by the game", so this
  // is a second, separate event.
  EXPECT_TRUE(Contains(after, "  app Quit\n")) << "the application heard that it quits";
  EXPECT_FALSE(Contains(after, "> wait 5")) << after;
  EXPECT_FALSE(Contains(after, "> state")) << after;
}

// `autopilot off` and `battle auto` in one frame: the thumbs taken away are given back, so
// player 1 fights (and, against the first level's opponent, takes a round).
TEST(AdLabGame, BattleAutoRightAfterAutopilotOffFightsPlayerOne) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "auto.adlab";
  // No wait stands between "autopilot off" and "battle auto", which is what puts them in the same
  // frame. The 10 seconds before let the autopilot get into a battle, and the 30 after leave time
  // for a round to be decided.
  Write(script, "autopilot on\nwait 10\nautopilot off\nbattle auto\nwait 30\n");
  const ProgramRun run = Ringside(AdLabArgs(script.string()));
  ASSERT_EQ(run.status, 0) << run.err;
  // A precondition: if no battle had begun, "battle auto" would have no fight to take over and the
  // last check would say nothing about it.
  ASSERT_TRUE(Contains(run.out, "  round 1\n")) << "the battle had begun before autopilot off";
  EXPECT_TRUE(Contains(run.out, "round won by P1 ")) << run.out;
}

// The analytics events of a lost battle: in the data folder's analytics.jsonl, as a run writes
// them, and on the timeline where they happen, the same events in the same order.
TEST(AdLabGame, AnalyticsEventsGoToTheDataFolderAndTheTimeline) {
  testing::TempDir dir;
  std::vector<std::string> args = AdLabArgs("examples/battle_lost.adlab");
  args.insert(args.end(), {"--data-dir", dir.path().string()});
  const ProgramRun run = Ringside(args);
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> timeline, file;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);)
    if (const std::size_t at = line.find("  analytics "); at != std::string::npos)
      timeline.push_back(line.substr(at + 12));
  std::istringstream jsonl(Read(dir.path() / "analytics.jsonl"));
  for (std::string line; std::getline(jsonl, line);) {
    const nlohmann::json event = nlohmann::json::parse(line);
    // Rebuilds the timeline's wording from the file. dump() writes compact JSON with its keys in
    // alphabetical order, so the timeline has to print parameters in that form for the lists to
    // match.
    file.push_back(event["name"].get<std::string>() + " " + event["parameters"].dump());
  }
  // Comparing the lists whole also catches an event written twice or in another order. Two empty
  // lists would be equal too, which the named events below rule out.
  EXPECT_EQ(timeline, file);
  const auto has = [&](const std::string& e) { return std::find(file.begin(), file.end(), e) != file.end(); };
  EXPECT_TRUE(has("Level_Start {\"level\":1}"));
  EXPECT_TRUE(has("Level_Complete {\"level\":1}")) << "a lost battle completes its level too";
}

// ------------------------------------------------------------------ the remote configuration

TEST(AdLabRemote, AnUnreachableServerEndsTheFetchOneFrameLater) {
  // A loopback port nobody listens on: bound, then released.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, the address asks for port 0, which lets the kernel pick a free port; getsockname then
  // reads back which one it was. As listen is never called and the socket is closed, a connection
  // to that port is refused at once instead of timing out.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  // The port is stored in network byte order. Without ntohs, 8080 (0x1F90) would read as 36895
  // (0x901F) on a little-endian machine.
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/graphql";

  testing::TempDir dir;
  const fs::path script = dir.path() / "r.adlab";
  Write(script, "GetRemoteConfigData\nstate\n");
  const ProgramRun run =
      Ringside(AdLabArgs(script.string()), {"RINGSIDE_REMOTE_URL=" + url, "RINGSIDE_CORVALE_PASSWORD=pw-never-shown"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The two literals join into one string with no space after "</color>", just as the log line is
  // printed.
  EXPECT_TRUE(Contains(run.out,
                       "   6.200    6.200  log error   <color=yellow> AdsManagerGeneral Log :</color>"
                       "TokenRequest Exception :"))
      << run.out;
  // The script has no wait between its two commands, so the matching times show that the lab held
  // back "state" until the fetch had failed.
  EXPECT_TRUE(Contains(run.out, "   6.200    6.200  > state")) << "the lab waited for the answer, one frame";
  EXPECT_FALSE(Contains(run.out + run.err, "pw-never-shown"));
}

// ------------------------------------------------------------------ the game run

TEST(RingsideRun, BootsTheScenesWithOrWithoutTheSubcommand) {
  testing::TempDir dir;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--duration", "7"},
        std::vector<std::string>{"run", "--settings", "config/ringside.toml", "--duration", "7"}}) {
    // Both runs use the same folder, so the second starts from the preferences the first one left;
    // neither check depends on a fresh start.
    args.insert(args.end(), {"--data-dir", dir.path().string()});
    const ProgramRun run = Ringside(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "scene 2 active")) << run.out;
    EXPECT_TRUE(Contains(run.out, "   7.000 s  stopped")) << run.out;
  }
}

// Asked for levels without a duration, the run plays until they are won (not the 10 s default).
TEST(RingsideRun, LevelsWithoutADurationArePlayedToTheEnd) {
  testing::TempDir dir;
  const ProgramRun run =
      Ringside({"run", "--settings", "config/ringside.toml", "--levels", "2", "--data-dir", dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "coins paid 400, levels 2, battles 2 (2 won)")) << run.out;
  // It ends on the after-battle screen, whose quit handler ends the process: said as it is.
  EXPECT_TRUE(Contains(run.out, " s  the game ended its process\n")) << run.out;
  // Both endings are expected in the same output: the game ending its own process must still be
  // reported as a stop, not as a kill.
  EXPECT_TRUE(Contains(run.out, " s  stopped\n")) << "a normal end";
  EXPECT_FALSE(Contains(run.out, "killed")) << run.out;
}

// Ctrl-C ends a run like its time running out: the summary, and the status of the invariants.
TEST(RingsideRun, CtrlCStillPrintsTheSummary) {
  testing::TempDir dir;
  ProgramLaunch launch;
  // A day of game time at real-time speed cannot run out during a test, so only the interrupt can
  // end this run.
  launch.args = {"run",   "--settings", "config/ringside.toml", "--duration",
                 "86400", "--realtime", "--data-dir",           dir.path().string()};
  launch.interrupt_when = "scene 2 active";  // a line the run flushes at once
  const ProgramRun run = RunRingside(launch);
  EXPECT_EQ(run.status, 0) << run.err;
  // The pattern spans two lines, so the summary must come straight after the stop line. The counts
  // are zero because the interrupt arrives while the scenes are still loading, before any battle.
  EXPECT_TRUE(Contains(run.out, " s  stopped: interrupted\ncoins paid 0, levels 0, battles 0 (0 won)")) << run.out;
}

// What the store finds while the runtime is being built reaches the output of both programs.
TEST(RingsideRun, ADamagedStoreIsReportedByTheGameAndTheLab) {
  testing::TempDir dir;
  const fs::path script = dir.path() / "s.adlab";
  Write(script, "wait 1\n");
  const struct {
    // Also names the data folder, so each program creates, damages and reopens a store of its own.
    const char* name;
    std::vector<std::string> args;
    bool on_stdout;  // the lab's timeline; the game prints its log on stderr
  } cases[] = {
      {"run", {"run", "--duration", "1"}, false},
      {"adlab", {"adlab", "--script", script.string()}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = dir.path() / c.name;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", data.string()});
    // The first run is there to create the store; if it failed, there would be no file to damage.
    ASSERT_EQ(Ringside(args).status, 0);
    // 100 bytes is the length of SQLite's file header, so the cut leaves the file looking like a
    // database with none of its pages whole. This overload throws if the file is missing.
    fs::resize_file(data / "prefs.sqlite3", 100);

    const ProgramRun run = Ringside(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path store = data / "prefs.sqlite3";
    // Stops at the opening bracket, so the reason given inside it can change without breaking the
    // test.
    const std::string line = "preference store " + store.string() + " is damaged (";
    EXPECT_TRUE(Contains(c.on_stdout ? run.out : run.err, line)) << run.out << run.err;
    EXPECT_TRUE(Contains(c.on_stdout ? run.out : run.err, "kept as " + store.string() + ".damaged-1, starting empty"));
    if (c.on_stdout) {
      // The time is zero although the damage is found while the runtime is being built: what the
      // store logged then must be kept and shown at the start of the timeline.
      EXPECT_TRUE(Contains(run.out, "   0.000    0.000  log error   " + line)) << run.out;
    }
    EXPECT_TRUE(fs::exists(store.string() + ".damaged-1"));
  }
}

}  // namespace
}  // namespace ringside::app
