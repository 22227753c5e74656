#!/usr/bin/env bash
# Runs every libFuzzer target built by the fuzz preset (build/fuzz/fuzz/*_fuzz) for SECONDS each
# (default 30), all at the same time, each on a scratch copy of its seeds in fuzz/corpus/<name>/
# for target <name>_fuzz, so a run never writes into the repository. Exits 1 when a target
# crashes, leaks or hangs (or does not start): its log is printed and the inputs that broke it
# are kept in build/fuzz/artifacts/<name>/.
#
#   cmake --preset fuzz && cmake --build --preset fuzz && scripts/fuzz.sh 60
#
# RINGSIDE_FUZZ_BIN, RINGSIDE_FUZZ_CORPUS and RINGSIDE_FUZZ_KEEP replace the three folders (the
# targets, the seeds and where broken inputs are kept).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds, a whole number from 1]" >&2
  exit 2
fi
bin=${RINGSIDE_FUZZ_BIN:-build/fuzz/fuzz}
seeds=${RINGSIDE_FUZZ_CORPUS:-fuzz/corpus}
keep=${RINGSIDE_FUZZ_KEEP:-build/fuzz/artifacts}
mapfile -t targets < <(find "$bin" -maxdepth 1 -type f -name '*_fuzz' -perm -u+x 2>/dev/null | sort)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets in $bin; build the fuzz preset first" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ringside-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

declare -A pids
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  work=$scratch/$name
  mkdir -p "$work/corpus" "$work/artifacts"
  if [[ -d $seeds/$name ]]; then
    cp -R "$seeds/$name/." "$work/corpus/"
  else
    echo "fuzz: $name: no seeds in $seeds/$name/, starting from nothing" >&2
  fi
  # -timeout: one input that takes longer than this counts as a hang.
  "$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$name]}"; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name/log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $name: clean, ${runs:-?} inputs in ${seconds} s"
  else
    failed=1
    echo "fuzz: $name: FAILED; its log from the first error:" >&2
    log=$scratch/$name/log
    first=$(grep -n -m1 -E '==[0-9]+==ERROR|ERROR: libFuzzer|runtime error:|ALARM|deadly signal' "$log" | cut -d: -f1 || true)
    if [[ -n $first ]]; then tail -n "+$first" "$log" | head -n 60 >&2; else tail -n 60 "$log" >&2; fi
    kept=$keep/$name
    mkdir -p "$kept"
    cp -R "$scratch/$name/artifacts/." "$kept/"
    echo "fuzz: $name: the inputs that broke it are in $kept/" >&2
  fi
done
exit "$failed"
