#!/usr/bin/env bash
# Sets up, builds and runs the ringside program; arguments go to the program (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake --preset default >/dev/null
cmake --build --preset default --target ringside >&2
exec build/default/src/app/ringside "$@"
