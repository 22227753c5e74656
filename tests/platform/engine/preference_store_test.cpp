/*
 * Checks a key-value store kept in an SQLite file by driving its public calls and then looking at
 * what a second open, the raw bytes or plain SQL can see. A fixture built anew for each test
 * supplies the folder and the log. The usual path is to write, let the store close at the end of a
 * scope, clear the log and open the same path again, so that the values read must have come from
 * the file. The log is part of what is checked: no entries after a reopen means the file was
 * accepted as it stood. Damage is prepared before an open, while kills and a full disk happen in
 * forked children, which report back through exit codes, a pipe or the files they leave.
 */
#include "platform/engine/preference_store.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "platform/engine/runtime.h"
#include "support/test_runtime.h"

namespace ringside::engine {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers that
// must tell the two apart need a separate exists check.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream closes when the function returns, so the bytes are in the file before a test opens
// the store. The parent folder must exist already: a failed open is not reported here.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Keeps Error entries only, so lines at other levels do not change the counts that tests assert.
// Tests that demand complete silence look at Entries() instead.
std::vector<std::string> Errors(const Log& log) {
  std::vector<std::string> out;
  for (const auto& e : log.Entries())
    if (e.level == LogLevel::Error) out.push_back(e.text);
  return out;
}

// Runs `body` in a forked child and returns its exit code (-signal when killed). The child
// never returns into the test framework.
int InChild(const std::function<int()>& body) {
  // The child works on a copy of the parent's memory. Whatever `body` changes in captured
  // variables is lost, and only its exit code and what it did to files come back.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Stays 99 when `body` throws, which sets an exception apart from the codes the bodies return.
    // Leaving through _exit also skips destructors and exit handlers copied from the parent, the
    // test framework's among them.
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Signals come back negated, so a child killed by signal 9 gives -9 and cannot be mistaken for
  // an exit code, which lies in 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// sqlite3_open creates the file if there is none, which is how the foreign databases below come
// into being. The ASSERT leaves only this helper, not the test that called it.
void Sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = tmp_.path(); }

  // The "data" folder does not exist when a test starts, so the first Open has to create it. Tests
  // can also remove the whole folder between cases without touching anything else under dir_.
  fs::path Path() const { return dir_ / "data" / kPreferenceFileName; }
  std::unique_ptr<PreferenceStore> Open() { return PreferenceStore::Open(Path(), log_); }
  // Clearing first means that the entries seen afterwards were logged from this open onwards. It
  // does not close an earlier store: callers end its scope or reset it first when they need the
  // file at rest.
  std::unique_ptr<PreferenceStore> Reopen() {
    log_.Clear();
    return Open();
  }

  ringside::testing::TempDir tmp_;
  fs::path dir_;
  // Stores are locals of the test bodies, so they are destroyed before this log is.
  Log log_;
};

TEST_F(PreferenceStoreTest, ValuesAndDefaultsSurviveReopen) {
  {
    auto prefs = Open();
    EXPECT_TRUE(fs::exists(Path()));  // folder and file created
    EXPECT_FALSE(prefs->HasKey("cash"));
    EXPECT_EQ(prefs->GetInt("cash"), 0);
    EXPECT_EQ(prefs->GetInt("cash", 7), 7);
    EXPECT_EQ(prefs->GetString("UCSM", "none"), "none");
    EXPECT_EQ(prefs->GetFloat("MusicVolume", 0.5f), 0.5f);

    prefs->SetInt("cash", 10);
    prefs->SetInt("cash", 250);  // overwrite
    prefs->SetInt("min", std::numeric_limits<int32_t>::min());
    prefs->SetInt("max", std::numeric_limits<int32_t>::max());
    prefs->SetString("UCSM", "0,1,4");
    prefs->SetString("empty", "");
    prefs->SetFloat("MusicVolume", 0.8f);
    prefs->SetFloat("negzero", -0.0f);
    prefs->SetFloat("inf", std::numeric_limits<float>::infinity());
    prefs->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(prefs->GetInt("cash"), 250);  // reads see writes at once
  }
  auto prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(prefs->GetInt("cash"), 250);
  EXPECT_EQ(prefs->GetInt("min"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(prefs->GetInt("max"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(prefs->GetString("UCSM"), "0,1,4");
  EXPECT_TRUE(prefs->HasKey("empty"));
  // The default differs from the stored value on purpose: getting "" rather than "def" shows that
  // an empty string is kept as a value and not treated as an absent key.
  EXPECT_EQ(prefs->GetString("empty", "def"), "");
  EXPECT_EQ(prefs->GetFloat("MusicVolume"), 0.8f);
  // -0.0f compares equal to 0.0f, so only the sign bit shows that it survived. The default of 1 is
  // positive, so a lost key fails here too.
  EXPECT_TRUE(std::signbit(prefs->GetFloat("negzero", 1)));
  EXPECT_EQ(prefs->GetFloat("inf"), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(prefs->GetFloat("nan")));
}

// A getter of the wrong type gives the default although HasKey stays true, so a default alone does
// not prove that a key is absent. The defaults of -1 and "d" match no stored value, which rules
// out a silent conversion.
TEST_F(PreferenceStoreTest, WrongTypeReadsAsDefaultAndSetReplacesType) {
  {
    auto prefs = Open();
    prefs->SetInt("i", 5);
    prefs->SetString("s", "12");
    prefs->SetFloat("f", 2.5f);
    prefs->SetInt("changes", 1);
    prefs->SetString("changes", "now a string");
  }
  auto prefs = Reopen();
  EXPECT_EQ(prefs->GetString("i", "d"), "d");
  EXPECT_EQ(prefs->GetFloat("i", -1), -1);
  EXPECT_EQ(prefs->GetInt("s", -1), -1);  // no "12" -> 12 conversion
  EXPECT_EQ(prefs->GetFloat("s", -1), -1);
  EXPECT_EQ(prefs->GetInt("f", -1), -1);
  EXPECT_EQ(prefs->GetString("f", "d"), "d");
  EXPECT_TRUE(prefs->HasKey("i") && prefs->HasKey("s") && prefs->HasKey("f"));
  EXPECT_EQ(prefs->GetInt("changes", -1), -1);
  EXPECT_EQ(prefs->GetString("changes"), "now a string");
}

TEST_F(PreferenceStoreTest, HostileKeysAndValuesAreStoredVerbatim) {
  using namespace std::string_literals;
  // The s suffix takes the literal's full length, so "a\0b"s has three characters and "\0"s has
  // one. Without it the strings would end at the first NUL and two of these keys would collapse
  // into others.
  const std::vector<std::string> texts = {
      ""s,
      "it's"s,
      "\"double\""s,
      "x'); DROP TABLE prefs; --"s,
      "a\0b"s,
      "a"s,  // must stay distinct from "a\0b"
      "\0"s,
      "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87 \xf0\x9f\xa5\x8a"s,  // Cyrillic and an emoji
      "\xff\xfe\x80 not utf-8"s,
      "%s%n%x ?1 :name @x $y"s,
      "line\nbreak\ttab\r"s,
      std::string(100000, 'k'),
  };
  {
    auto prefs = Open();
    for (size_t i = 0; i < texts.size(); ++i) {
      // Each text is used both as a key and as the value of its neighbour: key 0 holds text 1, and
      // the last key wraps round to text 0, the empty string. The "int:" keys put the same bytes
      // through the integer path.
      prefs->SetString(texts[i], texts[(i + 1) % texts.size()]);
      prefs->SetInt("int:" + texts[i], static_cast<int32_t>(i));
    }
  }
  auto prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("key #" + std::to_string(i));
    EXPECT_EQ(prefs->GetString(texts[i], "absent"), texts[(i + 1) % texts.size()]);
    EXPECT_EQ(prefs->GetInt("int:" + texts[i], -1), static_cast<int32_t>(i));
  }
  prefs.reset();
  // Nothing was spliced into SQL: exactly one row per key.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // Twelve texts give 24 rows, one string and one int key for each. Fewer would mean that two keys
  // were merged, for instance "a" and "a\0b".
  EXPECT_EQ(sqlite3_column_int(st, 0), static_cast<int>(2 * texts.size()));
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// A real store's bytes, closed cleanly (so everything is in the main file), with enough entries
// to span several pages.
std::string ValidStoreBytes(const fs::path& scratch) {
  Log log;
  {
    auto prefs = PreferenceStore::Open(scratch, log);
    // The values alone come to 300 * 200 = 60,000 bytes, so cutting the file in half loses whole
    // pages and not just unused space.
    for (int i = 0; i < 300; ++i) prefs->SetString("player" + std::to_string(i), std::string(200, 'v'));
    prefs->SetInt("cash", 900);
  }
  return ReadFile(scratch);
}

TEST_F(PreferenceStoreTest, DamagedOrForeignFileIsKeptAsideAndStoreStartsEmpty) {
  const std::string valid = ValidStoreBytes(dir_ / "scratch.sqlite3");
  // The fixed seed gives the same garbage on every run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::string garbage(8192, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());

  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  // The cases run from files that are not SQLite at all to sound databases that only lack the
  // expected marker or table shape. The 60-byte cut falls inside SQLite's 100-byte header, so that
  // file starts like a store but has no complete header.
  const std::vector<Case> cases = {
      {"truncated store", [&](const fs::path& p) { WriteFile(p, valid.substr(0, valid.size() / 2)); }},
      {"header cut short", [&](const fs::path& p) { WriteFile(p, valid.substr(0, 60)); }},
      {"random garbage", [&](const fs::path& p) { WriteFile(p, garbage); }},
      {"a newline", [](const fs::path& p) { WriteFile(p, "\n"); }},
      {"zero bytes", [](const fs::path& p) { WriteFile(p, std::string(512, '\0')); }},
      {"another program's database",
       [](const fs::path& p) {
         Sql(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('x', 1)");
       }},
      {"another program's table named prefs",
       [](const fs::path& p) { Sql(p, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value TEXT)"); }},
      {"our marker, wrong table shape",
       [&](const fs::path& p) {
         WriteFile(p, valid);
         Sql(p, "ALTER TABLE prefs ADD COLUMN extra");
       }},
      {"a -wal next to an empty file",
       [](const fs::path& p) {
         WriteFile(p, "");
         WriteFile(p.string() + "-wal", "someone's log");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Also removes the aside file of the previous case. Each case can therefore expect the name
    // ending in ".damaged-1".
    fs::remove_all(Path().parent_path());
    fs::create_directories(Path().parent_path());
    c.make(Path());
    const std::string original = ReadFile(Path());
    const fs::path wal = Path().string() + "-wal";
    // Has to be noted before the open, which may move the journal. An absent journal and an empty
    // one both read as "", so the contents alone would not tell whether there is one to look for.
    const bool had_wal = fs::exists(wal);
    const std::string original_wal = ReadFile(wal);
    const fs::path aside = Path().string() + ".damaged-1";

    log_.Clear();
    auto prefs = Open();
    const auto errors = Errors(log_);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], StartsWith("preference store " + Path().string() + " is damaged ("));
    EXPECT_THAT(errors[0], EndsWith("); kept as " + aside.string() + ", starting empty"));
    EXPECT_EQ(ReadFile(aside), original);
    if (had_wal) {
      EXPECT_EQ(ReadFile(aside.string() + "-wal"), original_wal);
    }
    EXPECT_FALSE(prefs->HasKey("cash"));
    EXPECT_FALSE(prefs->HasKey("player0"));

    prefs->SetInt("cash", 3);  // the fresh store works and persists
    prefs.reset();
    prefs = Reopen();
    EXPECT_TRUE(log_.Entries().empty());
    EXPECT_EQ(prefs->GetInt("cash"), 3);
  }
}

// The name with 1 is taken, so the main file and its journal must both move on to 2 and stay a
// matching pair: ".damaged-2" and ".damaged-2-wal".
TEST_F(PreferenceStoreTest, EarlierAsideFilesAreNeverOverwritten) {
  fs::create_directories(Path().parent_path());
  const fs::path first = Path().string() + ".damaged-1";
  WriteFile(first, "an earlier damaged store");
  WriteFile(Path(), "junk main file");
  WriteFile(Path().string() + "-wal", "junk wal");

  auto prefs = Open();
  const fs::path second = Path().string() + ".damaged-2";
  ASSERT_EQ(Errors(log_).size(), 1u);
  EXPECT_THAT(Errors(log_)[0], HasSubstr("kept as " + second.string()));
  EXPECT_EQ(ReadFile(first), "an earlier damaged store");
  EXPECT_EQ(ReadFile(second), "junk main file");
  EXPECT_EQ(ReadFile(second.string() + "-wal"), "junk wal");
  prefs->SetInt("cash", 1);
  EXPECT_EQ(prefs->GetInt("cash"), 1);
}

// A player who deletes the store to start over after a run was killed leaves its journal behind.
TEST_F(PreferenceStoreTest, ALeftoverJournalWithoutItsStoreOpensAsANewStore) {
  const fs::path wal = Path().string() + "-wal", shm = Path().string() + "-shm";
  // Leaving through _exit inside the body skips the store's destructor. A normal close of the last
  // connection would fold the journal into the main file and delete it, and there would be nothing
  // left over to test.
  ASSERT_EQ(InChild([this]() -> int {
              Log log;
              auto prefs = PreferenceStore::Open(Path(), log);
              prefs->SetInt("cash", 70);
              ::_exit(0);  // as if killed: the store never closes, its journal stays
            }),
            0);
  ASSERT_TRUE(fs::file_size(wal) > 0 && fs::exists(shm));
  fs::remove(Path());
  // Read before the reopen, which moves the journal to its aside name.
  const std::string old_wal = ReadFile(wal);

  auto prefs = Reopen();
  const auto errors = Errors(log_);
  ASSERT_EQ(errors.size(), 1u);
  const std::string aside = Path().string() + ".damaged-1";
  EXPECT_EQ(errors[0], "preference store " + Path().string() + " is missing but its journal is there; kept as " +
                           aside + "-wal and " + aside + "-shm, starting empty");
  EXPECT_TRUE(ReadFile(aside + "-wal") == old_wal);
  EXPECT_TRUE(fs::exists(aside + "-shm"));
  EXPECT_FALSE(prefs->HasKey("cash"));
  prefs->SetInt("levels", 2);
  prefs.reset();
  prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(prefs->GetInt("levels"), 2) << "saving works again";
}

// SQLite needs its shared-memory file; anything else in its place is found when the store opens,
// not by every write that follows.
TEST_F(PreferenceStoreTest, AShmThatIsNotARegularFileIsReportedAtOpen) {
  const fs::path shm = Path().string() + "-shm";
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a folder", [&] { fs::create_directory(shm); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(shm.c_str(), 0600), 0); }},
      {"a link to a file",
       [&] {
         WriteFile(dir_ / "elsewhere", "");
         fs::create_symlink(dir_ / "elsewhere", shm);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path().parent_path());
    // The temporary store is destroyed at the end of this statement. The clean close leaves a
    // valid file holding 5 and frees the -shm name for c.make() to occupy.
    Open()->SetInt("cash", 5);
    c.make();

    auto prefs = Reopen();
    const auto errors = Errors(log_);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "preference store " + Path().string() + " cannot be used (" + shm.string() +
                             " is not a regular file); running in memory only, changes will not be saved");
    // The fallback starts empty: it gives 0 and not the 5 that the file holds.
    EXPECT_EQ(prefs->GetInt("cash"), 0);
    prefs->SetInt("cash", 6);
    EXPECT_EQ(prefs->GetInt("cash"), 6);
    EXPECT_EQ(Errors(log_).size(), 1u) << "no further line for each write";
    // Writes to a fallback store count as unsaved, whereas a store opened with OpenInMemory
    // reports 0, because nothing was meant to be saved there.
    EXPECT_EQ(prefs->unsaved_writes(), 1u);
    // symlink_status does not follow links. A plain status check would call the link to
    // "elsewhere" a regular file and fail that case.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(shm))) << "left as it was";
  }
}

TEST_F(PreferenceStoreTest, UnusableFolderFallsBackToMemory) {
  const fs::path blocker = dir_ / "data";
  WriteFile(blocker, "a file where the folder should be");

  auto prefs = Open();
  const auto errors = Errors(log_);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], StartsWith("preference store " + Path().string()));
  EXPECT_THAT(errors[0], HasSubstr("memory only"));
  prefs->SetInt("cash", 40);
  prefs->SetString("UCSM", "1");
  EXPECT_EQ(prefs->GetInt("cash"), 40);
  EXPECT_EQ(prefs->GetString("UCSM"), "1");
  EXPECT_EQ(ReadFile(blocker), "a file where the folder should be");
}

// Both handles are open before either writes, so neither can have loaded the other's values at
// open. The file must end up with the merge: "levels" from a, "UCSM" from b, and "cash" from a,
// which wrote it after b.
TEST_F(PreferenceStoreTest, TwoHandlesInOneProcessShareTheFile) {
  {
    auto a = Open();
    auto b = Open();
    a->SetInt("levels", 1);
    b->SetInt("cash", 20);
    a->SetInt("cash", 30);  // last write wins on disk
    b->SetString("UCSM", "0");
  }
  auto prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(prefs->GetInt("levels"), 1);
  EXPECT_EQ(prefs->GetInt("cash"), 30);
  EXPECT_EQ(prefs->GetString("UCSM"), "0");
}

TEST_F(PreferenceStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 150;
  auto writer = [this](const std::string& prefix) {
    Log log;
    auto prefs = PreferenceStore::Open(Path(), log);
    for (int i = 0; i < kWrites; ++i) {
      prefs->SetInt(prefix + std::to_string(i), i);
      prefs->SetString("shared", prefix);
    }
    return static_cast<int>(Errors(log).size());
  };
  // The fork comes before either side opens the store, so each process makes its own connection.
  // An SQLite connection must not be carried across a fork.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(writer("child"));
  const int parent_errors = writer("parent");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "errors logged by the child";
  EXPECT_EQ(parent_errors, 0);

  auto prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  for (int i = 0; i < kWrites; ++i) {
    EXPECT_EQ(prefs->GetInt("child" + std::to_string(i), -1), i);
    EXPECT_EQ(prefs->GetInt("parent" + std::to_string(i), -1), i);
  }
  EXPECT_THAT(prefs->GetString("shared"), ::testing::AnyOf("child", "parent"));
}

// A writer killed at a random moment: the store holds the last acknowledged "cash" or the one
// after it (committed, not yet acknowledged), and opens cleanly.
TEST_F(PreferenceStoreTest, KilledWriterLosesNoAcknowledgedWrite) {
  // A new seed each run varies the moments of the kill. The trace puts it into any failure
  // message, so the same delays can be drawn again.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(1000, 15000);

  int32_t stored = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      Log log;
      auto prefs = PreferenceStore::Open(Path(), log);
      if (!Errors(log).empty()) ::_exit(2);
      // Continues from the value on disk, so "cash" counts up across rounds. Each value goes into
      // the pipe only after SetInt has returned, which is what makes it acknowledged. Exit codes
      // 2, 3 and 4 name the step that failed.
      for (int32_t v = prefs->GetInt("cash") + 1;; ++v) {
        prefs->SetInt("cash", v);
        if (prefs->GetInt("cash") != v) ::_exit(3);
        if (::write(fds[1], &v, sizeof v) != sizeof v) ::_exit(4);
      }
    }
    ::close(fds[1]);

    std::string acks;
    // Returns false both when nothing arrives in time and at end of file. The second needs the
    // parent to have closed its own copy of the write end, otherwise the pipe would never report
    // its end.
    auto read_some = [&](int timeout_ms) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return false;
      char buf[4096];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) return false;
      acks.append(buf, static_cast<size_t>(n));
      return true;
    };
    // Reading during the wait matters: a full pipe would block the child in write, and the kill
    // would then hit an idle process instead of one that is storing values.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(rng));
    while (std::chrono::steady_clock::now() < deadline) read_some(1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    // Collects acknowledgements still in the pipe after the child is dead. Missing them would make
    // `acked` too low and fail the comparison with "cash".
    while (read_some(0)) {
    }
    ::close(fds[0]);

    // If the child died before its first acknowledgement, the value from the previous round is
    // still the last one known. Otherwise the last whole integer counts: with 10 bytes, 10 / 4 - 1
    // = 1, so the copy starts at offset 4 and the two trailing bytes are ignored.
    int32_t acked = stored;
    if (acks.size() >= sizeof acked)
      std::memcpy(&acked, acks.data() + (acks.size() / sizeof acked - 1) * sizeof acked, sizeof acked);

    auto prefs = Reopen();
    EXPECT_TRUE(log_.Entries().empty());
    const int32_t cash = prefs->GetInt("cash");
    EXPECT_TRUE(cash == acked || cash == acked + 1) << "cash " << cash << ", acknowledged " << acked;
    ASSERT_GE(cash, stored);
    stored = cash;
  }
  EXPECT_GT(stored, 0);
  // A single file set aside in any of the rounds would still be in the folder here.
  for (const auto& entry : fs::directory_iterator(Path().parent_path()))
    EXPECT_THAT(entry.path().string(), Not(HasSubstr(".damaged-")));
}

// A reader that keeps values looks again when the count moves: every Set moves it, reads do not.
TEST_F(PreferenceStoreTest, TheChangeCountMovesWithEverySetAndNoRead) {
  Log log;
  std::unique_ptr<PreferenceStore> stores[] = {PreferenceStore::Open(Path(), log), PreferenceStore::OpenInMemory(log)};
  for (const auto& prefs : stores) {
    const std::uint64_t start = prefs->changes();
    prefs->GetInt("cash");
    prefs->HasKey("levels");
    EXPECT_EQ(prefs->changes(), start);
    prefs->SetInt("cash", 100);
    prefs->SetInt("cash", 100);  // the same value again still counts: it was written
    prefs->SetInts({{"cash", 200}, {"levels", 1}});
    prefs->SetString("UCSM", "x");
    // The count moves by one for each value, not for each call: 1 + 1 + 2 for the batch + 1 = 5.
    EXPECT_EQ(prefs->changes(), start + 5);
    EXPECT_EQ(prefs->unsaved_writes(), 0u) << "a healthy disk, or a store meant not to save";
  }
}

// A simulated player's store, opened for its process alone: every write still its own synced
// commit, no shared index beside the file, and all of it there for whoever opens the file next.
TEST_F(PreferenceStoreTest, APrivateStoreSavesAsASharedOneAndLeavesTheSameFile) {
  {
    auto prefs = PreferenceStore::Open(Path(), log_, PreferenceStore::Access::kPrivate);
    prefs->SetInt("cash", 100);
    prefs->SetInts({{"cash", 150}, {"levels", 1}});
    prefs->SetString("UCSM", "x");
    // A batch is a single commit, so three calls give 3 although they write four values.
    EXPECT_EQ(prefs->commits(), 3u);
    // Checked while the store is still open, since a clean close removes the file in shared mode
    // as well and a later check would prove nothing.
    EXPECT_FALSE(fs::exists(fs::path(Path().string() + "-shm")));
    EXPECT_TRUE(Errors(log_).empty());
  }
  auto prefs = Reopen();
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(prefs->GetInt("cash"), 150);
  EXPECT_EQ(prefs->GetInt("levels"), 1);
  EXPECT_EQ(prefs->GetString("UCSM"), "x");
}

// A write of what the file already holds needs no commit; anything else that differs, down to a
// float's sign or a NaN, still reaches the disk.
TEST_F(PreferenceStoreTest, AWriteOfWhatTheFileHoldsCommitsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::function<void(PreferenceStore&)> write;
    std::uint64_t commits;
  } cases[] = {
      {"the same int", [](PreferenceStore& p) { p.SetInt("cash", 100); }, 0},
      {"another int", [](PreferenceStore& p) { p.SetInt("cash", 101); }, 1},
      {"the same string", [](PreferenceStore& p) { p.SetString("UCSM", "x"); }, 0},
      {"the same float", [](PreferenceStore& p) { p.SetFloat("volume", 0.0f); }, 0},
      {"minus zero for zero", [](PreferenceStore& p) { p.SetFloat("volume", -0.0f); }, 1},
      {"NaN again", [nan](PreferenceStore& p) { p.SetFloat("odd", nan); }, 1},
      {"the int as a float", [](PreferenceStore& p) { p.SetFloat("levels", 2.0f); }, 1},
      {"a batch of the same", [](PreferenceStore& p) { p.SetInts({{"cash", 100}, {"levels", 2}}); }, 0},
      {"a batch with one new", [](PreferenceStore& p) { p.SetInts({{"cash", 100}, {"levels", 3}}); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Path().parent_path());
    {
      auto prefs = Open();
      prefs->SetInts({{"cash", 100}, {"levels", 2}});
      prefs->SetString("UCSM", "x");
      prefs->SetFloat("volume", 0.0f);
      prefs->SetFloat("odd", nan);
    }
    // The commit count starts at 0 for a newly opened store, so the writes that prepared the file
    // are not part of the number expected below.
    auto prefs = Reopen();
    const std::uint64_t changes = prefs->changes();
    c.write(*prefs);
    EXPECT_EQ(prefs->commits(), c.commits);
    EXPECT_GT(prefs->changes(), changes) << "still a write to whoever watches the store";
    const auto again = Reopen();
    // Joining both getters compares type and value at once. An int "cash" of 100 reads as "-" and
    // "100", giving "-100", while the string "x" gives "x-1".
    for (const char* key : {"cash", "levels", "UCSM"})
      EXPECT_EQ(again->GetString(key, "-") + std::to_string(again->GetInt(key, -1)),
                prefs->GetString(key, "-") + std::to_string(prefs->GetInt(key, -1)));
    // Compares bits because -0.0f == 0.0f would hold even if the changed sign had never reached
    // the file.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(again->GetFloat("volume")),
              std::bit_cast<std::uint32_t>(prefs->GetFloat("volume")));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(again->GetFloat("levels", -1)),
              std::bit_cast<std::uint32_t>(prefs->GetFloat("levels", -1)));
  }
}

// A full disk, made with a real file size limit in a child (SIGXFSZ ignored, so a write past it
// fails as on a full disk). The game keeps playing on what it wrote; the file keeps what it had
// until the disk takes a write again, and then takes every held value at once.
TEST_F(PreferenceStoreTest, AFullDiskHoldsWritesInMemoryUntilTheDiskTakesThemAgain) {
  const std::string big(2 * 1024 * 1024, 'x');  // far past the limit: no write gets through
  const struct {
    const char* name;
    // Frees the space (or not) and makes the store try again.
    std::function<void(Runtime&, rlimit)> free;
    int saved;  // the writes the store then says it saved; 0: the disk stays full to the end
  } cases[] = {
      {"the next write",
       [](Runtime& rt, rlimit old) {
         ::setrlimit(RLIMIT_FSIZE, &old);
         rt.prefs().SetInt("RateUs", 1);
       },
       4},
      {"the application pausing",
       [](Runtime& rt, rlimit old) {
         ::setrlimit(RLIMIT_FSIZE, &old);
         rt.NotifyApplicationPause(true);
       },
       3},
      {"the application quitting",
       [](Runtime& rt, rlimit old) {
         ::setrlimit(RLIMIT_FSIZE, &old);
         rt.NotifyApplicationQuit();
       },
       3},
      {"never",
       [](Runtime& rt, rlimit) {
         rt.NotifyApplicationPause(true);
         rt.NotifyApplicationQuit();
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path().parent_path());
    {
      auto prefs = Open();
      prefs->SetInts({{"levels", 4}, {"cash", 1000}});
      prefs->SetString("UCSM", "before");
    }
    // Test assertions made in the child would not reach the parent, so each check returns its own
    // code from 10 to 15. The limit is also set in the child alone, which leaves the parent free
    // to reopen the file normally.
    const int code = InChild([&]() -> int {
      ::signal(SIGXFSZ, SIG_IGN);
      Runtime rt({.data_dir = Path().parent_path()});
      PreferenceStore& prefs = rt.prefs();
      rlimit old{};
      ::getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      // Lowers only the soft limit to 256 KiB. The hard limit stays as it was, so the cases can
      // put the old value back without special rights.
      small.rlim_cur = 256 * 1024;
      ::setrlimit(RLIMIT_FSIZE, &small);

      const std::uint64_t changes = prefs.changes();
      prefs.SetString("UCSM", big);
      prefs.SetInts({{"levels", 5}, {"cash", 1500}});  // a payout, held whole behind the first
      prefs.SetInt("cash", 1550);
      if (prefs.GetString("UCSM") != big || prefs.GetInt("levels") != 5 || prefs.GetInt("cash") != 1550)
        return 10;                                    // the game reads what it wrote
      // Changes count values, 1 + 2 + 1 = 4, while unsaved writes count calls, so the batch is one
      // of the 3 held. That is also why a further SetInt brings the saved total to 4 in the first
      // case.
      if (prefs.changes() != changes + 4) return 11;  // a reader looks again
      if (prefs.unsaved_writes() != 3 || prefs.RetryUnsaved()) return 12;
      const auto errors = Errors(rt.log());
      if (errors.size() != 1 || errors[0].find("could not save \"UCSM\"") == std::string::npos ||
          errors[0].find("progress is no longer being saved") == std::string::npos)
        return 13;  // one line, however many writes fail

      c.free(rt, old);
      if (prefs.unsaved_writes() != (c.saved ? 0u : 3u)) return 14;
      const std::string again = "preference store " + Path().string() + ": progress is being saved again (" +
                                std::to_string(c.saved) + " writes held in memory saved)";
      // The recovery line must appear once, or not at all if the disk stays full. The error count
      // stays at 1 in both cases, so neither the recovery nor the failed retries add an error.
      if (rt.log().Count(again) != (c.saved ? 1 : 0) || Errors(rt.log()).size() != 1) return 15;
      return 0;
    });
    ASSERT_EQ(code, 0);
    auto prefs = Reopen();
    EXPECT_TRUE(log_.Entries().empty());
    if (c.saved == 0) {  // what was on disk is all there, none of it half-written
      EXPECT_EQ(prefs->GetString("UCSM"), "before");
      EXPECT_EQ(prefs->GetInt("levels"), 4);
      EXPECT_EQ(prefs->GetInt("cash"), 1000);
    } else {
      EXPECT_EQ(prefs->GetString("UCSM"), big);
      EXPECT_EQ(prefs->GetInt("levels"), 5);
      // The held writes must be applied in the order they were made: the batch set 1500 and the
      // later write 1550, so any other order would leave the wrong amount.
      EXPECT_EQ(prefs->GetInt("cash"), 1550);
    }
  }
}

}  // namespace
}  // namespace ringside::engine
