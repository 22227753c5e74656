/*
 * Turns text into stamped timeline output. Line puts Stamp in front, splits the text at newlines
 * and passes each piece through Printable, which keeps printable ASCII and valid UTF-8 and escapes
 * the rest byte by byte. Stamp adds the followed runtime's clocks to the offsets that Detach
 * gathered from earlier runtimes.
 */
#include "app/lab/timeline.h"

#include "platform/engine/runtime.h"

namespace ringside::app {

namespace {
void Hex(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[c >> 4];
  out += kDigits[c & 0xf];
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // Leads 0xc0 and 0xc1 could only start overlong forms and those past 0xf4 exceed 0x10ffff, so
  // they are refused here. For c3 a9 the lead leaves 0x03, and the loop makes it 0x03 << 6 | 0x29
  // = 0xe9.
  if (c >= 0xc2 && c <= 0xdf) n = 2, cp = c & 0x1f;
  else if (c >= 0xe0 && c <= 0xef) n = 3, cp = c & 0x0f;
  else if (c >= 0xf0 && c <= 0xf4) n = 4, cp = c & 0x07;
  else return 0;
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3f);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  if (cp >= 0x80 && cp <= 0x9f) return 0;  // C1 controls: some terminals obey them
  return n;
}
}  // namespace

Timeline::Timeline(std::FILE* out, const engine::Runtime& runtime) : out_(out), runtime_(&runtime) {}

void Timeline::Detach() {
  if (!runtime_) return;
  // After a Detach at 6.25 a new runtime reading 0.5 prints as 6.750. The null pointer set below
  // makes a second Detach add nothing.
  time_offset_ += runtime_->time();
  unscaled_offset_ += runtime_->unscaledTime();
  runtime_ = nullptr;
}

void Timeline::Follow(const engine::Runtime& runtime) {
  Detach();
  runtime_ = &runtime;
}

std::string Timeline::Stamp() const {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%8.3f %8.3f  ", time_offset_ + (runtime_ ? runtime_->time() : 0),
                unscaled_offset_ + (runtime_ ? runtime_->unscaledTime() : 0));
  return stamp;
}

std::string Timeline::Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = c >= 0x80 ? Utf8Length(text.substr(i)) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // Only one byte is escaped before trying again, so valid text right after a broken sequence
      // is kept.
      Hex(out, c);
      ++i;
    }
  }
  return out;
}

void Timeline::Line(std::string_view text) {
  std::string out = Stamp();
  // Measured from the stamp, so markers stay aligned when a time outgrows its eight columns.
  const std::string margin(out.size(), ' ');
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = text.find('\n', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!first) out += margin + "| ";
    out += Printable(piece);
    // A continuation marker without text would leave trailing blanks.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::fputs(out.c_str(), out_);
  std::fflush(out_);
}

}  // namespace ringside::app
