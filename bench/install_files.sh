#!/usr/bin/env bash
# A product of FILES payload files of SIZE bytes each (default 10,000 x 100,000: about 1 GB, MSZIP, all in one
# folder) installed silently by tarnwick-setup on a fresh machine, next to the reference in the same run:
# cabextract of the carved-out payload cabinet plus `cp -r` of the result into place. The setup writes its
# installation log and records every change (the action log), as a product's setup does. Then the time of
# the rollback of that installation (a plug-in cancels after the items; timed from EV_ROLLBACK to EV_FINISH).
#   bench/install_files.sh BUILD_DIR [FILES [SIZE]]
# With --small: FILES and ten times FILES small files (default 10,000 and 100,000 of 1,000 bytes), to see
# that the time grows linearly with the number of files.
#   bench/install_files.sh BUILD_DIR --small [FILES [SIZE]]
# Each side is given in wall time and in user+sys CPU time (the wall times of a busy machine are noisy).
# Run it by hand under nice -n 19; it needs about three times the payload size of free space.
set -euo pipefail
shopt -s inherit_errexit
build=$(realpath "${1:?build folder, e.g. build/default}")
shift
small=false
if [ "${1:-}" = --small ]; then
  small=true
  shift
fi
files=${1:-10000}
size=${2:-$($small && echo 1000 || echo 100000)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"
strip_engine "$build/src/engine/tarnwick-setup" "$work/engine"

reference() { # cabinet target
  cabextract -q -d "$work/extracted" "$1" && mkdir -p "$2" && cp -r "$work/extracted/data/Data/." "$2"
}

# Packs FILES x SIZE into $work/setup.exe and installs it both ways; sets `ours` and `ref` to "WALL CPU"
# and checks that both installed the same bytes.
measure() { # files size
  rm -rf "$work/project" "$work/extracted" "$work/placed"
  make_project "$work/project" "$1" "$2" "$build/plugins/recorder.dll"
  pack_setup "$work/project" "$work/setup.exe" "$work/engine" --compression mszip
  carve_payload "$work/setup.exe" "$work/payload.cab"
  rm -rf "$work/project"
  new_machine "$work/m" "$work/setup.exe"
  ref=$(timed reference "$work/payload.cab" "$work/placed")
  ours=$(TARNWICK_MACHINE=$work/m timed "$work/m/drive_c/Setup/setup.exe" -s)
  diff -rq "$work/placed" "$work/m/drive_c/Program Files/Bench/Data" >/dev/null || echo "installed files differ!"
  rm -rf "$work/extracted" "$work/placed" "$work/m" "$work/payload.cab"
}

row() { printf '%-22s %9s %9s   %9s %9s   %7s %7s\n' "$@"; }
header() {
  printf '%-22s %19s   %19s   %15s\n' "" tarnwick-setup "cabextract + cp -r" ratio
  row "$1" wall CPU wall CPU wall CPU
}
sides() { # ours ref: both sides and their ratios
  read -r ours_wall ours_cpu <<<"$1"
  read -r ref_wall ref_cpu <<<"$2"
  echo "$ours_wall $ours_cpu $ref_wall $ref_cpu $(ratio "$ours_wall" "$ref_wall") $(ratio "$ours_cpu" "$ref_cpu")"
}

growth() { # before after: the ratios of both times
  read -r before_wall before_cpu <<<"$1"
  read -r after_wall after_cpu <<<"$2"
  echo "$(ratio "$after_wall" "$before_wall")x $(ratio "$after_cpu" "$before_cpu")x"
}

describe_machine
echo "times in seconds; CPU is user+sys of the process and its children"
if $small; then
  measure "$files" "$size"
  first_ours=$ours first_ref=$ref
  measure $((files * 10)) "$size"
  header "files of $size bytes"
  row "$files" $(sides "$first_ours" "$first_ref")
  row "$((files * 10))" $(sides "$ours" "$ref")
  row "growth for 10x files" $(growth "$first_ours" "$ours") $(growth "$first_ref" "$ref") "" ""
  exit 0
fi

measure "$files" "$size"
header "$files files, MSZIP"
row "$((files * size / 1000000)) MB" $(sides "$ours" "$ref")

# Rollback: the plug-in cancels when the installation is done; the recorder's lines are stamped as they come.
new_machine "$work/m" "$work/setup.exe"
mkfifo "$work/events"
python3 - "$work/events" "$work/stamped" <<'PY' &
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)  # never sees the end of the file: the plug-in opens it per line
with os.fdopen(fd, "rb", buffering=0) as events, open(sys.argv[2], "w") as out:
    pending = b""
    while True:
        pending += events.read(65536)
        *lines, pending = pending.split(b"\n")
        for line in lines:
            out.write(f"{time.monotonic():.3f} {line.decode(errors='replace')}\n")
        if any(b"EV_UNLOAD" in line for line in lines):
            break
PY
stamper=$!
echo "* EV_AFTERINSTALL send CM_ABORTINSTALL" >"$work/script"
TARNWICK_MACHINE=$work/m TW_RECORDER_LOG=$work/events TW_RECORDER_SCRIPT=$work/script \
  "$work/m/drive_c/Setup/setup.exe" -s >/dev/null || true
wait "$stamper"
python3 - "$work/stamped" <<'PY'
import sys
stamps = {}
for line in open(sys.argv[1]):
    when, _, rest = line.partition(" ")
    for event in ("EV_ROLLBACK", "EV_FINISH"):
        if f" {event}" in rest:
            stamps[event] = float(when)
print(f"rollback of the installation: {stamps['EV_FINISH'] - stamps['EV_ROLLBACK']:.2f} s wall (EV_ROLLBACK to EV_FINISH)")
PY
left=$(find "$work/m/drive_c/Program Files" -type f | wc -l)
echo "files left in Program Files after the rollback: $left"
