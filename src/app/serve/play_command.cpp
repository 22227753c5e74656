/*
 * Turns the text of one posted command into a PlayCommand, or throws PlayCommandError.
 * ParsePlayCommand checks the size, parses the JSON and finds the command name; each branch then
 * calls ExpectFields before it reads a field, because String and Integer look fields up with at(),
 * which throws the JSON library's own exception when one is missing. Some commands fill typed
 * members, the others become a line of text through Lab. Nothing is kept between calls, so a
 * failed parse leaves nothing behind.
 */
#include "app/serve/play_command.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "app/common/vocabulary.h"

namespace ringside::app {

namespace {

using fighting::TouchButton;
using nlohmann::json;

[[noreturn]] void Fail(const std::string& text) { throw PlayCommandError(text); }

// The fields of `cmd` must be exactly "cmd" and `fields`.
void ExpectFields(const json& body, const std::string& cmd, std::initializer_list<const char*> fields) {
  // This loop refuses extra fields, the next one missing fields. {"cmd":"press","id":1,"x":2}
  // stops here at x, while {"cmd":"press"} gets through and fails below on id.
  for (const auto& item : body.items()) {
    const std::string& key = item.key();
    if (key == "cmd") continue;
    if (std::find_if(fields.begin(), fields.end(), [&](const char* f) { return key == f; }) == fields.end())
      Fail(cmd + ": unknown field " + Quote(key));
  }
  for (const char* f : fields)
    if (!body.contains(f)) Fail(cmd + ": the field \"" + f + "\" is missing");
}

// The reference points into `body`, so it is good only while `body` lives unchanged.
const std::string& String(const json& body, const std::string& cmd, const char* field) {
  const json& v = body.at(field);
  if (!v.is_string()) Fail(cmd + ": \"" + field + "\" must be a string");
  return v.get_ref<const std::string&>();
}

// `max` must not be negative, because it is also compared as an unsigned number.
std::int64_t Integer(const json& body, const std::string& cmd, const char* field, std::int64_t min, std::int64_t max) {
  const json& v = body.at(field);
  // Holds for signed and unsigned values, but not for 3.0, which the parser stores as a
  // floating-point number.
  if (!v.is_number_integer()) Fail(cmd + ": \"" + field + "\" must be a whole number");
  // Unsigned values above the signed range read as out of range, not as a wrapped figure.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max))
    Fail(cmd + ": \"" + field + "\" must be " + std::to_string(min) + " to " + std::to_string(max));
  const auto n = v.get<std::int64_t>();
  if (n < min || n > max)
    Fail(cmd + ": \"" + field + "\" must be " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

// One word of a lab line: letters, digits and . _ - : only, so it cannot split or end the line.
const std::string& Word(const json& body, const std::string& cmd, const char* field) {
  const std::string& s = String(body, cmd, field);
  // The limit of 128 counts bytes. The explicit ranges do not depend on the locale, and the bytes
  // of a non-ASCII character fail them.
  const bool plain = !s.empty() && s.size() <= 128 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ':';
  });
  if (!plain) Fail(cmd + ": " + Quote(s) + " is not a plain word (letters, digits, . _ - :)");
  return s;
}

// Returns a copy, unlike String. A wrong value fails with the choices in the order given, such as
// "on, off, carrier, error".
std::string OneOf(const json& body, const std::string& cmd, const char* field,
                  std::initializer_list<std::string_view> allowed) {
  const std::string& s = String(body, cmd, field);
  if (std::find(allowed.begin(), allowed.end(), s) != allowed.end()) return s;
  std::string list;
  for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
  Fail(cmd + ": " + Quote(s) + " is not one of " + list);
}

PlayCommand Lab(std::string line) {
  PlayCommand c;
  c.kind = PlayCommand::Kind::Lab;
  c.line = std::move(line);
  return c;
}

}  // namespace

const char* TouchButtonName(TouchButton button) {
  for (const auto& b : kTouchButtons)
    if (b.value == button) return b.name.data();
  // Reached only for a value that the table does not list; the caller still gets printable text.
  return "?";
}

PlayCommand ParsePlayCommand(std::string_view text) {
  if (text.size() > kMaxCommandBytes) Fail("command too long (at most " + std::to_string(kMaxCommandBytes) + " bytes)");
  json body;
  try {
    body = json::parse(text);
  } catch (const json::parse_error& e) {
    // The parser's own text names its types and internals; the byte is what the page needs.
    Fail("not JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const json::exception&) {
    // A number such as 1e999 is well-formed JSON but overflows a double, which the library reports
    // as out_of_range and not as parse_error.
    Fail("not JSON: a number is too large");
  }
  if (!body.is_object()) Fail("a command is a JSON object with a \"cmd\" field");
  // contains() comes first because operator[] on a non-const object would add a null "cmd".
  if (!body.contains("cmd") || !body["cmd"].is_string()) Fail("a command needs a \"cmd\" string");
  const std::string cmd = body["cmd"].get<std::string>();

  PlayCommand c;
  if (cmd == "press") {
    ExpectFields(body, cmd, {"id"});
    c.kind = PlayCommand::Kind::Press;
    c.id = Integer(body, cmd, "id", 1, INT64_MAX);
    return c;
  }
  if (cmd == "touch") {
    ExpectFields(body, cmd, {"button", "down"});
    const std::string& name = String(body, cmd, "button");
    // The match is exact, so "left" is refused where "Left" is taken.
    const auto it =
        std::find_if(std::begin(kTouchButtons), std::end(kTouchButtons), [&](const auto& b) { return name == b.name; });
    if (it == std::end(kTouchButtons)) Fail("touch: " + Quote(name) + " is not one of " + JoinNames(kTouchButtons));
    if (!body["down"].is_boolean()) Fail("touch: \"down\" must be true or false");
    c.kind = PlayCommand::Kind::Touch;
    c.button = it->value;
    c.down = body["down"].get<bool>();
    return c;
  }
  if (cmd == "speed") {
    ExpectFields(body, cmd, {"value"});
    const std::int64_t v = Integer(body, cmd, "value", 0, 8);
    // Integer has already cut the range to 0 to 8, so this refuses 3 to 7.
    if (v != 0 && v != 1 && v != 2 && v != 8) Fail("speed: \"value\" must be 0 (pause), 1, 2 or 8");
    c.kind = PlayCommand::Kind::Speed;
    c.speed = static_cast<int>(v);
    return c;
  }
  if (cmd == "closeAd") {
    ExpectFields(body, cmd, {});
    return Lab("close");
  }
  if (cmd == "network") {
    ExpectFields(body, cmd, {"state"});
    return Lab("network " + OneOf(body, cmd, "state", {"on", "off", "carrier", "error"}));
  }
  if (cmd == "unit") {
    ExpectFields(body, cmd, {"unit", "field", "value"});
    return Lab("unit " + Word(body, cmd, "unit") + " " + Word(body, cmd, "field") + " " + Word(body, cmd, "value"));
  }
  if (cmd == "memory") {
    ExpectFields(body, cmd, {"which", "mb"});
    const std::string which = OneOf(body, cmd, "which", {"total", "available"});
    // The upper limit is 1048576. A `which` of total with an `mb` of 2048 gives the line "memory
    // total 2048".
    return Lab("memory " + which + " " + std::to_string(Integer(body, cmd, "mb", 0, 1 << 20)));
  }
  // The three share `id` but not the second field, so a toggle sent with "value" instead of "on"
  // is refused as having an unknown field.
  if (cmd == "slide" || cmd == "toggle" || cmd == "choose") {
    const char* field = cmd == "toggle" ? "on" : "value";
    ExpectFields(body, cmd, {"id", field});
    c.id = Integer(body, cmd, "id", 1, INT64_MAX);
    if (cmd == "slide") {
      const json& v = body["value"];
      if (!v.is_number() || !std::isfinite(v.get<double>())) Fail("slide: \"value\" must be a number");
      c.kind = PlayCommand::Kind::Slide;
      c.value = v.get<double>();
    } else if (cmd == "toggle") {
      if (!body["on"].is_boolean()) Fail("toggle: \"on\" must be true or false");
      c.kind = PlayCommand::Kind::Toggle;
      c.down = body["on"].get<bool>();
    } else {
      c.kind = PlayCommand::Kind::Choose;
      // An index in this range fits a double exactly, so nothing is lost in the cast.
      c.value = static_cast<double>(Integer(body, cmd, "value", 0, 1 << 20));
    }
    return c;
  }
  if (cmd == "relaunch") {
    ExpectFields(body, cmd, {});
    return Lab("relaunch");
  }
  if (cmd == "facade" || cmd == "applovin") {
    ExpectFields(body, cmd, {"op"});
    // `cmd` equals one of two literals here, so it can start the line without a check by Word.
    return Lab(cmd + " " + Word(body, cmd, "op"));
  }
  Fail("unknown command " + Quote(cmd) +
       " (commands: press, touch, speed, closeAd, network, unit, memory, facade, applovin, relaunch, slide, toggle, "
       "choose)");
}

}  // namespace ringside::app
