#!/usr/bin/env bash
# Builds a package of FILES files of SIZE bytes each (default 10,000 x 100,000: about 1 GB, MSZIP) and
# extracts it with `tarnwick package extract` and with cabextract on the carved-out payload cabinet in the
# same run; then the same package with a password; and the packager next to gcab building a cabinet of the
# same files. Usage: bench/package_extract.sh BUILD_DIR [FILES] [SIZE]   (run it under nice -n 19)
set -euo pipefail
build=${1:?build folder, e.g. build/default}
files=${2:-10000}
size=${3:-100000}
pack=$build/tools/pack/tarnwick-pack
tool=$build/tools/tarnwick/tarnwick
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/project" "$files" "$size" <<'PY'
import base64, os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(f"{root}/files/Data")
with open(f"{root}/project.xml", "w") as f:
    f.write('<tw2project><components><component id="Data"><files><file src="*.dat" dst="x"/>'
            '</files></component></components></tw2project>')
with open(f"{root}/languages.xml", "w") as f:
    f.write('<languages/>')
# Text of mixed compressibility: random bytes in base64, with repeated lines between them.
for i in range(count):
    chunk = base64.b64encode(os.urandom(size // 2)) + b"a repeated line of setup payload text\n" * (size // 76)
    with open(f"{root}/files/Data/file{i:05d}.dat", "wb") as f:
        f.write(chunk[:size])
PY
# A stand-in engine of 2 MB (the engine's own size does not matter to extraction beyond the signature search).
head -c 2000000 /dev/zero > "$work/engine"
total=$((files * size))
mb() { python3 -c "print(f'{$1 / 1e6 / $2:.1f}')"; }
seconds() { local start=$(date +%s.%N); "$@" > /dev/null; python3 -c "print(f'{$(date +%s.%N) - $start:.2f}')"; }

echo "payload: $files files, $total bytes"
t_pack=$(seconds "$pack" "$work/project" "$work/setup.exe" --engine "$work/engine")
t_gcab=$(cd "$work/project/files/Data" && seconds gcab -c -z "$work/gcab.cab" $(ls))
echo "tarnwick-pack (MSZIP): ${t_pack} s, $(mb $total $t_pack) MB/s;  gcab -z: ${t_gcab} s, $(mb $total $t_gcab) MB/s"

python3 - "$work/setup.exe" "$work/payload.cab" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
engine = struct.unpack("<I", data[data.rfind(b"TWPEND") - 28:][:4])[0]
first = engine + struct.unpack("<I", data[engine + 8:engine + 12])[0]
size = struct.unpack("<I", data[first + 8:first + 12])[0]
open(sys.argv[2], "wb").write(data[first:first + size])
PY
t_ours=$(seconds "$tool" package extract "$work/setup.exe" 1 "$work/ours")
t_ref=$(seconds cabextract -q -d "$work/ref" "$work/payload.cab")
diff -r "$work/ours/data/Data" "$work/project/files/Data" > /dev/null && echo "extracted bytes: identical"
echo "extract: tarnwick ${t_ours} s, cabextract ${t_ref} s, ratio $(python3 -c "print(f'{$t_ours / $t_ref:.2f}')")"
rm -rf "$work/ours" "$work/ref"

"$pack" "$work/project" "$work/protected.exe" --engine "$work/engine" --password bench > /dev/null
compressed=$(stat -c %s "$work/protected.exe")
t_pw=$(seconds "$tool" package extract "$work/protected.exe" 1 "$work/ours" --password bench)
echo "with a password: ${t_pw} s for $compressed stored bytes (the difference to the plain extraction is the deciphering)"
