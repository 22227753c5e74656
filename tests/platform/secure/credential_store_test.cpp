/*
 * Runs the credential store against a temporary folder and checks both what it answers and what it
 * leaves on disk. The fixture names a data folder for the store, while the helpers read, overwrite
 * and list its files behind its back. Most values are written by one store object and read by
 * another, so they must come from the files and not from memory. Log entries are shared by the
 * stores of a test, so the log is cleared before a step whose messages are to be judged.
 */
#include "platform/secure/credential_store.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include "support/test_runtime.h"

namespace ringside::secure {
namespace {

namespace fs = std::filesystem;

const std::string kName = "GraphQLToken";
// The middle part is a plain marker: a search for SECRET finds the value even if only that piece
// reached a log line, a file or an exception text.
const std::string kSecret = "eyJhbGciOiJIUzI1NiJ9.SECRET-PAYLOAD.sig";

// A file that cannot be opened reads as an empty string, so a check that some text is not in it
// passes too. Pair such a check with one on size or content.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Truncating keeps the mode of an existing file, so a test that damages a file this way changes
// its bytes and not its permissions.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// lstat looks at a link itself and not at its target, and the mask drops the file type, leaving
// only the nine permission bits.
unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Lists one level only. A folder that does not exist makes the iterator throw, so a missing folder
// cannot pass for an empty one.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class CredentialStoreTest : public ::testing::Test {
 public:  // the damage table reaches in through a reference
  // Only works out the paths. The data folder is not created, because tests check that reading and
  // refused names do not create it either.
  void SetUp() override {
    root_ = tmp_.path();
    data_ = root_ / "data";
  }

  // No log line, error or not, may carry the secret or a piece of it.
  void ExpectLogClean() {
    for (const auto& e : log_.Entries()) {
      EXPECT_EQ(e.text.find("SECRET"), std::string::npos) << "a log line leaks the secret";
    }
  }

  // Must follow the store's own naming, since tests damage, copy and replace the file at this path
  // directly.
  fs::path Sealed(const std::string& name = kName) const { return data_ / "credentials" / (name + ".sealed"); }
  fs::path KeyFile() const { return data_ / "credentials" / "store.key"; }

  ringside::testing::TempDir tmp_;
  fs::path root_, data_;
  engine::Log log_;
};

TEST_F(CredentialStoreTest, ValuesSurviveANewStoreAndRemoveForgetsThem) {
  {
    CredentialStore store(data_, log_);
    EXPECT_EQ(store.Get(kName), std::nullopt);
    EXPECT_FALSE(fs::exists(data_)) << "reading must not create anything";
    // Written twice so that the read below tells replacing from keeping: it must give the second
    // value, not "first".
    store.Set(kName, "first");
    store.Set(kName, kSecret);
    store.Set("Empty", "");
    // The length is given because a string built from the bare literal would stop at its leading
    // zero byte.
    store.Set("Binary", std::string("\0\xff\n\"", 4));
  }
  {
    CredentialStore store(data_, log_);
    EXPECT_EQ(store.Get(kName), kSecret);
    EXPECT_EQ(store.Get("Empty"), "") << "an empty value is not an absent one";
    EXPECT_EQ(store.Get("Binary"), std::string("\0\xff\n\"", 4));
    EXPECT_EQ(store.Get("Other"), std::nullopt);
    store.Remove(kName);
    store.Remove(kName);  // removing what is not there is fine
  }
  CredentialStore store(data_, log_);
  EXPECT_EQ(store.Get(kName), std::nullopt);
  EXPECT_EQ(store.Get("Empty"), "");
  // Reading an absent name and removing it twice are ordinary events, so not even a warning is
  // expected.
  EXPECT_TRUE(log_.Entries().empty());

  // The limit is inclusive: exactly kMaxValueBytes is stored, one byte more is refused, and the
  // value already there must outlive the refusal.
  const std::string longest(CredentialStore::kMaxValueBytes, 'v');
  store.Set("Long", longest);
  EXPECT_EQ(store.Get("Long"), longest);
  EXPECT_THROW(store.Set("Long", longest + "v"), std::invalid_argument);
  EXPECT_EQ(store.Get("Long"), longest) << "a refused write loses nothing";
}

TEST_F(CredentialStoreTest, FilesAreForTheOwnerOnlyAndLeftTidy) {
  const mode_t old_mask = ::umask(0);  // the store must not rely on the caller's umask
  {
    CredentialStore store(data_, log_);
    store.Set(kName, kSecret);
    // The second write takes the path where key and sealed file already exist, so the listing
    // below covers replacing as well as creating.
    store.Set(kName, kSecret);
  }
  ::umask(old_mask);
  EXPECT_EQ(Mode(data_ / "credentials"), 0700u);
  EXPECT_EQ(Mode(KeyFile()), 0600u);
  EXPECT_EQ(Mode(Sealed()), 0600u);
  EXPECT_EQ(Names(data_ / "credentials"), (std::set<std::string>{"store.key", kName + ".sealed"}))
      << "no temporary file is left behind";
  EXPECT_EQ(fs::file_size(KeyFile()), 32u);

  // Looser modes found later are tightened, with a warning.
  fs::permissions(KeyFile(), fs::perms(0644));
  fs::permissions(data_ / "credentials", fs::perms(0755));
  CredentialStore store(data_, log_);
  store.Set(kName, kSecret);
  EXPECT_EQ(Mode(KeyFile()), 0600u);
  EXPECT_EQ(Mode(data_ / "credentials"), 0700u);
  EXPECT_EQ(store.Get(kName), kSecret);
  // One warning for the key file (0644 to 0600) and one for the folder (0755 to 0700). The Get
  // after the Set finds both already tightened and adds none.
  EXPECT_EQ(log_.Entries().size(), 2u);
  for (const auto& e : log_.Entries()) EXPECT_EQ(e.level, engine::LogLevel::Warning) << e.text;
  ExpectLogClean();

  // A run that only reads gets the same care...
  log_.Clear();
  fs::permissions(data_ / "credentials", fs::perms(0777));
  EXPECT_EQ(CredentialStore(data_, log_).Get(kName), kSecret);
  EXPECT_EQ(Mode(data_ / "credentials"), 0700u);
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0].level, engine::LogLevel::Warning);
  // ...and does not read through a folder that is a link to somewhere else.
  log_.Clear();
  // The moved folder still holds a good key and value, so a store that followed the link would
  // answer the secret here instead of nothing.
  fs::rename(data_ / "credentials", root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", data_ / "credentials");
  EXPECT_EQ(CredentialStore(data_, log_).Get(kName), std::nullopt);
  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0].text, "Credential \"GraphQLToken\" reads as absent: the credential folder " +
                                        (data_ / "credentials").string() +
                                        " is not a folder of this user; it is left as it is.");
}

TEST_F(CredentialStoreTest, EveryWriteSealsWithAFreshNonce) {
  CredentialStore store(data_, log_);
  // The same value is sealed twice under the same key, so any difference between the two files has
  // to come from the nonce.
  store.Set(kName, kSecret);
  const std::string first = ReadFile(Sealed());
  store.Set(kName, kSecret);
  const std::string second = ReadFile(Sealed());

  // The layout is a 4-byte format tag, a 24-byte nonce, then the sealed value, 16 bytes longer
  // than the plain one: 83 bytes for this 39-byte secret. It is an ASSERT because substr below
  // throws on a file that is too short.
  ASSERT_EQ(first.size(), 4 + 24 + 16 + kSecret.size());
  EXPECT_EQ(first.substr(0, 4), "RSC1");
  EXPECT_NE(first.substr(4, 24), second.substr(4, 24)) << "the nonce was reused";
  EXPECT_NE(first.substr(28), second.substr(28));
  for (const std::string& bytes : {first, second, ReadFile(KeyFile())}) {
    EXPECT_EQ(bytes.find("SECRET"), std::string::npos) << "the value is stored in clear";
  }
}

TEST_F(CredentialStoreTest, DamagedValuesReadAsAbsentAndTheLogSaysWhich) {
  struct Case {
    const char* name;
    // Takes the fixture as an argument, so the table can be built from lambdas that capture
    // nothing of the test.
    std::function<void(CredentialStoreTest&)> damage;
    const char* logged;  // part of the one error line expected
  };
  // Turns a change to a string into a read, change and write back of the sealed file. The change
  // is captured by value because the returned function outlives this call.
  const auto edit = [](auto change) {
    return [change](CredentialStoreTest& t) {
      std::string bytes = ReadFile(t.Sealed());
      change(bytes);
      WriteFile(t.Sealed(), bytes);
    };
  };
  // Offsets follow the sealed layout: byte 10 lies in the nonce (4 to 27), byte 30 in what
  // follows, and a cut to 20 bytes ends inside the nonce. One byte more or less leaves the header
  // whole, so there it is the unsealing that must fail.
  const Case cases[] = {
      {"nonce flipped", edit([](std::string& b) { b[10] ^= 1; }), "damaged or was sealed with another key"},
      {"ciphertext flipped", edit([](std::string& b) { b[30] ^= 0x80; }), "damaged or was sealed with another key"},
      {"tag flipped", edit([](std::string& b) { b.back() ^= 1; }), "damaged or was sealed with another key"},
      {"one byte short", edit([](std::string& b) { b.pop_back(); }), "damaged or was sealed with another key"},
      {"one byte extra", edit([](std::string& b) { b += 'x'; }), "damaged or was sealed with another key"},
      {"cut inside the header", edit([](std::string& b) { b.resize(20); }), "is damaged"},
      {"empty file", edit([](std::string& b) { b.clear(); }), "is damaged"},
      {"wrong format tag", edit([](std::string& b) { b[0] = 'X'; }), "is damaged"},
      {"copied from another name",
       [](CredentialStoreTest& t) {
         // The copied file is intact and sealed with the same key; only the name differs. Refusing
         // it means the name has to be part of what is sealed.
         CredentialStore(t.data_, t.log_).Set("Other", "other value");
         fs::copy_file(t.Sealed("Other"), t.Sealed(), fs::copy_options::overwrite_existing);
       },
       "damaged or was sealed with another key"},
      {"another key",
       [](CredentialStoreTest& t) {
         // A key of the right length gets past a size check, so the failure has to come from
         // unsealing. The truncated key below covers the other path.
         unsigned char key[32];
         randombytes_buf(key, sizeof key);
         WriteFile(t.KeyFile(), std::string(reinterpret_cast<char*>(key), sizeof key));
       },
       "damaged or was sealed with another key"},
      {"key truncated", [](CredentialStoreTest& t) { WriteFile(t.KeyFile(), "short"); }, "without its key"},
      {"key missing", [](CredentialStoreTest& t) { fs::remove(t.KeyFile()); }, "without its key"},
      {"a FIFO in its place",
       [](CredentialStoreTest& t) {
         // Opening a FIFO for reading normally waits for a writer. A store that did so would hang
         // this test rather than fail it.
         fs::remove(t.Sealed());
         ASSERT_EQ(::mkfifo(t.Sealed().c_str(), 0600), 0);
       },
       "is damaged"},
      {"a link in its place",
       [](CredentialStoreTest& t) {
         // The link leads to a perfectly good copy, so following it would return the secret and
         // show up as a failure.
         fs::copy_file(t.Sealed(), t.root_ / "elsewhere");
         fs::remove(t.Sealed());
         fs::create_symlink(t.root_ / "elsewhere", t.Sealed());
       },
       "cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log_.Clear();
    CredentialStore(data_, log_).Set(kName, kSecret);
    c.damage(*this);
    // Drops whatever the setup and the damage step logged, so the lines searched below come from
    // the read alone.
    log_.Clear();

    CredentialStore store(data_, log_);
    EXPECT_EQ(store.Get(kName), std::nullopt);
    // One line has to meet all three conditions: error level, the credential's name and the text
    // of the case. Other lines beside it are allowed.
    bool said_which = false;
    for (const auto& e : log_.Entries()) {
      said_which = said_which || (e.level == engine::LogLevel::Error &&
                                  e.text.find("Credential \"GraphQLToken\"") != std::string::npos &&
                                  e.text.find(c.logged) != std::string::npos);
    }
    EXPECT_TRUE(said_which) << (log_.Entries().empty() ? std::string("nothing logged") : log_.Entries()[0].text);
    ExpectLogClean();

    // The store recovers: a new value can be saved and read back.
    store.Set(kName, "fresh");
    // Read by another store, so the new value must be on disk under a key that can be loaded
    // again, also in the cases that spoiled the key.
    EXPECT_EQ(CredentialStore(data_, log_).Get(kName), "fresh");
  }
}

TEST_F(CredentialStoreTest, ADamagedKeyIsKeptAsideWhenReplaced) {
  CredentialStore(data_, log_).Set(kName, kSecret);
  WriteFile(KeyFile(), "short");
  CredentialStore store(data_, log_);
  store.Set(kName, "fresh");
  EXPECT_EQ(store.Get(kName), "fresh");
  int aside = 0;
  for (const std::string& n : Names(data_ / "credentials")) {
    // rfind with position 0 matches only at the start of the name, which makes it a prefix test;
    // the rest of the name is left open.
    if (n.rfind("store.key.damaged-", 0) == 0) {
      ++aside;
      EXPECT_EQ(ReadFile(data_ / "credentials" / n), "short");
    }
  }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(fs::file_size(KeyFile()), 32u);
  ExpectLogClean();
}

TEST_F(CredentialStoreTest, NamesCannotReachOutsideTheFolder) {
  CredentialStore store(data_, log_);
  // The zero-byte name needs its length spelled out. The last entry, 65 characters, is one longer
  // than the longest name accepted below.
  const std::string hostile[] = {
      "",
      ".",
      "..",
      "../escape",
      "a/b",
      "/tmp/escape",
      "a\\b",
      std::string("a\0b", 3),
      "a.sealed",
      "store.key",
      " ",
      "caf\xc3\xa9",
      std::string(65, 'n'),
  };
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    EXPECT_THROW(store.Set(name, kSecret), std::invalid_argument);
    // Get throws as well, so a bad name is not mistaken for a credential that is merely absent.
    EXPECT_THROW(store.Get(name), std::invalid_argument);
    EXPECT_THROW(store.Remove(name), std::invalid_argument);
  }
  // Even the data folder is missing from the root, so names must be checked before any folder is
  // made.
  EXPECT_EQ(Names(root_), std::set<std::string>{}) << "nothing was written anywhere";

  const std::string longest(64, 'n');
  store.Set(longest, "v");
  store.Set("Az09_-", "w");
  EXPECT_EQ(store.Get(longest), "v");
  EXPECT_EQ(store.Get("Az09_-"), "w");
}

TEST_F(CredentialStoreTest, ARefusingDiskThrowsWithoutTheValue) {
  // A plain file where the data folder belongs makes creating a subfolder fail for every user,
  // whereas removed permissions would not stop root.
  WriteFile(root_ / "not-a-folder", "");
  CredentialStore store(root_ / "not-a-folder", log_);
  try {
    store.Set(kName, kSecret);
    ADD_FAILURE() << "Set into a file that is not a folder must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("credential folder"), std::string::npos) << e.what();
  }
  // The same obstacle that makes Set throw makes Get answer absent.
  EXPECT_EQ(store.Get(kName), std::nullopt);
}

}  // namespace
}  // namespace ringside::secure
