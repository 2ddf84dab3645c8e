#!/usr/bin/env bash
# Builds a package of FILES files of SIZE bytes each (default 10,000 x 100,000: about 1 GB, MSZIP) and
# extracts it with `tarnwick package extract` and with cabextract on the carved-out payload cabinet in the
# same run; then the same package with a password; and the packager next to gcab building a cabinet of the
# same files. Usage: bench/package_extract.sh BUILD_DIR [FILES] [SIZE]   (run it under nice -n 19)
set -euo pipefail
shopt -s inherit_errexit
build=$(realpath "${1:?build folder, e.g. build/default}")
files=${2:-10000}
size=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.sh"

make_project "$work/project" "$files" "$size"
# A stand-in engine of 2 MB (the engine's own size does not matter to extraction beyond the signature search):
# a program's ELF header, as the packer takes nothing else for an engine, and zeros.
{ head -c 64 "$pack"; head -c $((2000000 - 64)) /dev/zero; } >"$work/engine"
total=$((files * size))
wall() { echo "${1% *}"; }
mb() { awk -v bytes="$1" -v seconds="$(wall "$2")" 'BEGIN { printf "%.1f\n", bytes / 1e6 / seconds }'; }
show() { echo "$(wall "$1") s wall, ${1#* } s CPU"; }

describe_machine
echo "payload: $files files, $total bytes"
t_pack=$(timed pack_setup "$work/project" "$work/setup.exe" "$work/engine")
t_gcab=$(cd "$work/project/files/Data" && timed gcab -c -z "$work/gcab.cab" $(ls))
echo "tarnwick-pack (MSZIP): $(show "$t_pack"), $(mb $total "$t_pack") MB/s"
echo "gcab -z:               $(show "$t_gcab"), $(mb $total "$t_gcab") MB/s"

carve_payload "$work/setup.exe" "$work/payload.cab"
t_ours=$(timed "$tool" package extract "$work/setup.exe" 1 "$work/ours")
t_ref=$(timed cabextract -q -d "$work/ref" "$work/payload.cab")
diff -r "$work/ours/data/Data" "$work/project/files/Data" >/dev/null && echo "extracted bytes: identical"
echo "extract: tarnwick $(show "$t_ours"); cabextract $(show "$t_ref"); wall ratio" \
  "$(ratio "$(wall "$t_ours")" "$(wall "$t_ref")")"
rm -rf "$work/ours" "$work/ref"

pack_setup "$work/project" "$work/protected.exe" "$work/engine" --password bench
compressed=$(stat -c %s "$work/protected.exe")
t_pw=$(timed "$tool" package extract "$work/protected.exe" 1 "$work/ours" --password bench)
echo "with a password: $(show "$t_pw") for $compressed stored bytes (the difference to the plain extraction" \
  "is the deciphering)"
