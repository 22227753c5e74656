#include "platform/net/graphql_string_literal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ringside::net {
namespace {

// The round trip through a real server is in graphql_client_test.cpp; this pins the exact form.
TEST(GraphQLStringLiteral, EscapesWhatWouldEndOrBendTheString) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001F\u007F")"},
      {"/ ' $ # {}", R"("/ ' $ # {}")"},
      {"caf\xc3\xa9 \xf0\x9f\xa5\x8a", "\"caf\xc3\xa9 \xf0\x9f\xa5\x8a\""},
  };
  for (const auto& c : cases) EXPECT_EQ(GraphQLStringLiteral(c.in), c.out);
}

TEST(GraphQLStringLiteral, RefusesTextThatIsNotUtf8) {
  const std::string bad[] = {
      "\xff",              // never valid
      "\xc3",              // cut short
      "\xc0\xaf",          // overlong '/'
      "\xed\xa0\x80",      // a UTF-16 surrogate
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "ok\x80",            // stray continuation byte
  };
  for (const std::string& b : bad) {
    EXPECT_THROW(GraphQLStringLiteral(b), std::invalid_argument);
    EXPECT_FALSE(IsValidUtf8(b));
  }
  EXPECT_TRUE(IsValidUtf8("\xf4\x8f\xbf\xbf \xee\x80\x80 \xe0\xa0\x80"));  // U+10FFFF, U+E000, U+0800
}

}  // namespace
}  // namespace ringside::net
