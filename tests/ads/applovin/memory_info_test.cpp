/*
 * Checks the parser that pulls the MemAvailable figure out of meminfo text, and the loaders that
 * read such text from a file into a caller's variable. One table drives the parser on strings
 * alone; a fixture then writes real files into a temporary directory to check the loader's return
 * value and the variable together. Most loader tests seed that variable with 77, so a call that
 * must not store anything can be told apart from one that stored zero.
 */
#include "ads/applovin/memory_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "support/test_runtime.h"

namespace ringside::applovin {
namespace {

namespace fs = std::filesystem;
using Kind = MemoryInfo::Parsed::Kind;

struct ParseCase {
  const char* name;
  std::string content;
  Kind kind;
  // Compared only when kind is Value, so the NoLine and Malformed rows can leave it at 0.
  std::int32_t kilobytes = 0;
};

TEST(MemoryInfoParse, Table) {
  // The rows expect spaces to be ignored in both key and figure, so "1 234" reads as 1234, while
  // tabs and line breaks still split the key. One malformed MemAvailable line spoils the whole
  // result, whether it stands before or after a good one. The last row passes its length, 23,
  // because the string constructor would otherwise stop at the first NUL.
  const ParseCase cases[] = {
      {"kernel layout",
       "MemTotal:       24680652 kB\nMemFree:        24084068 kB\n"
       "MemAvailable:   24334424 kB\nBuffers:            1940 kB\n",
       Kind::Value, 24334424},
      {"empty", "", Kind::NoLine},
      {"no such line", "MemTotal: 5 kB\nMemFree: 6 kB\n", Kind::NoLine},
      {"case folded", "MEMAVAILABLE:123", Kind::Value, 123},
      {"spaces inside key and figure", "Mem Available: 1 234 kB", Kind::Value, 1234},
      {"a tab is not a space", "Mem\tAvailable: 5 kB", Kind::NoLine},
      {"tab before figure", "MemAvailable:\t5 kB", Kind::Value, 5},
      {"key split over lines", "MemAvail\nable: 5 kB", Kind::NoLine},
      {"key inside a longer word", "xMemAvailableX 5", Kind::Value, 5},
      {"key after a false start", "MeMemAvailable: 5", Kind::Value, 5},
      {"first digits of the line win", "7 MemAvailable: 9 kB", Kind::Value, 7},
      {"leading zeros", "MemAvailable: 000123 kB", Kind::Value, 123},
      {"more zeros than 32 bits hold", "MemAvailable: 0000000000000000000042", Kind::Value, 42},
      {"largest 32-bit figure", "MemAvailable: 2147483647 kB", Kind::Value, 2147483647},
      {"one past 32 bits", "MemAvailable: 2147483648 kB", Kind::Malformed},
      {"far past 32 bits", "MemAvailable: 99999999999 kB", Kind::Malformed},
      {"no digits", "MemAvailable: kB\n", Kind::Malformed},
      {"only non-ASCII digits", "MemAvailable: \xd9\xa3 kB", Kind::Malformed},
      {"last line wins", "MemAvailable: 1\nMemFree: 3\nMemAvailable: 2\n", Kind::Value, 2},
      {"later line malformed", "MemAvailable: 1\nMemAvailable: x\n", Kind::Malformed},
      {"earlier line malformed", "MemAvailable: x\nMemAvailable: 2\n", Kind::Malformed},
      {"CRLF endings", "MemFree: 1 kB\r\nMemAvailable: 5 kB\r\n", Kind::Value, 5},
      {"lone CR does not end a line", "MemFree: 3\rMemAvailable: 9", Kind::Value, 3},
      {"NUL and 0xFF bytes", std::string("\xff\0MemAvailable:\0 12\xff\n\0\0", 23), Kind::Value, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = MemoryInfo::ParseMemAvailable(c.content);
    EXPECT_EQ(r.kind, c.kind);
    if (c.kind == Kind::Value) {
      EXPECT_EQ(r.kilobytes, c.kilobytes);
    }
  }
}

class MemoryInfoFile : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  fs::path Write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of this
    // statement, so the content is on file before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  ringside::testing::TempDir tmp_;
  fs::path dir_;
};

TEST_F(MemoryInfoFile, SuccessStoresTheFigureOrLeavesItWhenThereIsNone) {
  std::int32_t v = 77;
  EXPECT_TRUE(MemoryInfo::LoadMemoryInfo(Write("a", "MemTotal: 9 kB\nMemAvailable:  123 kB\n"), v));
  EXPECT_EQ(v, 123);

  // Set back to 77 after the 123 above, so that finding 77 again proves nothing was stored.
  v = 77;
  EXPECT_TRUE(MemoryInfo::LoadMemoryInfo(Write("b", "MemTotal: 9 kB\n"), v));
  EXPECT_EQ(v, 77);
  EXPECT_TRUE(MemoryInfo::LoadMemoryInfo(Write("c", ""), v));
  EXPECT_EQ(v, 77);
}

TEST_F(MemoryInfoFile, FailureLeavesTheFigureAsBeforeTheCall) {
  const struct {
    const char* name;
    fs::path path;
  } failures[] = {
      {"missing", dir_ / "absent"},
      {"directory", dir_},
      // A valid line before the bad one must not leak through.
      {"malformed after a good line", Write("bad", "MemAvailable: 5 kB\nMemAvailable: 99999999999 kB\n")},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    std::int32_t v = 77;
    EXPECT_FALSE(MemoryInfo::LoadMemoryInfo(f.path, v));
    EXPECT_EQ(v, 77);
  }
}

TEST_F(MemoryInfoFile, FifoIsRefusedWithoutBlocking) {
  const fs::path fifo = dir_ / "fifo";
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a loader that
  // did so would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::int32_t v = 77;
  EXPECT_FALSE(MemoryInfo::LoadMemoryInfo(fifo, v));
  EXPECT_EQ(v, 77);
}

TEST_F(MemoryInfoFile, MultiMegabyteFileIsReadToTheEnd) {
  std::string big;
  while (big.size() < (std::size_t{5} << 20)) big += "Filler:          123456 kB\n";
  // The first and last lines carry different figures: a reader that stopped early in the 5 MiB of
  // filler would report 1 instead of 4242.
  big.insert(0, "MemAvailable: 1 kB\n");
  big += "MemAvailable: 4242 kB";  // the last line, without a newline
  std::int32_t v = 0;
  EXPECT_TRUE(MemoryInfo::LoadMemoryInfo(Write("big", big), v));
  EXPECT_EQ(v, 4242);
}

TEST_F(MemoryInfoFile, SizeCapIsInclusive) {
  // Sparse files of zeros: no MemAvailable line, so only the size decides.
  const auto sized = [&](const char* name, std::uintmax_t size) {
    const fs::path p = Write(name, "");
    fs::resize_file(p, size);
    return p;
  };
  std::int32_t v = 77;
  EXPECT_TRUE(MemoryInfo::LoadMemoryInfo(sized("at", MemoryInfo::kMaxFileBytes), v));
  EXPECT_FALSE(MemoryInfo::LoadMemoryInfo(sized("over", MemoryInfo::kMaxFileBytes + 1), v));
  EXPECT_EQ(v, 77);
}

TEST(MemoryInfoProc, ReadsTheKernelFigure) {
  if (!fs::exists("/proc/meminfo")) GTEST_SKIP() << "no /proc/meminfo here";
  // Starts below zero so that a load which succeeds without storing a figure fails the check.
  std::int32_t v = -1;
  ASSERT_TRUE(MemoryInfo::LoadMemoryInfo(v));
  EXPECT_GT(v, 0);
}

}  // namespace
}  // namespace ringside::applovin
