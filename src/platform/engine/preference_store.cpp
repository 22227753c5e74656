#include "platform/engine/preference_store.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

namespace ringside::engine {

namespace fs = std::filesystem;

namespace {

// Written into the file header so a database of another program is never taken for ours.
constexpr int32_t kApplicationId = 0x52475046;  // "RGPF"
constexpr int kFormatVersion = 1;
// Long enough to ride out another process's commit or checkpoint, short enough not to hang a boot.
constexpr int kBusyTimeoutMs = 5000;

// Type codes of the `type` column. Floats are kept as their IEEE-754 bit pattern in an integer:
// SQLite turns a NaN into NULL, and the bits round-trip every float exactly.
enum TypeCode : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kSelectAll = "SELECT key, type, value FROM prefs";

// Keys and values may hold anything; a log line gets control bytes, quotes and backslashes
// escaped, and a long text cut short.
std::string Printable(std::string_view s) {
  constexpr size_t kMax = 80;
  std::string out;
  for (size_t i = 0; i < s.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > kMax) out += "...";
  return out;
}

bool IsDamage(int rc) {
  rc &= 0xff;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : rc_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_ROW, SQLITE_DONE or the error (of preparing or stepping).
  int Step() {
    if (rc_ == SQLITE_OK || rc_ == SQLITE_ROW) rc_ = sqlite3_step(stmt_);
    return rc_;
  }
  sqlite3_stmt* get() const { return stmt_; }
  // Preparing (or the last step) failed; Step returns the error.
  bool failed() const { return rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

int QueryInt(sqlite3* db, const char* sql, int64_t& out) {
  Statement st(db, sql);
  const int rc = st.Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  out = sqlite3_column_int64(st.get(), 0);
  return SQLITE_OK;
}

int QueryText(sqlite3* db, const char* sql, std::string& out) {
  Statement st(db, sql);
  const int rc = st.Step();
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  const auto* text = sqlite3_column_text(st.get(), 0);
  out = text ? reinterpret_cast<const char*>(text) : "";
  return SQLITE_OK;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string Bytes(sqlite3_stmt* st, int col) {
  const void* data = sqlite3_column_blob(st, col);
  const int size = sqlite3_column_bytes(st, col);
  return data && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

// rename() that never replaces an existing file. Falls back to link + unlink on file systems
// without RENAME_NOREPLACE, which gives the same guarantee. Returns 0 or an errno.
int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

fs::path WithSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// SQLite's sidecar files: they belong to the main file and move with it.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

// Moves `file` (when it is there at all) and its sidecars to the first free
// "<file>.damaged-<n>". Returns the new paths, the main file's first when it was there, or
// nothing with `error` set; earlier aside files are never touched.
std::optional<std::vector<fs::path>> MoveAside(const fs::path& file, std::string& error) {
  std::error_code ec;
  const bool has_main = fs::exists(fs::symlink_status(file, ec));
  for (int n = 1; n <= 10000; ++n) {
    const fs::path aside = WithSuffix(file, ".damaged-" + std::to_string(n));
    bool taken = fs::exists(fs::symlink_status(aside, ec));
    for (const char* s : kSidecars) taken = taken || fs::exists(fs::symlink_status(WithSuffix(aside, s), ec));
    if (taken) continue;
    std::vector<fs::path> moved;
    if (has_main) {
      const int err = RenameNoReplace(file, aside);
      if (err == EEXIST) continue;  // another process got there first
      if (err != 0) {
        error = "cannot rename it to " + aside.string() + ": " + std::strerror(err);
        return std::nullopt;
      }
      moved.push_back(aside);
    }
    bool raced = false;
    for (const char* s : kSidecars) {
      const fs::path side = WithSuffix(file, s);
      if (!fs::exists(fs::symlink_status(side, ec))) continue;
      const fs::path to = WithSuffix(aside, s);
      // A fresh store next to a stray -wal would have SQLite read or delete it, so a sidecar that
      // cannot move stops the fresh start.
      if (const int e = RenameNoReplace(side, to); e != 0) {
        if (e == EEXIST && moved.empty()) {
          raced = true;
          break;
        }
        error = "cannot move " + side.string() + " to " + to.string() + ": " + std::strerror(e);
        if (!moved.empty()) error = "moved " + moved.front().string() + " aside but " + error;
        return std::nullopt;
      }
      moved.push_back(to);
    }
    if (!raced) return moved;
  }
  error = "no free name for it";
  return std::nullopt;
}

// SQLite opens its sidecars by name and follows links; what sits there must be a file of its own.
std::optional<fs::path> NonRegularSidecar(const fs::path& file) {
  std::error_code ec;
  for (const char* s : kSidecars) {
    const fs::path side = WithSuffix(file, s);
    const fs::file_status st = fs::symlink_status(side, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return side;
  }
  return std::nullopt;
}

// Serialises Open across processes: one that finds the file damaged must not move aside the
// fresh store another process has just created in its place.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

struct detail::StoreVerdict {
  enum Kind { kOk, kFresh, kDamaged, kFailed } kind = kOk;
  std::string reason;
};

namespace {

using Verdict = detail::StoreVerdict;

Verdict Fail(sqlite3* db, int rc) {
  return {IsDamage(rc) ? Verdict::kDamaged : Verdict::kFailed, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

// Reads only: a file that turns out foreign is moved aside with its bytes as they were.
Verdict Inspect(sqlite3* db) {
  int64_t app_id = 0, version = 0;
  if (int rc = QueryInt(db, "PRAGMA application_id", app_id); rc != SQLITE_OK) return Fail(db, rc);
  if (int rc = QueryInt(db, "PRAGMA user_version", version); rc != SQLITE_OK) return Fail(db, rc);
  // Only a file without a marker may be an empty one, still to be made a store.
  if (app_id == 0 && version == 0) {
    int64_t objects = 0;
    if (int rc = QueryInt(db, "SELECT count(*) FROM sqlite_schema", objects); rc != SQLITE_OK) return Fail(db, rc);
    if (objects == 0) return {Verdict::kFresh, ""};
  }
  // The first statement that needs the schema reads it: a damaged one fails here, before the
  // marker is judged.
  Statement cols(db, "PRAGMA table_info(prefs)");  // cid, name, type, notnull, dflt_value, pk; by cid
  if (cols.failed()) return Fail(db, cols.Step());
  if (app_id == 0) return {Verdict::kDamaged, "an SQLite database of another program"};
  if (app_id != kApplicationId) {
    return {Verdict::kDamaged, "an SQLite database of another program, application id " + std::to_string(app_id)};
  }
  if (version != kFormatVersion) return {Verdict::kDamaged, "unknown format version " + std::to_string(version)};

  struct Column {
    const char* name;
    const char* type;
    int pk;
  };
  constexpr Column kShape[] = {{"key", "TEXT", 1}, {"type", "INTEGER", 0}, {"value", "", 0}};
  size_t n = 0;
  int rc;
  bool same = true;
  while ((rc = cols.Step()) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 1));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 2));
    const int pk = sqlite3_column_int(cols.get(), 5);
    same = same && n < std::size(kShape) && name && type && std::strcmp(name, kShape[n].name) == 0 &&
           std::strcmp(type, kShape[n].type) == 0 && pk == kShape[n].pk;
    ++n;
  }
  if (rc != SQLITE_DONE) return Fail(db, rc);
  if (n == 0) return {Verdict::kDamaged, "it has no prefs table"};
  if (!same || n != std::size(kShape)) return {Verdict::kDamaged, "its prefs table has the wrong shape"};

  std::string check;
  if (rc = QueryText(db, "PRAGMA quick_check", check); rc != SQLITE_OK) return Fail(db, rc);
  if (check != "ok") return {Verdict::kDamaged, "integrity check failed: " + check};
  return {Verdict::kOk, ""};
}

// Creates the table and the marker in one transaction, so a crash leaves either nothing or a
// complete empty store. Another process may have done it meanwhile: IF NOT EXISTS, same marker.
Verdict Initialise(sqlite3* db) {
  std::string mode;
  if (int rc = QueryText(db, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK) return Fail(db, rc);
  if (mode != "wal") return {Verdict::kFailed, "cannot switch to WAL journal (mode " + mode + ")"};
  const std::string sql = std::string("BEGIN IMMEDIATE; ") + kCreateTable +
                          "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(kFormatVersion) + "; COMMIT";
  if (int rc = Exec(db, sql.c_str()); rc != SQLITE_OK) {
    Verdict v = Fail(db, rc);
    if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
    return v;
  }
  return Inspect(db);
}

// What SQLite would not notice by itself: it takes a file of a byte or two for an empty database
// and would write over it, and it deletes a -wal that sits next to an empty main file.
std::optional<std::string> ForeignBytes(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec || size == 0) {
    const auto wal_size = fs::file_size(WithSuffix(file, "-wal"), ec);
    if (!ec && wal_size > 0) return "a -wal file without its database";
    return std::nullopt;
  }
  static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with the NUL
  char head[sizeof kMagic] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(head, sizeof head);
  if (in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kMagic, sizeof head) != 0)
    return "not an SQLite database";
  return std::nullopt;
}

// Each store's connection is used by one thread, and nothing reads the library's count of the
// memory it holds: that count sits behind one process-wide lock taken on every allocation, which
// the simulator's jobs would queue on. Set before the library starts, i.e. before the first open.
void ConfigureLibraryOnce() {
  static const int rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)rc;  // refused only if the library already started; it then keeps counting, as before
}

// Opens for reading and writing; null with `failure` set when the file cannot be opened so.
sqlite3* OpenFile(const fs::path& file, PreferenceStore::Access access, std::string& failure) {
  ConfigureLibraryOnce();
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    failure = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return nullptr;
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    failure = "the file is read-only";
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Before the first read: a WAL opened so keeps its index in this process's memory.
  if (access == PreferenceStore::Access::kPrivate)
    if (const int lrc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr); lrc != SQLITE_OK) {
      failure = sqlite3_errmsg(db);
      sqlite3_close_v2(db);
      return nullptr;
    }
  // Until the file is known to be ours, closing must not checkpoint (and so rewrite) a foreign
  // database's WAL into its main file.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

}  // namespace

PreferenceStore::PreferenceStore(fs::path file, Log& log) : file_(std::move(file)), log_(log) {}

PreferenceStore::~PreferenceStore() {
  RetryUnsaved();
  Close();
}

void PreferenceStore::Close() {
  for (sqlite3_stmt** st : {&upsert_, &begin_, &commit_}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::unique_ptr<PreferenceStore> PreferenceStore::OpenInMemory(Log& log) {
  return std::unique_ptr<PreferenceStore>(new PreferenceStore({}, log));
}

std::unique_ptr<PreferenceStore> PreferenceStore::Open(const fs::path& file, Log& log, Access access) {
  std::unique_ptr<PreferenceStore> store(new PreferenceStore(file, log));
  const std::string where = "preference store " + file.string();
  auto memory_only = [&](const std::string& why) {
    log.Error(where + " cannot be used (" + why + "); running in memory only, changes will not be saved");
  };

  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    memory_only("cannot create folder " + folder.string() + ": " + ec.message());
    return store;
  }
  FolderLock lock(folder);

  // Second round only after a damaged file was moved aside and a fresh one is being made.
  for (int round = 0; round < 2; ++round) {
    std::string failure;
    sqlite3* db = nullptr;
    Verdict v;
    if (std::optional<std::string> foreign = ForeignBytes(file)) {
      v = {Verdict::kDamaged, *foreign};
    } else if (std::optional<fs::path> odd = NonRegularSidecar(file)) {
      // Left in place: a link may be another process's way to a store it is using.
      memory_only(odd->string() + " is not a regular file");
      return store;
    } else if (db = OpenFile(file, access, failure); !db) {
      memory_only(failure);
      return store;
    } else {
      v = Inspect(db);
      if (v.kind == Verdict::kFresh) v = Initialise(db);
    }
    if (v.kind == Verdict::kOk) {
      v = store->Adopt(db);  // the store owns db from here on
      db = nullptr;
      if (v.kind == Verdict::kOk) return store;
      store->Close();
      store->values_.clear();
    }
    if (db) sqlite3_close_v2(db);
    if (v.kind == Verdict::kFailed || v.kind == Verdict::kFresh || round > 0) {
      memory_only(v.reason);
      return store;
    }
    std::error_code ec;
    const bool has_main = fs::exists(fs::symlink_status(file, ec));
    const std::string found =
        where + (has_main ? " is damaged (" + v.reason + ")" : " is missing but its journal is there");
    std::string error;
    const std::optional<std::vector<fs::path>> aside = MoveAside(file, error);
    if (!aside) {
      log.Error(found + " and could not be moved aside (" + error +
                "); it is left untouched, running in memory only, changes will not be saved");
      return store;
    }
    // The main file's new name says where its sidecars went; without it (a player who deleted the
    // store to start over after a killed run) the journal's names are all there is.
    std::string kept;
    for (const fs::path& p : *aside) {
      kept += (kept.empty() ? "" : " and ") + p.string();
      if (has_main) break;
    }
    log.Error(found + "; kept as " + kept + ", starting empty");
  }
  return store;
}

detail::StoreVerdict PreferenceStore::Adopt(sqlite3* db) {
  db_ = db;
  std::string mode;
  if (int rc = QueryText(db_, "PRAGMA journal_mode=WAL", mode); rc != SQLITE_OK) return Fail(db_, rc);
  if (mode != "wal") return {Verdict::kFailed, "cannot switch to WAL journal (mode " + mode + ")"};
  // FULL: the WAL is synced on every commit, so an acknowledged write survives power loss too.
  if (int rc = Exec(db_, "PRAGMA synchronous=FULL"); rc != SQLITE_OK) return Fail(db_, rc);

  Statement all(db_, kSelectAll);
  int rc;
  while ((rc = all.Step()) == SQLITE_ROW) {
    std::string key = Bytes(all.get(), 0);
    if (std::optional<Value> v = Decode(all.get(), 1)) {
      values_.insert_or_assign(std::move(key), std::move(*v));
    } else {
      log_.Warning("preference store " + file_.string() + ": entry \"" + Printable(key) +
                   "\" is unreadable; it reads as absent until it is written again");
    }
  }
  if (rc != SQLITE_DONE) return Fail(db_, rc);
  // Ours now: closing may checkpoint and tidy away the WAL again.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return {Verdict::kOk, ""};
}

std::optional<PreferenceStore::Value> PreferenceStore::Decode(sqlite3_stmt* st, int col) {
  const int64_t type = sqlite3_column_int64(st, col);
  const int storage = sqlite3_column_type(st, col + 1);
  const int64_t n = sqlite3_column_int64(st, col + 1);
  if (sqlite3_column_type(st, col) != SQLITE_INTEGER) return std::nullopt;
  switch (type) {
    case kInt:
      if (storage != SQLITE_INTEGER || n < std::numeric_limits<int32_t>::min() ||
          n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
      return Value(static_cast<int32_t>(n));
    case kFloat:
      if (storage != SQLITE_INTEGER || n < 0 || n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      return Value(std::bit_cast<float>(static_cast<uint32_t>(n)));
    case kString:
      if (storage != SQLITE_BLOB && storage != SQLITE_TEXT) return std::nullopt;
      return Value(Bytes(st, col + 1));
    default: return std::nullopt;
  }
}

void PreferenceStore::Remember(std::string_view key, Value value) {
  ++changes_;
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  if (!changed_.empty()) changed_.Raise();
}

int PreferenceStore::Run(sqlite3_stmt*& statement, const char* sql) {
  if (!statement)
    if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr); rc != SQLITE_OK)
      return rc;
  int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int PreferenceStore::Upsert(std::string_view key, const Value& value) {
  // Prepared at the first write: a run that only reads never compiles it.
  if (!upsert_)
    if (int rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr); rc != SQLITE_OK)
      return rc;
  // A default-constructed string_view has no data pointer, and SQLite would bind that as NULL.
  const char* key_data = key.data() ? key.data() : "";
  int rc = sqlite3_bind_text64(upsert_, 1, key_data, key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc == SQLITE_OK) {
    if (const auto* i = std::get_if<int32_t>(&value)) {
      rc = sqlite3_bind_int(upsert_, 2, kInt);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      rc = sqlite3_bind_int(upsert_, 2, kFloat);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(*f));
    } else {
      const std::string& s = std::get<std::string>(value);
      rc = sqlite3_bind_int(upsert_, 2, kString);
      if (rc == SQLITE_OK) rc = sqlite3_bind_blob64(upsert_, 3, s.data(), s.size(), SQLITE_STATIC);
    }
  }
  if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
  sqlite3_reset(upsert_);
  return rc;
}

// Memory takes every write at once, saved or not: a game that read back an old value after a
// failed write would pay no win at all while the disk stays full.
// The file holds `value` for `key` already: nothing is held back, so memory is what was saved.
// Floats compare by their bits (0 and -0 are different values to keep; NaN is written).
bool PreferenceStore::Saved(std::string_view key, const Value& value) const {
  if (!held_.empty()) return false;
  const auto it = values_.find(key);
  if (it == values_.end() || it->second.index() != value.index()) return false;
  if (const auto* f = std::get_if<float>(&value))
    return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(it->second)) && *f == *f;
  return it->second == value;
}

void PreferenceStore::Store(std::string_view key, Value value) {
  if (!db_) {
    if (!file_.empty()) ++unsaved_;
    Remember(key, std::move(value));
    return;
  }
  if (!held_.empty()) {
    held_.insert_or_assign(std::string(key), value);
    Remember(key, std::move(value));
    ++unsaved_;
    RetryUnsaved();
    return;
  }
  if (Saved(key, value)) {
    Remember(key, std::move(value));
    return;
  }
  const int rc = Upsert(key, value);  // autocommit: one synced commit, as a healthy disk has always had
  if (rc == SQLITE_DONE) ++commits_;
  if (rc != SQLITE_DONE) {
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    held_.insert_or_assign(std::string(key), value);
    Hold("\"" + Printable(key) + "\"", rc);
  }
  Remember(key, std::move(value));
}

void PreferenceStore::SetInts(std::span<const IntEntry> entries) {
  if (entries.empty()) return;
  const bool saved = db_ && std::all_of(entries.begin(), entries.end(),
                                        [&](const IntEntry& e) { return Saved(e.first, Value(e.second)); });
  for (const auto& [key, value] : entries) Remember(key, Value(value));
  if (saved) return;
  if (!db_) {
    if (!file_.empty()) ++unsaved_;
    return;
  }
  if (!held_.empty()) {
    for (const auto& [key, value] : entries) held_.insert_or_assign(std::string(key), Value(value));
    ++unsaved_;
    RetryUnsaved();
    return;
  }
  int rc = Run(begin_, "BEGIN IMMEDIATE");
  for (std::size_t i = 0; rc == SQLITE_OK && i < entries.size(); ++i) {
    rc = Upsert(entries[i].first, Value(entries[i].second));
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = Run(commit_, "COMMIT");
  if (rc == SQLITE_OK) {
    ++commits_;
    return;
  }
  if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
  std::string keys;
  for (const auto& [key, value] : entries) {
    held_.insert_or_assign(std::string(key), Value(value));
    keys += (keys.empty() ? "\"" : ", \"") + Printable(key) + "\"";
  }
  Hold(keys, rc);
}

void PreferenceStore::Hold(std::string_view keys, int rc) {
  // One line when saving stops, not one per write: a full disk fails every write that follows.
  if (unsaved_++ == 0) {
    log_.Error("preference store " + file_.string() + ": could not save " + std::string(keys) + " (" +
               sqlite3_errstr(rc) + "); progress is no longer being saved, the game goes on in memory and " +
               "saves it when the disk takes a write again");
  }
}

bool PreferenceStore::RetryUnsaved() {
  if (held_.empty()) return unsaved_ == 0;  // memory only since Open: there is no file to try
  // All held values in one transaction: a payout held with its level lands with it, and a
  // failure leaves the file as it was.
  int rc = Run(begin_, "BEGIN IMMEDIATE");
  for (auto it = held_.begin(); rc == SQLITE_OK && it != held_.end(); ++it) {
    rc = Upsert(it->first, it->second);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = Run(commit_, "COMMIT");
  if (rc != SQLITE_OK) {
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    return false;
  }
  ++commits_;
  log_.Info("preference store " + file_.string() + ": progress is being saved again (" + std::to_string(unsaved_) +
            (unsaved_ == 1 ? " write" : " writes") + " held in memory saved)");
  held_.clear();
  unsaved_ = 0;
  return true;
}

bool PreferenceStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int32_t PreferenceStore::GetInt(std::string_view key, int32_t def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<int32_t>(&it->second);
  return v ? *v : def;
}

float PreferenceStore::GetFloat(std::string_view key, float def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
  }
  return std::string(def);
}

void PreferenceStore::SetInt(std::string_view key, int32_t value) { Store(key, Value(value)); }
void PreferenceStore::SetFloat(std::string_view key, float value) { Store(key, Value(value)); }
void PreferenceStore::SetString(std::string_view key, std::string_view value) { Store(key, Value(std::string(value))); }

std::vector<std::string> PreferenceStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& [key, value] : values_) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string PreferenceStore::Describe(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return "";
  if (const auto* i = std::get_if<int32_t>(&it->second)) return std::to_string(*i);
  if (const auto* f = std::get_if<float>(&it->second)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*f));
    return buf;
  }
  return "\"" + std::get<std::string>(it->second) + "\"";
}

}  // namespace ringside::engine
