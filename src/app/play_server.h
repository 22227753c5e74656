#pragma once
// The play page's HTTP side: the page's own files, the game's state as server-sent events, and
// the page's commands, handed to the thread that runs the game.
//
//   PlayServer server({.host = "127.0.0.1", .port = 0, .webRoot = "web"});
//   const int port = server.Bind();           // throws std::runtime_error when it cannot
//   server.Start();                           // serves from its own threads
//   for (;;) {                                // the game's thread
//     server.Drain([&](const PlayCommand& c) { return session.Run(c); });
//     server.Publish(state.dump(), session.TakeLines());
//   }
//   server.Stop();
//
// Routes:
//   GET  /            index.html; GET /<file>: a file of the web folder, found in the list made
//                     when the server was built (regular files only, no links); anything else
//                     is 404 — a request's path never reaches the file system
//   GET  /events      text/event-stream: "state" events (the latest state, JSON) and "lines"
//                     events (a JSON array of timeline lines; on connecting, the backlog)
//   POST /command     a JSON command (play_command.h), Content-Type application/json: 200
//                     {"ok": true}; 400 {"ok": false, "error": ...} when malformed or unknown,
//                     409 when it cannot run now; in both cases nothing changed. A request from
//                     another origin (its Origin is not this server) is refused (403), and so is
//                     any other content type (415), so that no other web page can post to it.
//
// Threads: handlers run on the server's pool; Drain and Publish belong to the game's thread. A
// command waits at most a few seconds for the game's thread to take it; one it never took is
// answered 503 and dropped, never run later.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/play_command.h"

namespace httplib {
class Server;
}

namespace ringside::app {

struct PlayServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::filesystem::path webRoot;
};

class PlayServer {
 public:
  using Runner = std::function<std::optional<std::string>(const PlayCommand&)>;

  // Lists the web folder's files; throws std::runtime_error when it has no index.html.
  explicit PlayServer(PlayServerOptions options);
  ~PlayServer();
  PlayServer(const PlayServer&) = delete;
  PlayServer& operator=(const PlayServer&) = delete;

  // Returns the port bound.
  int Bind();
  void Start();
  void Stop();

  // Runs the commands posted since the last call, in order; returns how many ran.
  std::size_t Drain(const Runner& run);
  void Publish(std::string state, std::vector<std::string> lines);

  // Event streams open at once, at most; more are answered 503 (each holds a server thread).
  static constexpr int kMaxStreams = 8;
  // Timeline lines kept for a page that connects later.
  static constexpr std::size_t kBacklog = 1000;

 private:
  struct Pending {
    PlayCommand command;
    bool taken = false, done = false, abandoned = false;
    std::optional<std::string> error;
  };
  struct Cursor {
    std::uint64_t version = 0;
    std::uint64_t line = 0;
  };
  void Routes();
  // One event-stream message for `cursor`, waiting up to a second for news; empty when stopping.
  std::optional<std::string> NextEvents(Cursor& cursor);

  PlayServerOptions options_;
  std::map<std::string, std::filesystem::path> files_;  // URL path -> file
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable news_;     // state, lines, stopping
  std::condition_variable answers_;  // a command was run
  bool stopping_ = false;
  std::string state_;
  std::uint64_t version_ = 0;
  std::deque<std::string> lines_;
  std::uint64_t first_line_ = 0;  // sequence number of lines_.front()
  std::deque<std::shared_ptr<Pending>> inbox_;
  int streams_ = 0;
};

}  // namespace ringside::app
