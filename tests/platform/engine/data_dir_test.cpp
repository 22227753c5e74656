/*
 * Checks how the default data folder is chosen from XDG_DATA_HOME and HOME, falling back to a
 * folder under the current one. Each row sets both variables through a scoped guard, then compares
 * the path.
 */
#include "platform/engine/data_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace ringside::engine {
namespace {

// Sets or clears an environment variable for one scope and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv or unsetenv can invalidate the pointer from getenv. An
    // empty old_ means the variable was unset, which differs from set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultDataDirTest, FollowsXdgThenHomeThenCurrentFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/p", "/xdg/data/ringside"},
      {nullptr, "/home/p", "/home/p/.local/share/ringside"},
      {"", "/home/p", "/home/p/.local/share/ringside"},
      {"relative/data", "/home/p", "/home/p/.local/share/ringside"},  // relative XDG is invalid
      {nullptr, nullptr, "./ringside-data"},
      {nullptr, "", "./ringside-data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    // Both guards end with the iteration, so each row starts from the process's own environment.
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EnvVar home("HOME", c.home);
    EXPECT_EQ(DefaultDataDir(), std::filesystem::path(c.expected));
  }
}

}  // namespace
}  // namespace ringside::engine
