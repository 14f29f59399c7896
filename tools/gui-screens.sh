#!/usr/bin/env bash
# Pictures of the program's windows for a person to look at: builds every
# screenshot program (tests/screens/zeq_screens_*.cpp) and runs each one it
# finds in the build tree on a virtual X display (1600x1200), with a settings
# store in a temporary folder, handing it the output directory; then the main
# window again on a 1024x768 display, at the default font and at size 12.
# Usage: tools/gui-screens.sh [OUTDIR]   (default: build/screens)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null && command -v xauth >/dev/null || tools/install-deps.sh

out="${1:-build/screens}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
build=build/release

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for src in tests/screens/zeq_screens_*.cpp; do
  [ -e "$src" ] && targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no screenshot programs in tests/screens" >&2
  exit 1
fi
cmake --build "$build" -j4 --target "${targets[@]}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
status=0
while IFS= read -r program; do
  echo "== $(basename "$program")"
  if ! env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1600x1200x24" "$program" "$out"; then
    echo "$(basename "$program") failed" >&2
    status=1
  fi
done < <(find "$build" -type f -name 'zeq_screens_*' -perm -u+x | sort)

# The main window on a small screen: at the default font and after choosing
# a font of size 12.
window="$(find "$build" -type f -name zeq_screens_window -perm -u+x | head -n 1)"
for size in "" 12; do
  echo "== $(basename "$window") on 1024x768${size:+, font size $size}"
  if ! env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24" "$window" "$out" $size; then
    echo "$(basename "$window") on 1024x768 failed" >&2
    status=1
  fi
done
echo "pictures in $out"
exit $status
