#!/bin/bash
# One shard of a large `ringside simulate` run per array task: task I of an array 1-N plays
# `--shard I/N` and writes shard-I.json, to be merged once all have finished. Submit it from the
# repository's folder (relative paths are read from there):
#
#   sbatch scripts/simulate-array.sbatch                          # 16 shards of 160000 sessions
#   RINGSIDE_SESSIONS=30 sbatch --array=1-3 --cpus-per-task=2 scripts/simulate-array.sbatch
#
# #SBATCH lines cannot read variables, so the shard count is the array's own (override it with
# --array=1-N on the command line) and the CPUs per task become --jobs. The rest comes from the
# environment, which sbatch hands to the job:
#   RINGSIDE_BIN       the program (build/default/src/app/ringside)
#   RINGSIDE_SETTINGS  the settings file (config/ringside.toml)
#   RINGSIDE_SESSIONS  sessions in all shards together (160000)
#   RINGSIDE_SEED      the run's seed (42)
#   RINGSIDE_OUT       the folder the shard files go to (.)
#   RINGSIDE_SHARDS    the shard count, when a failed task is run again alone
#                      (RINGSIDE_SHARDS=16 sbatch --array=7 ...); else the array's size
#SBATCH --job-name=ringside-sim
#SBATCH --array=1-16
#SBATCH --cpus-per-task=8
#SBATCH --output=sim-%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?not an array task: submit this file with sbatch}"

shards=${RINGSIDE_SHARDS:-$SLURM_ARRAY_TASK_COUNT}
# An array that does not run 1-N would play some slices twice and others never; merge would only
# find out after the whole run, so refuse at once.
if [[ -z ${RINGSIDE_SHARDS:-} && ($SLURM_ARRAY_TASK_MIN != 1 || $SLURM_ARRAY_TASK_MAX != "$shards") ]]; then
  echo "simulate-array: the array is $SLURM_ARRAY_TASK_MIN-$SLURM_ARRAY_TASK_MAX of $shards tasks;" \
    "submit it with --array=1-N (or set RINGSIDE_SHARDS to rerun single tasks)" >&2
  exit 2
fi

out=${RINGSIDE_OUT:-.}
mkdir -p "$out"
exec "${RINGSIDE_BIN:-build/default/src/app/ringside}" simulate \
  --settings "${RINGSIDE_SETTINGS:-config/ringside.toml}" --sessions "${RINGSIDE_SESSIONS:-160000}" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --seed "${RINGSIDE_SEED:-42}" --chaos \
  --shard "$SLURM_ARRAY_TASK_ID/$shards" --json "$out/shard-$SLURM_ARRAY_TASK_ID.json"
