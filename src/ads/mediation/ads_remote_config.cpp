/*
 * Fetches an ad configuration over GraphQL in two steps: a login that yields a token, then a query
 * sent with it; a saved token skips the login. Both requests leave through Send, and OnAnswer
 * takes their answers when the runtime's queue is pumped, passing usable ones to the step's
 * handler and logging the rest. A handled login starts the query itself, so the steps form a
 * chain. They share the token, kept in the credential store or in a member, and the count of
 * requests in flight.
 */
#include "ads/mediation/ads_remote_config.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/engine/runtime.h"
#include "platform/net/graphql_string_literal.h"
#include "platform/secure/credential_store.h"

namespace ringside::mediation {
namespace {

// Entry i fills accounts[i], so this order must stay that of AccountType; swapping two entries
// would log one account in with another's password.
constexpr std::array<const char*, 3> kPasswordVariables{"RINGSIDE_CORVALE_PASSWORD", "RINGSIDE_PENDRIX_PASSWORD",
                                                        "RINGSIDE_OXMERE_PASSWORD"};

std::string LoginDocument(std::string_view userName, std::string_view password) {
  return "mutation{ tokenAuth(username: " + net::GraphQLStringLiteral(userName) +
         ", password: " + net::GraphQLStringLiteral(password) + "){ token } }";
}

// The field names here are the ones ParseBaseData reads; one left out inside an application raises
// no error there, its record member just stays empty.
std::string QuerryDocument(std::string_view package) {
  return "{ apps ( package: " + net::GraphQLStringLiteral(package) +
         ") {  appNetworks{ network networkKey} adSource { title networks { title adKey }}}}";
}

constexpr std::string_view kTokenRequestFailed = "TokenRequest Exception :";
constexpr std::string_view kTokenResultFailed = "GetTokenResult Exception :";
constexpr std::string_view kQuerryRequestFailed = "QuerryRequest Exception :";
constexpr std::string_view kQuerryResultFailed = "GetQuerryResult Exception :";

}  // namespace

RemoteAccount RemoteConfigSettings::For(AccountType account) const {
  const auto i = static_cast<std::int32_t>(account);
  if (i < 0 || static_cast<std::size_t>(i) >= accounts.size()) return {};
  return accounts[static_cast<std::size_t>(i)];
}

void LoadPasswordsFromEnvironment(RemoteConfigSettings& settings) {
  // A variable set to an empty text replaces the password too, since getenv returns null only for
  // an absent one.
  for (std::size_t i = 0; i < kPasswordVariables.size(); ++i)
    if (const char* value = std::getenv(kPasswordVariables[i])) settings.accounts[i].password = value;
}

AdsRemoteConfig::AdsRemoteConfig(engine::Runtime& runtime, RemoteConfigHost host, RemoteConfigSettings settings)
    : runtime_(&runtime), host_(std::move(host)), settings_(std::move(settings)) {}

AdsRemoteConfig::~AdsRemoteConfig() = default;

void AdsRemoteConfig::Log(std::string_view message) const { host_.logError(message); }

// ------------------------------------------------------------------ the fetch

void AdsRemoteConfig::GetRemoteConfigData() {
  if (!host_.alive() || !host_.online()) return;
  if (const std::optional<std::string> token = SavedToken()) {
    QuerryRequest(*token);
    return;
  }
  const RemoteAccount account = settings_.For(host_.account());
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
    // An empty token text differs from no token: it passes the check below, is saved and sent, and
    // SavedToken later reads it as none, so the next fetch logs in.
    TokenAuth answer = ParseTokenAuth(result);
    if (!answer.tokenAuth.token) {
      // A refused login is a token of null beside the server's reason ("Please enter valid
      // credentials"), which is what the reader of the log needs.
      Log(serverSaid.empty() ? std::string("Token Null From Server.")
                             : "Token Null From Server. The server said: " + std::string(serverSaid));
      return;
    }
    SaveToken(*answer.tokenAuth.token);
    // QuerryRequest catches its own exceptions, so a query that cannot be sent is logged as a
    // request failure, not as a bad login answer.
    QuerryRequest(*answer.tokenAuth.token);
  } catch (const std::exception& e) {
    Log(std::string(kTokenResultFailed) + e.what());
  }
}

void AdsRemoteConfig::QuerryRequest(const std::string& token) {
  try {
    Send(
        {.url = settings_.url, .document = QuerryDocument(runtime_->app().identifier()), .token = token, .secrets = {}},
        Step::Querry);
  } catch (const std::exception& e) {
    Log(std::string(kQuerryRequestFailed) + e.what());
  }
}

void AdsRemoteConfig::GetQuerryResult(const std::string& result) {
  try {
    const BaseData answer = ParseBaseData(result);
    // A missing, null or empty `apps` parses to an empty list; throwing here sends it to the same
    // log line as a parse error or a throw from `apply`.
    if (answer.apps.empty()) throw RemoteConfigError("apps is empty");
    host_.apply(answer.apps.front());
  } catch (const std::exception& e) {
    Log(std::string(kQuerryResultFailed) + e.what());
  }
}

// ------------------------------------------------------------------ transport

net::GraphQLClient& AdsRemoteConfig::Client() {
  if (!client_) {
    engine::Runtime* rt = runtime_;
    // The lambda captures the runtime and the shared counter rather than `this`, so a task run
    // after this object died still has a counter to lower.
    client_ = std::make_unique<net::GraphQLClient>(settings_.http, [rt, queued = queued_](std::function<void()> task) {
      rt->Post([queued, task = std::move(task)] {
        queued->fetch_sub(1);
        task();
      });
      // If the main thread runs the task before this line, the count goes 0, -1, 0. Raising it
      // before the post would let answerQueued say yes with nothing in the queue yet.
      queued->fetch_add(1);
    });
  }
  return *client_;
}

void AdsRemoteConfig::Send(net::GraphQLRequest request, Step step) {
  Client().Send(std::move(request), [this, step, alive = std::weak_ptr<int>(alive_)](net::GraphQLAnswer answer) {
    // Must come first: once the weak pointer has expired, `this` is gone and in_flight_ may not be
    // touched.
    if (alive.expired()) return;
    // Lowered before handling, as a login answer sends the query from inside OnAnswer: 1 falls to
    // 0 here, then rises to 1 for the query.
    --in_flight_;
    OnAnswer(step, std::move(answer));
  });
  // Placed after the call, so a Send that throws is not counted; no answer would come to lower it.
  ++in_flight_;  // the answer never runs inside Send
}

void AdsRemoteConfig::OnAnswer(Step step, net::GraphQLAnswer answer) {
  if (!host_.alive()) return;
  const bool token = step == Step::Token;
  if (!token && TokenRefused(answer)) {
    // Tokens expire after minutes; one the server no longer takes would fail every later fetch.
    // Forgotten, the next fetch logs in again (this one is not retried).
    ForgetToken();
    // Makes a 200 answer with errors skip the handlers and reach the log, there under the result
    // prefix; a 401 keeps the transport's own error text and gets the request prefix.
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
  // Error messages on a failed answer count as a refusal whatever they say; a wrong guess costs
  // one more login.
  if (!answer.ok) return true;
  // GraphQL servers refuse a token with 200, the reason in `errors` and `apps` null; errors
  // beside an application are a partial result, and the token is fine.
  try {
    return ParseBaseData(answer.data).apps.empty();
  } catch (const std::exception&) {
    return true;
  }
}

// Catches its own failures because OnAnswer calls it outside a try block; an escaping exception
// would also skip the log line for the refused query.
void AdsRemoteConfig::ForgetToken() {
  try {
    if (secure::CredentialStore* store = Store()) store->Remove(kTokenName);
    else memory_token_.reset();
  } catch (const std::exception& e) {
    runtime_->log().Error(std::string("The saved ") + std::string(kTokenName) + " cannot be removed (" + e.what() +
                          ").");
  }
}

// Lets exceptions through to HandleTokenResult, which logs them and does not send the query.
void AdsRemoteConfig::SaveToken(const std::string& token) {
  if (secure::CredentialStore* store = Store()) store->Set(kTokenName, token);
  else memory_token_ = token;
}

}  // namespace ringside::mediation
