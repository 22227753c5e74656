// The memory check runs on every gated ad request, on the main thread: reading and parsing the
// kernel file should cost little more than fetching its bytes.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "ads/applovin/memory_info.h"
#include "ratio.h"

namespace {

using ringside::applovin::MemoryInfo;

void BM_LoadMemoryInfoVsBareRead(benchmark::State& state) {
  std::int32_t available = 0;
  std::array<char, 4096> buffer{};
  ringside::bench::MeasureRatio(
      state,
      [&] {
        benchmark::DoNotOptimize(MemoryInfo::LoadMemoryInfo(available));
        benchmark::DoNotOptimize(available);
      },
      [&] {
        const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
      },
      1.5, 20);
}
BENCHMARK(BM_LoadMemoryInfoVsBareRead);

}  // namespace
