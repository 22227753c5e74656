// Feeds arbitrary bytes to the reader of `simulate merge`'s shard files, as a hand-edited or
// damaged file could. A file it accepts must be what simulate could have written: writing its
// run and totals back and reading them again gives the same, and merging it into totals that
// already hold it either adds up or is refused whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/run/session_stats.h"
#include "app/run/simulate.h"

using namespace ringside::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Shard shard;
  std::vector<SessionRow> rows, rowsAgain;
  try {
    shard = ReadShard(std::string_view(reinterpret_cast<const char*>(data), size), &rows);
  } catch (const StatsError&) {
    return 0;
  }
  const Shard again = ReadShard(SimulationJson(shard.run, shard.totals, rows).dump(), &rowsAgain);
  if (!(again.totals == shard.totals) || rowsAgain != rows || again.run.sessions != shard.run.sessions ||
      again.run.seed != shard.run.seed || again.run.profile != shard.run.profile ||
      again.run.chaos != shard.run.chaos || again.run.shardIndex != shard.run.shardIndex ||
      again.run.shardCount != shard.run.shardCount)
    std::abort();

  Totals twice = shard.totals;
  try {
    twice.Merge(shard.totals);
  } catch (const StatsError&) {
    if (!(twice == shard.totals)) std::abort();  // a refused merge changes nothing
    return 0;
  }
  if (twice.sessions != 2 * shard.totals.sessions || twice.broken.size() < shard.totals.broken.size()) std::abort();
  return 0;
}
