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
if $small; then
  files=${1:-10000}
  size=${2:-1000}
else
  files=${1:-10000}
  size=${2:-100000}
fi
pack=$build/tools/pack/tarnwick-pack
tool=$build/tools/tarnwick/tarnwick
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The project: one component whose wildcard item takes every payload file; a recorder plug-in stands in for
# the product's wizard (the events of every file reach it).
make_project() { # folder files size
  python3 - "$@" <<'PY'
import base64, os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(f"{root}/files/Data")
os.makedirs(f"{root}/plugins/0")
with open(f"{root}/project.xml", "w") as f:
    f.write('<tw2project><variables><var name="AppID" value="Bench"/><var name="Uninstall" value="1"/>'
            '<var name="InstallPath" value="%ProgramFiles%\\Bench"/></variables>'
            '<packages><package filename="setup" main="1"><plugins><plugin id="Recorder"/></plugins>'
            '</package></packages><components><component id="Data"><files>'
            '<file src="*.dat" dst="Data\\*.*"/></files></component></components></tw2project>')
with open(f"{root}/languages.xml", "w") as f:
    f.write('<languages><language lngid="ENU" name="English"/></languages>')
# Text of mixed compressibility: random bytes in base64, with repeated lines between them.
chunk = base64.b64encode(os.urandom(size)) + b"a repeated line of setup payload text\n" * (size // 76 + 1)
for i in range(count):
    with open(f"{root}/files/Data/file{i:06d}.dat", "wb") as f:
        f.write(chunk[i % 997:][:size])
PY
  cp "$build/plugins/recorder.dll" "$1/plugins/0/Recorder.dll"
}

seconds() { # command... (its output dropped); prints the wall time
  sync
  local start
  start=$(date +%s.%N)
  "$@" >/dev/null || { echo "failed: $*" >&2; return 1; }
  python3 -c "print(f'{$(date +%s.%N) - $start:.2f}')"
}

new_machine() { # folder; copies the setup in
  "$tool" machine init "$1" --os xp >/dev/null
  mkdir -p "$1/drive_c/Setup"
  install -m 755 "$work/setup.exe" "$1/drive_c/Setup/setup.exe"
}

reference() { # cabinet target
  cabextract -q -d "$work/extracted" "$1" && mkdir -p "$2" && cp -r "$work/extracted/data/Data/." "$2"
}

# Packs FILES x SIZE; sets t_ours and t_ref (and checks that both installed the same bytes).
measure() { # files size
  rm -rf "$work/project" "$work/setup.exe" "$work/payload.cab" "$work/m" "$work/extracted" "$work/placed"
  make_project "$work/project" "$1" "$2"
  "$pack" "$work/project" "$work/setup.exe" --engine "$work/engine" --compression mszip >/dev/null
  # The payload cabinet follows the presetup cabinet, which follows the engine.
  python3 - "$work/setup.exe" "$work/payload.cab" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
engine = struct.unpack("<I", data[data.rfind(b"TWPEND") - 28:][:4])[0]
first = engine + struct.unpack("<I", data[engine + 8:engine + 12])[0]
size = struct.unpack("<I", data[first + 8:first + 12])[0]
open(sys.argv[2], "wb").write(data[first:first + size])
PY
  rm -rf "$work/project/files"
  new_machine "$work/m"
  t_ref=$(seconds reference "$work/payload.cab" "$work/placed")
  t_ours=$(TARNWICK_MACHINE=$work/m seconds "$work/m/drive_c/Setup/setup.exe" -s)
  diff -rq "$work/placed" "$work/m/drive_c/Program Files/Bench/Data" >/dev/null || echo "installed files differ!"
  rm -rf "$work/extracted" "$work/placed" "$work/m"
}

# The engine as it ships: without debug information.
objcopy --strip-debug "$build/src/engine/tarnwick-setup" "$work/engine"
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"
if $small; then
  measure "$files" "$size"
  t1_ours=$t_ours t1_ref=$t_ref
  measure $((files * 10)) "$size"
  echo "$files files of $size bytes: tarnwick-setup ${t1_ours} s, cabextract + cp -r ${t1_ref} s, ratio $(ratio "$t1_ours" "$t1_ref")"
  echo "$((files * 10)) files of $size bytes: tarnwick-setup ${t_ours} s, cabextract + cp -r ${t_ref} s, ratio $(ratio "$t_ours" "$t_ref")"
  echo "ten times the files: tarnwick-setup $(ratio "$t_ours" "$t1_ours")x the time, the reference $(ratio "$t_ref" "$t1_ref")x"
  exit 0
fi

measure "$files" "$size"
echo "$files files of $size bytes ($((files * size)) bytes), MSZIP, installed silently:"
echo "tarnwick-setup ${t_ours} s, cabextract + cp -r ${t_ref} s, ratio $(ratio "$t_ours" "$t_ref")"

# Rollback: the plug-in cancels when the installation is done; the recorder's lines are stamped as they come.
new_machine "$work/m"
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
print(f"rollback of the installation: {stamps['EV_FINISH'] - stamps['EV_ROLLBACK']:.2f} s")
PY
left=$(find "$work/m/drive_c/Program Files" -type f | wc -l)
echo "files left in Program Files after the rollback: $left"
