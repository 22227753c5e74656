#pragma once
// `AdsRemoteConfig`: fetches the ad configuration of this application from the remote
// configuration service (GraphQL) and hands what it parsed to its host, which applies it. The
// host is the ad facade (AdsManagerGeneral::MakeRemoteConfigHost); this class knows nothing of it.
//
//   RemoteConfigSettings settings;
//   settings.url = "https://config.example.com/graphql";
//   settings.accounts[0].username = "publisher";
//   LoadPasswordsFromEnvironment(settings);            // RINGSIDE_CORVALE_PASSWORD, ...
//   AdsRemoteConfig remote(rt, facade->MakeRemoteConfigHost(), settings);
//   remote.GetRemoteConfigData();                      // answers are applied in a later frame
//
// A fetch logs in with the host's `account` unless a token is saved ("GraphQLToken"), then asks
// for `apps(package: <the application's identifier>)` with that token, and hands the first
// application of the answer to the host's `apply` (the facade's UpdateAdNetwork rewrites the
// named placements' priority lists and passes the Applovin keys to the adapter). Nothing starts
// a fetch by itself.
//
// Failures are logged through the host's `logError` (the facade's ShowDebugLog at error level,
// so only with its `isDebugLog` on), never retried, and lose nothing: an answer that does not
// parse changes no list; a failing placement does not stop the others. Where a failure is
// reported:
//   - building or sending the request fails, no answer arrives (server down, time-out) or the
//     server refuses it with a non-2xx status: "TokenRequest Exception :" / "QuerryRequest
//     Exception :" followed by the reason;
//   - a 2xx answer that cannot be used (GraphQL errors without data, such as a rejected token;
//     not JSON; too large), whose data does not fit, or whose application `apply` throws on:
//     "GetTokenResult Exception :" / "GetQuerryResult Exception :" followed by the reason;
//   - a login answer without a token: "Token Null From Server.", followed by " The server said: "
//     and its error messages when it gave any ("Please enter valid credentials").
// A query the server refuses for its token (HTTP 401, or error messages and no application, as
// a GraphQL server answers an expired token) also drops the saved token, so the next fetch logs
// in again; a server that cannot be reached or fails without a message leaves it in place.
// The exchange is the transport's (net::GraphQLClient): POST, JSON body, the token in
// `Authorization: JWT <token>`; the handlers get the answer's `data` object.
//
// Safety: the user name, the password and the package identifier go into the documents as
// GraphQL string literals, so no setting can change a document (a value that is not UTF-8 is
// refused with "... Exception :"). Passwords, the token and the Authorization header never reach
// the log or an error text. The token is kept encrypted in the credential store under the
// runtime's data folder (in memory only when the runtime has none); a saved token that cannot be
// decrypted reads as no token (the store says so in the log) and the fetch logs in again.
//
// Lifetime and ordering:
//   - everything runs on the main thread; answers are posted to the runtime's main-thread queue
//     and handled when it is pumped, so the facade's lists never change under a running pick;
//   - the runtime must outlive this object; an answer that arrives after this object died, or
//     once the host says it is gone (`alive`), is dropped;
//   - the transport (and its worker thread) is created with the first request; destroying this
//     object cancels requests still in flight;
//   - settings are read when a request is built, so they may change between fetches.
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ads/mediation/ad_types.h"
#include "ads/mediation/remote_config_records.h"
#include "platform/net/graphql_client.h"

namespace ringside::engine {
class Runtime;
}

namespace ringside::secure {
class CredentialStore;
}

namespace ringside::mediation {

struct RemoteAccount {
  std::string username;
  std::string password;
};

// Where the configuration comes from and who logs in. Never built in: the settings file and the
// environment provide them.
struct RemoteConfigSettings {
  std::string url;                        // the endpoint, https://<host>/graphql
  std::array<RemoteAccount, 3> accounts;  // indexed by AccountType: Corvale, Pendrix, Oxmere
  net::HttpSettings http;

  // The account's credentials; empty ones for a value outside the three.
  RemoteAccount For(AccountType account) const;
};

// What a fetch asks of its owner, and where its result goes. Every member must be set.
struct RemoteConfigHost {
  std::function<bool()> alive;                     // false: answers are dropped
  std::function<bool()> online;                    // checked before a fetch sends anything
  std::function<AccountType()> account;            // whose credentials log in
  std::function<void(std::string_view)> logError;  // every failure
  std::function<void(const App&)> apply;           // the first application of an answer; may throw
};

// Sets each account's password from RINGSIDE_CORVALE_PASSWORD, RINGSIDE_PENDRIX_PASSWORD and
// RINGSIDE_OXMERE_PASSWORD where the variable is set; other fields stay as they are.
void LoadPasswordsFromEnvironment(RemoteConfigSettings& settings);

class AdsRemoteConfig {
 public:
  static constexpr std::string_view kTokenName = "GraphQLToken";

  AdsRemoteConfig(engine::Runtime& runtime, RemoteConfigHost host, RemoteConfigSettings settings = {});
  ~AdsRemoteConfig();
  AdsRemoteConfig(const AdsRemoteConfig&) = delete;
  AdsRemoteConfig& operator=(const AdsRemoteConfig&) = delete;

  RemoteConfigSettings& settings() { return settings_; }

  // The fetch: nothing without network reachability; the query with a saved token; otherwise
  // the login with the credentials of the host's `account`.
  void GetRemoteConfigData();
  void TokenRequest(const std::string& userName, const std::string& password);
  // Handles the `data` of the login answer: saves the token (an empty one too) and queries.
  void GetTokenResult(const std::string& result);
  void QuerryRequest(const std::string& token);
  // Handles the `data` of the query answer: hands its first application to the host.
  void GetQuerryResult(const std::string& result);

  // The saved token; none when there is none or it is empty.
  std::optional<std::string> SavedToken();

  // For a driver that must stay frame-exact while answers travel (the adlab steps a frame only
  // when an answer is there to handle): requests sent whose answer has not been handled yet, and
  // whether one of those answers already waits in the runtime's main-thread queue, so that the
  // next frame handles it. Main thread only.
  std::size_t requestsInFlight() const { return in_flight_; }
  bool answerQueued() const { return queued_->load() > 0; }

 private:
  enum class Step { Token, Querry };

  void Log(std::string_view message) const;
  net::GraphQLClient& Client();
  void Send(net::GraphQLRequest request, Step step);
  void OnAnswer(Step step, net::GraphQLAnswer answer);
  // GetTokenResult, with the server's own error messages to give a refused login its reason.
  void HandleTokenResult(const std::string& result, std::string_view serverSaid);
  // Whether a query's answer says the token was not accepted.
  static bool TokenRefused(const net::GraphQLAnswer& answer);
  void SaveToken(const std::string& token);
  void ForgetToken();
  secure::CredentialStore* Store();

  engine::Runtime* runtime_;
  RemoteConfigHost host_;
  RemoteConfigSettings settings_;
  std::unique_ptr<secure::CredentialStore> store_;
  std::optional<std::string> memory_token_;  // the token when the runtime has no data folder
  // Answers posted by the transport's worker and not yet run; counted after each post returns,
  // so a positive count always means an answer is in the queue (it may dip below 0 meanwhile).
  std::shared_ptr<std::atomic<long>> queued_ = std::make_shared<std::atomic<long>>(0);
  std::size_t in_flight_ = 0;
  std::unique_ptr<net::GraphQLClient> client_;
  // Answers check it: one that arrives after this object died is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ringside::mediation
