#include "scenes/ui_authoring.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using ringside::scenes::Numbered;

// Numbered names are spelt as the prefix followed by std::to_string of the number.
TEST(NumberedName, SpeltAsToStringSpellsTheNumber) {
  for (long long n : {0LL, 7LL, 20LL, 250LL, -3LL, LLONG_MIN, LLONG_MAX}) {
    EXPECT_EQ(std::string(std::string_view(Numbered("Level", n))), "Level" + std::to_string(n));
    EXPECT_EQ(Numbered("", n).str(), std::to_string(n));
    EXPECT_EQ(Numbered("a longer prefix: ", n).str(), "a longer prefix: " + std::to_string(n));
  }
}

}  // namespace
