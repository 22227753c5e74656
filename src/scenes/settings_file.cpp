/*
 * Reads a TOML settings file into a table and copies single values from it into the caller's
 * fields. A key that is absent leaves its field alone, so the defaults are whatever the caller set
 * before binding. The recording Find notes the keys asked for, and RejectUnknownKeys compares the
 * file with those notes, so it has to be called after the last Bind. Problems are thrown as a
 * SettingsError that names the file and, once it is being parsed, the line.
 */
#include "scenes/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <sstream>
#include <system_error>

namespace ringside::scenes {

namespace {
// Whatever the file says is shown on one line of a terminal: a raw newline or escape quoted
// from it would split the message or drive the terminal.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then pass
    // the `< 0x20` test. Those bytes are copied as they are, which keeps UTF-8 text readable.
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      out += "\\x";
      // Two hex digits, high half first: an escape byte 0x1b gives 1 and then b, printed as \x1b.
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string LineOf(const toml::node& n) {
  // A node without a source position is shown as "?".
  const auto& src = n.source();
  return src.begin ? std::to_string(src.begin.line) : "?";
}

void Walk(const toml::table& t, const std::string& prefix,
          const std::function<void(const std::string&, const toml::node&)>& leaf) {
  for (const auto& [k, v] : t) {
    // Joins the names with dots, as Bind spells them: `enabled` inside `[patience]` becomes
    // "patience.enabled". Arrays count as leaves, and an empty table yields none.
    const std::string key = prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
    if (const toml::table* sub = v.as_table()) {
      Walk(*sub, key, leaf);
    } else {
      leaf(key, v);
    }
  }
}
}  // namespace

SettingsFile SettingsFile::Load(const std::filesystem::path& file) {
  const auto fail = [&](const std::string& what) { return SettingsError(file.string() + ": " + what); };
  const auto unreadable = [&](int err) {
    return fail("cannot be read (" + std::error_code(err, std::system_category()).message() + ")");
  };
  // Non-blocking, so that opening a FIFO nobody writes to returns at once; it is refused below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw unreadable(errno);
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file that is checked is the one that
  // is read.
  if (::fstat(fd, &st) != 0) throw unreadable(errno);
  if (S_ISDIR(st.st_mode)) throw fail("is a folder, not a settings file");
  if (!S_ISREG(st.st_mode)) throw fail("is not a regular file");
  const std::string too_large = "is larger than " + std::to_string(kMaxBytes) + " bytes";
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxBytes) throw fail(too_large);
  // The file may grow while it is read: stop soon after the limit.
  std::string text;
  char buf[16384];
  // May overshoot the limit by at most one buffer, 16384 bytes; the test after the loop then
  // refuses the text. A file of exactly `kMaxBytes` is accepted.
  while (text.size() <= kMaxBytes) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal interrupted the read before any data came; try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw unreadable(errno);
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  if (text.size() > kMaxBytes) throw fail(too_large);
  return Parse(text, file.string());
}

SettingsFile SettingsFile::Parse(std::string_view text, std::string name) {
  SettingsFile f;
  f.name_ = std::move(name);
  try {
    f.table_ = std::make_shared<toml::table>(toml::parse(text, f.name_));
  } catch (const toml::parse_error& e) {
    // The parser's description can quote the file, hence Printable.
    throw SettingsError(f.name_ + ":" + std::to_string(e.source().begin.line) + ": " + Printable(e.description()));
  }
  return f;
}

// Does not record the key, so a lookup through this overload does not make it a known setting.
const toml::node* SettingsFile::Find(std::string_view key) const { return table_->at_path(key).node(); }

const toml::node* SettingsFile::Find(std::string_view key) {
  // Recorded even if the file lacks the key, which does no harm: RejectUnknownKeys looks up just
  // the keys that are in the file.
  used_.emplace(key);
  return table_->at_path(key).node();
}

void SettingsFile::Fail(std::string_view key, const toml::node& n, std::string_view what) const {
  throw SettingsError(name_ + ":" + LineOf(n) + ": " + Printable(key) + ": " + Printable(what));
}

void SettingsFile::Bind(std::string_view key, bool& field) {
  const toml::node* n = Find(key);
  if (!n) return;
  if (const auto* b = n->as_boolean()) {
    field = b->get();
    return;
  }
  Fail(key, *n, "expected true or false");
}

void SettingsFile::Bind(std::string_view key, std::string& field) {
  const toml::node* n = Find(key);
  if (!n) return;
  if (const auto* s = n->as_string()) {
    field = s->get();
    return;
  }
  Fail(key, *n, "expected a text in quotes");
}

void SettingsFile::Bind(std::string_view key, std::int32_t& field, std::int64_t min, std::int64_t max) {
  const toml::node* n = Find(key);
  if (!n) return;
  const auto* i = n->as_integer();
  // The range is tested on the 64-bit value, before the cast, so `min` and `max` must themselves
  // fit in 32 bits. A number written as 2.0 is refused here.
  if (!i || i->get() < min || i->get() > max)
    Fail(key, *n, "expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
  field = static_cast<std::int32_t>(i->get());
}

void SettingsFile::Bind(std::string_view key, double& field, double min, double max) {
  const toml::node* n = Find(key);
  if (!n) return;
  double v = 0;
  if (const auto* f = n->as_floating_point()) {
    v = f->get();
  } else if (const auto* i = n->as_integer()) {
    // Whole numbers are accepted too, so `windowSeconds = 180` needs no decimal point.
    v = static_cast<double>(i->get());
  } else {
    Fail(key, *n, "expected a number");
  }
  // Written as a negation so that nan, which TOML allows, is refused: its comparisons are all
  // false.
  if (!(v >= min && v <= max)) {
    // A stream prints 1 as "1", where std::to_string would give "1.000000".
    std::ostringstream range;
    range << "expected a number from " << min << " to " << max;
    Fail(key, *n, range.str());
  }
  field = v;
}

void SettingsFile::Bind(std::string_view key, float& field, double min, double max) {
  // Starts from the current value, so an absent key writes back the same float.
  double v = field;
  Bind(key, v, min, max);
  field = static_cast<float>(v);
}

void SettingsFile::BindIntList(std::string_view key, std::vector<std::int32_t>& field) {
  const toml::node* n = Find(key);
  if (!n) return;
  const toml::array* a = n->as_array();
  if (!a) Fail(key, *n, "expected a list of integers");
  // Collected apart, so a bad item leaves `field` as it was. An empty list in the file does
  // replace it.
  std::vector<std::int32_t> out;
  for (const toml::node& item : *a) {
    const auto* i = item.as_integer();
    // Passes the item, not the array, so a list spread over several lines is reported at the
    // faulty one.
    if (!i || i->get() < INT32_MIN || i->get() > INT32_MAX) Fail(key, item, "expected a list of integers");
    out.push_back(static_cast<std::int32_t>(i->get()));
  }
  field = std::move(out);
}

std::vector<std::string> SettingsFile::TablesUnder(std::string_view prefix) const {
  std::vector<std::string> out;
  // A prefix that is absent or not a table gives an empty result. Nothing is recorded as used: the
  // keys inside the listed tables still have to be bound.
  if (const toml::table* t = table_->at_path(prefix).as_table())
    for (const auto& [k, v] : *t)
      if (v.is_table()) out.emplace_back(k.str());
  return out;
}

void SettingsFile::RejectUnknownKeys() const {
  std::string bad_key;
  const toml::node* bad = nullptr;
  Walk(*table_, "", [&](const std::string& key, const toml::node& n) {
    // Keeps the first unknown key and skips the rest. The name is copied because Walk's string is
    // gone afterwards, while the node stays in the table.
    if (bad || used_.count(key)) return;
    bad_key = key;
    bad = &n;
  });
  if (bad) Fail(bad_key, *bad, "unknown setting");
}

}  // namespace ringside::scenes
