#include "ads/mediation/remote_config_records.h"

#include <nlohmann/json.hpp>

namespace ringside::mediation {
namespace {

using nlohmann::json;

// Where a value sits in the answer; only rendered when something there is wrong, so the
// happy path builds no texts.
struct Path {
  const Path* parent = nullptr;
  const char* member = nullptr;  // set for a member, else this is an array element
  std::size_t index = 0;

  std::string Render() const {
    if (!parent) return {};  // the answer itself
    std::string head = parent->Render();
    if (member) return head.empty() ? std::string(member) : head + "." + member;
    return head + "[" + std::to_string(index) + "]";
  }
};

[[noreturn]] void Fail(const Path& at, const char* expected, const json& got) {
  std::string where = at.Render();
  if (where.empty()) where = "answer";
  throw RemoteConfigError(where + ": expected " + expected + ", got " + got.type_name());
}

json Parse(std::string_view text) {
  // The parser takes a NUL byte for the end of the input and would quietly drop what follows;
  // JSON text never holds one.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    throw RemoteConfigError("answer is not JSON (NUL byte at offset " + std::to_string(nul) + ")");
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser's own text quotes the answer; only the place is kept. `byte` counts the
    // characters read, the offending one included.
    const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    throw RemoteConfigError("answer is not JSON (syntax error at offset " + std::to_string(offset) + ")");
  }
}

// The member's value, or null when it is missing or null (both mean "keep the default").
json* Member(json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

void ReadString(json& object, const char* name, const Path& parent, std::string& out) {
  json* v = Member(object, name);
  if (!v) return;
  if (!v->is_string()) Fail(Path{&parent, name}, "a string", *v);
  out = std::move(*v->get_ptr<std::string*>());
}

void RequireObject(const json& v, const Path& at) {
  if (!v.is_object()) Fail(at, "an object", v);
}

template <class Record, class Read>
void ReadArray(json& object, const char* name, const Path& parent, std::vector<Record>& out, Read&& read) {
  json* v = Member(object, name);
  if (!v) return;
  const Path here{&parent, name};
  if (!v->is_array()) Fail(here, "an array", *v);
  out.reserve(v->size());
  std::size_t i = 0;
  for (json& element : *v) {
    const Path at{&here, nullptr, i++};
    RequireObject(element, at);
    read(element, at, out.emplace_back());
  }
}

void ReadNetwork(json& j, const Path& at, Network& out) {
  ReadString(j, "network", at, out.network);
  ReadString(j, "networkKey", at, out.networkKey);
}

void ReadAdNetwork(json& j, const Path& at, AdNetwork& out) {
  ReadString(j, "title", at, out.title);
  ReadString(j, "adKey", at, out.adKey);
}

void ReadAdSource(json& j, const Path& at, AdSource& out) {
  ReadString(j, "title", at, out.title);
  ReadArray(j, "networks", at, out.networks, ReadAdNetwork);
}

void ReadApp(json& j, const Path& at, App& out) {
  ReadArray(j, "appNetworks", at, out.appNetworks, ReadNetwork);
  ReadArray(j, "adSource", at, out.adSource, ReadAdSource);
}

}  // namespace

TokenAuth ParseTokenAuth(std::string_view text) {
  json root = Parse(text);
  const Path top;
  RequireObject(root, top);
  TokenAuth out;
  if (json* info = Member(root, "tokenAuth")) {
    const Path at{&top, "tokenAuth"};
    RequireObject(*info, at);
    if (Member(*info, "token")) ReadString(*info, "token", at, out.tokenAuth.token.emplace());
  }
  return out;
}

BaseData ParseBaseData(std::string_view text) {
  json root = Parse(text);
  const Path top;
  RequireObject(root, top);
  BaseData out;
  ReadArray(root, "apps", top, out.apps, ReadApp);
  return out;
}

}  // namespace ringside::mediation
