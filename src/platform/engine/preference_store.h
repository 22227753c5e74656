#pragma once
// The preference store: what the game keeps from one run to the next (progress, coins, flags and
// the fighting framework's options), as integers, floats and strings by key.
//
//   Log log;
//   auto prefs = PreferenceStore::Open(DefaultDataDir() / kPreferenceFileName, log);
//   if (!prefs->HasKey("levels")) prefs->SetInt("levels", 0);
//   prefs->SetInt("cash", prefs->GetInt("cash") + 50);   // on disk when SetInt returns
//   prefs->GetString("UCSM", "");
//
// Rules:
// - Reads never touch the disk: every entry is loaded into memory by Open, so reading "cash" every
//   frame costs a hash lookup.
// - Every Set the disk takes is durable when it returns: one committed, fsynced transaction per
//   call. A Set that cannot be saved (disk full, file locked for too long, ...) still takes
//   effect in memory, so the game goes on as it would in memory-only mode; the store logs once
//   that progress is no longer being saved and holds the unsaved values. Each later Set,
//   RetryUnsaved (the runtime calls it when the application pauses or quits) and closing the
//   store try again, writing every held value in one transaction; the first that succeeds logs
//   once that progress is saved again. unsaved_writes() tells how many writes are held.
//   A Set (or SetInts) of what the file holds already, with nothing held, commits nothing: the
//   file is as it would be after the write. (Another process's later write of that key stays.)
// - SetInts writes several integers in one transaction: after a crash or a kill the file holds
//   all of them or none (two entries that must move together, such as a level and its payout).
//   Held values are written together with the next write, so a batch that could not be saved
//   stays whole on disk too.
// - A key holds one value of one type; Set of another type replaces it. Reading a key with the
//   wrong type returns the default, as does reading an absent key.
// - Keys and values are arbitrary bytes (quotes, NULs, non-UTF-8): they are bound as parameters.
// - Open never fails: a damaged or foreign file is logged, moved aside to "<file>.damaged-<n>"
//   (with its -wal/-shm; an earlier aside file is never overwritten) and replaced by an empty
//   store; so is a journal (-wal) whose main file is gone. If no file can be created at all, or a
//   -wal/-shm/-journal is there that is not a regular file (it is left alone), the store logs that
//   and keeps values in memory only; every write then counts as unsaved. Each of these is one
//   error line, written while opening.
// - Not thread-safe: use it from the main thread. Several processes may share one file without
//   corrupting it, but each store only sees what was on disk when it was opened plus its own writes.
//   A store opened kPrivate (a throwaway store of one simulated player, in a folder of its own)
//   holds its file locked from Open until it closes: no other opener can read or write it then
//   (one that tries waits the busy timeout and falls back to memory). It takes no file lock per
//   write and maps no shared index, and syncs every commit all the same.
// - The Log passed to Open must outlive the store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ringside::engine {

namespace detail {
struct StoreVerdict;  // what opening found; preference_store.cpp
}

// The store's file name inside the game's data folder (see DefaultDataDir).
inline constexpr const char* kPreferenceFileName = "prefs.sqlite3";

class PreferenceStore {
 public:
  enum class Access { kShared, kPrivate };
  static std::unique_ptr<PreferenceStore> Open(const std::filesystem::path& file, Log& log,
                                               Access access = Access::kShared);
  // A store that never touches the disk (tests, and runs without a data folder).
  static std::unique_ptr<PreferenceStore> OpenInMemory(Log& log);
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  bool HasKey(std::string_view key) const;
  int32_t GetInt(std::string_view key, int32_t def = 0) const;
  void SetInt(std::string_view key, int32_t value);
  using IntEntry = std::pair<std::string_view, int32_t>;
  // All or nothing, on disk when it returns; a batch that cannot be saved is held whole.
  void SetInts(std::span<const IntEntry> entries);
  void SetInts(std::initializer_list<IntEntry> entries) {
    SetInts(std::span<const IntEntry>(entries.begin(), entries.size()));
  }
  std::string GetString(std::string_view key, std::string_view def = "") const;
  void SetString(std::string_view key, std::string_view value);
  float GetFloat(std::string_view key, float def = 0) const;
  void SetFloat(std::string_view key, float value);
  // Every key held, sorted, and one key's value as text ("12", "0.5", "\"text\""; empty when
  // absent), for tools that show the store.
  std::vector<std::string> Keys() const;
  std::string Describe(std::string_view key) const;
  // Counts the changes to the values held (each Set, saved or not): a reader that keeps values
  // needs to look again only when it has moved.
  std::uint64_t changes() const { return changes_; }
  // Raised after each change counted there, so a reader can wait for one instead of looking.
  Signal<PreferenceStore>& changed() { return changed_; }
  // The Set and SetInts calls whose values are in memory only: since the disk last took a write,
  // or every one of them when the store fell back to memory at Open. Always 0 for OpenInMemory,
  // which is meant not to save.
  std::uint64_t unsaved_writes() const { return unsaved_; }
  // The write transactions the disk has taken since Open, each one synced commit.
  std::uint64_t commits() const { return commits_; }
  // Tries again to write the held values (nothing to do, and no disk access, when none are
  // held). True when nothing is left unsaved.
  bool RetryUnsaved();

 private:
  using Value = std::variant<int32_t, float, std::string>;
  bool Saved(std::string_view key, const Value& value) const;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

  PreferenceStore(std::filesystem::path file, Log& log);
  detail::StoreVerdict Adopt(sqlite3* db);  // takes an open, checked database: pragmas, load
  static std::optional<Value> Decode(sqlite3_stmt* st, int col);  // (type, value) columns
  void Store(std::string_view key, Value value);
  // Steps `statement` (prepared from `sql` at its first use, kept until Close); SQLITE_OK or the
  // error, as sqlite3_exec would return.
  int Run(sqlite3_stmt*& statement, const char* sql);
  // Binds and steps the upsert for one entry; SQLITE_DONE or the error.
  int Upsert(std::string_view key, const Value& value);
  void Remember(std::string_view key, Value value);
  // A write whose values did not reach the disk: they are held, and the first one says so.
  void Hold(std::string_view keys, int rc);
  void Close();

  std::filesystem::path file_;
  Log& log_;
  sqlite3* db_ = nullptr;  // null: memory only
  sqlite3_stmt* upsert_ = nullptr;  // prepared at the first write
  sqlite3_stmt* begin_ = nullptr;   // BEGIN IMMEDIATE and COMMIT of a write of several entries,
  sqlite3_stmt* commit_ = nullptr;  // prepared at the first such write
  Map values_;
  Map held_;  // values taken in memory that are not on disk yet, the latest of each key
  std::uint64_t changes_ = 0;
  Signal<PreferenceStore> changed_;
  std::uint64_t unsaved_ = 0;
  std::uint64_t commits_ = 0;
};

}  // namespace ringside::engine
