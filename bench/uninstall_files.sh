#!/usr/bin/env bash
# The uninstallation of the installation benchmark's product (FILES payload files of SIZE bytes, default
# 10,000 x 100,000), run silently through the command it registered (QuietUninstallString), next to the
# reference in the same run on a copy of the same installed machine: `rm -rf` of the installed folder plus
# `tarnwick reg delete --tree` of the product's key. Then FILES and ten times FILES small files (1,000
# bytes), to see that the time grows linearly with the number of files.
#   bench/uninstall_files.sh BUILD_DIR [FILES [SIZE]]
# Run it by hand under nice -n 19.
set -euo pipefail
shopt -s inherit_errexit
build=$(realpath "${1:?build folder, e.g. build/default}")
files=${2:-10000}
size=${3:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/lib.sh
source "$(dirname "$0")/lib.sh"

key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Bench'
folder='Program Files/Bench'

# The registered quiet command, run as Windows would: the program by its host path, then its arguments
# ("C:\...\Uninstall.exe" "C:\...\install.log" /u /s; quoted words lose their quotes).
uninstall() { # machine
  local command words=() program
  command=$("$tool" --machine "$1" reg query "$key" QuietUninstallString)
  while [[ $command =~ ^\ *(\"([^\"]*)\"|([^ ]+))(.*)$ ]]; do
    words+=("${BASH_REMATCH[2]}${BASH_REMATCH[3]}")
    command=${BASH_REMATCH[4]}
  done
  program=$1/drive_c/${words[0]#C:\\}
  program=${program//\\//}
  chmod +x "$program" # as the machine does when it starts a program
  TARNWICK_MACHINE=$1 "$program" "${words[@]:1}"
}

reference() { # machine
  rm -rf "$1/drive_c/$folder" && "$tool" --machine "$1" reg delete --tree "$key"
}

# Installs FILES x SIZE on a fresh machine, copies that machine for the reference, times both removals and
# prints one row: wall and CPU seconds of each side and the ratio of the wall times. Sets ours_wall.
row() { # files size
  rm -rf "$work/project" "$work/m" "$work/r"
  make_project "$work/project" "$1" "$2"
  pack_setup "$work/project" "$work/setup.exe" "$work/engine" --compression mszip
  rm -rf "$work/project"
  new_machine "$work/m" "$work/setup.exe"
  TARNWICK_MACHINE=$work/m "$work/m/drive_c/Setup/setup.exe" -s >/dev/null
  cp -a "$work/m" "$work/r"
  local ours ref ref_wall ref_cpu ours_cpu
  ours=$(timed uninstall "$work/m")
  ref=$(timed reference "$work/r")
  read -r ours_wall ours_cpu <<<"$ours"
  read -r ref_wall ref_cpu <<<"$ref"
  printf '%-24s %9s %9s %9s %9s %6s\n' "$1 x $2 bytes" "$ours_wall" "$ours_cpu" "$ref_wall" "$ref_cpu" \
    "$(ratio "$ours_wall" "$ref_wall")"
  # The maintenance copy removes itself and its folder once it has ended.
  for _ in $(seq 100); do [ -e "$work/m/drive_c/$folder" ] || break; sleep 0.1; done
  [ ! -e "$work/m/drive_c/$folder" ] || echo "  the uninstallation left $(find "$work/m/drive_c/$folder" | wc -l) entries!"
  ! "$tool" --machine "$work/m" reg query "$key" >/dev/null 2>&1 || echo "  the product's key is still there!"
  rm -rf "$work/m" "$work/r"
}

strip_engine "$build/src/engine/tarnwick-setup" "$work/engine"
describe_machine
printf '%-24s %9s %9s %9s %9s %6s\n' "uninstallation of" "ours s" "CPU s" "rm+reg s" "CPU s" "ratio"
row "$files" "$size"
row "$files" 1000
small=$ours_wall
row $((files * 10)) 1000
echo "ten times the files: the uninstallation takes $(ratio "$ours_wall" "$small")x the time"
