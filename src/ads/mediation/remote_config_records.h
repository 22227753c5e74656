#pragma once
// The two answers of the remote ad configuration, as records.
//
//   TokenAuth login = ParseTokenAuth(R"({"tokenAuth": {"token": "abc"}})");   // *login.tokenAuth.token == "abc"
//   BaseData config = ParseBaseData(answerText);
//   for (const AdSource& s : config.apps.at(0).adSource) ...
//
// Members are matched by name. A member that is missing, or null, keeps its default (an empty
// text, an empty list, no token); members not listed here are ignored. Anything else that does
// not fit throws RemoteConfigError and yields nothing: text that is not JSON, a top level that is
// not an object, a member or an array element of the wrong type (a null element included). The
// error text names the place ("apps[0].adSource[2].title: expected a string, got number") but
// never quotes the answer, so a token inside it cannot reach the log.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ringside::mediation {

struct TokenInfo {
  std::optional<std::string> token;  // none: the login gave no token
};

struct TokenAuth {
  TokenInfo tokenAuth;
};

// Application-level key of one network (for Applovin: the SDK key).
struct Network {
  std::string network;
  std::string networkKey;
};

struct AdNetwork {
  std::string title;
  std::string adKey;  // the ad-unit id of the placement on that network
};

// One placement and its networks in priority order.
struct AdSource {
  std::string title;
  std::vector<AdNetwork> networks;
};

struct App {
  std::vector<Network> appNetworks;
  std::vector<AdSource> adSource;
};

struct BaseData {
  std::vector<App> apps;  // only the first one is used
};

class RemoteConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TokenAuth ParseTokenAuth(std::string_view text);
BaseData ParseBaseData(std::string_view text);

}  // namespace ringside::mediation
