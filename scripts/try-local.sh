#!/usr/bin/env bash
# Mines for a minute against a getwork daemon and a developer node of our own,
# both on 127.0.0.1: shares are found, checked and accepted, nothing leaves the
# machine. Needs the Release tree (scripts/setup.sh builds it).
#   TRY_SECONDS (60)  how long the miner runs
#   TRY_THREADS (2)   worker threads
#   TRY_DIFFICULTY (10000)  share difficulty of both peers
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${TRY_SECONDS:-60}
threads=${TRY_THREADS:-2}
difficulty=${TRY_DIFFICULTY:-10000}

for program in kestrune-miner getwork-daemon dev-node; do
  if [ ! -x "build/$program" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build
    break
  fi
done

work=$(mktemp -d /tmp/kestrune_try_XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Waits for a peer to print its address; prints it.
address_of() {
  local log=$1 pattern=$2
  for _ in $(seq 100); do
    if grep -qE "$pattern" "$log"; then
      grep -oE "$pattern" "$log" | head -n 1 | grep -oE '127\.0\.0\.1:[0-9]+'
      return 0
    fi
    sleep 0.1
  done
  echo "no address in $log:" >&2
  cat "$log" >&2
  return 1
}

build/getwork-daemon --port 0 --difficulty "$difficulty" --interval 2000 >"$work/daemon.log" 2>&1 &
pids+=($!)
build/dev-node --difficulty "$difficulty" --every 2000 >"$work/dev-node.log" 2>&1 &
pids+=($!)
daemon=$(address_of "$work/daemon.log" 'getwork daemon on 127\.0\.0\.1:[0-9]+')
dev=$(address_of "$work/dev-node.log" 'developer node on 127\.0\.0\.1:[0-9]+')

# The channel values the developer node was built with (the built-in ones).
channel="16777619,4294967291,4294967279,0x6b65737472756e65,0x68656c6c6f2d6b65,0x5a3c96f00f69c3a5,0xa5c3690ff0963c5a"

echo "getwork daemon on $daemon, developer node on $dev; mining for $seconds s with $threads threads"
echo
KESTRUNE_DEV_NODES="$dev,$dev,$dev,$dev,$dev" KESTRUNE_DEV_CHANNEL="$channel" \
  timeout --foreground -s INT "$seconds" build/kestrune-miner -d "$daemon" -w dero1qytrylocalwallet -t "$threads" --no-cr \
  || true

sleep 0.5
echo
echo "daemon:         $(tail -n 1 "$work/daemon.log")"
echo "developer node: $(tail -n 1 "$work/dev-node.log")"
