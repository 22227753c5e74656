#!/usr/bin/env bash
# Installs what the build and the tests need. Idempotent: when everything is present it does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libsqlite3-dev libcurl4-openssl-dev libsodium-dev libjemalloc-dev
  nlohmann-json3-dev libcli11-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev chromium
  slurm-wlm munge
  ca-certificates openssl
)
# Node.js may come from elsewhere than Debian (its own npm then conflicts with Debian's): what
# matters is that both commands run.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The GraphQL peer the tests talk to, pinned by its lock file.
if [[ -f tests/peer/package-lock.json ]]; then
  stamp=tests/peer/node_modules/.lock-stamp
  if [[ ! -f $stamp ]] || ! cmp -s tests/peer/package-lock.json "$stamp"; then
    (cd tests/peer && npm ci --no-audit --no-fund --loglevel=error)
    cp tests/peer/package-lock.json "$stamp"
  fi
fi
