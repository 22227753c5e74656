#include "ads/applovin/memory_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string>

namespace ringside::applovin {
namespace {

constexpr std::string_view kKey = "memavailable";

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the line, lower-cased and with its spaces removed, contains kKey. Works on the raw
// bytes: a try starts only at an 'm', and each try stops at the first wrong letter, so this costs
// about one pass for lines that do not match, which is nearly all of them.
bool ContainsKey(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (LowerAscii(line[i]) != kKey[0]) continue;
    std::size_t k = 1;
    for (std::size_t j = i + 1; k < kKey.size() && j < line.size(); ++j) {
      if (line[j] == ' ') continue;
      if (LowerAscii(line[j]) != kKey[k]) break;
      ++k;
    }
    if (k == kKey.size()) return true;
  }
  return false;
}

enum class LineResult { NoMatch, Value, Malformed };

LineResult ScanLine(std::string_view line, std::int32_t& value) {
  if (!ContainsKey(line)) return LineResult::NoMatch;
  // The first digit run of the space-free line: it may come before the key, and spaces inside it
  // join its parts ("1 234" is 1234).
  std::size_t j = 0;
  while (j < line.size() && !IsAsciiDigit(line[j])) ++j;
  if (j == line.size()) return LineResult::Malformed;
  std::int64_t number = 0;
  for (; j < line.size(); ++j) {
    const char c = line[j];
    if (c == ' ') continue;
    if (!IsAsciiDigit(c)) break;
    // Below 2^31 before this step, so the 64-bit result cannot overflow; leading zeros keep it 0.
    number = number * 10 + (c - '0');
    if (number > std::numeric_limits<std::int32_t>::max()) return LineResult::Malformed;
  }
  value = static_cast<std::int32_t>(number);
  return LineResult::Value;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the whole file, or fails. Non-regular files are refused: a FIFO would block and a device
// could stream without end. O_NONBLOCK only matters for the FIFO's open; regular files ignore it.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  // Kernel files report size 0, so the size is never trusted: start from a page and double.
  constexpr std::size_t kLimit = MemoryInfo::kMaxFileBytes;
  out.resize(4096);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > kLimit) return false;
      out.resize(std::min(out.size() * 2, kLimit + 1));
    }
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used > kLimit) return false;
  out.resize(used);
  return true;
}

}  // namespace

MemoryInfo::Parsed MemoryInfo::ParseMemAvailable(std::string_view content) noexcept {
  Parsed result;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find('\n', pos);
    if (end == std::string_view::npos) end = content.size();
    std::int32_t value = 0;
    switch (ScanLine(content.substr(pos, end - pos), value)) {
      case LineResult::NoMatch: break;
      case LineResult::Value: result = {Parsed::Kind::Value, value}; break;
      case LineResult::Malformed: return {Parsed::Kind::Malformed, 0};
    }
    pos = end + 1;
  }
  return result;
}

bool MemoryInfo::LoadMemoryInfo(const std::filesystem::path& path, std::int32_t& memoryAvailable) noexcept {
  std::string content;
  try {
    if (!ReadWholeFile(path, content)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  const Parsed parsed = ParseMemAvailable(content);
  switch (parsed.kind) {
    case Parsed::Kind::NoLine: return true;
    case Parsed::Kind::Value: memoryAvailable = parsed.kilobytes; return true;
    case Parsed::Kind::Malformed: return false;
  }
  return false;
}

bool MemoryInfo::LoadMemoryInfo(std::int32_t& memoryAvailable) noexcept {
  static const std::filesystem::path kProcMeminfo{"/proc/meminfo"};
  return LoadMemoryInfo(kProcMeminfo, memoryAvailable);
}

}  // namespace ringside::applovin
