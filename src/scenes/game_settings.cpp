/*
 * Turns a parsed settings file into typed values and carries them to the ad adapter, the ad facade
 * and the service manager. Loading binds the file once to throwaway instances of those three and
 * to this object's own members, which brings a bad value to light before the game starts. The file
 * itself is kept, and each ApplyTo call binds it again to the real object it is given. Limits and
 * spellings therefore live in the Bind functions, which both passes share. Order matters where one
 * value starts from another, as an ad unit does from the network defaults.
 */
#include "scenes/game_settings.h"

#include <cmath>

#include "ads/applovin/ads_manager_applovin.h"
#include "ads/mediation/ads_manager_general.h"
#include "services/service_manager.h"

namespace ringside::scenes {

namespace {
using applovin::AdsManager_Applovin;
using maxsdk::UnitConfig;
using mediation::AccountType;
using mediation::NetworkType;

// The words a settings file uses in the facade's network lists. An enumerator without a row here
// cannot be named in a file.
constexpr std::pair<std::string_view, NetworkType> kNetworks[] = {
    {"Admob", NetworkType::Admob},       {"Unity", NetworkType::Unity},
    {"Applovin", NetworkType::Applovin}, {"Liftoff", NetworkType::Liftoff},
    {"UTM", NetworkType::UTM},           {"Automatic", NetworkType::Automatic},
    {"None", NetworkType::None},         {"IronSource", NetworkType::IronSource}};
// Serves twice: facade.account takes one of these words, and BindRest builds the keys of each
// account's login from the same word, so renaming a row changes both places in the file.
constexpr std::pair<std::string_view, AccountType> kAccounts[] = {
    {"Corvale", AccountType::Corvale}, {"Pendrix", AccountType::Pendrix}, {"Oxmere", AccountType::Oxmere}};
using Threshold = AdsManager_Applovin::MemoryThreshold;
// The words keep the leading underscore of the enumerators, so a file writes _512MB and not 512MB.
constexpr std::pair<std::string_view, Threshold> kThresholds[] = {{"_NoThreshold", Threshold::_NoThreshold},
                                                                  {"_512MB", Threshold::_512MB},
                                                                  {"_1024MB", Threshold::_1024MB},
                                                                  {"_1536MB", Threshold::_1536MB},
                                                                  {"_2048MB", Threshold::_2048MB},
                                                                  {"_3072MB", Threshold::_3072MB},
                                                                  {"_4096MB", Threshold::_4096MB}};
// Taking the array by reference lets the compiler deduce N, so a new row in a table needs no count
// changed elsewhere.
template <class E, std::size_t N>
NameTable<E> Names(const std::pair<std::string_view, E> (&t)[N]) {
  return NameTable<E>(t, N);
}

// 1 << 20 is 1048576; the limits that use it count megabytes, so they reach up to one tebibyte.
constexpr std::int64_t kMaxMb = 1 << 20;
// One day, that is 86400 seconds.
constexpr double kMaxSeconds = 24 * 3600;
constexpr double kMaxEcpm = 10000;  // USD per thousand impressions
}  // namespace

// Skips the trial binding, so the members keep the defaults written in the header.
GameSettings::GameSettings() = default;

GameSettings::GameSettings(SettingsFile file) : file_(std::move(file)) {
  // Bind everything once against scratch objects, so a broken file fails before the game starts.
  SettingsFile check = file_;
  // Plain locals that are dropped when the constructor returns: nothing bound to them lasts. The
  // lasting binding happens later, in ApplyTo.
  AdsManager_Applovin adapter;
  mediation::AdsManagerGeneral facade;
  services::ServiceManager serviceManager;
  BindAdapter(check, adapter);
  BindFacade(check, facade);
  BindServiceManager(check, serviceManager);
  // From here on the targets are this object's own members, so these results are kept. ApplyTo
  // does not bind them a second time.
  BindRest(check);
  BindPatience(check, patience);
  BindSimulate(check, simulate);
  // Stays last, on the same copy that went through the calls above, so that each section has been
  // bound before leftover keys are judged. A new section needs its Bind call above this line.
  check.RejectUnknownKeys();
}

// The environment gets its turn after the file is bound, so it works on account slots that already
// hold the file's values. An exception from parsing or binding leaves before that step.
GameSettings GameSettings::Load(const std::filesystem::path& file) {
  GameSettings s(SettingsFile::Load(file));
  mediation::LoadPasswordsFromEnvironment(s.remote);
  return s;
}

// Gives the text the same trial binding as Load but does not consult the environment, so passwords
// come from the text alone.
GameSettings GameSettings::Parse(std::string_view text, std::string name) {
  return GameSettings(SettingsFile::Parse(text, std::move(name)));
}

void GameSettings::ApplyTo(AdsManager_Applovin& adapter) const {
  // The Bind functions take the file by non-const reference while this method is const, hence the
  // copy. file_ stays as loaded, and the settings can be applied again or to another object.
  SettingsFile f = file_;
  BindAdapter(f, adapter);
}

void GameSettings::ApplyTo(mediation::AdsManagerGeneral& facade) const {
  SettingsFile f = file_;
  BindFacade(f, facade);
  // Two sources meet here: the facade's switches and lists come from the file again, the remote
  // part from the member. A change made to remote after loading therefore still reaches the
  // facade, while the earlier BindFacade call reads nothing but the file. The second assignment
  // replaces the remote settings as a whole.
  facade.URL = remote.url;
  facade.remoteConfig().settings() = remote;
}

void GameSettings::ApplyTo(services::ServiceManager& serviceManager) const {
  SettingsFile f = file_;
  BindServiceManager(f, serviceManager);
}

void GameSettings::BindServiceManager(SettingsFile& f, services::ServiceManager& s) {
  f.Bind("serviceManager.packagename", s.packagename);
  // The assignment depends on the key being there. Without this test an absent key would overwrite
  // t_miliseconds with the 0 that ms starts from.
  if (f.Has("serviceManager.t_miliseconds")) {
    std::int32_t ms = 0;
    f.Bind("serviceManager.t_miliseconds", ms, 0, INT32_MAX);
    s.t_miliseconds = ms;
  }
}

void GameSettings::BindAdapter(SettingsFile& f, AdsManager_Applovin& a) {
  // The first entry spells out std::pair and thereby fixes the element type; the bare braces after
  // it convert to that type. Each field in one list must thus have the same type, which is why
  // strings, switches and numbers have loops of their own.
  for (auto [key, field] : {std::pair{"MaxSdkKey", &a.MaxSdkKey},
                            {"BannerID", &a.BannerID},
                            {"MRecID", &a.MRecID},
                            {"InterstitialID", &a.InterstitialID},
                            {"RewardedID", &a.RewardedID},
                            {"RewardedInterstitialID", &a.RewardedInterstitialID},
                            {"AppOpenID", &a.AppOpenID}})
    f.Bind(std::string("applovin.") + key, *field);
  // A switch added to the adapter needs a row here before a file can set it. The keys repeat the
  // field names letter for letter.
  for (auto [key, field] : {std::pair{"isBanner", &a.isBanner},
                            {"isMRec", &a.isMRec},
                            {"isInterstitial", &a.isInterstitial},
                            {"isRewarded", &a.isRewarded},
                            {"isRewardedInterstitial", &a.isRewardedInterstitial},
                            {"isAppOpen", &a.isAppOpen},
                            {"isAutoInitilize", &a.isAutoInitilize},
                            {"isSmallBannerLoadedOnInitilization", &a.isSmallBannerLoadedOnInitilization},
                            {"isLargeBannerLoadedOnInitilization", &a.isLargeBannerLoadedOnInitilization},
                            {"isInterstitialLoadedOnInitilization", &a.isInterstitialLoadedOnInitilization},
                            {"isAppOpenLoadedOnInitilization", &a.isAppOpenLoadedOnInitilization},
                            {"isRewardedLoadedOnInitilization", &a.isRewardedLoadedOnInitilization},
                            {"isAutoReload", &a.isAutoReload},
                            {"isInterstitialReloadAfterShow", &a.isInterstitialReloadAfterShow},
                            {"isRewardedReloadAfterShow", &a.isRewardedReloadAfterShow},
                            {"isDebugLog", &a.isDebugLog},
                            {"isBannerBG", &a.isBannerBG},
                            {"isMemoryThreshold", &a.isMemoryThreshold}})
    f.Bind(std::string("applovin.") + key, *field);
  // The lower limit is -1 and not 0, so a file may hold -1 as well as a megabyte count.
  for (auto [key, field] : {std::pair{"NoInitilizationBelow", &a.NoInitilizationBelow},
                            {"NoBannerBelow", &a.NoBannerBelow},
                            {"NoInterstitialBelow", &a.NoInterstitialBelow},
                            {"NoRewardedBelow", &a.NoRewardedBelow},
                            {"NoAppOpenBelow", &a.NoAppOpenBelow}})
    f.Bind(std::string("applovin.") + key, *field, -1, kMaxMb);
  f.BindEnum("applovin.NoApplovinBelowTotalRAM", a.NoApplovinBelowTotalRAM, Names(kThresholds));
}

void GameSettings::BindFacade(SettingsFile& f, mediation::AdsManagerGeneral& g) {
  for (auto [key, field] : {std::pair{"isDebugLog", &g.isDebugLog},
                            {"isAutoLoadOnStart", &g.isAutoLoadOnStart},
                            {"autoLoadInterstitialOnStart", &g.autoLoadInterstitialOnStart},
                            {"autoLoadRewardedOnStart", &g.autoLoadRewardedOnStart},
                            {"isAutoReload", &g.isAutoReload},
                            {"autoReloadInterstitial", &g.autoReloadInterstitial},
                            {"autoReloadRewarded", &g.autoReloadRewarded}})
    f.Bind(std::string("facade.") + key, *field);
  f.BindEnum("facade.account", g.account, Names(kAccounts));
  f.Bind("facade.memoryThreshHold", g.memoryThreshHold, -1, kMaxMb);
  f.Bind("facade.loadingAdTimeDelay", g.loadingAdTimeDelay, 0, 60);
  // These lists share one word table, so a network is spelled the same way in each of them.
  for (auto [key, list] : {std::pair{"smallBannerList", &g.smallBannerList},
                           {"smartBannerList", &g.smartBannerList},
                           {"largeBannerList", &g.largeBannerList},
                           {"adaptiveBannerList", &g.adaptiveBannerList},
                           {"interstitialResessionList", &g.interstitialResessionList},
                           {"interstitialStaticList", &g.interstitialStaticList},
                           {"interstitialList", &g.interstitialList},
                           {"appOpenList", &g.appOpenList},
                           {"rewardedList", &g.rewardedList},
                           {"rewardedInterstitialList", &g.rewardedInterstitialList},
                           {"backFillPriorityBanner", &g.backFillPriorityBanner},
                           {"backFillPriorityInterstitial", &g.backFillPriorityInterstitial},
                           {"backFillPriorityRewarded", &g.backFillPriorityRewarded}})
    f.BindEnumList(std::string("facade.") + key, *list, Names(kNetworks));
}

// The prefix p carries its own trailing dot. With "network." the first key is network.fill, and
// with "network.units.abc." it is network.units.abc.fill, so one function serves the defaults and
// the single units.
void GameSettings::BindUnit(SettingsFile& f, const std::string& p, UnitConfig& u) {
  f.BindEnum(p + "fill", u.fill, Names(maxsdk::kFillWords));
  f.Bind(p + "fillProbability", u.fillProbability, 0, 1);
  f.Bind(p + "loadLatencySeconds", u.loadLatencySeconds, 0, kMaxSeconds);
  f.Bind(p + "adDurationSeconds", u.adDurationSeconds, 0, kMaxSeconds);
  f.BindEnum(p + "viewer", u.viewer, Names(maxsdk::kViewerWords));
  f.Bind(p + "closeAfterSeconds", u.closeAfterSeconds, 0, kMaxSeconds);
  f.BindEnum(p + "rewardOrder", u.rewardOrder, Names(maxsdk::kRewardOrderWords));
  f.Bind(p + "displayFails", u.displayFails);
  f.Bind(p + "displayFailCode", u.displayFailCode);
  f.Bind(p + "noFillCode", u.noFillCode);
  f.BindIntList(p + "script", u.script);
  f.Bind(p + "refreshSeconds", u.refreshSeconds, 0, kMaxSeconds);
  f.Bind(p + "refreshWhileHidden", u.refreshWhileHidden);
  // Assigned only when the file has the key. A unit without one keeps the ecpm it was copied with,
  // and does not fall to 0.
  if (f.Has(p + "ecpm")) {
    double ecpm = 0;
    f.Bind(p + "ecpm", ecpm, 0, kMaxEcpm);
    u.ecpm = ecpm;
  }
  f.Bind(p + "ecpmSpread", u.ecpmSpread, 0, 1);
}

// Fills the public members, and runs once for each object, from the constructor. A second run
// would append the XR displays again, since they are pushed onto the list without clearing it.
void GameSettings::BindRest(SettingsFile& f) {
  f.Bind("scenes.adsManagerLoadingTime", scene.adsManagerLoadingTime, 0, 3600);
  f.Bind("scenes.loadingScreenLoadingTime", scene.loadingScreenLoadingTime, 0, 3600);
  f.BindIntList("campaign.characterPrices", campaign.characterPrices);
  f.Bind("campaign.delayBeforePlayingMusic", campaign.delayBeforePlayingMusic, 0, kMaxSeconds);
  f.Bind("campaign.delayBeforeLoadingNextScreen", campaign.delayBeforeLoadingNextScreen, 0, kMaxSeconds);
  f.Bind("campaign.interstitialWaitSeconds", campaign.interstitialWaitSeconds, 0, kMaxSeconds);
  f.Bind("pages.store", pages.store);
  f.Bind("pages.privacy", pages.privacy);
  f.Bind("pages.crossPromoGame1", pages.crossPromoGame1);
  f.Bind("pages.crossPromoGame2", pages.crossPromoGame2);
  f.Bind("pages.promotedGame", pages.promotedGame);
  f.Bind("pages.promotion", pages.promotion);
  f.Bind("battle.delayBeforePlayingMusic", battle.delayBeforePlayingMusic, 0, kMaxSeconds);

  f.Bind("remote.url", remote.url);
  f.Bind("remote.authScheme", remote.http.auth_scheme);
  f.Bind("remote.caFile", remote.http.ca_file);
  // The file speaks of seconds and the HTTP settings hold milliseconds. Each value starts from the
  // current setting, so 1500 ms becomes 1.5 here and returns to 1500 below if binding leaves it
  // alone.
  double connect = static_cast<double>(remote.http.connect_timeout_ms) / 1000;
  double total = static_cast<double>(remote.http.total_timeout_ms) / 1000;
  f.Bind("remote.connectTimeoutSeconds", connect, 0.1, 600);
  f.Bind("remote.totalTimeoutSeconds", total, 0.1, 3600);
  // Rounds instead of truncating, so a product that lands just under a whole number does not lose
  // a millisecond; 2.5 s gives 2500.
  remote.http.connect_timeout_ms = std::lround(connect * 1000);
  remote.http.total_timeout_ms = std::lround(total * 1000);
  for (auto [name, account] : kAccounts) {
    const std::string p = "remote.accounts." + std::string(name) + ".";
    // The enumerator's value is the index, so remote.accounts needs a slot for each row of
    // kAccounts. For the first row the keys are remote.accounts.Corvale.username and
    // remote.accounts.Corvale.password.
    auto& slot = remote.accounts[static_cast<std::size_t>(account)];
    f.Bind(p + "username", slot.username);
    f.Bind(p + "password", slot.password);
  }

  f.Bind("android.enabled", device.android);
  f.Bind("android.pluginClass", device.phone.pluginClass);
  android::DisplayMetricsConfig& d = device.phone.display;
  f.Bind("android.heightPixels", d.heightPixels, 1, 1 << 16);
  f.Bind("android.widthPixels", d.widthPixels, 1, 1 << 16);
  f.Bind("android.xdpi", d.xdpi, 1, 1e4);
  f.Bind("android.ydpi", d.ydpi, 1, 1e4);
  f.Bind("android.density", d.density, 0.01, 100);
  f.Bind("android.densityDpi", d.densityDpi, 1, 10000);
  f.Bind("android.scaledDensity", d.scaledDensity, 0.01, 100);
  // The table's name becomes the display's id. A display starts as not running, and a table may
  // set that otherwise.
  for (const std::string& id : f.TablesUnder("xr.displays")) {
    android::XrDisplaySubsystem display{id, false};
    f.Bind("xr.displays." + id + ".running", display.running);
    device.xrDisplays.push_back(display);
  }
  f.Bind("feedback.endpoint", device.feedback.endpoint);

  f.Bind("network.initDelaySeconds", network.initDelaySeconds, 0, kMaxSeconds);
  f.Bind("network.initCompletes", network.initCompletes);
  BindUnit(f, "network.", network.defaults);
  for (const std::string& id : f.TablesUnder("network.units")) {
    // Copied after the defaults were bound just above, so a unit starts from the file's
    // network-wide values and its table needs to hold only what differs. Binding the units first
    // would start them from the built-in values.
    UnitConfig unit = network.defaults;
    BindUnit(f, "network.units." + id + ".", unit);
    network.units[id] = unit;
  }
  maxsdk::ChaosConfig& c = network.chaos;
  f.Bind("network.chaos.enabled", c.enabled);
  // These are chances, so each is held between 0 and 1.
  for (auto [key, chance] : {std::pair{"lagProbability", &c.lagProbability},
                             {"swapRewardOrder", &c.swapRewardOrder},
                             {"dropReward", &c.dropReward},
                             {"displayFails", &c.displayFails},
                             {"noFillStreak", &c.noFillStreak},
                             {"networkDrop", &c.networkDrop},
                             {"backgroundInShowDelay", &c.backgroundInShowDelay}})
    f.Bind(std::string("network.chaos.") + key, *chance, 0, 1);
  f.Bind("network.chaos.maxLagSeconds", c.maxLagSeconds, 0, 60);
  f.Bind("network.chaos.maxNetworkDropSeconds", c.maxNetworkDropSeconds, 0, 600);
  f.Bind("network.chaos.maxBackgroundSeconds", c.maxBackgroundSeconds, 0, 600);
  // Unlike the limits above it, this one starts at 1, so a longest streak of 0 is outside the
  // range.
  f.Bind("network.chaos.maxNoFillStreak", c.maxNoFillStreak, 1, 1000);
}

}  // namespace ringside::scenes
