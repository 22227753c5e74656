#pragma once
// Sends GraphQL documents over HTTP off the main thread and hands each answer back through the
// poster given at construction (the runtime's main-thread queue).
//
//   GraphQLClient client(HttpSettings{}, [&queue](std::function<void()> task) { queue.Post(std::move(task)); });
//   client.Send({.url = url, .document = doc, .token = token, .secrets = {password}},
//               [](GraphQLAnswer a) { if (a.ok) Use(a.data); else log.Error(a.error); });
//
// The request: POST to `url`, `Content-Type: application/json`, body {"query": <document>},
// `Accept: application/graphql-response+json, application/json`, and, when a token is given,
// `Authorization: <auth_scheme> <token>`. The answer's envelope is read by ReadGraphQLAnswer
// (graphql_answer.h): `data` comes back unwrapped, everything else is a failure with a text for the
// log.
//
// Safety: TLS peers and host names are always verified (ca_file only changes the trusted roots);
// plain http is refused except to loopback, so the token cannot cross a network in clear; a URL
// carrying a user name or password is refused; redirects are not followed; only http and https
// are spoken; an answer over max_answer_bytes, or with headers over kMaxHeaderBytes, is
// abandoned. Tokens and schemes must be visible ASCII, so a header cannot be injected. The token
// and every text in `secrets` are kept out of error texts; nothing is ever logged by the client
// itself.
//
// Lifetime and ordering:
//   - Send may be called from any thread; `done` never runs inside Send: it is always posted,
//     so it runs later, wherever the queue is pumped. Whatever `done` refers to must still be
//     alive then (capture a weak handle, not a bare `this`).
//   - `post` is called from the client's worker thread and must be safe to call from there. It
//     must stay callable until the destructor returns.
//   - Requests run concurrently; their answers are posted in the order they complete.
//   - The destructor cancels every request still in flight at once and joins the worker; the
//     `done` of a cancelled request is never called, and nothing is posted after it returns.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/graphql_answer.h"

namespace ringside::net {

inline constexpr std::size_t kMaxHeaderBytes = 64 * 1024;  // all header lines of an answer

struct HttpSettings {
  long connect_timeout_ms = 10000;         // values <= 0 mean the default
  long total_timeout_ms = 30000;           // values <= 0 mean the default
  std::size_t max_answer_bytes = 1 << 20;  // 0 means the default
  std::string ca_file;                     // PEM bundle of trusted roots; empty: the system's
  std::string auth_scheme = "JWT";         // word before the token in Authorization
};

struct GraphQLRequest {
  std::string url;
  std::string document;
  std::optional<std::string> token;  // sent as Authorization when present (must not be empty)
  // Further texts never to appear in an error (passwords). The answer to a request that has any
  // is never quoted in an error text, only its size given (see BodyInErrors).
  std::vector<std::string> secrets;
};

class GraphQLClient {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  using Done = std::function<void(GraphQLAnswer)>;

  GraphQLClient(HttpSettings settings, Poster post);
  ~GraphQLClient();
  GraphQLClient(const GraphQLClient&) = delete;
  GraphQLClient& operator=(const GraphQLClient&) = delete;

  void Send(GraphQLRequest request, Done done);

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace ringside::net
