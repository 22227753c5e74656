// The preference store against what it is built from: a read against a plain hash map lookup
// (screens read "cash" every frame), a write against one bare SQLite commit with the same
// durability settings (a write should cost one commit and nothing more).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/engine/preference_store.h"
#include "ratio.h"

namespace ringside::engine {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "prefs-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Roughly what the game keeps: progress, coins, owned characters and the framework's options.
template <class Put>
void FillLikeTheGame(Put put) {
  put("levels", 7);
  put("cash", 1250);
  for (int i = 0; i < 20; ++i) put("player" + std::to_string(i), i % 2);
  for (const char* k : {"RateUs", "NotFirstSession", "TutorialStarted", "IsLowTotalRAM", "isResessionApplovin",
                        "MusicEnabled", "SoundsEnabled", "DifficultyLevel"})
    put(k, 1);
}

void BM_GetIntVsMapFind(benchmark::State& state) {
  TempDir dir;
  Log log;
  auto store = PreferenceStore::Open(dir.path() / kPreferenceFileName, log);
  std::unordered_map<std::string, int> map;
  FillLikeTheGame([&](const std::string& k, int v) {
    store->SetInt(k, v);
    map[k] = v;
  });
  const std::string key = "cash";
  bench::MeasureRatio(
      state, [&] { benchmark::DoNotOptimize(store->GetInt(key)); },
      [&] {
        auto it = map.find(key);
        benchmark::DoNotOptimize(it == map.end() ? 0 : it->second);
      },
      3.0);
}
BENCHMARK(BM_GetIntVsMapFind);

void BM_SetIntVsBareCommit(benchmark::State& state) {
  TempDir dir;
  Log log;
  auto store = PreferenceStore::Open(dir.path() / kPreferenceFileName, log);

  sqlite3* db = nullptr;
  sqlite3_open((dir.path() / "bare.sqlite3").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
               " value NOT NULL) WITHOUT ROWID",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?1, 0, ?2)", -1, &insert, nullptr);

  int32_t n = 0;
  bench::MeasureRatio(
      state, [&] { store->SetInt("cash", ++n); },
      [&] {
        sqlite3_bind_text(insert, 1, "cash", 4, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, ++n);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      },
      1.5, /*batch=*/25);
  if (!log.Entries().empty()) state.SkipWithError(log.Entries().front().text.c_str());
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
BENCHMARK(BM_SetIntVsBareCommit);

}  // namespace
}  // namespace ringside::engine
