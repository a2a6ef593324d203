#!/usr/bin/env bash
# Installs every package the build, tests, benchmarks and fuzzers need, then
# configures and builds the Release tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libboost1.81-dev libboost-system1.81-dev libboost-thread1.81-dev
  libboost-context1.81-dev libboost-json1.81-dev
  nlohmann-json3-dev libssl-dev libsodium-dev libxxhash-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libdivsufsort-dev
  clang libclang-rt-14-dev openssl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
