#!/usr/bin/env bash
# Installs what building, testing and benchmarking need on Debian 12 (as root).
# xvfb runs the window for tools/gui-screens.sh; xvfb-run needs xauth, which
# xvfb only recommends.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev qt6-base-dev libbenchmark-dev
          rtklib gpsd-clients xvfb xauth)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
