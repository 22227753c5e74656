// Feeds arbitrary bodies to the play commands' parser: it either refuses them with its own error
// (never another exception, never a text of the JSON library's) or returns a command whose
// values are in range, and whose lab line is plain words that no value could add to.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/serve/play_command.h"

namespace {

using ringside::app::PlayCommand;

[[noreturn]] void Broken() { std::abort(); }

bool PlainLine(const std::string& line) {
  if (line.empty() || line.front() == ' ' || line.back() == ' ' || line.find("  ") != std::string::npos) return false;
  for (char c : line) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ':' || c == ' ';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  PlayCommand c;
  try {
    c = ringside::app::ParsePlayCommand(body);
  } catch (const ringside::app::PlayCommandError& e) {
    // The library's own texts name it; a body may of course say so itself.
    const auto says = [](std::string_view text) { return text.find("json.exception") != std::string_view::npos; };
    if (says(e.what()) && !says(body)) Broken();
    return 0;
  }
  switch (c.kind) {
    case PlayCommand::Kind::Press:
      if (c.id < 1) Broken();
      break;
    case PlayCommand::Kind::Speed:
      if (c.speed != 0 && c.speed != 1 && c.speed != 2 && c.speed != 8) Broken();
      break;
    case PlayCommand::Kind::Touch: break;
    case PlayCommand::Kind::Lab:
      if (!PlainLine(c.line)) Broken();
      break;
    case PlayCommand::Kind::Slide:
      if (c.id < 1 || !std::isfinite(c.value)) Broken();
      break;
    case PlayCommand::Kind::Toggle: if (c.id < 1) Broken(); break;
    case PlayCommand::Kind::Choose:
      if (c.id < 1 || c.value < 0 || c.value > (1 << 20)) Broken();
      break;
    case PlayCommand::Kind::Leave: Broken(); break;  // the server's own, never a page's
  }
  return 0;
}
