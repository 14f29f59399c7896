#!/usr/bin/env bash
# The main job on a built-in example: a small RTCM 3 recording made with the
# project's own test encoder is converted offline into RINEX observation and
# navigation files, with a settings store in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target zeq zeq_demo_recording
work=$(mktemp -d)
mkdir -p "$work/.config/OKV" "$work/rinex" "$work/nav"
cat > "$work/.config/OKV/OKV_NTRIP_Client.conf" <<CONF
[General]
rnxPath=$work/rinex
rnxIntr=1 hour
rnxV3=2
ephPath=$work/nav
ephV3=2
logFile=$work/zeq.log
CONF
build/release/tests/zeq_demo_recording "$work/DEMO0010.rtcm3" 120
HOME="$work" XDG_CONFIG_HOME="$work/.config" build/release/zeq --file "$work/DEMO0010.rtcm3" --format RTCM_3 \
  --date 2008-12-01 --time 10:01:00
echo
echo "files written in $work:"
ls -l "$work/rinex" "$work/nav"
echo
echo "first lines of the observation file:"
head -n 20 "$work"/rinex/*
