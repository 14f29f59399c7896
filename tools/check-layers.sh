#!/usr/bin/env bash
# Checks that every include of the program's own headers goes to the same
# layer or to one below it (the layers of ARCHITECTURE.md), and that no two
# files include each other. Exits 1 and names every offending include.
set -euo pipefail
cd "$(dirname "$0")/.."

# A layer and the layers it may include.
declare -A allowed=(
  [core]="core"
  [decoders]="core decoders"
  [files]="core decoders files"
  [ntrip]="core ntrip"
  [stream]="core decoders files ntrip stream"
  [app]="core decoders files ntrip stream app"
  [gui]="core decoders files ntrip stream app gui"
  [main]="core decoders files ntrip stream app gui main"
)
# Inside the decoders: the shared parts below the formats.
declare -A allowedDecoders=(
  [common]="common"
  [ephemeris]="common ephemeris"
  [raw]="common raw"
  [rtcm2]="common ephemeris rtcm2"
  [rtcm3]="common rtcm3"
  [rtigs]="common rtigs"
)

status=0
while IFS= read -r file; do
  layer=${file%%/*}
  [ -n "${allowed[$layer]+x}" ] || continue
  while IFS= read -r target; do
    to=${target%%/*}
    [ -n "${allowed[$to]+x}" ] || continue
    if [[ " ${allowed[$layer]} " != *" $to "* ]]; then
      echo "$file includes $target: $layer may not include $to"
      status=1
    fi
    if [ "$layer" = decoders ] && [ "$to" = decoders ]; then
      from=$(echo "$file" | cut -d/ -f2)
      into=$(echo "$target" | cut -d/ -f2)
      if [[ " ${allowedDecoders[$from]:-} " != *" $into "* ]]; then
        echo "$file includes $target: decoders/$from may not include decoders/$into"
        status=1
      fi
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp')

# No two files of the program include each other (a header and its source
# count as one).
declare -A edges=()
while IFS= read -r file; do
  from=${file%.*}
  while IFS= read -r target; do
    to=${target%.*}
    [ "$from" = "$to" ] || edges["$from>$to"]=1
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' | grep -E '^(core|decoders|files|ntrip|stream|app|gui|main)/')
for edge in "${!edges[@]}"; do
  from=${edge%%>*}
  to=${edge#*>}
  if [ -n "${edges["$to>$from"]+x}" ] && [[ "$from" < "$to" ]]; then
    echo "$from and $to include each other"
    status=1
  fi
done

if [ $status -eq 0 ]; then
  echo "layers: every include goes to its own layer or below"
fi
exit $status
