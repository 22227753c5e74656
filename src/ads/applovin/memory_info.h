#pragma once
// Reads the device's available memory (the MemAvailable figure, in kB) from the kernel's memory
// information file. The one reader shared by the ad adapter and the ad facade.
//
//   static std::int32_t memoryAvailable = 0;           // owned by the caller, kept across calls
//   if (MemoryInfo::LoadMemoryInfo(memoryAvailable)) {  // reads "/proc/meminfo"
//     bool low = memoryAvailable / 1024 <= thresholdMb;
//   }
//
//   auto r = MemoryInfo::ParseMemAvailable(text);       // pure, for text already in hand
//   if (r.kind == MemoryInfo::Parsed::Kind::Value) use(r.kilobytes);
//
// How a file is read:
// - Lines are split on '\n' only. Each line is ASCII-lower-cased and every U+0020 space is dropped
//   (tabs, '\r', NULs and all other bytes stay as they are). A line that then contains
//   "memavailable" yields the first run of ASCII digits '0'-'9' in it, as a signed 32-bit decimal
//   (leading zeros allowed). Digits of other scripts are not digits here: the file is bytes, and
//   the kernel writes ASCII. Because spaces go first, "Mem Available: 1 234 kB" reads 1234.
// - A later matching line replaces an earlier one; a file with no matching line is a success that
//   leaves the figure alone.
// - A matching line without digits, or with a figure above 2147483647, makes the whole read fail.
// - All or nothing: the caller's figure changes only when the read succeeds, never to the value of
//   an earlier line of a file that then turns out malformed.
// - Only regular files are read (a directory, FIFO or device fails rather than hanging), and at
//   most kMaxFileBytes of them; a larger file fails.
//
// Stateless and reentrant: any thread may call it; the figure's owner serialises its own writes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ringside::applovin {

class MemoryInfo {
 public:
  struct Parsed {
    enum class Kind {
      NoLine,     // no "memavailable" line: success, the figure stays as it was
      Value,      // the last matching line's figure is in `kilobytes`
      Malformed,  // a matching line without digits or beyond 32 bits: failure
    };
    Kind kind = Kind::NoLine;
    std::int32_t kilobytes = 0;  // meaningful only for Value
  };

  // The real file is a couple of kilobytes; this only guards against a runaway path.
  static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

  static Parsed ParseMemAvailable(std::string_view content) noexcept;

  // Returns false when the file is missing, not a regular file, unreadable, too large or
  // malformed; `memoryAvailable` is then untouched. Returns true otherwise, having stored the
  // figure when the file had one.
  static bool LoadMemoryInfo(const std::filesystem::path& path, std::int32_t& memoryAvailable) noexcept;
  // Same, on "/proc/meminfo".
  static bool LoadMemoryInfo(std::int32_t& memoryAvailable) noexcept;
};

}  // namespace ringside::applovin
