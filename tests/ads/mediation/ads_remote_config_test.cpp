/*
 * Follows the remote ad configuration from login to applied settings: a fetch logs in over GraphQL
 * or reuses a saved token, queries the application's entry, then rewrites the facade's network
 * lists and indices and the adapter's ids. One fixture sends real requests to a local peer, shared
 * by its tests, and reads back what the peer received; the other hands answers straight to the two
 * handlers. A fetch finishes while frames are being stepped, so its end is recognised by the
 * facade's log lines. Because the peer keeps its state between tests, it is reset before each
 * scenario.
 */
#include "ads/mediation/ads_remote_config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "platform/secure/credential_store.h"
#include "support/graphql_peer.h"
#include "support/test_runtime.h"

namespace ringside::mediation {
namespace {

using applovin::AdsManager_Applovin;
using nlohmann::json;
using test_support::GraphQLPeer;
using namespace std::chrono_literals;
using List = AdsManagerGeneral::NetworkList;
using N = NetworkType;

// Has to match the facade's prefix exactly, spaces included. Otherwise the filters below find
// nothing and each wait for a fetch runs into its time-out.
constexpr std::string_view kFacadePrefix = "<color=yellow> AdsManagerGeneral Log :</color>";
// No test sets this identifier on the application, so it must equal the runtime's default: the
// peer serves the sample application under it and the query has to ask for the same name.
constexpr const char* kPackage = "com.ringside.fighter";
// Peer defaults (tests/peer/server.js); test-only values.
constexpr const char* kUser = "publisher";
constexpr const char* kPassword = "peer-password";
constexpr const char* kToken = "peer-token";

// What the facade logged, without its prefix; other lines are skipped.
std::vector<std::string> FacadeLines(const engine::Log& log) {
  std::vector<std::string> out;
  // Searching backwards from position 0 can match only at the very start, so a prefix in the
  // middle of a line does not count.
  for (const engine::LogEntry& e : log.Entries())
    if (e.text.rfind(kFacadePrefix, 0) == 0) out.push_back(e.text.substr(kFacadePrefix.size()));
  return out;
}

// The level of the facade's last line.
std::optional<engine::LogLevel> LastFacadeLevel(const engine::Log& log) {
  // Walks from the newest entry back, so the first hit is the latest facade line; with no such
  // line the result is empty.
  for (auto it = log.Entries().rbegin(); it != log.Entries().rend(); ++it)
    if (it->text.rfind(kFacadePrefix, 0) == 0) return it->level;
  return std::nullopt;
}

// The substring is cut to the text's length, so a text shorter than the head compares unequal
// instead of being read past its end.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Lines that end a fetch, one way or the other.
bool IsOutcome(std::string_view line) {
  // "UpdateAdNetwork Exception" is left out on purpose of meaning: it reports one failing
  // placement, after which the handler goes on to its final line.
  for (std::string_view head :
       {"Remote Config Data :", "Token Null From Server.", "TokenRequest Exception :", "GetTokenResult Exception :",
        "QuerryRequest Exception :", "GetQuerryResult Exception :"})
    if (StartsWith(line, head)) return true;
  return false;
}

// Secrets are compared, never printed.
void ExpectNoSecretIn(const engine::Log& log, std::initializer_list<std::string> secrets) {
  // An empty string is found in each text, so it is skipped; otherwise a blank entry would fail on
  // the first log line.
  for (const engine::LogEntry& e : log.Entries())
    for (const std::string& s : secrets)
      if (!s.empty() && e.text.find(s) != std::string::npos) ADD_FAILURE() << "a secret reached the log";
}

// Binary mode keeps sealed bytes and line ends unchanged. A file that cannot be opened reads as an
// empty string, so callers that need content have to check for it.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A runtime with the facade and the adapter, as the game scene has them.
struct World {
  // The member order matters: the folder is created before the runtime that takes its path, and
  // destruction runs in reverse, so the remote object goes before the runtime it was built on and
  // the folder goes last.
  std::optional<testing::TempDir> dir;
  engine::Runtime rt;
  AdsManagerGeneral* facade = nullptr;
  AdsManager_Applovin* adapter = nullptr;
  std::unique_ptr<AdsRemoteConfig> remote;

  // Without a disk folder the runtime gets an empty path, and a token is then kept in memory only.
  explicit World(bool onDisk = true)
      : dir(onDisk ? std::optional<testing::TempDir>(std::in_place) : std::nullopt),
        rt({.data_dir = dir ? dir->path() : std::filesystem::path()}) {
    facade = rt.CreateObject("AdsManagerGeneral")->AddComponent<AdsManagerGeneral>();
    // The waiting code relies on the log to see a fetch end, and the facade writes nothing while
    // this flag is off.
    facade->isDebugLog = true;
    adapter = rt.CreateObject("AdsManager_Applovin")->AddComponent<AdsManager_Applovin>();
    remote = std::make_unique<AdsRemoteConfig>(rt, facade->MakeRemoteConfigHost());
    // What the scene configured before any fetch.
    facade->smallBannerList = {N::Admob};
    facade->smartBannerList = {N::Unity};
    facade->largeBannerList = {N::Unity, N::Unity};
    facade->interstitialList = {N::IronSource};
    facade->rewardedList = {N::UTM};
    facade->appOpenList = {N::Liftoff};
    facade->backFillPriorityBanner = {N::Admob};
    // Starting each index at 3 makes a reset visible: 0 means it was reset, 3 means it was left
    // alone.
    auto& s = rt.Statics<AdsManagerGeneral::Statics>();
    for (std::int32_t* i : {&s.smallBannerIndex, &s.smartBannerIndex, &s.largeBannerIndex, &s.adaptiveBannerIndex,
                            &s.interstitialResessionIndex, &s.interstitialStaticIndex, &s.interstitialIndex,
                            &s.appOpenIndex, &s.rewardedIndex, &s.rewardedInterstitialIndex})
      *i = 3;
  }

  AdsManagerGeneral::Statics& indices() { return rt.Statics<AdsManagerGeneral::Statics>(); }

  // Copies each list in the order of the enum, so later changes to the facade do not alter the
  // snapshot. It needs the enum values to run from 0 to the count minus one, and a list behind
  // each, because the pointer is dereferenced unchecked.
  std::array<List, kAllAdTypeCount> Lists() {
    std::array<List, kAllAdTypeCount> out;
    for (std::size_t i = 0; i < kAllAdTypeCount; ++i) out[i] = *facade->GetList(static_cast<AllAdType>(i));
    return out;
  }

  // Steps frames until the facade logs the end of a fetch (after its first `seen` lines);
  // returns that line ("" on time-out).
  std::string Pump(std::size_t seen = 0, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      rt.Step();
      // The whole log is filtered again on each frame, but only lines from the given position on
      // can end the wait, so the outcome of an earlier fetch is not taken for this one.
      const std::vector<std::string> lines = FacadeLines(rt.log());
      for (std::size_t i = seen; i < lines.size(); ++i)
        if (IsOutcome(lines[i])) return lines[i];
      // The answer arrives in real time, not in simulated time, so the loop pauses between frames
      // instead of using up a processor.
      std::this_thread::sleep_for(1ms);
    }
    return {};
  }

  // Counts the lines before starting the fetch. Counted afterwards, the line of a fetch that fails
  // at once would be passed over and the wait would time out.
  std::string Fetch() {
    const std::size_t seen = FacadeLines(rt.log()).size();
    remote->GetRemoteConfigData();
    return Pump(seen);
  }

  // Writes through a second store on the same folder, so the token must be visible to a remote
  // object built earlier. It needs a world with a data folder, since the folder is dereferenced
  // here.
  void SaveToken(const std::string& token) {
    secure::CredentialStore(dir->path(), rt.log()).Set(AdsRemoteConfig::kTokenName, token);
  }
  void ForgetToken() { secure::CredentialStore(dir->path(), rt.log()).Remove(AdsRemoteConfig::kTokenName); }
};

// Covers the edge cases in one answer: a network in lower case, an empty network list, a missing
// one, a title that names no recognised placement, an entry without an ad key, and a field that
// has to be ignored.
const json kApp = json::parse(R"({
  "appNetworks": [{"network": "Applovin", "networkKey": "sdk-key"}, {"network": "Admob", "networkKey": "admob-key"}],
  "adSource": [
    {"title": "LargeBanner", "networks": [{"title": "Applovin", "adKey": "K1"}, {"title": "Admob", "adKey": "K2"}]},
    {"title": "Interstitial", "networks": [{"title": "Unity", "adKey": "U"}, {"title": "applovin", "adKey": "X"},
                                           {"title": "Liftoff", "adKey": "L"}]},
    {"title": "Rewarded", "networks": []},
    {"title": "AppOpen"},
    {"title": "SmartBanner", "networks": [{"title": "Applovin", "adKey": "SB"}, {"title": "UTM"}]}
  ],
  "owner": "ignored"
})");

// The exact report for the sample application. Numbering restarts at 1 in each section, and titles
// appear as received, even "applovin" and "SmartBanner", which map to fallbacks. A missing key
// prints as nothing, so the last UTM line ends in a space.
const char* const kAppLog =
    "Remote Config Data :\n\n- Ad Network :\n"
    "1 - Applovin\n    - App Key : sdk-key\n"
    "2 - Admob\n    - App Key : admob-key\n"
    "\n"
    "- Ad Type : LargeBanner\n1 - Applovin\n    - AD ID : K1\n2 - Admob\n    - AD ID : K2\n\n"
    "- Ad Type : Interstitial\n1 - Unity\n    - AD ID : U\n2 - applovin\n    - AD ID : X\n3 - Liftoff\n    - AD ID : "
    "L\n\n"
    "- Ad Type : Rewarded\n\n"
    "- Ad Type : AppOpen\n\n"
    "- Ad Type : SmartBanner\n1 - Applovin\n    - AD ID : SB\n2 - UTM\n    - AD ID : \n\n";

// Joins the values without escaping, so it suits only plain ones. The test with quotes and line
// breaks compares the arguments parsed by the peer instead.
std::string LoginDocument(const std::string& user, const std::string& password) {
  return "mutation{ tokenAuth(username: \"" + user + "\", password: \"" + password + "\"){ token } }";
}
// The spacing counts, because the result is compared with the sent query character by character.
std::string QuerryDocument(const std::string& package) {
  return "{ apps ( package: \"" + package +
         "\") {  appNetworks{ network networkKey} adSource { title networks { title adKey }}}}";
}

// ================================================================== against the GraphQL peer

class AdsRemoteConfigTest : public ::testing::Test {
 protected:
  // The peer starts once for the suite and only if Node is found. Otherwise the pointer stays null
  // and each test of this fixture is skipped.
  static void SetUpTestSuite() {
    if (GraphQLPeer::NodePath()) peer_ = new GraphQLPeer();
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds when no peer was started.
    delete peer_;
    peer_ = nullptr;
  }
  void SetUp() override {
    if (!peer_) GTEST_SKIP() << GraphQLPeer::kNoNode;
    peer_->Control({{"reset", true}});
    peer_->Control({{"apps", {{kPackage, json::array({kApp})}}}});
    world_.emplace();
    Configure(*world_);
  }

  // Only account 0 carries the peer's default credentials, so a fetch that picked another account
  // would be turned down.
  static void Configure(World& w) {
    RemoteConfigSettings& s = w.remote->settings();
    s.url = peer_->Url();
    s.accounts[0] = {kUser, kPassword};
    s.accounts[1] = {"pendrix-user", "pendrix-password"};
    s.accounts[2] = {"oxmere-user", "oxmere-password"};
    // A login and a query that both ran to this limit would take 5 + 5 = 10 s, still within the 20
    // s wait, so a stalled request shows up as its error line and not as an empty result.
    s.http.total_timeout_ms = 5000;
  }

  static GraphQLPeer* peer_;
  // Stays empty when the set-up skips, as there is then no peer address to configure.
  std::optional<World> world_;
};
GraphQLPeer* AdsRemoteConfigTest::peer_ = nullptr;

TEST_F(AdsRemoteConfigTest, LogsInQueriesAndRewritesListsAdapterIdsAndIndices) {
  World& w = *world_;
  // Read before the fetch, to show afterwards that neither id was replaced.
  const std::string bannerId = w.adapter->BannerID, interstitialId = w.adapter->InterstitialID;

  EXPECT_EQ(w.Fetch(), kAppLog);
  EXPECT_EQ(LastFacadeLevel(w.rt.log()), engine::LogLevel::Info);

  // Each named placement has exactly its networks, unknown titles becoming Automatic.
  EXPECT_EQ(w.facade->largeBannerList, (List{N::Applovin, N::Admob}));
  EXPECT_EQ(w.facade->interstitialList, (List{N::Unity, N::Automatic, N::Liftoff}));
  EXPECT_EQ(w.facade->rewardedList, List{}) << "an empty networks list empties the placement";
  EXPECT_EQ(w.facade->appOpenList, List{}) << "so does a missing one";
  EXPECT_EQ(w.facade->smallBannerList, (List{N::Applovin, N::UTM})) << "an unknown title lands on the small banner";
  // "SmartBanner" is not a title the mapping recognises, so the smart banner list keeps its
  // starting value while the networks under that title go to the small banner.
  EXPECT_EQ(w.facade->smartBannerList, List{N::Unity});
  EXPECT_EQ(w.facade->backFillPriorityBanner, List{N::Admob});

  auto& i = w.indices();
  EXPECT_EQ(i.largeBannerIndex, 0);
  EXPECT_EQ(i.interstitialIndex, 0);
  EXPECT_EQ(i.rewardedIndex, 0);
  EXPECT_EQ(i.appOpenIndex, 0);
  EXPECT_EQ(i.smallBannerIndex, 3) << "an unknown title resets nothing";
  EXPECT_EQ(i.smartBannerIndex, 3);
  EXPECT_EQ(i.rewardedInterstitialIndex, 3);

  // Only exact "Applovin" entries reach the adapter.
  EXPECT_EQ(w.adapter->MaxSdkKey, "sdk-key");
  EXPECT_EQ(w.adapter->initilizeSDKStatus, AdsManager_Applovin::InitilizeStatus::None);
  EXPECT_EQ(w.adapter->MRecID, "K1");
  EXPECT_TRUE(w.adapter->isMRec);
  // The interstitial entry spells the network in lower case, so its key X must not arrive here.
  EXPECT_EQ(w.adapter->InterstitialID, interstitialId);
  // "SmartBanner" does hold an exact "Applovin" entry, yet its key SB does not replace the banner
  // id; only the small banner list changes.
  EXPECT_EQ(w.adapter->BannerID, bannerId);

  const json seen = peer_->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(json::parse(seen[0]["body"].get<std::string>())["query"], LoginDocument(kUser, kPassword));
  // The login goes out without a token; the query after it carries the one just received, behind
  // "JWT " in the same header.
  EXPECT_FALSE(seen[0]["headers"].contains("authorization"));
  EXPECT_EQ(json::parse(seen[1]["body"].get<std::string>())["query"], QuerryDocument(kPackage));
  // A failing EXPECT_TRUE prints the expression, whereas EXPECT_EQ would print both values and
  // with them the token.
  EXPECT_TRUE(seen[1]["headers"]["authorization"] == std::string("JWT ") + kToken);

  // Saved encrypted: the token is on disk, but not in clear.
  EXPECT_TRUE(w.remote->SavedToken() == std::optional<std::string>(kToken));
  const std::string sealed = ReadFile(w.dir->path() / "credentials" / "GraphQLToken.sealed");
  EXPECT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.find(kToken), std::string::npos);
  ExpectNoSecretIn(w.rt.log(), {kPassword, kToken});
}

TEST_F(AdsRemoteConfigTest, ASavedTokenSkipsTheLoginInTheNextRun) {
  World& w = *world_;
  ASSERT_TRUE(IsOutcome(w.Fetch()));
  // The reset also clears the recorded requests, so the count below covers the second run alone.
  peer_->Control({{"reset", true}});
  peer_->Control({{"apps", {{kPackage, json::array({kApp})}}}});

  // A new object on the same data folder: what the next run of the game would have.
  w.remote = std::make_unique<AdsRemoteConfig>(w.rt, w.facade->MakeRemoteConfigHost());
  // The address and accounts belong to the object, not to the data folder, so a new object has to
  // be configured again.
  Configure(w);
  // Emptied so that the last comparison shows the second fetch filling it again.
  w.facade->largeBannerList.clear();
  EXPECT_EQ(w.Fetch(), kAppLog);
  const json seen = peer_->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["operations"][0]["field"], "apps");
  EXPECT_EQ(w.facade->largeBannerList, (List{N::Applovin, N::Admob}));
}

TEST_F(AdsRemoteConfigTest, TokenIsKeptInMemoryWithoutADataFolder) {
  World w(/*onDisk=*/false);
  Configure(w);
  EXPECT_EQ(w.Fetch(), kAppLog);
  EXPECT_EQ(w.Fetch(), kAppLog);
  const json seen = peer_->Requests();
  ASSERT_EQ(seen.size(), 3u) << "one login, two queries";
  // Index 2 is the second fetch's only request. That it is a query and not a login shows the token
  // came from memory.
  EXPECT_EQ(seen[2]["operations"][0]["field"], "apps");
}

TEST_F(AdsRemoteConfigTest, AnUnreadableSavedTokenIsNoTokenAndSaysSo) {
  World& w = *world_;
  w.SaveToken("old-token");
  const auto file = w.dir->path() / "credentials" / "GraphQLToken.sealed";
  std::string sealed = ReadFile(file);
  // Flipping the lowest bit of the last byte keeps the file's length, so the damage can be noticed
  // only from the content.
  sealed.back() ^= 0x01;
  // The temporary stream closes at the end of this statement, so the damaged file is completely
  // written before the fetch reads it.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << sealed;

  EXPECT_EQ(w.Fetch(), kAppLog);
  EXPECT_TRUE(w.rt.log().Contains(
      "Credential \"GraphQLToken\" is damaged or was sealed with another key; it reads as absent."));
  const json seen = peer_->Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["operations"][0]["field"], "tokenAuth");
  // The login that followed has replaced the damaged entry with a readable one.
  EXPECT_TRUE(w.remote->SavedToken() == std::optional<std::string>(kToken));
}

TEST_F(AdsRemoteConfigTest, TheAccountSettingPicksTheCredentialsAndPasswordsComeFromTheEnvironment) {
  World& w = *world_;
  ::setenv("RINGSIDE_PENDRIX_PASSWORD", "from-env", 1);
  // The variable is removed right after this call, so the settings must hold their own copy of the
  // value by the time of the fetch.
  LoadPasswordsFromEnvironment(w.remote->settings());
  ::unsetenv("RINGSIDE_PENDRIX_PASSWORD");
  EXPECT_TRUE(w.remote->settings().accounts[0].password == kPassword) << "unset variables change nothing";
  EXPECT_TRUE(w.remote->settings().accounts[2].password == "oxmere-password");

  // The peer now expects the second account with the password from the environment, so one
  // successful fetch proves both the choice of account and the replaced password.
  peer_->Control({{"username", "pendrix-user"}, {"password", "from-env"}});
  w.facade->account = AccountType::Pendrix;
  EXPECT_EQ(w.Fetch(), kAppLog);

  // Outside the three accounts: empty credentials, which the server turns down.
  w.ForgetToken();
  // The token was forgotten first, because with a saved one the fetch would skip the login and the
  // account would play no part.
  w.facade->account = static_cast<AccountType>(7);
  EXPECT_EQ(w.Fetch(), "Token Null From Server. The server said: Please enter valid credentials");
  const json seen = peer_->Requests();
  // The first fetch made a login and a query, the second only a refused login: 2 + 1 = 3, with the
  // refused one at index 2.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[2]["operations"][0]["args"] == json({{"username", ""}, {"password", ""}}));
}

// Each value goes into the user name, the password and the package. The peer reports the arguments
// it parsed, so equality means the text came through both the GraphQL document and the JSON around
// it.
TEST_F(AdsRemoteConfigTest, HostileCredentialsAndPackageArriveExactlyAsGiven) {
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"double quote", "pa\"ss"},
      {"backslash", "a\\b\\"},
      {"line breaks", "one\ntwo\r\n"},
      {"control characters", std::string("\x01\x08\x1f\x7f\t", 5)},
      {"non-ASCII", "pässwörd ✓ 😀"},
      {"document injection", "\"){ token } } mutation{ tokenAuth(username: \"x\", password: \"y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each case, so that no token saved by the previous one skips the login under
    // test.
    World w;
    Configure(w);
    const std::string user = "user " + c.value, package = "com.ringside." + c.value;
    w.remote->settings().accounts[0] = {user, c.value};
    w.rt.app().set_identifier(package);
    peer_->Control({{"reset", true}});
    peer_->Control({{"username", user}, {"password", c.value}, {"apps", {{package, json::array({kApp})}}}});

    EXPECT_EQ(w.Fetch(), kAppLog);
    const json seen = peer_->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0]["operations"][0]["args"] == json({{"username", user}, {"password", c.value}}))
        << "credentials changed on the way";
    EXPECT_TRUE(seen[1]["operations"][0]["args"] == json({{"package", package}}));
    // The last case tries to close the document and open a second mutation; a single operation
    // shows that the package remained one argument.
    EXPECT_EQ(seen[1]["operations"].size(), 1u);
    ExpectNoSecretIn(w.rt.log(), {c.value, kToken});
  }
}

// Every way a fetch can fail ends in one error line and leaves the lists as they were.
TEST_F(AdsRemoteConfigTest, FailuresAreLoggedOnceAndChangeNothing) {
  // A port with no listener makes the connection fail without any peer involved; 0 means no such
  // port was found.
  const int port = ringside::test_support::UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string down = "http://127.0.0.1:" + std::to_string(port) + "/graphql";

  struct Case {
    const char* name;
    json control;
    std::string outcome;  // the whole line, or its start when `prefix`
    bool prefix = false;
    // With a saved token the fetch starts at the query, which is why those cases fail in the query
    // stage after a single request.
    std::optional<std::string> savedToken = std::nullopt;
    std::function<void(World&)> setUp = nullptr;
    // What reaches the peer: 1 when the login fails or a saved token goes straight to a failing
    // query, 2 when the login works and the query fails, 0 when nothing gets through to it.
    std::size_t requests = 1;
  };
  // The size limit is 1024 * 1024 = 1048576 bytes unless a case lowers it. The oversized query
  // case sets 1024 and saves a valid token, because the login would otherwise meet the oversized
  // answer first.
  const Case cases[] = {
      {"rejected token", json::object(),
       "GetQuerryResult Exception :server reported errors: Error decoding signature (the saved token is dropped; the "
       "next fetch logs in again)",
       false, "stale-token"},
      {"wrong password",
       {{"password", "another"}},
       "Token Null From Server. The server said: Please enter valid credentials"},
      {"login without a token", {{"mode", "null-token"}}, "Token Null From Server."},
      {"apps empty",
       {{"mode", "empty-apps"}},
       "GetQuerryResult Exception :apps is empty",
       false,
       std::nullopt,
       nullptr,
       2},
      {"unknown application", json::object(), "GetQuerryResult Exception :apps is empty", false, std::nullopt,
       [](World& w) { w.rt.app().set_identifier("com.example.other"); }, 2},
      {"server down", json::object(), "TokenRequest Exception :request failed: Couldn't connect to server", true,
       std::nullopt, [down](World& w) { w.remote->settings().url = down; }, 0},
      {"server hangs",
       {{"mode", "hang"}},
       "TokenRequest Exception :request failed: Timeout was reached",
       true,
       std::nullopt,
       [](World& w) { w.remote->settings().http.total_timeout_ms = 300; }},
      {"oversized answer", {{"mode", "oversized"}}, "GetTokenResult Exception :answer is larger than 1048576 bytes"},
      {"oversized query answer",
       {{"mode", "oversized"}},
       "GetQuerryResult Exception :answer is larger than 1024 bytes",
       false,
       kToken,
       [](World& w) { w.remote->settings().http.max_answer_bytes = 1024; }},
      {"answer not JSON", {{"mode", "not-json"}}, "GetTokenResult Exception :answer is not JSON (41 bytes, not shown)"},
      {"server error", {{"mode", "status500"}}, "TokenRequest Exception :HTTP 500 (21 bytes, not shown)"},
      {"password not UTF-8", json::object(), "TokenRequest Exception :", true, std::nullopt,
       [](World& w) { w.remote->settings().accounts[0].password = "\xff\xfe"; }, 0},
      {"endpoint not https", json::object(),
       "TokenRequest Exception :endpoint address must be https (plain http only to this machine)", false, std::nullopt,
       [](World& w) { w.remote->settings().url = "http://config.example.com/graphql"; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Configure(w);
    peer_->Control({{"reset", true}});
    peer_->Control({{"apps", {{kPackage, json::array({kApp})}}}});
    // Sent last, after the reset and the standard application, so that the case's own mode or
    // password is what the fetch meets.
    peer_->Control(c.control);
    if (c.savedToken) w.SaveToken(*c.savedToken);
    // Runs after the general configuration, which would otherwise overwrite the address, time
    // limit or password that the case sets.
    if (c.setUp) c.setUp(w);
    const auto lists = w.Lists();
    const std::string key = w.adapter->MaxSdkKey;

    const std::string line = w.Fetch();
    if (c.prefix) EXPECT_TRUE(StartsWith(line, c.outcome)) << line;
    else EXPECT_EQ(line, c.outcome);
    // Five more frames give a second report of the same failure the chance to appear before the
    // lines are counted.
    w.rt.AdvanceFrames(5);
    EXPECT_EQ(FacadeLines(w.rt.log()).size(), 1u) << "one line per failed fetch";
    EXPECT_EQ(LastFacadeLevel(w.rt.log()), engine::LogLevel::Error);
    EXPECT_EQ(peer_->Requests().size(), c.requests);
    EXPECT_EQ(w.Lists(), lists);
    EXPECT_EQ(w.adapter->MaxSdkKey, key);
    ExpectNoSecretIn(w.rt.log(), {kPassword, kToken, "stale-token"});
  }
}

// Tokens expire; a refused one is dropped so that the next fetch logs in again, and a failure
// that says nothing about the token keeps it.
TEST_F(AdsRemoteConfigTest, ARefusedTokenIsDroppedAndTheNextFetchLogsInAgain) {
  // Makes the peer return a given status and body, for answers such as a 401 or an expired
  // signature.
  const auto raw = [](int status, const char* body) {
    return json{{"mode", "raw"}, {"raw", {{"status", status}, {"body", body}}}};
  };
  constexpr const char* kDropped = " (the saved token is dropped; the next fetch logs in again)";
  // A refusal can come as a GraphQL error inside an answer or as HTTP status 401. The two are
  // logged by different stages, the answer handler and the request, and both must drop the token.
  const struct {
    const char* name;
    json control;
    std::string outcome;
    bool dropped;
  } cases[] = {
      {"signature not decodable, no data", json::object(),
       std::string("GetQuerryResult Exception :server reported errors: Error decoding signature") + kDropped, true},
      {"expired, apps null", raw(200, R"({"errors": [{"message": "Signature has expired"}], "data": {"apps": null}})"),
       std::string("GetQuerryResult Exception :server reported errors: Signature has expired") + kDropped, true},
      {"HTTP 401", raw(401, R"({"detail": "unauthorised"})"),
       std::string("QuerryRequest Exception :HTTP 401: {\"detail\": \"unauthorised\"}") + kDropped, true},
      {"server error without a message",
       {{"mode", "status500"}},
       "QuerryRequest Exception :HTTP 500: Internal Server Error",
       false},
      {"no application, no errors", {{"mode", "empty-apps"}}, "GetQuerryResult Exception :apps is empty", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Configure(w);
    peer_->Control({{"reset", true}});
    peer_->Control({{"apps", {{kPackage, json::array({kApp})}}}});
    peer_->Control(c.control);
    // The cases that keep their token need one the peer accepts, because their second fetch has to
    // succeed with it and without a login.
    w.SaveToken(c.dropped ? "expired-token" : kToken);

    EXPECT_EQ(w.Fetch(), c.outcome);
    EXPECT_EQ(peer_->Requests().size(), 1u) << "no retry within the fetch";
    EXPECT_EQ(w.remote->SavedToken().has_value(), !c.dropped);

    // The peer answers normally again, so the second fetch succeeds either way: login and query, 2
    // requests, after a drop, or the query alone, 1 request, with the token kept.
    peer_->Control({{"reset", true}});
    peer_->Control({{"apps", {{kPackage, json::array({kApp})}}}});
    EXPECT_EQ(w.Fetch(), kAppLog);
    const json seen = peer_->Requests();
    ASSERT_EQ(seen.size(), c.dropped ? 2u : 1u);
    EXPECT_EQ(seen[0]["operations"][0]["field"], c.dropped ? "tokenAuth" : "apps");
    ExpectNoSecretIn(w.rt.log(), {kPassword, kToken, "expired-token"});
  }
}

TEST_F(AdsRemoteConfigTest, AnEmptyTokenIsSavedAsNoTokenSoTheNextFetchLogsInAgain) {
  World& w = *world_;
  // An empty string differs from null here: the handler goes on to the query step, and that step
  // refuses the token before anything is sent.
  w.remote->GetTokenResult(R"({"tokenAuth": {"token": ""}})");
  EXPECT_EQ(w.Pump(), "QuerryRequest Exception :token is empty");
  EXPECT_EQ(w.remote->SavedToken(), std::nullopt);
  EXPECT_EQ(w.Fetch(), kAppLog);
  // The first request the peer ever saw in this test is the login, so the refused query before it
  // never went out.
  EXPECT_EQ(peer_->Requests()[0]["operations"][0]["field"], "tokenAuth");
}

TEST_F(AdsRemoteConfigTest, WithoutNetworkNothingIsSent) {
  World& w = *world_;
  const auto lists = w.Lists();
  w.rt.app().set_reachability(engine::NetworkReachability::NotReachable);
  w.remote->GetRemoteConfigData();
  // Saved after the first offline call, so the second one has a token and could query straight
  // away if it ignored the network state.
  w.SaveToken(kToken);
  // Reported as reachable again, so only the failing reachability query can hold back the second
  // call.
  w.rt.app().set_reachability(engine::NetworkReachability::ViaLocalAreaNetwork);
  w.rt.app().set_reachability_fails(true);  // a failing reachability query counts as offline
  w.remote->GetRemoteConfigData();
  // The time-out is the expected result here: an empty string after 300 ms means that no outcome
  // line appeared.
  EXPECT_EQ(w.Pump(0, 300ms), "");
  EXPECT_TRUE(peer_->Requests().empty());
  EXPECT_TRUE(FacadeLines(w.rt.log()).empty());
  EXPECT_EQ(w.Lists(), lists);
}

TEST_F(AdsRemoteConfigTest, AnAnswerForAnObjectThatIsGoneIsDropped) {
  World& w = *world_;
  w.remote->GetRemoteConfigData();
  const auto lists = w.Lists();
  // The answer is posted to the runtime, but its receiver is gone by the time it is handled.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (peer_->Requests().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // The peer has recorded the request, but its answer still has to travel back. The pause leaves
  // time for that while no frame is stepped, so nothing has been handled yet.
  std::this_thread::sleep_for(100ms);
  w.remote.reset();
  // These frames work through whatever was posted. A handler still running for the destroyed
  // object would show up as a log line or a changed list.
  w.rt.AdvanceFrames(10);
  EXPECT_TRUE(FacadeLines(w.rt.log()).empty());
  EXPECT_EQ(w.Lists(), lists);
}

// ================================================================== the handlers alone

class RemoteConfigHandlersTest : public ::testing::Test {
 protected:
  // No peer address is configured for this world, which is why this fixture feeds the login
  // handler only answers without a usable token.
  World w_{/*onDisk=*/false};

  // The facade's lines logged while `f` runs.
  std::vector<std::string> LinesOf(const std::function<void()>& f) {
    // The handlers log before they return, so the lines added after this count belong to the call
    // and no frame has to be stepped.
    const std::size_t before = FacadeLines(w_.rt.log()).size();
    f();
    const std::vector<std::string> all = FacadeLines(w_.rt.log());
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  std::vector<std::string> Querry(const std::string& text) {
    return LinesOf([&] { w_.remote->GetQuerryResult(text); });
  }
  std::vector<std::string> Token(const std::string& text) {
    return LinesOf([&] { w_.remote->GetTokenResult(text); });
  }
};

TEST_F(RemoteConfigHandlersTest, QuerryAnswersThatDoNotFitAreRefusedWholeNamingThePlace) {
  const struct {
    // Held as a string with its own length because one text contains a NUL: 12 characters, the NUL
    // at offset 12 and 14 more make the 27 given. Cut at the NUL, it would be the valid document
    // {"apps": []}. The unfinished text before it is 20 characters long, so its error offset of 20
    // is its end.
    std::string text;
    const char* error;
  } cases[] = {
      {R"([])", "answer: expected an object, got array"},
      {R"(null)", "answer: expected an object, got null"},
      {R"({})", "apps is empty"},
      {R"({"apps": null})", "apps is empty"},
      {R"({"apps": {}})", "apps: expected an array, got object"},
      {R"({"apps": [null]})", "apps[0]: expected an object, got null"},
      {R"({"apps": [{"adSource": [{"title": "LargeBanner", "networks": [{"title": "Applovin", "adKey": "K"}]},
                                  {"title": 5}]}]})",
       "apps[0].adSource[1].title: expected a string, got number"},
      {R"({"apps": [{"adSource": [{"title": "LargeBanner", "networks": [{"title": "Admob", "adKey": true}]}]}]})",
       "apps[0].adSource[0].networks[0].adKey: expected a string, got boolean"},
      {R"({"apps": [{"appNetworks": "Applovin"}]})", "apps[0].appNetworks: expected an array, got string"},
      {R"({"apps": [{}], "x": )", "answer is not JSON (syntax error at offset 20)"},
      {std::string("{\"apps\": []}\0{\"apps\": [{}]}", 27), "answer is not JSON (NUL byte at offset 12)"},
  };
  const auto lists = w_.Lists();
  // The case with the numeric title begins with a valid "Applovin" entry, whose key K would end up
  // here if an answer were applied while it is still being checked.
  const std::string mrec = w_.adapter->MRecID;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Querry(c.text), std::vector<std::string>{std::string("GetQuerryResult Exception :") + c.error});
  }
  EXPECT_EQ(w_.Lists(), lists);
  EXPECT_EQ(w_.adapter->MRecID, mrec) << "nothing of a refused answer is applied";
}

TEST_F(RemoteConfigHandlersTest, LoginAnswersWithoutAUsableTokenSendNothing) {
  // A missing or null part counts as no token, while a wrong type is an error that names its path.
  // The last text has 27 characters and stops before its closing braces, so the reported offset is
  // its end.
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {R"({"tokenAuth": {"token": null}})", "Token Null From Server."},
      {R"({"tokenAuth": {}})", "Token Null From Server."},
      {R"({"tokenAuth": null, "extra": 1})", "Token Null From Server."},
      {R"({})", "Token Null From Server."},
      {R"({"tokenAuth": {"token": 5}})", "GetTokenResult Exception :tokenAuth.token: expected a string, got number"},
      {R"({"tokenAuth": "token"})", "GetTokenResult Exception :tokenAuth: expected an object, got string"},
      {R"([{"tokenAuth": {"token": "t"}}])", "GetTokenResult Exception :answer: expected an object, got array"},
      {R"({"tokenAuth": {"token": "t")", "GetTokenResult Exception :answer is not JSON (syntax error at offset 27)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Token(c.text), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(w_.remote->SavedToken(), std::nullopt);
}

TEST_F(RemoteConfigHandlersTest, AFailingPlacementDoesNotStopTheOthers) {
  w_.rt.Destroy(w_.adapter->gameObject());
  // The step lets the destruction finish; after it the instance reads as null and writing an
  // adapter id has to fail.
  w_.rt.Step();
  ASSERT_EQ(AdsManager_Applovin::Instance(), nullptr);

  EXPECT_EQ(Querry(R"({"apps": [{"adSource": [
      {"title": "LargeBanner", "networks": [{"title": "Admob"}, {"title": "Applovin", "adKey": "K1"}, {"title": "Unity"}]},
      {"title": "Rewarded", "networks": [{"title": "Applovin", "adKey": "R"}]}]}]})"),
            (std::vector<std::string>{"UpdateAdNetwork Exception :the Applovin adapter is not running",
                                      "UpdateAdNetwork Exception :the Applovin adapter is not running",
                                      "Remote Config Data :\n\n- Ad Network :\n\n"
                                      "- Ad Type : LargeBanner\n1 - Admob\n    - AD ID : \n"
                                      "2 - Applovin\n    - AD ID : K1\n3 - Unity\n    - AD ID : \n\n"
                                      "- Ad Type : Rewarded\n1 - Applovin\n    - AD ID : R\n\n"}));
  // Admob and Applovin were added before the adapter id failed and ended this placement, so Unity
  // is missing here although the report still lists it.
  EXPECT_EQ(w_.facade->largeBannerList, (List{N::Admob, N::Applovin})) << "what was written before stays";
  EXPECT_EQ(w_.facade->rewardedList, List{N::Applovin});
  // The index is reset even though its placement broke off halfway.
  EXPECT_EQ(w_.indices().largeBannerIndex, 0);
  EXPECT_EQ(w_.indices().rewardedIndex, 0);

  // The application keys are not guarded one by one: the whole answer fails there, after the
  // placements were applied.
  EXPECT_EQ(Querry(R"({"apps": [{"appNetworks": [{"network": "Applovin", "networkKey": "k"}],
                                 "adSource": [{"title": "Interstitial", "networks": [{"title": "Admob"}]}]}]})"),
            std::vector<std::string>{"GetQuerryResult Exception :the Applovin adapter is not running"});
  EXPECT_EQ(w_.facade->interstitialList, List{N::Admob});
}

TEST_F(RemoteConfigHandlersTest, TitlesAreExactAndOnlyKnownPlacementsResetTheirIndex) {
  using S = AdsManagerGeneral::Statics;
  // The smart banner and the static interstitial have index fields of their own, yet their titles
  // are not recognised and fall back to the small banner, just like wrong case, a trailing space
  // or empty text.
  const struct {
    const char* title;
    AllAdType type;
    // A pointer to a member of the statics lets each row name the index it expects to be reset;
    // null marks a title that resets none.
    std::int32_t S::*index;
  } placements[] = {
      {"SmallBanner", AllAdType::smallBanner, &S::smallBannerIndex},
      {"LargeBanner", AllAdType::largeBanner, &S::largeBannerIndex},
      {"InterstitialResession", AllAdType::interstitialResession, &S::interstitialResessionIndex},
      {"Interstitial", AllAdType::interstitial, &S::interstitialIndex},
      {"AppOpen", AllAdType::appOpen, &S::appOpenIndex},
      {"Rewarded", AllAdType::rewarded, &S::rewardedIndex},
      {"RewardedInterstitial", AllAdType::rewardedInterstitial, &S::rewardedInterstitialIndex},
      {"smallBanner", AllAdType::smallBanner, nullptr},
      {"SmartBanner", AllAdType::smallBanner, nullptr},
      {"InterstitialStatic", AllAdType::smallBanner, nullptr},
      {"Interstitial ", AllAdType::smallBanner, nullptr},
      {"", AllAdType::smallBanner, nullptr},
  };
  S& s = w_.indices();
  for (const auto& p : placements) {
    SCOPED_TRACE(p.title);
    // A copy and not a reference, so it keeps the values from before the two lookups.
    const S before = s;
    // The lookup without the reset flag goes first, to show that reading a type alone leaves the
    // small banner index unchanged.
    EXPECT_EQ(w_.facade->GetAdType(p.title, false), p.type);
    EXPECT_EQ(s.smallBannerIndex, before.smallBannerIndex);
    EXPECT_EQ(w_.facade->GetAdType(p.title, true), p.type);
    // Goes through all ten indices. For "LargeBanner" the large banner index must go from 3 to 0
    // while the other nine keep their 3.
    for (std::int32_t S::*i :
         {&S::smallBannerIndex, &S::smartBannerIndex, &S::largeBannerIndex, &S::adaptiveBannerIndex,
          &S::interstitialResessionIndex, &S::interstitialStaticIndex, &S::interstitialIndex, &S::appOpenIndex,
          &S::rewardedIndex, &S::rewardedInterstitialIndex})
      EXPECT_EQ(s.*i, i == p.index ? 0 : before.*i);
    // Puts the 3 back so that the next row starts from the same state and its reset can be seen.
    if (p.index) s.*(p.index) = 3;
  }

  // The lookup has no failure value: wrong case, "None" and empty text all come back as Automatic,
  // the same as the name "Automatic" itself.
  const std::pair<const char*, NetworkType> networks[] = {
      {"Admob", N::Admob},           {"Applovin", N::Applovin}, {"Unity", N::Unity},        {"Liftoff", N::Liftoff},
      {"IronSource", N::IronSource}, {"UTM", N::UTM},           {"applovin", N::Automatic}, {"Automatic", N::Automatic},
      {"None", N::Automatic},        {"", N::Automatic},
  };
  for (const auto& [title, type] : networks) EXPECT_EQ(AdsManagerGeneral::GetNetwork(title), type) << title;
}

TEST_F(RemoteConfigHandlersTest, WithTheFacadeLogOffNothingIsWritten) {
  w_.facade->isDebugLog = false;
  // Two failing answers and then a good one, so error lines and the report are both shown to be
  // silenced.
  w_.remote->GetQuerryResult("not json");
  w_.remote->GetTokenResult("{}");
  w_.remote->GetQuerryResult(R"({"apps": [{"adSource": [{"title": "Rewarded", "networks": [{"title": "Admob"}]}]}]})");
  EXPECT_TRUE(w_.rt.log().Entries().empty());
  EXPECT_EQ(w_.facade->rewardedList, List{N::Admob}) << "applying does not depend on the log";
}

// Hostile documents of every kind, handed to both handlers as if the server had sent them.
TEST_F(RemoteConfigHandlersTest, EveryDocumentOfTheJsonCorpusIsHandledWithoutHarm) {
  const std::filesystem::path corpus =
      std::filesystem::path(RINGSIDE_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  const auto lists = w_.Lists();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string text = ReadFile(entry.path());
    // In this corpus a leading n marks a text that a JSON parser must reject. For the other files
    // the exact reason for the refusal is left open.
    const bool invalid = name[0] == 'n';
    ++files;

    const std::vector<std::string> token = Token(text);
    // Exactly one line for each document, so neither a silent return nor a double report gets
    // through.
    ASSERT_EQ(token.size(), 1u);
    if (invalid) EXPECT_TRUE(StartsWith(token[0], "GetTokenResult Exception :answer is not JSON")) << token[0];
    else
      EXPECT_TRUE(token[0] == "Token Null From Server." || StartsWith(token[0], "GetTokenResult Exception :"))
          << token[0];

    const std::vector<std::string> querry = Querry(text);
    // Even the well-formed documents hold no usable application, so the query handler must end in
    // an error for each of them and the lists can be compared once after the loop.
    ASSERT_EQ(querry.size(), 1u);
    if (invalid) EXPECT_TRUE(StartsWith(querry[0], "GetQuerryResult Exception :answer is not JSON")) << querry[0];
    else EXPECT_TRUE(StartsWith(querry[0], "GetQuerryResult Exception :")) << querry[0];
  }
  // An empty or partly copied corpus would pass the loop unnoticed, so a minimum number of files
  // is required.
  EXPECT_GT(files, 300);
  EXPECT_EQ(w_.Lists(), lists);
  EXPECT_EQ(w_.remote->SavedToken(), std::nullopt);
}

}  // namespace
}  // namespace ringside::mediation
