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
pack=$build/tools/pack/tarnwick-pack
tool=$build/tools/tarnwick/tarnwick
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/project" "$files" "$size" <<'PY'
import base64, os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(f"{root}/files/Data")
with open(f"{root}/project.xml", "w") as f:
    f.write('<tw2project><variables><var name="AppID" value="Bench"/><var name="Uninstall" value="1"/>'
            '<var name="InstallPath" value="%ProgramFiles%\\Bench"/></variables>'
            '<packages><package filename="setup" main="1"/></packages><components><component id="Data">'
            '<files><file src="*.dat" dst="Data\\*.*"/></files></component></components></tw2project>')
with open(f"{root}/languages.xml", "w") as f:
    f.write('<languages><language lngid="ENU" name="English"/></languages>')
chunk = base64.b64encode(os.urandom(size)) + b"a repeated line of setup payload text\n" * (size // 76 + 1)
for i in range(count):
    with open(f"{root}/files/Data/file{i:06d}.dat", "wb") as f:
        f.write(chunk[i % 997:][:size])
PY
for engine in journal baseline; do
  source=$build/src/engine/tarnwick-setup
  [ $engine = baseline ] && source=$baseline
  objcopy --strip-debug "$source" "$work/$engine.engine"
  "$pack" "$work/project" "$work/$engine.exe" --engine "$work/$engine.engine" --compression mszip >/dev/null
done

seconds() { # command... (its output dropped); prints the wall time
  sync
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
  python3 -c "print(f'{$(date +%s.%N) - $start:.2f}')"
}
new_machine() { # engine
  rm -rf "$work/m"
  "$tool" machine init "$work/m" --os xp >/dev/null
  mkdir -p "$work/m/drive_c/Setup"
  install -m 755 "$work/$1.exe" "$work/m/drive_c/Setup/setup.exe"
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for engine in baseline journal; do
    new_machine $engine
    times[$engine]+="$(TARNWICK_MACHINE=$work/m seconds "$work/m/drive_c/Setup/setup.exe" -s) "
  done
done
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$files files of $size bytes, installed silently, $rounds rounds:"
echo "  without the journal: ${times[baseline]}s (median $(median ${times[baseline]}))"
echo "  with the journal:    ${times[journal]}s (median $(median ${times[journal]}))"
python3 -c "print(f'  journal cost: {($(median ${times[journal]}) / $(median ${times[baseline]}) - 1) * 100:+.1f} %')"

# The records of a run: the install folder, the log file, the data folder, then one per file; the kill
# comes right after the last file's.
new_machine journal
last=$((files + 3))
TARNWICK_MACHINE=$work/m TARNWICK_FAULT=kill@$last "$work/m/drive_c/Setup/setup.exe" -s >/dev/null 2>&1 || true
left=$(find "$work/m/drive_c/Program Files/Bench" -type f 2>/dev/null | wc -l)
echo "killed after record $last: $left files in place"
echo "recovery (tarnwick recover): $(TARNWICK_MACHINE=$work/m seconds "$tool" recover --app Bench) s"
echo "files left after the recovery: $(find "$work/m/drive_c/Program Files" -type f | wc -l)"
