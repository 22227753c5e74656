/*
 * Exercises SettingsFile on its own, with a small set of fields in place of the game's settings.
 * The order of use is Parse or Load, then a Bind call for each known key, then RejectUnknownKeys,
 * and each stage can throw a SettingsError. The tests cover defaults, the wording and escaping of
 * errors, and which files Load agrees to read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "scenes/settings_file.h"
#include "support/test_runtime.h"

namespace {

using ringside::scenes::SettingsError;
using ringside::scenes::SettingsFile;

enum class Net { Admob, Applovin };
// The order of this table is also the order in which an error lists the allowed names: "expected
// one of Admob, Applovin".
constexpr std::pair<std::string_view, Net> kNets[] = {{"Admob", Net::Admob}, {"Applovin", Net::Applovin}};

// The initial values serve as the defaults: a key absent from the file must leave its field as it
// is here.
struct Fields {
  bool on = false;
  std::int32_t below = 250;
  float delay = 0.2f;
  std::string id = "default";
  std::vector<Net> list = {Net::Admob};
};

// Must run before RejectUnknownKeys, which can tell a misspelt key from a known one only by what
// has been bound. The numeric limits given here reappear in the error text, as in "from 0 to
// 4096".
void BindAll(SettingsFile& f, Fields& x) {
  f.Bind("ads.on", x.on);
  f.Bind("ads.below", x.below, 0, 4096);
  f.Bind("ads.delay", x.delay, 0, 10);
  f.Bind("ads.id", x.id);
  f.BindEnumList("ads.list", x.list, ringside::scenes::NameTable<Net>(kNets));
}

TEST(SettingsFile, BindsWhatIsSetAndKeepsDefaultsForTheRest) {
  auto f = SettingsFile::Parse("[ads]\non = true\nbelow = 300\nlist = [\"Applovin\", \"Admob\"]\n", "x.toml");
  Fields x;
  BindAll(f, x);
  f.RejectUnknownKeys();
  EXPECT_TRUE(x.on);
  EXPECT_EQ(x.below, 300);
  EXPECT_FLOAT_EQ(x.delay, 0.2f);
  EXPECT_EQ(x.id, "default");
  // The list from the file replaces the default {Admob} instead of extending it, and keeps the
  // file's order.
  EXPECT_EQ(x.list, (std::vector<Net>{Net::Applovin, Net::Admob}));
}

TEST(SettingsFile, ErrorsNameTheFileTheLineAndTheKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The cases fail at different stages. Wrong types and ranges surface in BindAll, where the
  // expected type is known, and belwo in RejectUnknownKeys. For the malformed value tru just the
  // file and line are fixed, because the rest of the message is left open.
  const Case cases[] = {
      {"[ads]\non = 1\n", "x.toml:2: ads.on: expected true or false"},
      {"[ads]\n\nbelow = 5000\n", "x.toml:3: ads.below: expected an integer from 0 to 4096"},
      {"[ads]\nbelow = 2.5\n", "x.toml:2: ads.below: expected an integer from 0 to 4096"},
      {"[ads]\nid = 3\n", "x.toml:2: ads.id: expected a text in quotes"},
      {"[ads]\nlist = [\"Applovin\", \"Nope\"]\n", "x.toml:2: ads.list: expected one of Admob, Applovin"},
      {"[ads]\ndelay = -1\n", "x.toml:2: ads.delay: expected a number from 0 to 10"},
      {"[ads]\nbelwo = 1\n", "x.toml:2: ads.belwo: unknown setting"},
      {"[ads]\non = tru\n", "x.toml:2: "},
  };
  for (const Case& c : cases) {
    try {
      auto f = SettingsFile::Parse(c.text, "x.toml");
      Fields x;
      BindAll(f, x);
      f.RejectUnknownKeys();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// What an error quotes from the file is escaped, so a raw newline or terminal escape in the file
// never splits the message or reaches the terminal.
TEST(SettingsFile, ErrorsAreOneLineWhateverTheFileHolds) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"[ads]\non = fal\n", "saw 'fal\\n'"},
      {"[ads]\non = fal\r\n", "saw 'fal\\r'"},
      {"[ads]\n\"be\\u001b[31mlow\" = 1\n", "ads.be\\x1b[31mlow: unknown setting"},
      {"[ads]\n\"a\\nb\" = 1\n", "ads.a\\nb: unknown setting"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      auto f = SettingsFile::Parse(c.text, "x.toml");
      Fields x;
      BindAll(f, x);
      f.RejectUnknownKeys();
      ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.quoted), std::string::npos) << what;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // wrongly count as control characters.
      EXPECT_TRUE(std::none_of(what.begin(), what.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
          << what;
    }
  }
}

// Only a regular file of a sensible size is read: a folder, a FIFO nobody writes to or an endless
// device must end in a clear error at once, not in defaults, a hang or a run out of memory.
TEST(SettingsFile, AnythingButAReadableFileOfSensibleSizeIsAClearError) {
  ringside::testing::TempDir dir;
  const std::filesystem::path fifo = dir.path() / "fifo.toml", big = dir.path() / "big.toml";
  // The FIFO has no writer, and opening one for reading normally blocks until a writer comes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The text is 4 bytes over the limit: kMaxBytes - 9 hashes plus 13 more characters. Cut at the
  // limit it would still be valid TOML, ending inside the last comment, so a reader that silently
  // stopped there would be noticed.
  std::ofstream(big) << std::string(SettingsFile::kMaxBytes - 9, '#') << "\nx = 1\n# more";
  const struct {
    std::filesystem::path file;
    std::string message;
  } cases[] = {
      {"/nonexistent/ringside.toml", "/nonexistent/ringside.toml: cannot be read (No such file or directory)"},
      {dir.path(), dir.path().string() + ": is a folder, not a settings file"},
      {fifo, fifo.string() + ": is not a regular file"},
      {"/dev/zero", "/dev/zero: is not a regular file"},
      {big, big.string() + ": is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      SettingsFile::Load(c.file);
      ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // Shrinks the same file by those 4 bytes, to show that the limit is inclusive.
  std::filesystem::resize_file(big, SettingsFile::kMaxBytes);
  EXPECT_NO_THROW(SettingsFile::Load(big)) << "the limit itself is fine";
}

}  // namespace
