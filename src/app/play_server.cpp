/*
 * Serves the play page over HTTP while another thread runs the game. The constructor lists the
 * files, Bind sets up the routes and the port, and Start begins listening, in that order. Commands
 * travel from the POST handler through inbox_ to Drain, which runs them and wakes the handler with
 * the result; states and lines travel from Publish through state_ and lines_ to the event streams,
 * each with a Cursor of what it has sent. One mutex guards that shared state, with answers_
 * signalling commands and news_ signalling events.
 */
#include "app/play_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ringside::app {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Limits only the time until the game's thread takes a command; once taken, its handler waits for
// the result however long it runs.
constexpr auto kCommandWait = 5s;

struct ContentType {
  const char* extension;
  const char* type;
};
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"}, {".json", "application/json"},
    {".png", "image/png"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
};

const char* TypeOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  for (const ContentType& c : kContentTypes)
    if (ext == c.extension) return c.type;
  return "application/octet-stream";
}

void Answer(httplib::Response& res, int status, const std::optional<std::string>& error) {
  res.status = status;
  json body = error ? json{{"ok", false}, {"error", *error}} : json{{"ok", true}};
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

}  // namespace

PlayServer::PlayServer(PlayServerOptions options) : options_(std::move(options)) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(options_.webRoot, ec);
  if (ec) throw std::runtime_error("the web folder " + options_.webRoot.string() + " cannot be read: " + ec.message());
  // Links are not followed, so nothing outside the folder can be listed.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    // A file js/app.js under the root gets the key "/js/app.js". The map is complete once the
    // constructor ends, so handlers read it without the lock.
    files_["/" + it->path().lexically_relative(root).generic_string()] = it->path();
  }
  if (ec) throw std::runtime_error("the web folder " + root.string() + " cannot be listed: " + ec.message());
  if (!files_.count("/index.html")) throw std::runtime_error("the web folder " + root.string() + " has no index.html");
  files_["/"] = files_["/index.html"];
}

PlayServer::~PlayServer() { Stop(); }

int PlayServer::Bind() {
  http_ = std::make_unique<httplib::Server>();
  // Every open event stream holds a thread; commands must still find one.
  http_->new_task_queue = [] { return new httplib::ThreadPool(kMaxStreams + 8); };
  http_->set_payload_max_length(kMaxCommandBytes);
  // An idle kept-alive connection also occupies a pool thread, so it is let go after two seconds.
  http_->set_keep_alive_timeout(2);
  Routes();
  const int port = options_.port == 0 ? http_->bind_to_any_port(options_.host)
                                      : (http_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port <= 0)
    throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
  return port;
}

void PlayServer::Start() {
  thread_ = std::thread([this] { http_->listen_after_bind(); });
}

void PlayServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Commands nobody will run are answered now.
    for (auto& p : inbox_) p->abandoned = true;
    inbox_.clear();
  }
  // Waiting handlers must wake before the join, since the listening thread ends only after the
  // pool's threads do. A command already taken is still waited for, so calling Stop from inside a
  // runner would never return.
  news_.notify_all();
  answers_.notify_all();
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

void PlayServer::Routes() {
  http_->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (streams_ >= kMaxStreams) {
        Answer(res, 503, "too many event streams open");
        return;
      }
      ++streams_;
    }
    res.set_header("Cache-Control", "no-store");
    // Shared because the provider runs after this handler has returned and std::function needs a
    // copyable callable.
    auto cursor = std::make_shared<Cursor>();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor](std::size_t, httplib::DataSink& sink) {
          const std::optional<std::string> events = NextEvents(*cursor);
          if (!events) {
            sink.done();
            return false;
          }
          return sink.write(events->data(), events->size());
        },
        [this](bool) {
          std::lock_guard<std::mutex> lock(mutex_);
          --streams_;
        });
  });

  http_->Post("/command", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && origin != "http://" + req.get_header_value("Host"))
      return Answer(res, 403, "commands are taken from this server's own page only");
    const std::string type = req.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) != 0) return Answer(res, 415, "a command is sent as application/json");
    PlayCommand command;
    try {
      command = ParsePlayCommand(req.body);
    } catch (const PlayCommandError& e) {
      return Answer(res, 400, e.what());
    }
    auto pending = std::make_shared<Pending>();
    pending->command = std::move(command);
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return Answer(res, 503, "the server is stopping");
    inbox_.push_back(pending);
    answers_.wait_for(lock, kCommandWait, [&] { return pending->taken || pending->abandoned; });
    // `taken` decides, not the outcome of the wait: Drain sets it under this same mutex, so a
    // command is either run or removed here, never both.
    if (!pending->taken) {
      pending->abandoned = true;
      std::erase(inbox_, pending);
      return Answer(res, 503, "the game did not take the command in time; it was not run");
    }
    answers_.wait(lock, [&] { return pending->done; });
    Answer(res, pending->error ? 409 : 200, pending->error);
  });

  // Registered last, since httplib tries GET patterns in order and this one would also match
  // /events.
  http_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    const auto it = files_.find(req.path);
    if (it == files_.end()) return Answer(res, 404, "not found");
    std::ifstream in(it->second, std::ios::binary);
    if (!in.is_open()) return Answer(res, 404, "not found");
    std::ostringstream body;
    body << in.rdbuf();
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(body.str(), TypeOf(it->second));
  });
}

std::optional<std::string> PlayServer::NextEvents(Cursor& cursor) {
  std::unique_lock<std::mutex> lock(mutex_);
  news_.wait_for(lock, 1s, [&] {
    return stopping_ || cursor.version != version_ || first_line_ + lines_.size() > cursor.line;
  });
  if (stopping_) return std::nullopt;
  std::string out;
  const std::uint64_t last = first_line_ + lines_.size();
  if (cursor.line < first_line_) cursor.line = first_line_;
  if (cursor.line < last) {
    json batch = json::array();
    for (std::uint64_t i = cursor.line; i < last; ++i) batch.push_back(lines_[i - first_line_]);
    cursor.line = last;
    out += "event: lines\ndata: " + batch.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  }
  if (cursor.version != version_ && !state_.empty()) {
    cursor.version = version_;
    // Only the latest state is sent, however many versions were missed. It must hold no newline,
    // which would end the data field.
    out += "event: state\ndata: " + state_ + "\n\n";
  }
  if (out.empty()) out = ": idle\n\n";  // finds out whether the page is still there
  return out;
}

std::size_t PlayServer::Drain(const Runner& run) {
  std::size_t ran = 0;
  for (;;) {
    std::shared_ptr<Pending> p;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (inbox_.empty()) break;
      p = inbox_.front();
      inbox_.pop_front();
      p->taken = true;
    }
    answers_.notify_all();
    std::optional<std::string> error;
    try {
      // Run without the lock, so handlers can queue further commands meanwhile; the loop picks
      // those up too.
      error = run(p->command);
    } catch (const std::exception& e) {
      // Turned into an answer so that `done` is still set and the handler, which has no time limit
      // by now, is released.
      error = std::string("the command failed: ") + e.what();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      p->error = std::move(error);
      p->done = true;
    }
    answers_.notify_all();
    ++ran;
  }
  return ran;
}

void PlayServer::Publish(std::string state, std::vector<std::string> lines) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unchanged state keeps its version, so no stream sends it twice.
    if (state != state_) {
      state_ = std::move(state);
      ++version_;
    }
    for (std::string& l : lines) lines_.push_back(std::move(l));
    // With 998 lines held and 5 added, 3 are dropped and first_line_ grows by 3, so lines keep
    // their sequence numbers.
    while (lines_.size() > kBacklog) {
      lines_.pop_front();
      ++first_line_;
    }
  }
  news_.notify_all();
}

}  // namespace ringside::app
