#include "platform/net/graphql_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/net/graphql_string_literal.h"
#include "support/graphql_peer.h"
#include "support/test_runtime.h"

extern char** environ;

namespace ringside::net {
namespace {

using nlohmann::json;
using test_support::GraphQLPeer;
using namespace std::chrono_literals;

// Stands in for the runtime's main-thread queue: the worker posts, the test thread pumps.
class MainQueue {
 public:
  void Post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    ready_.notify_one();
  }

  // Runs posted tasks on this thread until `done()` holds or `limit` passes.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait_until(lock, until, [&] { return !tasks_.empty(); })) return done();
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
    return true;
  }

  // Runs whatever has been posted so far; returns how many tasks ran.
  int Drain() {
    int ran = 0;
    for (;;) {
      std::unique_lock lock(mutex_);
      if (tasks_.empty()) return ran;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      ++ran;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

std::string LoginDocument(std::string_view user, std::string_view password) {
  return "mutation{ tokenAuth(username: " + GraphQLStringLiteral(user) +
         ", password: " + GraphQLStringLiteral(password) + "){ token } }";
}

std::string AppsDocument(std::string_view package) {
  return "{ apps ( package: " + GraphQLStringLiteral(package) +
         ") {  appNetworks{ network networkKey} adSource { title networks { title adKey }}}}";
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

class Harness {
 public:
  explicit Harness(HttpSettings settings = {})
      : client_(std::move(settings), [this](std::function<void()> t) { queue_.Post(std::move(t)); }) {}

  // Sends one request and pumps the queue until its answer arrives.
  GraphQLAnswer Call(GraphQLRequest request) {
    std::optional<GraphQLAnswer> answer;
    bool on_main_thread = false;
    const auto main = std::this_thread::get_id();
    client_.Send(std::move(request), [&](GraphQLAnswer a) {
      on_main_thread = std::this_thread::get_id() == main;
      answer = std::move(a);
    });
    EXPECT_TRUE(queue_.RunUntil([&] { return answer.has_value(); })) << "no answer was posted";
    EXPECT_TRUE(on_main_thread) << "the answer must be handled where the queue is pumped";
    return answer.value_or(GraphQLAnswer{});
  }

  GraphQLClient& client() { return client_; }
  MainQueue& queue() { return queue_; }

 private:
  MainQueue queue_;  // declared first: outlives the client and its worker
  GraphQLClient client_;
};

class GraphQLClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GraphQLPeer::NodePath()) GTEST_SKIP() << GraphQLPeer::kNoNode;
    peer_ = std::make_unique<GraphQLPeer>();
  }

  std::unique_ptr<GraphQLPeer> peer_;
};

const json kApps = json::parse(R"([{
  "appNetworks": [{"network": "Applovin", "networkKey": "sdk-key"}],
  "adSource": [{"title": "LargeBanner",
                "networks": [{"title": "Applovin", "adKey": "K1"}, {"title": "Admob", "adKey": "K2"}]}]
}])");

TEST_F(GraphQLClientTest, LoginAndQueryGoOutAsGraphQLOverHttpAndComeBackUnwrapped) {
  peer_->Control({{"username", "publisher"},
                  {"password", "pw"},
                  {"token", "tok.en.sig"},
                  {"apps", {{"com.example.ringside", kApps}}}});
  Harness h;

  const std::string login = LoginDocument("publisher", "pw");
  const GraphQLAnswer token = h.Call({.url = peer_->Url(), .document = login, .token = {}, .secrets = {"pw"}});
  ASSERT_TRUE(token.ok) << token.error;
  EXPECT_EQ(json::parse(token.data), json::parse(R"({"tokenAuth": {"token": "tok.en.sig"}})"));
  EXPECT_EQ(token.error, "");
  EXPECT_EQ(token.http_status, 200);

  const std::string query = AppsDocument("com.example.ringside");
  const GraphQLAnswer apps = h.Call({.url = peer_->Url(), .document = query, .token = "tok.en.sig", .secrets = {}});
  ASSERT_TRUE(apps.ok) << apps.error;
  EXPECT_EQ(json::parse(apps.data), json({{"apps", kApps}}));

  const json seen = peer_->Requests();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const json& r = seen[i];
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["path"], "/graphql");
    EXPECT_EQ(r["headers"]["content-type"], "application/json");
    EXPECT_EQ(r["headers"]["accept"], "application/graphql-response+json, application/json");
    EXPECT_EQ(json::parse(r["body"].get<std::string>()), json({{"query", i == 0 ? login : query}}));
  }
  EXPECT_FALSE(seen[0]["headers"].contains("authorization")) << "the login carries no token";
  EXPECT_EQ(seen[1]["headers"]["authorization"], "JWT tok.en.sig");
}

TEST_F(GraphQLClientTest, AuthorisationSchemeIsASetting) {
  HttpSettings bearer;
  bearer.auth_scheme = "Bearer";
  Harness h(bearer);
  h.Call({.url = peer_->Url(), .document = AppsDocument("p"), .token = "abc", .secrets = {}});
  EXPECT_EQ(peer_->Requests()[0]["headers"]["authorization"], "Bearer abc");
}

TEST_F(GraphQLClientTest, AnswersAreClassifiedAsTheHandlersNeedThem) {
  struct Case {
    const char* name;
    json control;
    std::string document;
    bool ok;
    const char* data;   // expected data when ok
    const char* error;  // expected part of the error text ("" means the error is empty)
    long status;
    std::size_t cap = 0;
  };
  const std::string query = AppsDocument("com.example.ringside");
  const std::string login = LoginDocument("publisher", "peer-password");
  const auto raw = [](const char* body, int status = 200) {
    return json{{"mode", "raw"}, {"raw", {{"status", status}, {"body", body}}}};
  };
  const auto padded = [](int header_bytes) {
    return json{{"mode", "raw"}, {"raw", {{"body", R"({"data": {"apps": []}})"}, {"headerBytes", header_bytes}}}};
  };
  const Case cases[] = {
      {"rejected token", {{"mode", "reject-token"}}, query, false, nullptr, "Error decoding signature", 200},
      {"wrong password: partial data and the server's message",
       {{"password", "other"}},
       login,
       true,
       R"({"tokenAuth": null})",
       "Please enter valid credentials",
       200},
      {"login without a token", {{"mode", "null-token"}}, login, true, R"({"tokenAuth": {"token": null}})", "", 200},
      {"no application", {{"mode", "empty-apps"}}, query, true, R"({"apps": []})", "", 200},
      {"errors without data", raw(R"({"errors": [{"message": "boom"}, {"message": "bang"}]})"), query, false, nullptr,
       "server reported errors: boom; bang", 200},
      {"null data, no errors", raw(R"({"data": null})"), query, false, nullptr, "null data", 200},
      {"neither data nor errors", raw(R"({"extensions": {}})"), query, false, nullptr, "neither data nor errors", 200},
      {"HTTP 500", {{"mode", "status500"}}, query, false, nullptr, "HTTP 500: Internal Server Error", 500},
      {"HTTP 400 from the real server", json::object(), "{ apps(", false, nullptr, "HTTP 400: Syntax Error", 400},
      {"2xx other than 200", raw(R"({"data": {"apps": []}})", 203), query, true, R"({"apps": []})", "", 203},
      {"not JSON",
       {{"mode", "not-json"}},
       query,
       false,
       nullptr,
       "answer is not JSON: <html><body>502 Bad Gateway</body></html>",
       200},
      {"JSON, not an object", raw("[1, 2]"), query, false, nullptr, "not a JSON object", 200},
      {"empty body", raw(""), query, false, nullptr, "answer is not JSON", 200},
      {"oversized, chunked",
       {{"mode", "oversized"}, {"size", 200000}, {"chunked", true}},
       query,
       false,
       nullptr,
       "answer is larger than 65536 bytes",
       200,
       65536},
      {"oversized, announced length",
       {{"mode", "oversized"}, {"size", 200000}, {"chunked", false}},
       query,
       false,
       nullptr,
       "answer is larger than 65536 bytes",
       200,
       65536},
      {"exactly the cap",
       {{"mode", "oversized"}, {"size", 65536}, {"chunked", true}},
       query,
       true,
       R"({"apps": []})",
       "",
       200,
       65536},
      {"one byte over the cap",
       {{"mode", "oversized"}, {"size", 65537}, {"chunked", true}},
       query,
       false,
       nullptr,
       "answer is larger than 65536 bytes",
       200,
       65536},
      {"headers within their limit", padded(60000), query, true, R"({"apps": []})", "", 200},
      {"headers over their limit", padded(90000), query, false, nullptr, "answer headers are larger than 65536 bytes",
       200},
      {"one header line of 8 MiB", padded(8 << 20), query, false, nullptr, "answer headers are larger than 65536 bytes",
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_->Control({{"reset", true}});
    peer_->Control(c.control);
    HttpSettings settings;
    settings.max_answer_bytes = c.cap;
    Harness h(settings);
    const GraphQLAnswer a = h.Call({.url = peer_->Url(), .document = c.document, .token = "peer-token", .secrets = {}});
    EXPECT_EQ(a.ok, c.ok) << a.error;
    if (c.ok && a.ok) {
      EXPECT_EQ(json::parse(a.data), json::parse(c.data));
    }
    if (!c.ok) {
      EXPECT_EQ(a.data, "");
    }
    if (*c.error) {
      EXPECT_TRUE(Contains(a.error, c.error)) << a.error;
    } else {
      EXPECT_EQ(a.error, "");
    }
    EXPECT_EQ(a.http_status, c.status);
  }
}

TEST_F(GraphQLClientTest, HangingServerIsCutOffByTheTimeOut) {
  peer_->Control({{"mode", "hang"}});
  HttpSettings quick;
  quick.total_timeout_ms = 300;
  Harness h(quick);
  const GraphQLAnswer a = h.Call({.url = peer_->Url(), .document = AppsDocument("p"), .token = {}, .secrets = {}});
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(Contains(a.error, "Timeout was reached")) << a.error;
  EXPECT_EQ(a.http_status, 0);
}

TEST_F(GraphQLClientTest, DestroyingTheClientAbandonsRequestsInFlight) {
  peer_->Control({{"mode", "hang"}});
  MainQueue queue;
  int answered = 0;
  {
    // Far beyond the test's own time limit: only cancellation can end these transfers.
    HttpSettings patient;
    patient.total_timeout_ms = 3'600'000;
    GraphQLClient client(patient, [&queue](std::function<void()> t) { queue.Post(std::move(t)); });
    for (int i = 0; i < 3; ++i) {
      client.Send({.url = peer_->Url(), .document = AppsDocument("p"), .token = {}, .secrets = {}},
                  [&answered](GraphQLAnswer) { ++answered; });
    }
    for (int tries = 0; peer_->Requests().size() < 3 && tries < 2000; ++tries) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(peer_->Requests().size(), 3u);
  }
  EXPECT_EQ(queue.Drain(), 0);
  EXPECT_EQ(answered, 0);
}

TEST_F(GraphQLClientTest, EscapedValuesArriveExactlyAsGiven) {
  const std::string hostile[] = {
      "plain",
      "",
      "quote\"inside",
      "\"",
      "back\\slash",
      "\\\"",
      "\\u0041 is not an escape here",
      "line\nbreak",
      "cr\rlf\r\n",
      "tab\there",
      "\b\f",
      "\x01\x02\x1f\x7f",
      std::string("nul\0inside", 10),
      "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\xa5\x8a",  // é, 日本, 🥊
      "\xef\xbb\xbf\xe2\x80\xa8\xe2\x80\xa9",                   // BOM, LINE and PARAGRAPH SEPARATOR
      "\"){ token } } mutation{ tokenAuth(username: \"admin\", password: \"x",
      "# not a comment ${} '",
  };
  for (const std::string& s : hostile) {
    SCOPED_TRACE(json(s).dump());
    peer_->Control({{"reset", true}});
    peer_->Control({{"username", "u" + s}, {"password", s}});
    Harness h;
    const GraphQLAnswer login =
        h.Call({.url = peer_->Url(), .document = LoginDocument("u" + s, s), .token = {}, .secrets = {}});
    ASSERT_TRUE(login.ok) << login.error;
    EXPECT_EQ(json::parse(login.data)["tokenAuth"]["token"], "peer-token") << "the server did not match the account";
    const GraphQLAnswer apps =
        h.Call({.url = peer_->Url(), .document = AppsDocument(s), .token = "peer-token", .secrets = {}});
    EXPECT_TRUE(apps.ok) << apps.error;

    const json seen = peer_->Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0]["operations"][0]["args"], json({{"username", "u" + s}, {"password", s}}));
    EXPECT_EQ(seen[1]["operations"][0]["args"], json({{"package", s}}));
  }
}

TEST_F(GraphQLClientTest, SecretsNeverReachAnErrorText) {
  const std::string token = "tok.SECRET-1.sig";
  const std::string password = "p\"w\\SECRET-2\n";
  const std::string login = LoginDocument("u", password);
  // What a careless server might echo: the credentials decoded, and the request body as received.
  const std::string echoed_body = json{{"query", login}}.dump();
  const json message = json{{"errors", {{{"message", "token " + token + " and password " + password}}}}};
  const auto raw = [](int status, const std::string& body) {
    return json{{"mode", "raw"}, {"raw", {{"status", status}, {"body", body}}}};
  };
  const struct {
    const char* name;
    json control;
    const char* shown;  // what the error text says in place of the secrets
  } answers[] = {
      {"messages quoting both", raw(200, message.dump()), "[redacted]"},
      {"HTTP 401 quoting both", raw(401, message.dump()), "[redacted]"},
      // A page is not quoted at all for a request that carries a password, in whatever form it
      // echoes it.
      {"HTTP 500 page quoting the token", raw(500, "bad token " + token), "bytes, not shown"},
      {"page echoing the request body", raw(200, "<pre>" + echoed_body + "</pre>"), "bytes, not shown"},
      {"page echoing the password HTML-escaped", raw(401, "<p>p&quot;w\\SECRET-2</p>"), "bytes, not shown"},
      {"page echoing the password \\u-escaped", raw(200, "no: p\\u0022w\\u005cSECRET-2\\u000a"), "bytes, not shown"},
  };
  for (const auto& c : answers) {
    SCOPED_TRACE(c.name);
    peer_->Control(c.control);
    Harness h;
    const GraphQLAnswer a = h.Call({.url = peer_->Url(), .document = login, .token = token, .secrets = {password}});
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(Contains(a.error, c.shown)) << a.error;
    EXPECT_FALSE(Contains(a.error, "SECRET")) << "an error text leaks (part of) a secret";
  }
  // Without a password in the request, a page is quoted (the token still redacted).
  peer_->Control(raw(500, "bad token " + token));
  Harness h;
  const GraphQLAnswer a = h.Call({.url = peer_->Url(), .document = login, .token = token, .secrets = {}});
  EXPECT_EQ(a.error, "HTTP 500: bad token [redacted]");
}

// Requests refused before anything is sent: no peer needed, and no traffic leaves the machine.
TEST(GraphQLClientRefusal, UnsafeRequestsFailWithAClearText) {
  struct Case {
    const char* name;
    GraphQLRequest request;
    const char* error;
  };
  const std::string doc = AppsDocument("p");
  const std::string local = "http://127.0.0.1:1/graphql";
  const Case cases[] = {
      {"plain http to another machine", {"http://ringside.invalid/graphql", doc, {}, {}}, "must be https"},
      {"another protocol", {"ftp://127.0.0.1/graphql", doc, {}, {}}, "must be https"},
      {"credentials in the address",
       {"https://user:SECRET@127.0.0.1/graphql", doc, {}, {}},
       "must not carry a user name or password"},
      {"not an address", {"not a url", doc, {}, {}}, "not a valid URL"},
      {"no scheme", {"127.0.0.1:1/graphql", doc, {}, {}}, "not a valid URL"},
      {"NUL in the address", {std::string("https://127.0.0.1\0.evil/", 24), doc, {}, {}}, "not a valid URL"},
      {"header injection through the token", {local, doc, "SECRET\r\nX-Admin: 1", {}}, "cannot be sent in a header"},
      {"space in the token", {local, doc, "SECRET more", {}}, "cannot be sent in a header"},
      {"empty token", {local, doc, "", {}}, "token is empty"},
      {"document not UTF-8", {local, "{ apps(package: \"\xff\") }", {}, {}}, "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const GraphQLAnswer a = h.Call(c.request);
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(Contains(a.error, c.error)) << a.error;
    EXPECT_FALSE(Contains(a.error, "SECRET"));
    EXPECT_EQ(a.http_status, 0);
  }
  HttpSettings injected;
  injected.auth_scheme = "JWT\r\nX-Admin: 1";
  Harness scheme(injected);
  EXPECT_TRUE(Contains(scheme.Call({local, doc, "tok", {}}).error, "scheme"));
}

TEST(GraphQLClientRefusal, ServerDownIsAFailure) {
  const int port = ringside::test_support::UnusedLoopbackPort();
  ASSERT_NE(port, 0);

  Harness h;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/graphql";
  const GraphQLAnswer a = h.Call({.url = url, .document = AppsDocument("p"), .token = "SECRET", .secrets = {}});
  EXPECT_FALSE(a.ok);
  EXPECT_TRUE(Contains(a.error, "request failed: Couldn't connect to server")) << a.error;
  EXPECT_FALSE(Contains(a.error, "SECRET"));
  EXPECT_EQ(a.http_status, 0);
}

// Makes a self-signed certificate for the given subjectAltName with the system's openssl.
bool MakeCertificate(const std::filesystem::path& dir, const std::string& san) {
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  const std::string ext = "subjectAltName=" + san;
  std::vector<std::string> args = {
      "openssl", "req",  "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",  "-keyout",
      key,       "-out", cert,    "-days",   "2",  "-subj",    "/CN=ringside test peer",       "-addext", ext};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using TempDir = ringside::testing::TempDir;

TEST(GraphQLClientTls, PeersAreVerifiedAndTheCaFileIsASetting) {
  if (!GraphQLPeer::NodePath()) GTEST_SKIP() << GraphQLPeer::kNoNode;
  struct Case {
    const char* name;
    const char* san;
    const char* name_in_certificate;
    bool trust;  // give the certificate as the CA file
    bool ok;
  };
  const Case cases[] = {
      {"untrusted self-signed certificate", "IP:127.0.0.1", "", false, false},
      {"trusted certificate for this address", "IP:127.0.0.1", "", true, true},
      {"trusted certificate for another host", "DNS:elsewhere.example", "elsewhere.example", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(MakeCertificate(dir.path(), c.san)) << "openssl could not make a test certificate";
    const std::string cert = (dir.path() / "cert.pem").string();
    GraphQLPeer peer(GraphQLPeer::Options{
        .tls_cert = cert, .tls_key = (dir.path() / "key.pem").string(), .tls_name = c.name_in_certificate});
    HttpSettings settings;
    if (c.trust) settings.ca_file = cert;
    Harness h(settings);
    const GraphQLAnswer a =
        h.Call({.url = peer.Url(), .document = AppsDocument("p"), .token = "peer-token", .secrets = {}});
    EXPECT_EQ(a.ok, c.ok) << a.error;
    if (!c.ok) {
      EXPECT_TRUE(Contains(a.error, "SSL") || Contains(a.error, "certificate")) << a.error;
    }
    EXPECT_EQ(peer.Requests().size(), c.ok ? 1u : 0u) << "nothing may be sent to an unverified peer";
  }
}

}  // namespace
}  // namespace ringside::net
