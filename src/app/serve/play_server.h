#pragma once
// The play page's HTTP side: the page's own files, the game's state as server-sent events, and
// the page's commands, handed to the thread that runs the game.
//
//   PlayServer server({.host = "127.0.0.1", .port = 0, .webRoot = "web"});
//   const int port = server.Bind();           // throws std::runtime_error when it cannot
//   server.Start();                           // serves from its own thread
//   for (;;) {                                // the game's thread
//     server.Drain([&](const PlayCommand& c) { return session.Run(c); });
//     server.Publish(state.dump(), session.TakeLines());
//   }
//   server.Stop();
//
// Routes:
//   GET  /            index.html; GET /<file>: a file of the web folder, found in the list made
//                     when the server was built; anything else is 404 — a request's path never
//                     reaches the file system. Each request opens its file anew, relative to the
//                     folder opened at start, without following links on the way, and serves it
//                     only if it is a regular file; a link or anything else put in its place
//                     later is 404.
//   GET  /events      text/event-stream: first a "hello" event ({"page": a token of this stream,
//                     "vocabulary": what SetVocabulary gave}), then "state" events (the latest
//                     state, JSON) and "lines" events (a JSON array of timeline lines; on
//                     connecting, the backlog)
//   GET  /script      the session's commands as a lab script (text/plain, as a download), as
//                     PublishScript last gave it
//   POST /command     a JSON command (play_command.h), Content-Type application/json: 200
//                     {"ok": true}; 400 {"ok": false, "error": ...} when malformed or unknown,
//                     409 when it cannot run now; in both cases nothing changed. A request from
//                     another origin (its Origin is not this server) is refused (403), and so is
//                     any other content type (415), so that no other web page can post to it.
//                     A page sends its stream's token as X-Ringside-Page; the command then comes
//                     from that page (PlayCommand::page), and a token of no open stream is 409.
//
// Pages: when an event stream ends (the page closed, reloaded or lost its connection; the server
// reads from the stream's socket, so it sees a closed one at once) a Leave command for its token
// goes into the queue after the commands that page sent, so the game lets go of what it held.
//
// Every route first checks Host: only a loopback name (127.0.0.1, localhost, [::1]) or the
// listening address or name, with this server's port, is served (for a wildcard address, any of
// the machine's own addresses); anything else is 403, so a page on another name that resolves
// here (DNS rebinding) can neither post nor read. Error answers are JSON texts of our own, never
// an exception's.
//
// Slow or hostile clients: all sockets are served asynchronously by one thread, so no client
// holds a worker. A request's header must arrive whole within `requestDeadline` of the server
// starting to wait for it (an idle keep-alive connection included), and its body within as long
// again; at most kMaxHeaderBytes of header in at most kMaxHeaderFields fields (else 431) and
// kMaxCommandBytes of body (else 413). Answers that the client does not take within a few seconds
// close the connection. Past kMaxConnections open connections, the one that has waited longest
// for an unfinished request is dropped for the new one.
//
// Threads: the server's own thread runs the sockets; Drain and Publish belong to the game's
// thread. A command waits at most a few seconds for the game's thread to take it; one it never
// took is answered 503 and dropped, never run later. A command whose run throws is answered 500.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/serve/play_command.h"

namespace ringside::app {

struct PlayServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::filesystem::path webRoot{};
  std::chrono::milliseconds requestDeadline{5000};
};

class PlayServer {
 public:
  using Runner = std::function<std::optional<std::string>(const PlayCommand&)>;

  // Lists the web folder's files and opens the folder; throws std::runtime_error when it has no
  // index.html or cannot be opened.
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
  void PublishScript(std::string script);
  // A JSON text for every page's hello; before Start.
  void SetVocabulary(std::string json) { vocabulary_ = std::move(json); }

  // Event streams open at once, at most; more are answered 503.
  static constexpr int kMaxStreams = 8;
  // Timeline lines kept for a page that connects later.
  static constexpr std::size_t kBacklog = 1000;
  static constexpr std::size_t kMaxHeaderBytes = 8192;
  static constexpr std::size_t kMaxHeaderFields = 64;
  static constexpr std::size_t kMaxConnections = 256;

 private:
  struct Net;
  class Connection;
  struct Pending {
    PlayCommand command;
    bool taken = false, done = false, abandoned = false, failed = false;
    std::optional<std::string> error;
    std::function<void()> answered;  // called by the game's thread once done
  };
  struct Cursor {
    std::uint64_t version = 0;
    std::uint64_t line = 0;
  };
  // The event-stream message that brings `cursor` up to date: empty when there is no news,
  // nullopt when stopping.
  std::optional<std::string> NextEvents(Cursor& cursor);
  // The page file at `url`, read now; nullopt when it is not a regular file of the folder.
  std::optional<std::string> ReadFile(const std::string& url) const;
  bool HostAllowed(const std::string& host) const;
  // A new page's token, and the end of one (its Leave goes into the queue).
  std::string OpenPage();
  void ClosePage(const std::string& page);
  bool PageOpen(const std::string& page);

  PlayServerOptions options_;
  std::map<std::string, std::filesystem::path> files_;  // URL path -> path inside the folder
  int root_fd_ = -1;
  std::set<std::string> hosts_;  // Host values served, lower case
  std::unique_ptr<Net> net_;
  std::thread thread_;

  std::mutex mutex_;
  bool stopping_ = false;
  std::string state_;
  std::uint64_t version_ = 0;
  std::deque<std::string> lines_;
  std::uint64_t first_line_ = 0;  // sequence number of lines_.front()
  std::deque<std::shared_ptr<Pending>> inbox_;
  std::set<std::string> pages_;  // tokens of the open event streams
  std::string script_;
  std::string vocabulary_ = "null";
};

}  // namespace ringside::app
