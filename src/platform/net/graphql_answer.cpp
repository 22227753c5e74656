#include "platform/net/graphql_answer.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "platform/net/graphql_string_literal.h"

namespace ringside::net {
namespace {

using nlohmann::json;

constexpr std::size_t kExcerptBytes = 80;
constexpr std::size_t kMaxErrorBytes = 1024;

// Printable ASCII stays, everything else is shown as \xNN: the body may be any bytes at all.
std::string Excerpt(std::string_view body) {
  std::string out;
  const std::size_t n = std::min(body.size(), kExcerptBytes);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  if (body.size() > n) out += "...";
  return out;
}

// Server messages are valid UTF-8 (they came out of the JSON parser); only control characters
// need escaping so that one log entry stays one line.
std::string EscapeControls(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// Cuts at a character boundary so the log never receives half a UTF-8 sequence.
std::string Bounded(std::string text) {
  if (text.size() <= kMaxErrorBytes) return text;
  std::size_t cut = kMaxErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "...";
  return text;
}

// The parser itself copes with any depth, but printing and walking the value recurse; a hostile
// answer of a million '[' must not exhaust the stack.
bool NestsTooDeep(std::string_view body) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : body) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxAnswerDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string Messages(const json& envelope, std::span<const std::string> secrets) {
  const auto it = envelope.find("errors");
  if (it == envelope.end() || !it->is_array()) return {};
  std::string out;
  for (const json& e : *it) {
    if (!out.empty()) out += "; ";
    const json* message = nullptr;
    if (e.is_object()) {
      const auto m = e.find("message");
      if (m != e.end() && m->is_string()) message = &*m;
    }
    out += message ? EscapeControls(RedactSecrets(message->get_ref<const std::string&>(), secrets))
                   : std::string("(error without a message)");
  }
  return out;
}

json ParseBounded(std::string_view body) {
  // The parser stops at a NUL byte after a complete value and ignores whatever follows; JSON text
  // never holds a raw NUL, so such a body is refused outright.
  if (body.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
  if (NestsTooDeep(body)) return json(json::value_t::discarded);
  return json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace

std::string RedactSecrets(std::string_view text, std::span<const std::string> secrets) {
  // A secret may come back as sent in the document (GraphQL-escaped), as a JSON string, or raw.
  std::vector<std::string> forms;
  for (const std::string& s : secrets) {
    if (s.empty()) continue;
    forms.push_back(s);
    const std::string as_json = json(s).dump(-1, ' ', false, json::error_handler_t::replace);
    forms.push_back(as_json.substr(1, as_json.size() - 2));
    if (IsValidUtf8(s)) {
      const std::string literal = GraphQLStringLiteral(s);
      forms.push_back(literal.substr(1, literal.size() - 2));
      // ...and as it stands in a request body that a server echoes back.
      const std::string in_body = json(literal).dump();
      forms.push_back(in_body.substr(3, in_body.size() - 6));
    }
  }
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out(text);
  for (const std::string& f : forms) {
    for (std::size_t pos = out.find(f); pos != std::string::npos; pos = out.find(f, pos)) {
      out.replace(pos, f.size(), "[redacted]");
      pos += 10;
    }
  }
  return out;
}

GraphQLAnswer ReadGraphQLAnswer(long http_status, std::string_view body, std::span<const std::string> secrets,
                                BodyInErrors quote) {
  GraphQLAnswer answer;
  answer.http_status = http_status;
  // ": <the start of the body>", or " (<n> bytes, not shown)".
  const auto excerpt = [&] {
    return quote == BodyInErrors::Excerpt ? ": " + Excerpt(RedactSecrets(body, secrets))
                                          : " (" + std::to_string(body.size()) + " bytes, not shown)";
  };

  const json envelope = ParseBounded(body);
  const bool is_object = envelope.is_object();
  if (is_object) answer.messages = Bounded(Messages(envelope, secrets));

  if (http_status < 200 || http_status > 299) {
    std::string text = "HTTP " + std::to_string(http_status);
    if (!answer.messages.empty()) text += ": " + answer.messages;
    else if (!body.empty()) text += excerpt();
    answer.error = Bounded(std::move(text));
    return answer;
  }
  if (envelope.is_discarded()) {
    answer.error =
        Bounded(NestsTooDeep(body) ? "answer nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels"
                                   : "answer is not JSON" + excerpt());
    return answer;
  }
  if (!is_object) {
    answer.error = Bounded("answer is not a GraphQL response (not a JSON object)" + excerpt());
    return answer;
  }

  const auto data = envelope.find("data");
  if (data != envelope.end() && !data->is_null()) {
    answer.ok = true;
    answer.data = data->dump();
    answer.error = answer.messages;
  } else if (!answer.messages.empty()) {
    answer.error = Bounded("server reported errors: " + answer.messages);
  } else if (data != envelope.end()) {
    answer.error = "answer has null data and no errors";
  } else {
    answer.error = "answer has neither data nor errors";
  }
  return answer;
}

}  // namespace ringside::net
