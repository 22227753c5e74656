#pragma once
// What a GraphQL request came back with, and how an HTTP answer is read into it.
//
//   GraphQLAnswer a = ReadGraphQLAnswer(200, R"({"data":{"apps":[]}})");
//   // a.ok, a.data == R"({"apps":[]})"
//
// The answer's envelope is read here so that handlers only ever see the object under `data`:
//   - a non-2xx status fails ("HTTP 500", plus the server's error messages or an excerpt);
//   - a body that is not JSON, nests deeper than kMaxAnswerDepth, or is not an object fails;
//   - `data` present and not null: ok, `data` holds its JSON text, and `error` holds the messages
//     of any `errors` sent beside it (a partial result), else it is empty;
//   - `errors` without (or with null) `data`: fails with the server's messages.
// Error texts are for the log: control characters are escaped, the length is bounded, and every
// text in `secrets` is replaced by "[redacted]" before anything is cut or escaped, so no piece of
// a secret survives. A secret is recognised raw, JSON-escaped, GraphQL-escaped, and as it stands
// in a request body that the server echoes back. With BodyInErrors::SizeOnly an error text gives
// only the size of a body that is not a GraphQL response, never its bytes: a page may echo a
// secret in a form no redaction knows (HTML entities, \u escapes, ...).
#include <span>
#include <string>
#include <string_view>

namespace ringside::net {

struct GraphQLAnswer {
  bool ok = false;
  std::string data;      // JSON text of the `data` member when ok
  std::string error;     // why it failed; when ok, errors reported beside partial data
  std::string messages;  // the server's own error messages (`errors[].message`), whatever the outcome
  long http_status = 0;  // 0 when no HTTP answer arrived
};

inline constexpr int kMaxAnswerDepth = 128;

enum class BodyInErrors { Excerpt, SizeOnly };

GraphQLAnswer ReadGraphQLAnswer(long http_status, std::string_view body, std::span<const std::string> secrets = {},
                                BodyInErrors quote = BodyInErrors::Excerpt);

// Replaces every occurrence of each non-empty secret in `text` (in each of the forms above) by
// "[redacted]".
std::string RedactSecrets(std::string_view text, std::span<const std::string> secrets);

}  // namespace ringside::net
