#!/usr/bin/env bash
# A soak run for developers and for anyone who doubts the miner; not part of CI.
# Runs the miner against the loopback getwork daemon and developer node (one
# developer address that answers, four that refuse), with a daemon that drops
# its connections every 20-60 s and stays away for up to 40 s, and prints every
# minute the miner's memory, descriptors, threads, hashrate and shares. Ends
# with one summary line; exits with 1 when a share was rejected or the miner ended.
#   SOAK_MINUTES (10)       how long it runs
#   SOAK_THREADS (8)        worker threads
#   SOAK_DIFFICULTY (500)   share difficulty of the daemon
#   SOAK_SEED               the outages' random seed (default: the clock)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/soak ] || [ ! -x build/kestrune-miner ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build
fi
build/soak build/kestrune-miner --minutes "${SOAK_MINUTES:-10}" --threads "${SOAK_THREADS:-8}" \
  --difficulty "${SOAK_DIFFICULTY:-500}" ${SOAK_SEED:+--seed "$SOAK_SEED"}
