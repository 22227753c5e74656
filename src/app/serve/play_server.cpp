// Beast's string views are the standard's here (the only file that includes it).
#define BOOST_BEAST_USE_STD_STRING_VIEW
#include "app/serve/play_server.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace ringside::app {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Limits only the time a command waits in the inbox. Once Drain has taken it, the connection waits
// for the result however long that takes.
constexpr auto kCommandWait = 5s;
constexpr auto kWriteDeadline = 10s;
constexpr auto kIdleEvent = 1s;       // an event stream with no news says so this often
constexpr auto kStopGrace = 2s;       // answers still going out when the server stops
constexpr auto kAcceptRetry = 100ms;  // after a failed accept (out of descriptors)

struct ContentType {
  const char* extension;
  const char* type;
};
constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
};

// The match is case-sensitive, so "a.HTML" gets the generic type.
const char* TypeOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  for (const ContentType& c : kContentTypes)
    if (ext == c.extension) return c.type;
  return "application/octet-stream";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The path of a request target, percent-decoded, without its query; nullopt when malformed.
std::optional<std::string> PathOf(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  std::string out;
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      out += target[i];
      continue;
    }
    // Two hex digits must follow the sign: "/a%20b" becomes "/a b", while "/a%2" is malformed
    // because i + 2 equals the size.
    if (i + 2 >= target.size() || !std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(target[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
    // Skipping the digits means that decoding happens once: "%2541" yields "%41", not "A".
    i += 2;
  }
  return out;
}

std::string HostPort(const std::string& host, int port) {
  // A colon marks an IPv6 address, which needs brackets before a port: "::1" and 8080 give
  // "[::1]:8080".
  const bool v6 = host.find(':') != std::string::npos;
  return Lower((v6 ? "[" + host + "]" : host) + ":" + std::to_string(port));
}

// Every address of this machine's interfaces, as a URL writes it.
std::vector<std::string> OwnAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // On failure the list is empty, and a wildcard Bind then accepts only its loopback names.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface can be listed without an address.
    if (!a->ifa_addr) continue;
    if (a->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      net::ip::address_v4::bytes_type bytes;
      // Both sides hold the address in network byte order, so the bytes are copied without
      // swapping.
      std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
      out.push_back(net::ip::address_v4(bytes).to_string());
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
      net::ip::address_v6::bytes_type bytes;
      std::memcpy(bytes.data(), &in->sin6_addr, bytes.size());
      out.push_back(net::ip::address_v6(bytes).to_string());  // without a zone: no page names one
    }
  }
  ::freeifaddrs(list);
  return out;
}

std::string Body(const std::optional<std::string>& error) {
  const json body = error ? json{{"ok", false}, {"error", *error}} : json{{"ok", true}};
  // An error text can quote bytes that are not UTF-8. They are replaced here, where the default
  // handler would throw.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

}  // namespace

struct PlayServer::Net {
  // Runs before the members are destroyed. When the io_context goes, it drops its handlers and
  // with them the connections they hold, whose destructors call Leave; the flag makes Leave return
  // before it touches the grace timer, which is gone by then.
  ~Net() { closing = true; }
  // Declared before the io_context, so that connections it still holds when it goes can leave
  // these lists.
  std::set<Connection*> connections;
  bool closing = false;  // the timers and the acceptor are gone
  // Raised in StartStream and lowered in Close, so it stays within kMaxStreams.
  int streams = 0;
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer retry{ioc};
  net::steady_timer grace{ioc};
};

// One client's socket: requests read with deadlines, answered one at a time, or turned into an
// event stream. Lives on the server's thread only.
class PlayServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(PlayServer& server, tcp::socket socket)
      : server_(server), net_(*server.net_), stream_(std::move(socket)), timer_(net_.ioc) {}
  ~Connection() { Leave(); }

  // Separate from the constructor because shared_from_this() works only once a shared_ptr owns the
  // object.
  void Start() {
    net_.connections.insert(this);
    ReadHeader();
  }

  bool reading() const { return state_ == State::Reading; }
  Clock::time_point since() const { return since_; }

  // Ends the connection from any state; a second call does nothing. Handlers still queued keep the
  // object alive, run later and find it Closed. A stream also gives back its slot and its page,
  // which queues a Leave command.
  void Close() {
    if (state_ == State::Closed) return;
    if (state_ == State::Streaming) {
      --net_.streams;
      server_.ClosePage(page_);
    }
    state_ = State::Closed;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
    timer_.cancel();
    Leave();
  }

  // The server is stopping: what waits for a request ends, what waits for the game is answered.
  void Shutdown() {
    switch (state_) {
      case State::Reading: return Close();
      case State::Waiting: return Reply(503, "the server is stopping");
      case State::Streaming:
        // With a write under way, its completion leads to Pump, where NextEvents returns nullopt
        // and the stream ends.
        if (!writing_) EndStream();
        return;
      case State::Writing:
      case State::Closed: return;
    }
  }

  // There may be news for an event stream.
  void Pump() {
    // Only one write may be out at a time. News that comes during a write is not lost: the write's
    // completion calls Pump again, and the cursor marks what is still to be sent.
    if (state_ != State::Streaming || writing_) return;
    const std::optional<std::string> events = server_.NextEvents(cursor_);
    if (!events) return EndStream();
    if (!events->empty()) WriteChunk(*events);
  }

  void CommandDone() {
    // This arrives through post(), so the connection may have been answered or closed in the
    // meantime.
    if (state_ != State::Waiting || !pending_) return;
    timer_.cancel();
    const std::shared_ptr<Pending> p = std::move(pending_);
    if (p->failed) return Reply(500, "the game could not run the command");
    // 409 carries the error that the runner returned; 200 means it returned none.
    Reply(p->error ? 409 : 200, p->error);
  }

 private:
  enum class State { Reading, Waiting, Writing, Streaming, Closed };
  using Request = http::request<http::string_body>;
  using Response = http::response<http::string_body>;

  void Leave() {
    // erase() returns 0 for a connection that is already out, so Close followed by the destructor
    // has no further effect. The last one out of a stopping server cancels the grace timer, and
    // the thread need not sit out kStopGrace.
    if (!net_.connections.erase(this) || net_.closing) return;
    if (net_.connections.empty() && Stopping()) net_.grace.cancel();
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(server_.mutex_);
    return server_.stopping_;
  }

  void ReadHeader() {
    if (Stopping()) return Close();
    state_ = State::Reading;
    since_ = Clock::now();
    // A parser serves one message, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxCommandBytes);
    // One deadline for the whole header, however it trickles in.
    stream_.expires_after(server_.options_.requestDeadline);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  void OnHeader(beast::error_code ec) {
    if (state_ == State::Closed) return;
    if (ec) return OnReadError(ec);
    const auto& req = parser_->get();
    if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > kMaxHeaderFields)
      return Refuse(431, "too many header fields");
    // Checked before the body is read, and for files as well as commands. A name that leads to
    // this machine but is not in hosts_ gets 403.
    if (!server_.HostAllowed(std::string(req[http::field::host])))
      return Refuse(403, "this server answers to its own address only");
    if (parser_->is_done()) return Dispatch();
    // A client that sends this header may hold its body back until the interim answer comes, and
    // reading at once could run into the deadline.
    if (beast::iequals(req[http::field::expect], "100-continue")) {
      static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(kWriteDeadline);
      // sizeof counts the closing NUL, which must not go out.
      return net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                if (e) return self->Close();
                                self->ReadBody();
                              });
    }
    ReadBody();
  }

  void ReadBody() {
    if (state_ == State::Closed) return;
    // Gives the body a deadline of its own, in place of the one set for the header or the interim
    // answer.
    stream_.expires_after(server_.options_.requestDeadline);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->state_ == State::Closed) return;
      if (ec) return self->OnReadError(ec);
      self->Dispatch();
    });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == http::error::header_limit) return Refuse(431, "the request's header is too large");
    if (ec == http::error::body_limit) return Refuse(413, "the request's body is too large");
    // Gone, too slow or closed by us: nobody to answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
        ec == net::error::connection_reset || ec == net::error::eof || ec == http::error::partial_message)
      return Close();
    Refuse(400, "not an HTTP request");
  }

  void Dispatch() {
    // Has to come before Route, because Reply and Write take the version and keep-alive from
    // request_.
    request_ = parser_->release();
    head_ = request_.method() == http::verb::head;
    try {
      Route();
    } catch (const std::exception&) {
      Reply(500, "the server failed to answer");
    }
  }

  void Route() {
    // A malformed target leaves `path` empty, fails each test below and ends as 404.
    const std::optional<std::string> path = PathOf(request_.target());
    const http::verb method = request_.method();
    if (path && *path == "/events" && method == http::verb::get) return StartStream();
    if (path && *path == "/command" && method == http::verb::post) return Command();
    if (path && *path == "/script" && (method == http::verb::get || head_)) {
      response_ = Response{};
      response_.result(http::status::ok);
      response_.set(http::field::content_type, "text/plain; charset=utf-8");
      response_.set(http::field::content_disposition, "attachment; filename=\"ringside-session.adlab\"");
      response_.set(http::field::cache_control, "no-store");
      {
        // PublishScript can replace the text from another thread, so it is copied under the lock
        // and sent after the lock is released.
        std::lock_guard<std::mutex> lock(server_.mutex_);
        response_.body() = server_.script_;
      }
      return Write(request_.keep_alive());
    }
    if (path && (method == http::verb::get || head_)) {
      if (std::optional<std::string> body = server_.ReadFile(*path)) {
        response_ = Response{};
        response_.result(http::status::ok);
        // The type comes from the mapped file, not the URL: "/" maps to index.html and so gets
        // text/html.
        response_.set(http::field::content_type, TypeOf(server_.files_.at(*path)));
        response_.set(http::field::cache_control, "no-store");
        response_.set("X-Content-Type-Options", "nosniff");
        response_.body() = std::move(*body);
        return Write(request_.keep_alive());
      }
    }
    Reply(404, "not found");
  }

  void Command() {
    const std::string origin = Lower(request_[http::field::origin]);
    if (!origin.empty() && origin != "http://" + Lower(request_[http::field::host]))
      return Reply(403, "commands are taken from this server's own page only");
    const std::string_view type = request_[http::field::content_type];
    // Tested as a prefix, so "application/json; charset=utf-8" passes. A browser asks permission
    // before it sends this type to another origin, and no route here grants it.
    if (type.rfind("application/json", 0) != 0) return Reply(415, "a command is sent as application/json");
    PlayCommand command;
    try {
      command = ParsePlayCommand(request_.body());
    } catch (const PlayCommandError& e) {
      return Reply(400, e.what());
    }
    const std::string page(request_["X-Ringside-Page"]);
    // The Leave command of a closed page is already queued, so a press accepted after it could
    // hold something that nothing lets go.
    if (!page.empty() && !server_.PageOpen(page))
      return Reply(409, "this page's event stream has ended: the page reconnects, or reload it");
    command.page = page;
    auto pending = std::make_shared<Pending>();
    pending->command = std::move(command);
    // Drain calls `answered` on its own thread, so the callback only posts to the server's thread.
    // The weak pointer keeps the queue from holding a closed connection alive.
    std::weak_ptr<Connection> weak = shared_from_this();
    net::io_context& ioc = net_.ioc;
    pending->answered = [weak, &ioc] {
      net::post(ioc, [weak] {
        if (auto self = weak.lock()) self->CommandDone();
      });
    };
    bool stopping;
    {
      std::lock_guard<std::mutex> lock(server_.mutex_);
      stopping = server_.stopping_;
      if (!stopping) server_.inbox_.push_back(pending);
    }
    if (stopping) return Reply(503, "the server is stopping");
    // The command may already have run by now, but CommandDone cannot come too early: it is posted
    // to the thread that is running this code.
    pending_ = pending;
    state_ = State::Waiting;
    timer_.expires_after(kCommandWait);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->state_ != State::Waiting || !self->pending_) return;
      {
        // Drain pops a command and sets `taken` under this same lock, so a command is either run
        // or removed here, not both. That is what lets the reply say it was not run.
        std::lock_guard<std::mutex> lock(self->server_.mutex_);
        // Taken: it is running, and its answer comes when it is done.
        if (self->pending_->taken) return;
        self->pending_->abandoned = true;
        std::erase(self->server_.inbox_, self->pending_);
      }
      self->pending_.reset();
      self->Reply(503, "the game did not take the command in time; it was not run");
    });
  }

  void Reply(int status, const std::optional<std::string>& error) {
    // Without pending_, a late CommandDone or timer handler finds nothing to answer.
    pending_.reset();
    timer_.cancel();
    response_ = Response{};
    response_.result(static_cast<http::status>(status));
    response_.set(http::field::content_type, "application/json");
    response_.body() = Body(error);
    Write(request_.keep_alive());
  }

  // Answers a request that is not read to its end, and closes.
  void Refuse(int status, const std::string& error) {
    // request_ may still hold the connection's previous request, whose values must not shape this
    // answer.
    request_ = Request{};
    response_ = Response{};
    response_.result(static_cast<http::status>(status));
    response_.set(http::field::content_type, "application/json");
    response_.body() = Body(error);
    // Kept open, the connection would take the unread rest of this request for the next one.
    Write(false);
  }

  void Write(bool keepAlive) {
    state_ = State::Writing;
    response_.version(request_.version());
    // While the server is stopping, keep-alive is off, so the completion below closes the
    // connection and does not read on.
    response_.keep_alive(keepAlive && !Stopping());
    // Sets Content-Length from the body, so it must run before a HEAD answer's body is cleared.
    response_.prepare_payload();
    if (head_) response_.body().clear();  // the length stays that of the body a GET gets
    head_ = false;
    stream_.expires_after(kWriteDeadline);
    // The write uses response_ until its completion runs, which is why it is a member and not a
    // local.
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (self->state_ == State::Closed) return;
      if (ec || !self->response_.keep_alive()) return self->Close();
      self->ReadHeader();
    });
  }

  // Makes the connection an event stream for the rest of its life: the header goes first, then the
  // hello chunk, whose completion calls Pump and so sends the kept lines and the current state.
  // The slot and the page are taken before the first write, and Close gives both back however the
  // stream ends.
  void StartStream() {
    if (net_.streams >= kMaxStreams) return Reply(503, "too many event streams open");
    if (Stopping()) return Reply(503, "the server is stopping");
    ++net_.streams;
    state_ = State::Streaming;
    page_ = server_.OpenPage();
    stream_header_.emplace(http::status::ok, 11);
    stream_header_->set(http::field::content_type, "text/event-stream");
    stream_header_->set(http::field::cache_control, "no-store");
    stream_header_->chunked(true);
    serializer_.emplace(*stream_header_);
    // Set before the header goes out, so that a Pump in between cannot send a chunk ahead of it.
    writing_ = true;
    stream_.expires_after(kWriteDeadline);
    http::async_write_header(stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (self->state_ == State::Closed) return;
      if (ec) return self->Close();
      self->last_write_ = Clock::now();
      self->Idle();
      self->WatchClose();
      json hello = {{"page", self->page_}};
      hello["vocabulary"] = json::parse(self->server_.vocabulary_, nullptr, false);
      // A page whose stream drops comes back within a second of the server being there again.
      self->WriteChunk("retry: 1000\nevent: hello\ndata: " + hello.dump() + "\n\n");
    });
  }

  // A page sends nothing on its stream: any end of the socket's input is the page going away.
  // On the socket itself, so that no write's deadline cuts it short.
  void WatchClose() {
    // Bytes that do arrive are overwritten in sink_ and ignored; only an error ends the stream.
    stream_.socket().async_read_some(net::buffer(sink_),
                                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                       if (self->state_ != State::Streaming) return;
                                       if (ec) return self->Close();
                                       self->WatchClose();
                                     });
  }

  // Finds out now and then whether the page is still there.
  void Idle() {
    timer_.expires_after(kIdleEvent);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->state_ != State::Streaming) return;
      // A line that starts with a colon is a comment to an event-stream reader. Its use is the
      // write itself, which fails once the page is gone and so leads to Close. After a recent
      // write it is skipped.
      if (!self->writing_ && Clock::now() - self->last_write_ >= kIdleEvent) self->WriteChunk(": idle\n\n");
      self->Idle();
    });
  }

  void WriteChunk(std::string data) {
    writing_ = true;
    // async_write does not copy the bytes, so chunk_ holds them until the completion and must not
    // be replaced before then.
    chunk_ = std::move(data);
    stream_.expires_after(kWriteDeadline);
    net::async_write(stream_, http::make_chunk(net::buffer(chunk_)),
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       self->writing_ = false;
                       if (self->state_ == State::Closed) return;
                       if (ec) return self->Close();
                       self->last_write_ = Clock::now();
                       self->Pump();
                     });
  }

  // Sends the empty chunk that ends a chunked body, then closes whether or not that write worked.
  // Until then writing_ stays set and keeps Pump and Idle from writing.
  void EndStream() {
    writing_ = true;
    stream_.expires_after(kWriteDeadline);
    net::async_write(stream_, http::make_chunk_last(), [self = shared_from_this()](beast::error_code, std::size_t) {
      self->writing_ = false;
      self->Close();
    });
  }

  PlayServer& server_;
  Net& net_;
  beast::tcp_stream stream_;
  net::steady_timer timer_;  // the command's wait, or the stream's idle beat
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  Response response_;
  State state_ = State::Reading;
  Clock::time_point since_ = Clock::now();
  bool head_ = false;
  std::shared_ptr<Pending> pending_;
  // Event stream.
  std::optional<http::response<http::empty_body>> stream_header_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  Cursor cursor_;
  std::string page_;
  char sink_[256];
  bool writing_ = false;
  std::string chunk_;
  Clock::time_point last_write_;
};

// Lists the folder once, and files_ is from then on the whole set of file URLs served. A file
// added later is not found, while the content of a listed one is read from disk at each request.
PlayServer::PlayServer(PlayServerOptions options) : options_(std::move(options)) {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(options_.webRoot, ec);
  if (ec) throw std::runtime_error("the web folder " + options_.webRoot.string() + " cannot be read: " + ec.message());
  // Links are not followed, so nothing outside the folder can be listed.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_regular_file() looks through a link at its target, so links need their own test.
    if (it->is_symlink() || !it->is_regular_file()) continue;
    const std::filesystem::path inside = it->path().lexically_relative(root);
    files_["/" + inside.generic_string()] = inside;
  }
  if (ec) throw std::runtime_error("the web folder " + root.string() + " cannot be listed: " + ec.message());
  if (!files_.count("/index.html")) throw std::runtime_error("the web folder " + root.string() + " has no index.html");
  files_["/"] = files_["/index.html"];
  // Opened last because a constructor that throws gets no destructor call, and the descriptor
  // would stay open.
  root_fd_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) throw std::runtime_error("the web folder " + root.string() + " cannot be opened");
}

// The order matters: Stop joins the thread, so no handler is running when net_ goes, and net_ goes
// while the members its connections refer to still exist.
PlayServer::~PlayServer() {
  Stop();
  net_.reset();
  if (root_fd_ >= 0) ::close(root_fd_);
}

std::optional<std::string> PlayServer::ReadFile(const std::string& url) const {
  const auto it = files_.find(url);
  if (it == files_.end()) return std::nullopt;
  // Step by step from the folder opened at start, so that no link on the way is followed, and
  // without blocking on a pipe someone put there.
  int dir = root_fd_;
  std::optional<Fd> held;
  std::optional<Fd> file;
  // For "js/app.js" the first round opens js from the root folder and the second opens app.js from
  // js. O_NOFOLLOW guards only the last part of a path, hence one part per call.
  for (auto part = it->second.begin(); part != it->second.end(); ++part) {
    const bool last = std::next(part) == it->second.end();
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    const int fd = ::openat(dir, part->c_str(), flags);
    if (fd < 0) return std::nullopt;
    if (last) {
      file.emplace(fd);
    } else {
      // emplace closes the folder before this one, which openat has finished with. root_fd_ is not
      // put in `held`, so it stays open for later requests.
      held.emplace(fd);
      dir = fd;
    }
  }
  struct stat st {};
  // The disk can have changed since the listing, so the opened descriptor itself is checked to be
  // a regular file.
  if (!file || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string body;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(file->fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  return body;
}

// The port is part of the match: on port 8080 a Host of plain "localhost" is refused.
bool PlayServer::HostAllowed(const std::string& host) const { return hosts_.count(Lower(host)) > 0; }

// Opens the listening socket, fills hosts_ and returns the port in use, which the system picks
// when options_.port is 0. It must come before Start, so that hosts_ is complete when the server's
// thread begins to read it without a lock.
int PlayServer::Bind() {
  net_ = std::make_unique<Net>();
  tcp::acceptor& acceptor = net_->acceptor;
  beast::error_code ec;
  tcp::resolver resolver(net_->ioc);
  // A failed lookup gives an empty list, so the loop is skipped and the throw below reports it.
  const auto found = resolver.resolve(options_.host, std::to_string(options_.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  bool wildcard = false;
  // The first address that gets through all the steps is used; after a failure the acceptor is
  // closed so that the next one can open it.
  for (const auto& entry : found) {
    ec = {};
    acceptor.open(entry.endpoint().protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(entry.endpoint(), ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (!ec) {
      wildcard = entry.endpoint().address().is_unspecified();
      break;
    }
    beast::error_code ignored;
    acceptor.close(ignored);
  }
  if (!acceptor.is_open())
    throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
  const int port = acceptor.local_endpoint().port();

  std::vector<std::string> names = {"127.0.0.1", "localhost", "::1"};
  // A wildcard socket can be reached through the address of any interface, so the ones present now
  // are accepted as hosts.
  if (wildcard) {
    for (std::string& a : OwnAddresses()) names.push_back(std::move(a));
  } else {
    // An address as a browser writes it ("::0:1" is "::1").
    const net::ip::address literal = net::ip::make_address(options_.host, ec);
    // make_address fails for a host name, which is then taken as it was given.
    names.push_back(ec ? options_.host : literal.to_string());
  }
  for (const std::string& name : names) {
    hosts_.insert(HostPort(name, port));
    // Browsers leave out the default port, so on port 80 "localhost" counts as well as
    // "localhost:80".
    if (port == 80) hosts_.insert(Lower(name.find(':') != std::string::npos ? "[" + name + "]" : name));
  }
  return port;
}

void PlayServer::Start() {
  if (!net_) throw std::logic_error("PlayServer::Start before Bind");
  // Each completion starts the next accept, so one is pending at a time, with a pause after an
  // error. Closing the acceptor in Stop ends the chain.
  struct Acceptor {
    PlayServer* server;
    void operator()() const {
      Net& n = *server->net_;
      n.acceptor.async_accept([s = server](beast::error_code ec, tcp::socket socket) {
        Net& n = *s->net_;
        if (ec == net::error::operation_aborted || !n.acceptor.is_open()) return;
        if (ec) {
          // Out of descriptors, most likely: try again shortly rather than spin.
          n.retry.expires_after(kAcceptRetry);
          n.retry.async_wait([s](beast::error_code e) {
            if (!e) Acceptor{s}();
          });
          return;
        }
        if (n.connections.size() >= kMaxConnections) {
          // The slowest unfinished request makes way; if every connection is busy, the new one.
          Connection* oldest = nullptr;
          for (Connection* c : n.connections)
            if (c->reading() && (!oldest || c->since() < oldest->since())) oldest = c;
          // Close takes the connection out of the set at once, which the size test below relies
          // on. A socket that still finds no room is closed when `socket` goes out of scope.
          if (oldest) oldest->Close();
        }
        if (n.connections.size() < kMaxConnections) std::make_shared<Connection>(*s, std::move(socket))->Start();
        Acceptor{s}();
      });
    }
  };
  // Has to be queued before the thread starts, because run() returns at once when it has no work.
  Acceptor{this}();
  thread_ = std::thread([this] {
    for (;;) {
      try {
        // After an exception run() can be called again without a restart; a normal return means
        // that no work is left.
        net_->ioc.run();
        return;
      } catch (const std::exception&) {
        // A fault in one answer must not take the others down; run on.
      }
    }
  });
}

// Must not be called on the server's own thread, which it joins. stopping_ is set first, so new
// commands and streams are refused while the open connections wind down. A later call returns at
// once.
void PlayServer::Stop() {
  std::vector<std::shared_ptr<Pending>> abandoned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Commands nobody will run are answered now.
    for (auto& p : inbox_) p->abandoned = true;
    inbox_.clear();
  }
  if (!net_) return;
  // After Bind without Start no thread runs the io_context, so a posted handler would not be
  // reached.
  if (!thread_.joinable()) {
    beast::error_code ignored;
    net_->acceptor.close(ignored);
    return;
  }
  net::post(net_->ioc, [this] {
    Net& n = *net_;
    beast::error_code ignored;
    n.acceptor.close(ignored);
    n.retry.cancel();
    // Copied because Shutdown can take connections out of the set during the loop; count() skips
    // those that have left.
    const std::vector<Connection*> open(n.connections.begin(), n.connections.end());
    for (Connection* c : open)
      if (n.connections.count(c)) c->Shutdown();
    if (n.connections.empty()) return;
    n.grace.expires_after(kStopGrace);
    // Also runs early, with an error and an empty set, when the last connection to leave cancels
    // the timer.
    n.grace.async_wait([this](beast::error_code) {
      // Whoever has not taken their answer by now goes without.
      const std::vector<Connection*> left(net_->connections.begin(), net_->connections.end());
      for (Connection* c : left)
        if (net_->connections.count(c)) c->Close();
    });
  });
  thread_.join();
}

// Collects what one stream has not sent yet and moves its cursor on. nullopt means the server is
// stopping, an empty string means no news. Of the states only the latest goes out, so a slow page
// skips those in between.
std::optional<std::string> PlayServer::NextEvents(Cursor& cursor) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return std::nullopt;
  std::string out;
  // Line numbers keep growing while old lines are dropped. With first_line_ at 100 and 50 lines
  // held, `last` is 150; a cursor at 20 jumps to 100, gets the 50 lines and ends at 150.
  const std::uint64_t last = first_line_ + lines_.size();
  if (cursor.line < first_line_) cursor.line = first_line_;
  if (cursor.line < last) {
    json batch = json::array();
    for (std::uint64_t i = cursor.line; i < last; ++i) batch.push_back(lines_[i - first_line_]);
    cursor.line = last;
    // JSON escapes line breaks, so the batch stays on one data line.
    out += "event: lines\ndata: " + batch.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
  }
  if (cursor.version != version_ && !state_.empty()) {
    cursor.version = version_;
    // state_ goes out as it was published, so it must be text without line breaks.
    out += "event: state\ndata: " + state_ + "\n\n";
  }
  return out;
}

std::string PlayServer::OpenPage() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // Two 64-bit numbers of 16 hex digits each, and the closing NUL.
  char token[33];
  std::snprintf(token, sizeof token, "%016llx%016llx", static_cast<unsigned long long>(random()),
                static_cast<unsigned long long>(random()));
  std::lock_guard<std::mutex> lock(mutex_);
  pages_.insert(token);
  return token;
}

void PlayServer::ClosePage(const std::string& page) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pages_.erase(page) || stopping_) return;
  // Leave joins the same queue behind the commands the page sent earlier, so it runs after them.
  // It has no `answered`, because no connection waits for it.
  auto leave = std::make_shared<Pending>();
  leave->command.kind = PlayCommand::Kind::Leave;
  leave->command.page = page;
  inbox_.push_back(std::move(leave));
}

bool PlayServer::PageOpen(const std::string& page) {
  std::lock_guard<std::mutex> lock(mutex_);
  return pages_.count(page) > 0;
}

void PlayServer::PublishScript(std::string script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

// Runs commands on the caller's thread until the inbox is empty, including those that arrive
// meanwhile. A command counts even if `run` throws.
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
    std::optional<std::string> error;
    bool failed = false;
    try {
      // Called without the lock, so the server's thread can go on working and `run` may itself use
      // methods that take the lock.
      error = run(p->command);
    } catch (const std::exception&) {
      failed = true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      p->error = std::move(error);
      p->failed = failed;
      p->done = true;
    }
    // Must follow the storing of the result, which CommandDone reads without the lock.
    if (p->answered) p->answered();
    ++ran;
  }
  return ran;
}

void PlayServer::Publish(std::string state, std::vector<std::string> lines) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An unchanged state keeps its version, so streams that have sent it do not send it again.
    if (state != state_) {
      state_ = std::move(state);
      ++version_;
    }
    for (std::string& l : lines) lines_.push_back(std::move(l));
    while (lines_.size() > kBacklog) {
      lines_.pop_front();
      // Raised for each dropped line, so that a cursor's number still means the same line.
      ++first_line_;
    }
    if (stopping_) return;
  }
  if (!net_ || !thread_.joinable()) return;
  // Connections belong to the server's thread, so the sending is posted there. Each stream then
  // asks NextEvents for its own share.
  net::post(net_->ioc, [this] {
    const std::vector<Connection*> open(net_->connections.begin(), net_->connections.end());
    for (Connection* c : open)
      if (net_->connections.count(c)) c->Pump();
  });
}

}  // namespace ringside::app
