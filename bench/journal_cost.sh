#!/usr/bin/env bash
# The cost of the installation journal: one product of FILES payload files of SIZE bytes (default 10,000 x
# 10,000, MSZIP, one folder) installed silently on fresh machines by the engine of BUILD_DIR, which writes
# every change ahead to its journal, and by BASELINE, an engine built without the journal, side by side in
# the same run (ROUNDS rounds, alternating; the medians are compared). Then the recovery: a run of the
# journal's engine killed right after the record of its last file, and the time `tarnwick recover` takes to
# put the machine back.
#   bench/journal_cost.sh BUILD_DIR BASELINE_ENGINE [FILES [SIZE [ROUNDS]]]
# Run it by hand under nice -n 19.
set -euo pipefail
shopt -s inherit_errexit
build=$(realpath "${1:?build folder, e.g. build/default}")
baseline=$(realpath "${2:?an engine built without the journal}")
files=${3:-10000}
size=${4:-10000}
rounds=${5:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"

make_project "$work/project" "$files" "$size"
for engine in journal baseline; do
  source=$build/src/engine/tarnwick-setup
  [ $engine = baseline ] && source=$baseline
  strip_engine "$source" "$work/$engine.engine"
  pack_setup "$work/project" "$work/$engine.exe" "$work/$engine.engine" --compression mszip
done

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for engine in baseline journal; do
    new_machine "$work/m" "$work/$engine.exe"
    wall_cpu=$(TARNWICK_MACHINE=$work/m timed "$work/m/drive_c/Setup/setup.exe" -s)
    times[$engine]+="${wall_cpu% *} "
  done
done
describe_machine
echo "$files files of $size bytes, installed silently, $rounds rounds:"
echo "  without the journal: ${times[baseline]}s (median $(median ${times[baseline]}))"
echo "  with the journal:    ${times[journal]}s (median $(median ${times[journal]}))"
python3 -c "print(f'  journal cost: {($(median ${times[journal]}) / $(median ${times[baseline]}) - 1) * 100:+.1f} %')"

# The records of a run: the install folder, the log file, the data folder, then one per file; the kill
# comes right after the last file's.
new_machine "$work/m" "$work/journal.exe"
last=$((files + 3))
TARNWICK_MACHINE=$work/m TARNWICK_FAULT=kill@$last "$work/m/drive_c/Setup/setup.exe" -s >/dev/null 2>&1 || true
left=$(find "$work/m/drive_c/Program Files/Bench" -type f 2>/dev/null | wc -l)
echo "killed after record $last: $left files in place"
wall_cpu=$(TARNWICK_MACHINE=$work/m timed "$tool" recover --app Bench)
echo "recovery (tarnwick recover): ${wall_cpu% *} s"
echo "files left after the recovery: $(find "$work/m/drive_c/Program Files" -type f | wc -l)"
