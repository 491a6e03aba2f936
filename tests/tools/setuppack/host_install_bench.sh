#!/bin/bash
# Host installation benchmark (not a test: it prints figures and asserts no times).
# setuppack install of the installation benchmark's big product (the sample product with
# 24 generated members, 52 MB, packed) into a fresh prefix, beside cp -a of the same
# installed files into a fresh folder, in paired rounds whose order alternates; medians of
# wall and processor time (user + system). Beside them, setuppack x of the same installer
# (every member exploded into a fresh folder): the floor that exploding the members sets,
# which cp -a does not pay. The prefix is the template prefix's registry files and an
# empty drive C:, and wine is kept off the PATH, so the registry entries go into a .reg file
# rather than through wine regedit (whose start-up alone is seconds and no part of the
# copying). Both sides read warm caches: the first round is run and dropped.
#   tests/tools/setuppack/host_install_bench.sh [ROUNDS]     (default 7; needs both builds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
rounds=${1:-7}
setuppack=${QUORVIN_OUT:-$root/out}/bin/setuppack
. "$root/tests/winebed/env.sh"
ANSWERS=$'[Answers]\r\nLanguage=english\r\nAcceptAgreement=Yes\r\nName=Ada Example\r\nRestart=No\r\n'

work=$(mktemp -d "${TMPDIR:-/tmp}/host-install-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bash "$root/tests/setup/app/fullinstall/install_bench.sh" --make-product "$work/product"
setup=$work/product/big/SETUP.EXE
printf '%s' "$ANSWERS" >"$work/answers.ini"
mkdir "$work/bin"  # a PATH without wine or its server

# fresh_prefix DIR: drive C: and the registry files of the template prefix.
fresh_prefix() {
  rm -rf "$1"
  mkdir -p "$1/drive_c/windows/system32" "$1/drive_c/users/$(id -un)/Temp"
  for f in system.reg user.reg userdef.reg; do
    [ ! -f "$QUORVIN_WINE_TEMPLATE/$f" ] || cp "$QUORVIN_WINE_TEMPLATE/$f" "$1/"
  done
}
# timed COMMAND...: "wall user+system" seconds of the command, which must end with 0 or 3
# (setuppack install: the restart that placing the type manager asks for is not allowed).
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$({ time { "$@" >/dev/null 2>"$work/last.err" || [ $? -eq 3 ]; }; } 2>&1) ||
    { cat "$work/last.err" >&2; return 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$t"
}
install_once() {
  fresh_prefix "$work/prefix"
  timed env PATH="$work/bin" "$setuppack" install "$setup" --wine-prefix "$work/prefix" \
    --answers "$work/answers.ini"
}
copy_once() {
  rm -rf "$work/copy"
  timed cp -a "$work/installed" "$work/copy"
}
extract_once() {
  rm -rf "$work/extracted"
  timed "$setuppack" x "$setup" -d "$work/extracted"
}

# The installed files that cp -a copies: drive C: after one installation.
install_once >/dev/null
cp -a "$work/prefix/drive_c" "$work/installed"
bytes=$(du -sb "$work/installed" | cut -f1)
files=$(find "$work/installed" -type f | wc -l)
big=$work/prefix/drive_c/ORVEX/QUORREAD/BIG
for f in "$work/product/members"/*; do
  cmp -s "$f" "$big/$(basename "$f")" || { echo "$(basename "$f") differs" >&2; exit 1; }
done
echo "installed: $files files, $bytes bytes (every generated member checked)"
echo "machine: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $(nproc) processors; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

: >"$work/rounds.txt"
for r in $(seq 0 "$rounds"); do
  if [ $((r % 2)) -eq 0 ]; then
    i=$(install_once); c=$(copy_once); x=$(extract_once)
  else
    x=$(extract_once); c=$(copy_once); i=$(install_once)
  fi
  [ "$r" -eq 0 ] && continue  # the warming round
  echo "round $r: setuppack install (wall processor) $i | cp -a $c | setuppack x $x"
  echo "$i $c $x" >>"$work/rounds.txt"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

median() {  # COLUMN
  awk -v c="$1" '{ print $c }' "$work/rounds.txt" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratios() {  # the per-round ratios' median: COLUMN-A COLUMN-B
  awk -v a="$1" -v b="$2" '{ print $a / $b }' "$work/rounds.txt" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "medians of $rounds rounds, seconds: setuppack install wall $(median 1), processor $(median 2);" \
  "cp -a wall $(median 3), processor $(median 4); setuppack x wall $(median 5), processor $(median 6)"
echo "setuppack install / cp -a (median of the rounds' ratios): wall $(ratios 1 3), processor $(ratios 2 4)"
echo "setuppack install / setuppack x: wall $(ratios 1 5), processor $(ratios 2 6)"
