// The play server against clients that are not its page: other names, slow or oversized
// requests, malformed commands and page files swapped after start. Every case talks to a real
// server on a free loopback port through raw sockets, so each request goes out exactly as written.
#include "app/serve/play_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/common/scratch_dir.h"

namespace ringside::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs a PlayServer over a scratch web folder and speaks HTTP to it by hand. Request builds the
// text and Exchange sends it on a new connection and reads the answer; tests that hold a socket
// open use Connect, SendAll and Receive directly. Posted commands are run by the game thread that
// Serve starts, and their answers wait for it, so a command needs Serve before it can succeed.
// That thread and the test share ran_ and stop_ as atomics and log_ under mutex_.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect to the server");
  return fd;
}

// send may take only part of the data, so this loops until all of it is gone. MSG_NOSIGNAL turns
// writing to a closed connection into an error instead of a SIGPIPE that would kill the test
// program; false thus means the server is no longer listening to this client.
bool SendAll(int fd, const std::string& data) {
  for (std::size_t sent = 0; sent < data.size();) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

struct Answer {
  int status = 0;  // 0: none within the limit
  std::string text;
  // Tells a server that ended the connection from a wait that merely ran out of time.
  bool closed = false;
  std::string body() const { return text.substr(std::min(text.size(), text.find("\r\n\r\n") + 4)); }
};

// Reads what comes on `fd` until the server closes it, `until` appears, or `limit` passes.
Answer Receive(int fd, std::chrono::milliseconds limit, const std::string& until = {}) {
  Answer a;
  const auto end = Clock::now() + limit;
  char buf[65536];
  // Searches the whole text and not just the latest read, so a marker split over two reads is
  // still found.
  while (Clock::now() < end && (until.empty() || a.text.find(until) == std::string::npos)) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    // The floor of 1 ms matters: a negative timeout would make poll wait forever, and 0 would make
    // the loop spin. After a timeout the loop condition looks at the clock again.
    if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    if (n <= 0) {
      a.closed = true;
      break;
    }
    a.text.append(buf, static_cast<std::size_t>(n));
  }
  // In "HTTP/1.1 200" the status takes characters 9 to 11, so 12 characters are needed before it
  // can be read.
  if (a.text.rfind("HTTP/1.", 0) == 0 && a.text.size() >= 12) a.status = std::stoi(a.text.substr(9, 3));
  return a;
}

// One request on a connection of its own; a second is the most the page may wait.
Answer Exchange(int port, const std::string& request, const std::string& until = {}) {
  const int fd = Connect(port);
  Answer a;
  // Without a marker this reads until the server closes. An event stream stays open, so its
  // callers pass the text they wait for, or they would sit out the whole second. If sending fails,
  // the status stays 0.
  if (SendAll(fd, request)) a = Receive(fd, 1000ms, until);
  ::close(fd);
  return a;
}

// An empty host leaves the Host header out altogether. Lines in extra must bring their own line
// ends, as they are pasted in unchanged, and the content length is the body's size in bytes.
std::string Request(const std::string& method, const std::string& path, const std::string& host,
                    const std::string& extra = {}, const std::string& body = {}) {
  std::string r = method + " " + path + " HTTP/1.1\r\n";
  if (!host.empty()) r += "Host: " + host + "\r\n";
  r += extra;
  if (method == "POST")
    r += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // Asking the server to close lets Receive stop at the end of the answer.
  return r + "Connection: close\r\n\r\n" + body;
}

void Write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class PlayServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(web() / "index.html", "<p>fixture</p>");
    Write(web() / "app.js", "let page = 1;");
    Write(web() / "sub" / "inner.css", "body {}");
    Write(outside() / "secret.txt", "secret of the machine");
    // Has the same name as the file in web/sub, so that a link put in place of that folder would
    // lead to a file that exists.
    Write(outside() / "inner.css", "secret of the machine");
  }
  void TearDown() override {
    // The server stops first, while the game thread can still answer waiting commands, and only
    // then is the thread told to end. It must be joined before the members go, since it uses
    // server_ and destroying a joinable std::thread terminates the program. Both checks are
    // needed: a skipped test has no server, and one test starts no game thread.
    if (server_) server_->Stop();
    stop_ = true;
    if (game_.joinable()) game_.join();
  }

  std::filesystem::path web() const { return scratch_.path() / "web"; }
  std::filesystem::path outside() const { return scratch_.path() / "outside"; }

  // A server on a free port with a game thread that runs every command (counted) and publishes.
  int Serve(PlayServerOptions options = {}) {
    // Port 0 lets the system pick a free one, so tests do not collide; Bind returns the port it
    // got, which Host() and the requests need.
    options.port = 0;
    options.webRoot = web();
    server_ = std::make_unique<PlayServer>(options);
    port_ = server_->Bind();
    server_->Start();
    game_ = std::thread([this] {
      while (!stop_) {
        // The handler runs here, on the game thread. Returning nullopt makes the server answer
        // 200, while an exception becomes a 500.
        server_->Drain([this](const PlayCommand& c) -> std::optional<std::string> {
          // Guards log_, which the test reads meanwhile; the lock is released even when the
          // handler throws.
          std::lock_guard<std::mutex> lock(mutex_);
          if (c.kind == PlayCommand::Kind::Leave) {
            log_.push_back("leave " + c.page);
            return std::nullopt;
          }
          log_.push_back("command " + c.page);
          // Counted before the throw below, so a command that fails in the game still counts as
          // run.
          ++ran_;
          if (c.kind == PlayCommand::Kind::Press && c.id == 13) throw std::runtime_error("secret internals");
          return std::nullopt;
        });
        // Publishing again and again gives each open event stream a state to send soon after it
        // connects.
        server_->Publish(R"({"clock":1})", {"a line"});
        std::this_thread::sleep_for(5ms);
      }
    });
    return port_;
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Command(const std::string& body) const { return Request("POST", "/command", Host(), "", body); }

  // Declared before the server, so destroyed after it: the page folder exists for as long as the
  // server does.
  ScratchDir scratch_{"ringside-play-server-test"};
  std::unique_ptr<PlayServer> server_;
  int port_ = 0;
  std::thread game_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ran_{0};  // commands posted, run
  std::mutex mutex_;
  std::vector<std::string> log_;  // "command <page>" and "leave <page>", in order
};

TEST_F(PlayServerTest, AnswersOnlyToLoopbackNamesAndItsOwnAddress) {
  const int port = Serve();
  const std::string p = std::to_string(port);
  const struct {
    std::string host;
    bool served;
  } cases[] = {
      {"127.0.0.1:" + p, true},
      {"localhost:" + p, true},
      {"LocalHost:" + p, true},
      {"[::1]:" + p, true},
      {"evil.example:" + p, false},
      {"127.0.0.1:" + std::to_string(port + 1), false},
      {"127.0.0.1", false},
      {"", false},
      {"127.0.0.1.evil.example:" + p, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("Host: " + c.host);
    // The origin agrees with the host, so a refusal here is due to the name itself and not to a
    // mismatch between the two headers.
    const std::string origin = c.host.empty() ? "" : "Origin: http://" + c.host + "\r\n";
    const Answer page = Exchange(port, Request("GET", "/", c.host));
    const Answer events = Exchange(port, Request("GET", "/events", c.host), "event: state");
    // Reading the counter around the exchange is enough, as a command is answered only after the
    // game thread has run it.
    const int before = ran_;
    const Answer command = Exchange(port, Request("POST", "/command", c.host, origin, R"({"cmd":"speed","value":2})"));
    if (c.served) {
      EXPECT_EQ(page.status, 200);
      EXPECT_NE(page.body().find("fixture"), std::string::npos);
      EXPECT_EQ(events.status, 200);
      EXPECT_NE(events.text.find("event: state"), std::string::npos);
      EXPECT_EQ(command.status, 200) << command.text;
      EXPECT_EQ(ran_, before + 1);
    } else {
      for (const Answer* a : {&page, &events, &command}) {
        EXPECT_EQ(a->status, 403) << a->text;
        EXPECT_EQ(nlohmann::json::parse(a->body()).at("ok"), false);
        EXPECT_EQ(a->text.find("fixture"), std::string::npos);
        EXPECT_EQ(a->text.find("event:"), std::string::npos);
      }
      EXPECT_EQ(ran_, before) << "a refused command ran";
    }
  }
}

TEST_F(PlayServerTest, OnAWildcardAddressAnswersToTheMachinesOwnAddresses) {
  std::string own;
  ifaddrs* list = nullptr;
  ASSERT_EQ(::getifaddrs(&list), 0);
  for (ifaddrs* a = list; a && own.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    if (std::string(text) != "127.0.0.1") own = text;
  }
  ::freeifaddrs(list);
  if (own.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
  const int port = Serve({.host = "0.0.0.0"});
  // The connection itself still goes over loopback. Only the Host header carries the machine's
  // address, and that is what is being judged.
  EXPECT_EQ(Exchange(port, Request("GET", "/", own + ":" + std::to_string(port))).status, 200);
  EXPECT_EQ(Exchange(port, Request("GET", "/", "evil.example:" + std::to_string(port))).status, 403);
}

TEST_F(PlayServerTest, SlowClientsAndOpenStreamsLeaveRoomForThePageAndCommands) {
  const int port = Serve();
  std::vector<int> held;
  for (int i = 0; i < PlayServer::kMaxStreams; ++i) {
    held.push_back(Connect(port));
    ASSERT_TRUE(SendAll(held.back(), Request("GET", "/events", Host())));
    // Waiting for the headers makes sure that the stream is established before the next one is
    // opened, so all the stream places are really taken.
    ASSERT_EQ(Receive(held.back(), 1000ms, "\r\n\r\n").status, 200);
  }
  // Past the connection limit too, so that the newcomers are the ones that get in.
  std::vector<int> slow;
  for (std::size_t i = 0; i < PlayServer::kMaxConnections + 40; ++i) {
    slow.push_back(Connect(port));
    // The header section is left unfinished, so each of these connections stays an incomplete
    // request.
    ASSERT_TRUE(SendAll(slow.back(), "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX-Slow: "));
  }
  for (int round = 0; round < 3; ++round) {
    // The result is ignored because the server may already have dropped some of these to make
    // room.
    for (int fd : slow) SendAll(fd, "a");
    const Answer page = Exchange(port, Request("GET", "/", Host()));
    EXPECT_EQ(page.status, 200) << "the page waited behind slow clients";
    const Answer command = Exchange(port, Command(R"({"cmd":"speed","value":1})"));
    EXPECT_EQ(command.status, 200) << "a command waited behind slow clients";
  }
  for (int fd : held) ::close(fd);
  for (int fd : slow) ::close(fd);
}

TEST_F(PlayServerTest, ARequestMustArriveWholeWithinItsDeadline) {
  // Short enough to expire well within the loop below, which lasts up to 100 × 50 ms = 5 s.
  const int port = Serve({.requestDeadline = 300ms});
  const struct {
    const char* what;
    std::string start;
  } cases[] = {
      {"a header that trickles in", "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nX-Slow: "},
      {"a body that trickles in", "POST /command HTTP/1.1\r\nHost: " + Host() +
                                      "\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = Connect(port);
    ASSERT_TRUE(SendAll(fd, c.start));
    // A byte every 50 ms keeps any single read short; only a deadline for the whole request ends it.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
      // Either a failed send or an end of stream shows that the server gave up. At most 100 bytes
      // are added, far from the 4000 the body promises, so the request cannot complete by itself.
      closed = !SendAll(fd, " ") || Receive(fd, 50ms).closed;
    }
    EXPECT_TRUE(closed) << "the server still waits after 5 s of trickle";
    ::close(fd);
  }
  EXPECT_EQ(ran_, 0);
}

TEST_F(PlayServerTest, HeadersAndBodiesAreBounded) {
  const int port = Serve();
  std::string many;
  // Together under 2 kB, a tenth of the single large header tested below, so it is their number
  // that gets them refused and not their size.
  for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"200 small headers", Request("GET", "/", Host(), many), 431},
      {"one header of 20 kB", Request("GET", "/", Host(), "X-Big: " + std::string(20000, 'a') + "\r\n"), 431},
      {"a body longer than a command",
       Request("POST", "/command", Host(), "", R"({"cmd":"speed","value":1,"pad":")" + std::string(5000, 'a') + "\"}"),
       413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer a = Exchange(port, c.request);
    EXPECT_EQ(a.status, c.status) << a.text.substr(0, 200);
  }
  // The refusals must not have cost the server its ability to answer others.
  EXPECT_EQ(Exchange(port, Request("GET", "/", Host())).status, 200);
  EXPECT_EQ(ran_, 0);
}

TEST_F(PlayServerTest, MalformedCommandsAreRefusedInOurOwnWords) {
  const int port = Serve();
  const struct {
    const char* body;
    int status;
  } cases[] = {
      {R"({"cmd":"press","id":1e400})", 400},
      {R"({"cmd":"speed","value":-1e400})", 400},
      {R"({"cmd":"memory","which":"total","mb":1e999999})", 400},
      {R"({"cmd":"press","id":1.5})", 400},
      {R"({"cmd":"press","id":)", 400},
      {"{\"cmd\":\"\xff\xfe\"}", 400},
      {"", 400},
      {R"({"cmd":"press","id":13})", 500},  // the game's run throws
  };
  // Two thousand nested arrays, tested outside the table so that the text does not fill the trace.
  std::string deep(2000, '[');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const Answer a = Exchange(port, Command(c.body));
    EXPECT_EQ(a.status, c.status) << a.text;
    // Parses without throwing: an answer that is not JSON gives a discarded value, which fails the
    // is_object check.
    const nlohmann::json answer = nlohmann::json::parse(a.body(), nullptr, false);
    ASSERT_TRUE(answer.is_object()) << a.text;
    // The default of true makes an answer without the field fail as well.
    EXPECT_EQ(answer.value("ok", true), false);
    // Words that would show up if a library's or the game's exception text were passed on;
    // "secret" comes from the exception thrown for id 13.
    for (const char* internal : {"exception", "json.", "nlohmann", "std::", "what", "secret"})
      EXPECT_EQ(a.text.find(internal), std::string::npos) << internal << " in " << a.text;
  }
  EXPECT_EQ(Exchange(port, Command(deep)).status, 400);
  EXPECT_EQ(ran_, 1);  // only the one that reached the game
}

// A page's commands carry its stream's token; when the stream ends, a Leave for that page follows
// its commands, and the token is no longer taken.
TEST_F(PlayServerTest, AnEventStreamsEndLeavesItsPageAfterItsCommands) {
  const int port = Serve();
  const int stream = Connect(port);
  ASSERT_TRUE(SendAll(stream, Request("GET", "/events", Host())));
  // A blank line ends an event. The headers end in \r\n\r\n, which does not contain \n\n, so
  // reading goes on to the end of the first event.
  const Answer hello = Receive(stream, 1000ms, "\n\n");
  const std::size_t at = hello.text.find("event: hello\ndata: ");
  ASSERT_NE(at, std::string::npos) << hello.text;
  // 19 is the length of "event: hello\ndata: ", so this takes the rest of the data line, a JSON
  // object with the page's token.
  const std::string data = hello.text.substr(at + 19, hello.text.find('\n', at + 19) - at - 19);
  const std::string page = nlohmann::json::parse(data).at("page");
  ASSERT_EQ(page.size(), 32u);
  const std::string header = "X-Ringside-Page: " + page + "\r\n";
  const std::string speed = R"({"cmd":"speed","value":2})";
  EXPECT_EQ(Exchange(port, Request("POST", "/command", Host(), header, speed)).status, 200);
  EXPECT_EQ(Exchange(port, Request("POST", "/command", Host(), "X-Ringside-Page: 0123\r\n", speed)).status, 409)
      << "a token no stream handed out";
  ::close(stream);
  // The server notices the closed stream in its own time, so the log is polled for up to 2 s.
  const auto end = Clock::now() + 2s;
  for (;;) {
    {
      // Held only for the search; keeping it through the sleep would block the game thread that
      // has to write the entry.
      std::lock_guard<std::mutex> lock(mutex_);
      if (std::find(log_.begin(), log_.end(), "leave " + page) != log_.end()) break;
    }
    ASSERT_LT(Clock::now(), end) << "no Leave for the closed stream";
    std::this_thread::sleep_for(5ms);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An exact match: the command with the unknown token must not have reached the game either.
    EXPECT_EQ(log_, (std::vector<std::string>{"command " + page, "leave " + page}));
  }
  const Answer late = Exchange(port, Request("POST", "/command", Host(), header, speed));
  EXPECT_EQ(late.status, 409) << late.text;
  EXPECT_NE(late.body().find("event stream has ended"), std::string::npos) << late.text;
}

TEST_F(PlayServerTest, PageFilesSwappedAfterStartAreServedOnlyAsRegularFilesOfTheFolder) {
  const int port = Serve();
  const auto get = [&](const char* path) { return Exchange(port, Request("GET", path, Host())); };
  // Both paths work at first, so the 404s below are due to the swaps.
  ASSERT_EQ(get("/app.js").status, 200);
  ASSERT_EQ(get("/sub/inner.css").status, 200);

  const struct {
    const char* what;
    const char* path;
    std::function<void()> swap;
  } cases[] = {
      {"a link to a file outside", "/app.js",
       [&] { std::filesystem::create_symlink(outside() / "secret.txt", web() / "app.js"); }},
      {"a link in place of a folder", "/sub/inner.css",
       [&] {
         // The folder has to go before a link can take its name. The link then leads to the other
         // inner.css, outside the web folder.
         std::filesystem::remove_all(web() / "sub");
         std::filesystem::create_directory_symlink(outside(), web() / "sub");
       }},
      {"a link to a file inside", "/app.js",
       [&] { std::filesystem::create_symlink(web() / "index.html", web() / "app.js"); }},
      {"a pipe", "/app.js", [&] { ASSERT_EQ(::mkfifo((web() / "app.js").c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, since creating a link or a pipe fails if the name is
    // taken; removing a missing file is no error. For the pipe, the answer must come at all: a
    // plain open for reading would wait for a writer, and the exchange would end with status 0.
    std::filesystem::remove(web() / "app.js");
    c.swap();
    const Answer a = get(c.path);
    EXPECT_EQ(a.status, 404) << a.text;
    EXPECT_EQ(a.text.find("secret"), std::string::npos);
    EXPECT_EQ(a.text.find("fixture"), std::string::npos);
  }
  // A file rewritten in place is served as it is now.
  std::filesystem::remove(web() / "app.js");
  // The pipe was removed first because opening it for writing would wait for a reader.
  Write(web() / "app.js", "let page = 2;");
  const Answer a = get("/app.js");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.body().find("page = 2"), std::string::npos);
}

TEST_F(PlayServerTest, ACommandStillWaitingForTheGameWhenTheServerStopsIsAnswered503) {
  PlayServerOptions options;
  options.port = 0;
  options.webRoot = web();
  server_ = std::make_unique<PlayServer>(options);  // no game thread: nobody takes the command
  port_ = server_->Bind();
  server_->Start();
  const int fd = Connect(port_);
  ASSERT_TRUE(SendAll(fd, Command(R"({"cmd":"speed","value":2})")));
  std::this_thread::sleep_for(200ms);  // the server has read it by now
  // Called here and again by TearDown, so Stop has to bear being called twice.
  server_->Stop();
  const Answer a = Receive(fd, 1000ms);
  ::close(fd);
  EXPECT_EQ(a.status, 503) << a.text;
  // Drain returns how many commands it ran. Called after the stop, it must find the queue empty,
  // because the client was already told that its command failed.
  EXPECT_EQ(server_->Drain([](const PlayCommand&) { return std::nullopt; }), 0u) << "an abandoned command ran later";
}

}  // namespace
}  // namespace ringside::app
