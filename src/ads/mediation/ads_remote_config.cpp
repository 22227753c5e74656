#include "ads/mediation/ads_remote_config.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "ads/applovin/ads_manager_applovin.h"
#include "platform/net/graphql_string_literal.h"
#include "platform/secure/credential_store.h"

namespace ringside::mediation {
namespace {

using Adapter = applovin::AdsManager_Applovin;
using Statics = AdsManagerGeneral::Statics;

constexpr std::string_view kApplovin = "Applovin";

struct PlacementTitle {
  std::string_view title;
  AllAdType type;
  std::int32_t Statics::*index;
};
// smartBanner, adaptiveBanner and interstitialStatic have no title: the service cannot set them.
constexpr std::array<PlacementTitle, 7> kPlacementTitles{{
    {"SmallBanner", AllAdType::smallBanner, &Statics::smallBannerIndex},
    {"LargeBanner", AllAdType::largeBanner, &Statics::largeBannerIndex},
    {"InterstitialResession", AllAdType::interstitialResession, &Statics::interstitialResessionIndex},
    {"Interstitial", AllAdType::interstitial, &Statics::interstitialIndex},
    {"AppOpen", AllAdType::appOpen, &Statics::appOpenIndex},
    {"Rewarded", AllAdType::rewarded, &Statics::rewardedIndex},
    {"RewardedInterstitial", AllAdType::rewardedInterstitial, &Statics::rewardedInterstitialIndex},
}};

struct NetworkTitle {
  std::string_view title;
  NetworkType type;
};
constexpr std::array<NetworkTitle, 6> kNetworkTitles{{
    {"Admob", NetworkType::Admob},
    {"Applovin", NetworkType::Applovin},
    {"Unity", NetworkType::Unity},
    {"Liftoff", NetworkType::Liftoff},
    {"IronSource", NetworkType::IronSource},
    {"UTM", NetworkType::UTM},
}};

constexpr std::array<const char*, 3> kPasswordVariables{
    "RINGSIDE_CORVALE_PASSWORD", "RINGSIDE_PENDRIX_PASSWORD", "RINGSIDE_OXMERE_PASSWORD"};

Adapter& RequireAdapter() {
  Adapter* adapter = Adapter::Instance();
  if (!adapter) throw std::runtime_error("the Applovin adapter is not running");
  return *adapter;
}

std::string LoginDocument(std::string_view userName, std::string_view password) {
  return "mutation{ tokenAuth(username: " + net::GraphQLStringLiteral(userName) +
         ", password: " + net::GraphQLStringLiteral(password) + "){ token } }";
}

std::string QuerryDocument(std::string_view package) {
  return "{ apps ( package: " + net::GraphQLStringLiteral(package) +
         ") {  appNetworks{ network networkKey} adSource { title networks { title adKey }}}}";
}

constexpr std::string_view kTokenRequestFailed = "TokenRequest Exception :";
constexpr std::string_view kTokenResultFailed = "GetTokenResult Exception :";
constexpr std::string_view kQuerryRequestFailed = "QuerryRequest Exception :";
constexpr std::string_view kQuerryResultFailed = "GetQuerryResult Exception :";

void AppendDebugLog(std::string& out, const App& app) {
  out += "Remote Config Data :\n\n- Ad Network :\n";
  std::size_t n = 0;
  for (const Network& k : app.appNetworks) {
    out += std::to_string(++n);
    out += " - ";
    out += k.network;
    out += "\n    - App Key : ";
    out += k.networkKey;
    out += "\n";
  }
  out += "\n";
  for (const AdSource& s : app.adSource) {
    out += "- Ad Type : ";
    out += s.title;
    out += "\n";
    std::size_t m = 0;
    for (const AdNetwork& a : s.networks) {
      out += std::to_string(++m);
      out += " - ";
      out += a.title;
      out += "\n    - AD ID : ";
      out += a.adKey;
      out += "\n";
    }
    out += "\n";
  }
}

}  // namespace

RemoteAccount RemoteConfigSettings::For(AccountType account) const {
  const auto i = static_cast<std::int32_t>(account);
  if (i < 0 || static_cast<std::size_t>(i) >= accounts.size()) return {};
  return accounts[static_cast<std::size_t>(i)];
}

void LoadPasswordsFromEnvironment(RemoteConfigSettings& settings) {
  for (std::size_t i = 0; i < kPasswordVariables.size(); ++i)
    if (const char* value = std::getenv(kPasswordVariables[i])) settings.accounts[i].password = value;
}

AdsRemoteConfig::AdsRemoteConfig(AdsManagerGeneral& facade, RemoteConfigSettings settings)
    : facade_(&facade), runtime_(&facade.runtime()), settings_(std::move(settings)) {}

AdsRemoteConfig::~AdsRemoteConfig() = default;

void AdsRemoteConfig::Log(std::string_view message) const {
  if (AdsManagerGeneral* f = facade_.Get()) f->ShowDebugLog(message, DebugType::LogError);
}

// ------------------------------------------------------------------ the fetch

void AdsRemoteConfig::GetRemoteConfigData() {
  AdsManagerGeneral* f = facade_.Get();
  if (!f || !f->IsInternetConnection()) return;
  if (const std::optional<std::string> token = SavedToken()) {
    QuerryRequest(*token);
    return;
  }
  const RemoteAccount account = settings_.For(f->account);
  TokenRequest(account.username, account.password);
}

void AdsRemoteConfig::TokenRequest(const std::string& userName, const std::string& password) {
  try {
    Send({.url = settings_.url, .document = LoginDocument(userName, password), .token = {}, .secrets = {password}},
         Step::Token);
  } catch (const std::exception& e) {
    Log(std::string(kTokenRequestFailed) + e.what());
  }
}

void AdsRemoteConfig::GetTokenResult(const std::string& result) { HandleTokenResult(result, {}); }

void AdsRemoteConfig::HandleTokenResult(const std::string& result, std::string_view serverSaid) {
  try {
    TokenAuth answer = ParseTokenAuth(result);
    if (!answer.tokenAuth.token) {
      // A refused login is a token of null beside the server's reason ("Please enter valid
      // credentials"), which is what the reader of the log needs.
      Log(serverSaid.empty() ? std::string("Token Null From Server.")
                             : "Token Null From Server. The server said: " + std::string(serverSaid));
      return;
    }
    SaveToken(*answer.tokenAuth.token);
    QuerryRequest(*answer.tokenAuth.token);
  } catch (const std::exception& e) {
    Log(std::string(kTokenResultFailed) + e.what());
  }
}

void AdsRemoteConfig::QuerryRequest(const std::string& token) {
  try {
    Send({.url = settings_.url, .document = QuerryDocument(runtime_->app().identifier()), .token = token,
          .secrets = {}},
         Step::Querry);
  } catch (const std::exception& e) {
    Log(std::string(kQuerryRequestFailed) + e.what());
  }
}

void AdsRemoteConfig::GetQuerryResult(const std::string& result) {
  try {
    const BaseData answer = ParseBaseData(result);
    if (answer.apps.empty()) throw RemoteConfigError("apps is empty");
    UpdateAdNetwork(answer.apps.front());
  } catch (const std::exception& e) {
    Log(std::string(kQuerryResultFailed) + e.what());
  }
}

void AdsRemoteConfig::UpdateAdNetwork(const App& appData) {
  AdsManagerGeneral* f = facade_.Get();
  if (!f) return;
  for (const AdSource& source : appData.adSource) {
    try {
      const AllAdType placement = GetAdType(source.title, true);
      AdsManagerGeneral::NetworkList* list = f->GetList(placement);
      if (!list) throw std::runtime_error("no priority list for " + EnumName(placement));
      list->clear();
      for (const AdNetwork& n : source.networks) {
        list->push_back(GetNetwork(n.title));
        if (n.title == kApplovin) RequireAdapter().SetNewAdIDsFromRemoteConfig(source.title, n.adKey);
      }
    } catch (const std::exception& e) {
      // What was written so far stays; the next placement goes on.
      Log(std::string("UpdateAdNetwork Exception :") + e.what());
    }
  }
  for (const Network& k : appData.appNetworks)
    if (k.network == kApplovin) RequireAdapter().SetNewAdIDsFromRemoteConfig(std::string(kApplovin), k.networkKey);

  if (f->isDebugLog) {
    std::string text;
    AppendDebugLog(text, appData);
    f->ShowDebugLog(text, DebugType::Log);
  }
}

AllAdType AdsRemoteConfig::GetAdType(std::string_view adType, bool resetIndexValue) {
  for (const PlacementTitle& p : kPlacementTitles) {
    if (p.title != adType) continue;
    if (resetIndexValue) runtime_->Statics<Statics>().*(p.index) = 0;
    return p.type;
  }
  return AllAdType::smallBanner;
}

NetworkType AdsRemoteConfig::GetNetwork(std::string_view networkType) {
  for (const NetworkTitle& n : kNetworkTitles)
    if (n.title == networkType) return n.type;
  return NetworkType::Automatic;
}

// ------------------------------------------------------------------ transport

net::GraphQLClient& AdsRemoteConfig::Client() {
  if (!client_) {
    engine::Runtime* rt = runtime_;
    client_ = std::make_unique<net::GraphQLClient>(
        settings_.http, [rt, queued = queued_](std::function<void()> task) {
          rt->Post([queued, task = std::move(task)] {
            queued->fetch_sub(1);
            task();
          });
          queued->fetch_add(1);
        });
  }
  return *client_;
}

void AdsRemoteConfig::Send(net::GraphQLRequest request, Step step) {
  Client().Send(std::move(request), [this, step, alive = std::weak_ptr<int>(alive_)](net::GraphQLAnswer answer) {
    if (alive.expired()) return;
    --in_flight_;
    OnAnswer(step, std::move(answer));
  });
  ++in_flight_;  // the answer never runs inside Send
}

void AdsRemoteConfig::OnAnswer(Step step, net::GraphQLAnswer answer) {
  if (!facade_) return;
  const bool token = step == Step::Token;
  if (!token && TokenRefused(answer)) {
    // Tokens expire after minutes; one the server no longer takes would fail every later fetch.
    // Forgotten, the next fetch logs in again (this one is not retried).
    ForgetToken();
    answer.ok = false;
    if (answer.http_status != 401) answer.error = "server reported errors: " + answer.messages;
    answer.error += " (the saved token is dropped; the next fetch logs in again)";
  }
  if (answer.ok) {
    if (token) HandleTokenResult(answer.data, answer.messages);
    else GetQuerryResult(answer.data);
    return;
  }
  // The server answered but said nothing usable: the handler's failure. No answer at all, or a
  // refusal by status: the request's.
  const bool answered = answer.http_status >= 200 && answer.http_status <= 299;
  const std::string_view prefix = answered ? (token ? kTokenResultFailed : kQuerryResultFailed)
                                           : (token ? kTokenRequestFailed : kQuerryRequestFailed);
  Log(std::string(prefix) + answer.error);
}

// ------------------------------------------------------------------ the token

secure::CredentialStore* AdsRemoteConfig::Store() {
  if (runtime_->data_dir().empty()) return nullptr;
  if (!store_) store_ = std::make_unique<secure::CredentialStore>(runtime_->data_dir(), runtime_->log());
  return store_.get();
}

std::optional<std::string> AdsRemoteConfig::SavedToken() {
  std::optional<std::string> token;
  try {
    if (secure::CredentialStore* store = Store()) token = store->Get(kTokenName);
    else token = memory_token_;
  } catch (const std::exception& e) {
    // The store reports what it finds on disk itself; this is a store that cannot even start.
    runtime_->log().Error(std::string("The saved ") + std::string(kTokenName) + " cannot be read (" + e.what() +
                          "); logging in again.");
    token.reset();
  }
  if (token && token->empty()) token.reset();
  return token;
}

bool AdsRemoteConfig::TokenRefused(const net::GraphQLAnswer& answer) {
  if (answer.http_status == 401) return true;
  if (answer.messages.empty()) return false;  // no answer, or a failure that says nothing of the token
  if (!answer.ok) return true;
  // GraphQL servers refuse a token with 200, the reason in `errors` and `apps` null; errors
  // beside an application are a partial result, and the token is fine.
  try {
    return ParseBaseData(answer.data).apps.empty();
  } catch (const std::exception&) {
    return true;
  }
}

void AdsRemoteConfig::ForgetToken() {
  try {
    if (secure::CredentialStore* store = Store()) store->Remove(kTokenName);
    else memory_token_.reset();
  } catch (const std::exception& e) {
    runtime_->log().Error(std::string("The saved ") + std::string(kTokenName) + " cannot be removed (" + e.what() +
                          ").");
  }
}

void AdsRemoteConfig::SaveToken(const std::string& token) {
  if (secure::CredentialStore* store = Store()) store->Set(kTokenName, token);
  else memory_token_ = token;
}

}  // namespace ringside::mediation
