#!/usr/bin/env bash
# Start-up time of a setup: from the start of tarnwick-setup to EV_START (the recorder plug-in ends the
# process there), next to cabextract extracting the same presetup cabinet, carved out of the setup file.
# Prints the median of RUNS runs of each (default 21). Run on demand: bench/startup_time.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-21}
build=build/default
cmake --build --preset default --target tarnwick tarnwick-pack tarnwick-setup recorder >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARNWICK_MACHINE=$work/machine
"$build/tools/tarnwick/tarnwick" machine init "$TARNWICK_MACHINE" --os xp >/dev/null
cp -r examples/widget "$work/widget"
mkdir -p "$work/widget/plugins/0" "$TARNWICK_MACHINE/drive_c/Setup"
cp "$build/plugins/recorder.dll" "$work/widget/plugins/0/Recorder.dll"
# The recorder stands in for the sample's wizard: it ends the run at EV_START.
sed -i 's/<plugin id="ConsoleWizard"\/>/<plugin id="Recorder"\/>/' "$work/widget/project.xml"
# The engine as it ships: without debug information.
objcopy --strip-debug "$build/src/engine/tarnwick-setup" "$work/engine"
"$build/tools/pack/tarnwick-pack" "$work/widget" "$work/setup.exe" --engine "$work/engine" --compression mszip >/dev/null
setup=$TARNWICK_MACHINE/drive_c/Setup/setup.exe
install -m 755 "$work/setup.exe" "$setup"
echo "* EV_START exit" > "$work/script"

# The presetup cabinet starts right after the engine; its header holds its size at offset 8.
engine_size=$(stat -c %s "$work/engine")
python3 - "$work/setup.exe" "$engine_size" "$work/presetup.cab" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
start = int(sys.argv[2])
size = struct.unpack_from('<I', data, start + 8)[0]
open(sys.argv[3], 'wb').write(data[start:start + size])
PY

median_ms() { # command...
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.2f ms", a[int((NR + 1) / 2)] / 1000 }'
}

echo "presetup cabinet: $(stat -c %s "$work/presetup.cab") bytes, median of $runs runs"
echo "tarnwick-setup to EV_START: $(TW_RECORDER_SCRIPT=$work/script median_ms "$setup" -s)"
echo "cabextract of the cabinet:  $(median_ms cabextract -q -d "$work/out" "$work/presetup.cab")"
