#!/usr/bin/env bash
# Checks that every include of the program's own headers goes to the same
# layer or to one below it (the layers of ARCHITECTURE.md), and that no two
# files include each other. Exits 1 and names every offending include.
#
# Every form the compiler takes counts: quotes or angle brackets, blanks
# around the "#", and paths with "." or ".." (a quoted path is looked for
# beside the including file first, then from the source root, which every
# layer has as an include directory); a header that moc includes
# (Q_MOC_INCLUDE) counts as included.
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

mapfile -t sources < <(git ls-files '*.h' '*.cpp')
declare -A known=()
for file in "${sources[@]}"; do known["$file"]=1; done

# REPLY: the path with "." and ".." steps taken, relative to the source
# root; empty when it leaves the root.
normalise() {
  local IFS=/ part
  local -a out=()
  REPLY=
  for part in $1; do
    case "$part" in
      '' | .) ;;
      ..) [ ${#out[@]} -gt 0 ] || return 0
          unset 'out[${#out[@]}-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  REPLY="${out[*]}"
}

# The program's own files that a file includes, one per line: the quoted
# form beside the file when such a file exists, else from the root.
includes() {
  local file=$1 form target
  while IFS=$'\t' read -r form target; do
    if [ "$form" = '"' ]; then
      normalise "${file%/*}/$target"
      if [ -n "$REPLY" ] && [ -n "${known[$REPLY]+x}" ]; then
        echo "$REPLY"
        continue
      fi
    fi
    normalise "$target"
    [ -z "$REPLY" ] || echo "$REPLY"
  done < <(sed -n -E 's/^[[:space:]]*(#[[:space:]]*include|Q_MOC_INCLUDE[[:space:]]*\()[[:space:]]*(["<])([^">]*)[">].*/\2\t\3/p' "$file")
}

status=0
declare -A edges=()
for file in "${sources[@]}"; do
  layer=${file%%/*}
  [ -n "${allowed[$layer]+x}" ] || continue
  from=${file%.*}
  while IFS= read -r target; do
    to=${target%%/*}
    [ -n "${allowed[$to]+x}" ] || continue
    if [[ " ${allowed[$layer]} " != *" $to "* ]]; then
      echo "$file includes $target: $layer may not include $to"
      status=1
    fi
    if [ "$layer" = decoders ] && [ "$to" = decoders ]; then
      inside=${file#*/}
      inside=${inside%%/*}
      into=${target#*/}
      into=${into%%/*}
      if [[ " ${allowedDecoders[$inside]:-} " != *" $into "* ]]; then
        echo "$file includes $target: decoders/$inside may not include decoders/$into"
        status=1
      fi
    fi
    # No two files of the program include each other (a header and its
    # source count as one).
    [ "$from" = "${target%.*}" ] || edges["$from>${target%.*}"]=1
  done < <(includes "$file")
done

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
