#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: once in the normal build, once under
# AddressSanitizer + UndefinedBehaviorSanitizer, and then builds the libFuzzer targets and runs
# each for a while on its seeds (a crash fails the run). Presets given as arguments run alone,
# e.g. `scripts/test.sh fuzz`; RINGSIDE_FUZZ_SECONDS sets the time of each fuzz target (30 s).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if (($#)); then presets=("$@"); else presets=(default asan fuzz); fi
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [[ $preset == fuzz ]]; then
    scripts/fuzz.sh "${RINGSIDE_FUZZ_SECONDS:-30}"
  else
    ctest --preset "$preset"
  fi
done
