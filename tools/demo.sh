#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it without a window on
# a settings store in a temporary home, so nothing of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target zeq
home=$(mktemp -d)
mkdir -p "$home/.config/OKV"
printf '[General]\nlogFile=%s/zeq.log\n' "$home" > "$home/.config/OKV/OKV_NTRIP_Client.conf"
HOME="$home" build/release/zeq -nw
echo "log written to $home/zeq.log:"
cat "$home/zeq.log"
