#!/usr/bin/env bash
# The cost of the installation journal: one product of FILES payload files of SIZE bytes (default 10,000 x
# 10,000, MSZIP, one folder) installed silently on fresh machines by the engine of BUILD_DIR, once writing
# every change ahead to its journal and once without it (TARNWICK_JOURNAL=off), side by side in the same run
# (ROUNDS rounds, alternating; the medians are compared). Then the recovery: a run killed right after the
# record of its last file, and the time `tarnwick recover` takes to put the machine back.
#   bench/journal_cost.sh BUILD_DIR [FILES [SIZE [ROUNDS]]]
# Each side is given in wall time and in user+sys CPU time (the wall times of a busy machine are noisy).
# Run it by hand under nice -n 19.
set -euo pipefail
shopt -s inherit_errexit
build=$(realpath "${1:?build folder, e.g. build/default}")
files=${2:-10000}
size=${3:-10000}
rounds=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"

make_project "$work/project" "$files" "$size"
strip_engine "$build/src/engine/tarnwick-setup" "$work/engine"
pack_setup "$work/project" "$work/setup.exe" "$work/engine" --compression mszip
rm -rf "$work/project"

install_once() { # journal: on or off; prints "WALL CPU"
  new_machine "$work/m" "$work/setup.exe"
  TARNWICK_MACHINE=$work/m TARNWICK_JOURNAL=$1 timed "$work/m/drive_c/Setup/setup.exe" -s
  [ "$(find "$work/m/drive_c/Program Files/Bench/Data" -type f | wc -l)" = "$files" ] || echo "files missing!" >&2
}

declare -A walls cpus
for ((round = 1; round <= rounds; round++)); do
  for journal in off on; do
    read -r wall cpu <<<"$(install_once $journal)"
    walls[$journal]+="$wall "
    cpus[$journal]+="$cpu "
  done
done

row() { printf '%-22s %9s %9s\n' "$@"; }
cost() { # with without
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f %%\n", (a / b - 1) * 100 }'
}
describe_machine
echo "$files files of $size bytes, installed silently; times in seconds (medians of $rounds rounds);"
echo "CPU is user+sys of the process and its children"
row "" wall CPU
row "without the journal" "$(median ${walls[off]})" "$(median ${cpus[off]})"
row "with the journal" "$(median ${walls[on]})" "$(median ${cpus[on]})"
row "journal cost" "$(cost "$(median ${walls[on]})" "$(median ${walls[off]})")" \
  "$(cost "$(median ${cpus[on]})" "$(median ${cpus[off]})")"
echo "each round's wall time: without ${walls[off]}, with ${walls[on]}"

# The records of a run: the install folder, the log file, the data folder, then one per file; the kill
# comes right after the last file's.
new_machine "$work/m" "$work/setup.exe"
last=$((files + 3))
TARNWICK_MACHINE=$work/m TARNWICK_FAULT=kill@$last "$work/m/drive_c/Setup/setup.exe" -s >/dev/null 2>&1 || true
left=$(find "$work/m/drive_c/Program Files/Bench" -type f 2>/dev/null | wc -l)
echo "killed after record $last: $left files in place"
read -r wall cpu <<<"$(TARNWICK_MACHINE=$work/m timed "$tool" recover --app Bench)"
row "recovery" "$wall" "$cpu"
echo "files left after the recovery: $(find "$work/m/drive_c/Program Files" -type f | wc -l)"
