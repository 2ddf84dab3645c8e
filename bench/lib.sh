# shellcheck shell=bash disable=SC2154
# Shared parts of the installation benchmarks, sourced by bench/*.sh: the generated product, packing, the
# payload cabinet carved out of a setup file, fresh machines and timing. The sourcing script sets `build`
# (the build folder) and `work` (a scratch folder it removes at exit) first.
pack=$build/tools/pack/tarnwick-pack
tool=$build/tools/tarnwick/tarnwick

# A product of FILES payload files of SIZE bytes: one component whose wildcard item takes every file of the
# folder "Data", with an installation log (Uninstall=1). With PLUGIN (a plug-in library), that plug-in is the
# package's only one and stands in for the product's wizard: the events of every file reach it.
make_project() { # folder files size [plugin]
  python3 - "$1" "$2" "$3" "${4:+Recorder}" <<'PY'
import base64, os, sys
root, count, size, plugin = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
os.makedirs(f"{root}/files/Data")
plugins = f'<plugins><plugin id="{plugin}"/></plugins>' if plugin else ""
with open(f"{root}/project.xml", "w") as f:
    f.write('<tw2project><variables><var name="AppID" value="Bench"/><var name="Uninstall" value="1"/>'
            '<var name="InstallPath" value="%ProgramFiles%\\Bench"/></variables>'
            f'<packages><package filename="setup" main="1">{plugins}</package></packages>'
            '<components><component id="Data"><files><file src="*.dat" dst="Data\\*.*"/></files>'
            '</component></components></tw2project>')
with open(f"{root}/languages.xml", "w") as f:
    f.write('<languages><language lngid="ENU" name="English"/></languages>')
# Text of mixed compressibility: random bytes in base64, with repeated lines between them; each file starts
# at another place of it.
chunk = base64.b64encode(os.urandom(size)) + b"a repeated line of setup payload text\n" * (size // 76 + 1)
for i in range(count):
    with open(f"{root}/files/Data/file{i:06d}.dat", "wb") as f:
        f.write(chunk[i % 997:][:size])
PY
  if [ -n "${4:-}" ]; then
    mkdir -p "$1/plugins/0"
    cp "$4" "$1/plugins/0/Recorder.dll"
  fi
}

# The engine as it ships: without debug information.
strip_engine() { # engine output
  objcopy --strip-debug "$1" "$2"
}

pack_setup() { # project setup engine [tarnwick-pack options...]
  "$pack" "$1" "$2" --engine "$3" "${@:4}" >/dev/null
}

# The payload cabinet follows the presetup cabinet, which follows the engine; the package header in front of
# the marker holds the engine's size, each cabinet header its own size at offset 8.
carve_payload() { # setup cabinet
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
engine = struct.unpack("<I", data[data.rfind(b"TWPEND") - 28:][:4])[0]
first = engine + struct.unpack("<I", data[engine + 8:engine + 12])[0]
size = struct.unpack("<I", data[first + 8:first + 12])[0]
open(sys.argv[2], "wb").write(data[first:first + size])
PY
}

# A fresh XP machine in FOLDER (replacing what was there) with the setup file at C:\Setup\setup.exe.
new_machine() { # folder setup
  rm -rf "$1"
  "$tool" machine init "$1" --os xp >/dev/null
  mkdir -p "$1/drive_c/Setup"
  install -m 755 "$2" "$1/drive_c/Setup/setup.exe"
}

# Runs a command with its output dropped and prints "WALL CPU": the wall time and the user+sys CPU time of
# it and its children, in seconds. A failing command is reported and fails.
timed() { # command...
  sync
  local TIMEFORMAT='%3R %3U %3S' times
  times=$({ time "$@" >/dev/null 2>"$work/timed.err"; } 2>&1) || {
    echo "failed: $* ($(tail -n 3 "$work/timed.err"))" >&2
    return 1
  }
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' <<<"$times"
}

ratio() { # a b
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'
}

median() { # numbers...
  printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

describe_machine() {
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
}
