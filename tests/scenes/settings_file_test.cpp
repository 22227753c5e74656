#include <gtest/gtest.h>

#include "scenes/settings_file.h"

namespace {

using ringside::scenes::SettingsError;
using ringside::scenes::SettingsFile;

enum class Net { Admob, Applovin };
constexpr std::pair<std::string_view, Net> kNets[] = {{"Admob", Net::Admob}, {"Applovin", Net::Applovin}};

struct Fields {
  bool on = false;
  std::int32_t below = 250;
  float delay = 0.2f;
  std::string id = "default";
  std::vector<Net> list = {Net::Admob};
};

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
  EXPECT_EQ(x.list, (std::vector<Net>{Net::Applovin, Net::Admob}));
}

TEST(SettingsFile, ErrorsNameTheFileTheLineAndTheKey) {
  struct Case {
    const char* text;
    const char* message;
  };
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

TEST(SettingsFile, MissingFileIsAClearError) {
  EXPECT_THROW(SettingsFile::Load("/nonexistent/ringside.toml"), SettingsError);
}

}  // namespace
