#include "platform/net/graphql_answer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/net/graphql_string_literal.h"

namespace ringside::net {
namespace {

using nlohmann::json;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every answer body is outside input: the public corpus of valid and invalid JSON, raw and
// wrapped as the `data` of an envelope, must be classified without a crash.
TEST(ReadGraphQLAnswer, CopesWithTheJsonCorpus) {
  const std::filesystem::path dir = std::filesystem::path(RINGSIDE_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string body = ReadFile(entry.path());
    SCOPED_TRACE(name);
    ++files;

    const GraphQLAnswer raw = ReadGraphQLAnswer(200, body);
    EXPECT_FALSE(raw.ok) << "no file of the corpus is a GraphQL response";
    EXPECT_TRUE(IsValidUtf8(raw.error));
    if (name[0] == 'n') {
      EXPECT_TRUE(raw.error.rfind("answer is not JSON: ", 0) == 0 || raw.error.rfind("answer nests deeper", 0) == 0)
          << raw.error;
    }

    const GraphQLAnswer wrapped = ReadGraphQLAnswer(200, "{\"data\":" + body + "}");
    EXPECT_TRUE(IsValidUtf8(wrapped.error));
    if (name[0] == 'y') {
      const json value = json::parse(body);
      EXPECT_EQ(wrapped.ok, !value.is_null()) << wrapped.error;
      if (wrapped.ok) {
        EXPECT_EQ(json::parse(wrapped.data), value);
      }
    }
  }
  EXPECT_GT(files, 300);
}

TEST(ReadGraphQLAnswer, ErrorTextsAreSafeToLog) {
  // Deep nesting is refused before anything recurses over it.
  const GraphQLAnswer deep =
      ReadGraphQLAnswer(200, "{\"data\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.error, "answer nests deeper than 128 levels");
  // ...but brackets inside strings do not count.
  EXPECT_TRUE(ReadGraphQLAnswer(200, R"({"data":{"s":")" + std::string(1000, '[') + R"("}})").ok);

  // One log entry stays one line, and a long message is cut on a character boundary.
  const std::string long_message = "line one\nline two\x1b[31m " + std::string(3000, 'x') + "\xc3\xa9\xc3\xa9";
  const GraphQLAnswer messy = ReadGraphQLAnswer(200, json{{"errors", {{{"message", long_message}}}}}.dump());
  EXPECT_FALSE(messy.ok);
  EXPECT_EQ(messy.error.find('\n'), std::string::npos);
  EXPECT_EQ(messy.error.find('\x1b'), std::string::npos);
  EXPECT_LE(messy.error.size(), 1024u + 3);
  EXPECT_TRUE(IsValidUtf8(messy.error));
  // "server reported errors: " is 24 bytes, so the 1024-byte cut falls inside the é.
  const std::string straddling = std::string(999, 'x') + "\xc3\xa9" + std::string(100, 'y');
  const GraphQLAnswer cut = ReadGraphQLAnswer(200, json{{"errors", {{{"message", straddling}}}}}.dump());
  EXPECT_EQ(cut.error, "server reported errors: " + std::string(999, 'x') + "...");

  // The parser alone would stop at the NUL and take the envelope in front of it.
  EXPECT_FALSE(ReadGraphQLAnswer(200, std::string("{\"data\":{}}\0junk", 16)).ok);

  // Binary junk is shown, not passed through.
  const GraphQLAnswer junk = ReadGraphQLAnswer(200, std::string("\x00\xff\x1b[2J", 6));
  EXPECT_EQ(junk.error, "answer is not JSON: \\x00\\xFF\\x1B[2J");

  // Errors that are not objects with a string message still read.
  EXPECT_EQ(ReadGraphQLAnswer(200, R"({"errors":[1, {"message": 2}, {"message": "m"}]})").error,
            "server reported errors: (error without a message); (error without a message); m");
}

}  // namespace
}  // namespace ringside::net
