// Feeds arbitrary bytes to the MemAvailable parser and checks it against a slow, literal
// reference: build each transformed line as a string, search it, parse the digits by hand.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ads/applovin/memory_info.h"

namespace {

using ringside::applovin::MemoryInfo;
using Kind = MemoryInfo::Parsed::Kind;

// Each matching line replaces the result of an earlier one, and a malformed one ends the scan
// whatever was found before it.
MemoryInfo::Parsed Reference(std::string_view content) {
  MemoryInfo::Parsed out;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line;
    for (char c : content.substr(start, end - start)) {
      if (c == ' ') continue;
      // Lowers ASCII letters alone and drops blanks alone; a tab or carriage return stays in the
      // line.
      line += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    start = end + 1;
    if (line.find("memavailable") == std::string::npos) continue;
    const std::size_t first = line.find_first_of("0123456789");
    if (first == std::string::npos) return {Kind::Malformed, 0};
    std::size_t last = line.find_first_not_of("0123456789", first);
    if (last == std::string::npos) last = line.size();
    std::string digits = line.substr(first, last - first);
    // Strips leading zeros but keeps one digit: "0042" becomes "42", while "000" finds no other
    // digit and the minimum, 2, leaves "0".
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // Ten-digit strings compare as their numbers do, so "2147483648" is malformed. The check
    // precedes stoll, which would throw on a longer run.
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) return {Kind::Malformed, 0};
    out = {Kind::Value, static_cast<std::int32_t>(std::stoll(digits))};
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto got = MemoryInfo::ParseMemAvailable(content);
  const auto want = Reference(content);
  if (got.kind != want.kind) std::abort();
  // The number counts for a value alone; other kinds need to agree in kind.
  if (got.kind == Kind::Value && got.kilobytes != want.kilobytes) std::abort();
  return 0;
}
