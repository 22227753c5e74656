#pragma once
// The GraphQL peer (tests/peer/server.js) as a child process of a test.
//
//   if (!GraphQLPeer::NodePath()) GTEST_SKIP() << GraphQLPeer::kNoNode;
//   GraphQLPeer peer;                                   // started, port known
//   peer.Control({{"username", "u"}, {"password", "p"}, {"token", "t"}});
//   client.Send({.url = peer.Url(), ...}, ...);
//   nlohmann::json seen = peer.Requests();              // what arrived, exactly
//
// The constructor throws std::runtime_error with a clear text when the peer cannot be started
// (for example when its packages were never installed). The destructor stops the peer: its stdin
// closes, then SIGTERM, then SIGKILL after a grace period, and the child is always reaped. If the
// test process dies, the closed stdin ends the peer too.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ringside::test_support {

// A loopback port that was free a moment ago: nothing listens there. 0 if none could be found.
inline int UnusedLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(s);
  return port;
}

class GraphQLPeer {
 public:
  static constexpr const char* kNoNode = "node is not installed: the GraphQL peer tests need Node.js";

  struct Options {
    std::string tls_cert;  // PEM files; when both are set the peer speaks https
    std::string tls_key;
    // The host name the certificate is made out to, when it is not 127.0.0.1: Control and
    // Requests then reach the peer under that name (pinned to loopback, never looked up).
    std::string tls_name;
  };

  // The node executable found on PATH, if any.
  static std::optional<std::string> NodePath() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string dir = dirs.substr(start, end - start);
      if (!dir.empty()) {
        const std::string candidate = dir + "/node";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      }
      start = end + 1;
    }
    return std::nullopt;
  }

  GraphQLPeer() : GraphQLPeer(Options{}) {}

  explicit GraphQLPeer(Options options) : options_(std::move(options)) {
    const auto node = NodePath();
    if (!node) throw std::runtime_error(kNoNode);
    const std::filesystem::path dir = std::filesystem::path(RINGSIDE_SOURCE_DIR) / "tests" / "peer";
    if (!std::filesystem::exists(dir / "node_modules" / "graphql-http")) {
      throw std::runtime_error("the GraphQL peer's packages are missing in " + dir.string() + ": run scripts/setup.sh");
    }
    const std::string script = (dir / "server.js").string();
    std::vector<std::string> args = {*node, script};
    if (!options_.tls_cert.empty()) {
      args.insert(args.end(), {"--tls-cert", options_.tls_cert, "--tls-key", options_.tls_key});
    }

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, node->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      Close();
      throw std::runtime_error("cannot start node: " + std::string(std::strerror(rc)));
    }
    try {
      port_ = std::stoi(ReadFirstLine(std::chrono::seconds(20)));
    } catch (...) {
      Stop();
      throw;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }

  ~GraphQLPeer() { Stop(); }
  GraphQLPeer(const GraphQLPeer&) = delete;
  GraphQLPeer& operator=(const GraphQLPeer&) = delete;

  int Port() const { return port_; }
  std::string Base() const {
    return std::string(options_.tls_cert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
  }
  std::string Url() const { return Base() + "/graphql"; }

  // Merges `change` into the peer's state; {"reset": true} restores its defaults first.
  void Control(const nlohmann::json& change) { Call("/control", change.dump()); }

  // Every /graphql request received since the last reset, in order.
  nlohmann::json Requests() { return nlohmann::json::parse(Call("/requests", std::nullopt)); }

 private:
  static std::size_t Collect(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
  }

  std::string Call(const std::string& path, const std::optional<std::string>& body) {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("curl_easy_init failed");
    std::string answer;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_slist* resolve = nullptr;
    std::string url = Base() + path;
    if (!options_.tls_name.empty()) {
      const std::string port = std::to_string(port_);
      url = "https://" + options_.tls_name + ":" + port + path;
      resolve = curl_slist_append(nullptr, (options_.tls_name + ":" + port + ":127.0.0.1").c_str());
      curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!options_.tls_cert.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options_.tls_cert.c_str());
    if (body) curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body->c_str());
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
    if (code != CURLE_OK || status != 200) {
      throw std::runtime_error("GraphQL peer " + path + " failed: " + curl_easy_strerror(code) + ", HTTP " +
                               std::to_string(status) + ": " + answer);
    }
    return answer;
  }

  std::string ReadFirstLine(std::chrono::milliseconds limit) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("the GraphQL peer did not report its port in time");
      pollfd p{stdout_, POLLIN, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char c;
      const ssize_t n = ::read(stdout_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("the GraphQL peer exited before reporting its port");
      if (c == '\n') return line;
      line += c;
    }
  }

  void Close() {
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
    stdin_ = stdout_ = -1;
  }

  void Stop() {
    if (pid_ > 0) {
      if (stdin_ >= 0) {
        ::close(stdin_);
        stdin_ = -1;
      }
      ::kill(pid_, SIGTERM);
      int status = 0;
      bool reaped = false;
      for (int i = 0; i < 300 && !reaped; ++i) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        reaped = r == pid_ || (r < 0 && errno != EINTR);
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!reaped) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
      }
      pid_ = -1;
    }
    Close();
  }

  Options options_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int port_ = 0;
};

}  // namespace ringside::test_support
