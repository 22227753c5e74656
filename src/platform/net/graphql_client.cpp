#include "platform/net/graphql_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/net/graphql_string_literal.h"

namespace ringside::net {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("the HTTP library could not be initialised");
    }
  });
}

HttpSettings Normalised(HttpSettings s) {
  const HttpSettings d;
  // A zero time-out means "wait for ever" to libcurl; a hanging server must stay bounded.
  if (s.connect_timeout_ms <= 0) s.connect_timeout_ms = d.connect_timeout_ms;
  if (s.total_timeout_ms <= 0) s.total_timeout_ms = d.total_timeout_ms;
  if (s.max_answer_bytes == 0) s.max_answer_bytes = d.max_answer_bytes;
  return s;
}

bool IsHeaderToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
  });
}

bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8 in dotted form; curl has already normalised the host.
  if (host.substr(0, 4) != "127.") return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

struct CurlUrlPart {
  char* text = nullptr;
  ~CurlUrlPart() { curl_free(text); }
};

struct Transfer {
  GraphQLRequest request;
  GraphQLClient::Done done;
  std::size_t cap = 0;
  CURL* easy = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  std::string answer;
  bool too_large = false;
  std::size_t header_bytes = 0;
  bool in_headers = false;  // between a status line and the blank line that ends its headers
  bool headers_too_large = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  Transfer(GraphQLRequest r, GraphQLClient::Done d) : request(std::move(r)), done(std::move(d)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (url) curl_url_cleanup(url);
    if (headers) curl_slist_free_all(headers);
  }

  std::vector<std::string> Secrets() const {
    std::vector<std::string> all = request.secrets;
    if (request.token) all.push_back(*request.token);
    return all;
  }
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->cap - t->answer.size()) {
    t->too_large = true;
    return 0;  // anything short of n aborts the transfer
  }
  t->answer.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.substr(0, 5) == "HTTP/") t->in_headers = true;
  else if (line == "\r\n" || line == "\n") t->in_headers = false;
  t->header_bytes += n;
  if (t->header_bytes > kMaxHeaderBytes) {
    t->headers_too_large = true;
    return 0;  // aborts the transfer
  }
  return n;
}

// libcurl refuses a single header line over its own limit before OnHeader sees it, and names
// that "Out of memory" (before 8.6) or "too large".
bool HeaderRefusedByCurl(const Transfer& t, CURLcode code) {
  if (!t.in_headers) return false;
#if LIBCURL_VERSION_NUM >= 0x080600
  if (code == CURLE_TOO_LARGE) return true;
#endif
  return code == CURLE_OUT_OF_MEMORY;
}

// Checks the request and sets up its transfer; returns why it cannot be sent, or "".
std::string Prepare(Transfer& t, const HttpSettings& s) {
  const GraphQLRequest& r = t.request;
  if (r.token) {
    if (r.token->empty()) return "token is empty";
    if (!IsHeaderToken(*r.token)) return "token contains characters that cannot be sent in a header";
    if (!IsHeaderToken(s.auth_scheme)) return "authorisation scheme is not a single visible word";
  }
  if (!IsValidUtf8(r.document)) return "document is not valid UTF-8";

  if (r.url.find('\0') != std::string::npos) return "endpoint address is not a valid URL";
  t.url = curl_url();
  if (!t.url) return "out of memory";
  if (curl_url_set(t.url, CURLUPART_URL, r.url.c_str(), 0) != CURLUE_OK) {
    return "endpoint address is not a valid URL";
  }
  CurlUrlPart scheme, host, user, password;
  if (curl_url_get(t.url, CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
      curl_url_get(t.url, CURLUPART_HOST, &host.text, 0) != CURLUE_OK) {
    return "endpoint address is not a valid URL";
  }
  if (curl_url_get(t.url, CURLUPART_USER, &user.text, 0) == CURLUE_OK ||
      curl_url_get(t.url, CURLUPART_PASSWORD, &password.text, 0) == CURLUE_OK) {
    return "endpoint address must not carry a user name or password";
  }
  const std::string_view sch = scheme.text;
  if (sch != "https" && sch != "http") return "endpoint address must be https";
  if (sch == "http" && !IsLoopbackHost(host.text)) {
    return "endpoint address must be https (plain http only to this machine)";
  }

  t.body = nlohmann::json{{"query", r.document}}.dump();
  t.headers = curl_slist_append(t.headers, "Content-Type: application/json");
  t.headers = curl_slist_append(t.headers, "Accept: application/graphql-response+json, application/json");
  t.headers = curl_slist_append(t.headers, "Expect:");  // no 100-continue round trip
  if (r.token) {
    const std::string auth = "Authorization: " + s.auth_scheme + " " + *r.token;
    t.headers = curl_slist_append(t.headers, auth.c_str());
  }
  if (!t.headers) return "out of memory";

  t.easy = curl_easy_init();
  if (!t.easy) return "out of memory";
  CURL* e = t.easy;
  bool set = true;
  const auto opt = [&set](CURLcode c) { set = set && c == CURLE_OK; };
  opt(curl_easy_setopt(e, CURLOPT_CURLU, t.url));
  opt(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  opt(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L));
  opt(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  opt(curl_easy_setopt(e, CURLOPT_POST, 1L));
  opt(curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data()));
  opt(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size())));
  opt(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
  opt(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData));
  opt(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  opt(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader));
  opt(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
  opt(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf));
  opt(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, s.connect_timeout_ms));
  opt(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s.total_timeout_ms));
  opt(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.max_answer_bytes)));
  opt(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  opt(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!s.ca_file.empty()) opt(curl_easy_setopt(e, CURLOPT_CAINFO, s.ca_file.c_str()));
  // A proxy from the environment must never see loopback traffic.
  opt(curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1"));
  if (!set) return "the HTTP library refused the request settings";
  t.cap = s.max_answer_bytes;
  return {};
}

GraphQLAnswer Complete(Transfer& t, CURLcode code, const HttpSettings& s) {
  const std::vector<std::string> secrets = t.Secrets();
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  GraphQLAnswer a;
  if (t.headers_too_large || HeaderRefusedByCurl(t, code)) {
    a.http_status = status;
    a.error = "answer headers are larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
  } else if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    a.http_status = status;
    a.error = "answer is larger than " + std::to_string(s.max_answer_bytes) + " bytes";
  } else if (code != CURLE_OK) {
    a.http_status = status;
    std::string detail = t.errbuf;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    a.error = std::string("request failed: ") + curl_easy_strerror(code);
    if (!detail.empty()) a.error += " (" + detail + ")";
  } else {
    // A request that carries a password never has its answer quoted: see BodyInErrors.
    a = ReadGraphQLAnswer(status, t.answer, secrets,
                          t.request.secrets.empty() ? BodyInErrors::Excerpt : BodyInErrors::SizeOnly);
  }
  a.error = RedactSecrets(a.error, secrets);
  return a;
}

}  // namespace

struct GraphQLClient::Worker {
  HttpSettings settings;
  Poster post;
  CURLM* multi = nullptr;

  std::mutex mutex;  // guards pending and stop
  std::vector<std::unique_ptr<Transfer>> pending;
  bool stop = false;

  std::map<CURL*, std::unique_ptr<Transfer>> active;  // worker thread only
  std::thread thread;

  void Deliver(Transfer& t, GraphQLAnswer answer) {
    try {
      post([done = std::move(t.done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    } catch (...) {
      // A queue that is shutting down may refuse work; the answer has nowhere to go then, and an
      // exception must not end the worker thread (and with it the process).
    }
  }

  void Run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> incoming;
      {
        std::lock_guard lock(mutex);
        if (stop) break;
        incoming.swap(pending);
      }
      for (auto& t : incoming) {
        const std::string refused = Prepare(*t, settings);
        if (!refused.empty() || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
          GraphQLAnswer a;
          a.error = refused.empty() ? "the HTTP library refused the request" : refused;
          Deliver(*t, std::move(a));
          continue;
        }
        CURL* key = t->easy;
        active.emplace(key, std::move(t));
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURL* easy = m->easy_handle;
        const CURLcode code = m->data.result;  // m is invalid once the handle is removed
        curl_multi_remove_handle(multi, easy);
        auto it = active.find(easy);
        if (it == active.end()) continue;
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);
        Deliver(*t, Complete(*t, code, settings));
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [easy, t] : active) curl_multi_remove_handle(multi, easy);
    active.clear();
  }
};

GraphQLClient::GraphQLClient(HttpSettings settings, Poster post) : worker_(std::make_unique<Worker>()) {
  if (!post) throw std::invalid_argument("GraphQLClient needs a poster");
  InitCurlOnce();
  worker_->settings = Normalised(std::move(settings));
  worker_->post = std::move(post);
  worker_->multi = curl_multi_init();
  if (!worker_->multi) throw std::runtime_error("the HTTP library could not be initialised");
  worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

GraphQLClient::~GraphQLClient() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stop = true;
  }
  curl_multi_wakeup(worker_->multi);
  worker_->thread.join();
  worker_->pending.clear();
  curl_multi_cleanup(worker_->multi);
}

void GraphQLClient::Send(GraphQLRequest request, Done done) {
  if (!done) throw std::invalid_argument("GraphQLClient::Send needs a completion handler");
  auto t = std::make_unique<Transfer>(std::move(request), std::move(done));
  {
    std::lock_guard lock(worker_->mutex);
    worker_->pending.push_back(std::move(t));
  }
  curl_multi_wakeup(worker_->multi);
}

}  // namespace ringside::net
