#!/bin/bash
# Installation benchmark (not a test: it prints figures and asserts no times). The sample
# product with 24 generated members of about 2.2 MB each (text and shared-library bytes,
# 52 MB in all) added to its viewer group is installed whole under Wine, the dialogs
# answered by the UI driver, and timed from the relaunched copy's start to the final
# message. Beside it, in the same round: the sample product as it is (tiny members), whose
# times are the fixed costs (process starts, the dialogs, the .REG merge, the Program
# Manager conversation), and Wine's xcopy of the generated files into a prefix like the
# installation's. Every measurement gets a fresh prefix; rounds interleave the three.
#   nice -n 19 tests/setup/app/fullinstall/install_bench.sh [ROUNDS]     (default 3; needs both builds)
# Phases of an installation: "start" from the copy's process start to its first dialog,
# "answers" while the driver answers the dialogs, "between" from an answer until the driver
# sees the next dialog (setup's work, plus the driver's polling: a few Wine process starts;
# the sample product's figure is mostly the latter), "work" from the last answer to the
# final message (copying plus the fixed steps), "total" all of it; "processor" is the
# relaunched copy's processor time (user and system) up to its final message. The machine
# is shared and this runs at low priority, so wall times move with the load; processor
# times much less (they leave out the Wine server's share on both sides).
set -euo pipefail
: "${QUORVIN_ROOT:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)}"
export QUORVIN_ROOT

MEMBERS_PER_KIND=12
MEMBER_BYTES=2200000
FINAL_TEXT="The installation is complete."
CAPTION="Quorvin Setup"
DEST='C:\ORVEX\QUORREAD'
XCOPY_DEST='C:\ORVEX\XCOPY'

now() { cut -d' ' -f1 /proc/uptime; }

# --- One measurement in its own prefix: `--one SETUP.EXE "" [MEMBERS]` installs (and
# compares what landed in BIG with the files of MEMBERS), `--one xcopy FOLDER` copies;
# prints "start answers between work total processor" or the copy's wall and processor
# seconds.
if [ "${1:-}" == --one ]; then
  SC_NAME=install_bench
  SC_TIMEOUT=600
  . "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
  sc_init
  if [ "$2" == xcopy ]; then
    sc_start warm cmd /c echo >/dev/null   # the prefix's server up, as for the installation
    sc_expect_exit warm 0 60
    t0=$(now)
    TIMEFORMAT='%U %S'
    cpu=$({ time wine xcopy "$(sc_winpath "$3")" "$XCOPY_DEST\\" /E /I /Q /Y </dev/null >/dev/null 2>&1; } 2>&1) ||
      sc_fail "xcopy failed"
    t1=$(now)
    [ "$(du -sb "$(sc_unixpath "$XCOPY_DEST")" | cut -f1)" == "$(du -sb "$3" | cut -f1)" ] ||
      sc_fail "xcopy copied a different amount"
    echo "$t0 $t1 $cpu" | awk '{ printf "%.2f %.2f\n", $2 - $1, $3 + $4 }'
    exit 0
  fi

  # dialog_with ID: the setup dialog that has control ID (waits up to 60 s).
  dialog_with() {
    local end=$((SECONDS + 60)) hwnd id
    id=$(sc_id "$1") || sc_fail "no control id $1"
    while [ $SECONDS -lt $end ]; do
      for hwnd in $(sc_ui list --class '#32770' --caption "$CAPTION" --timeout 0 2>/dev/null |
                    sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
        sc_ui texts --hwnd "$hwnd" --timeout 0 2>/dev/null | grep -q "^$id	" && { echo "$hwnd"; return 0; }
      done
      sleep 0.05
    done
    sc_fail "no dialog with control $1"
  }
  # The relaunched copy's process id and its start, in seconds since boot (as /proc/uptime
  # counts).
  copy_start() {
    local end=$((SECONDS + 60)) pid hz=100  # USER_HZ: Linux counts /proc times in 1/100 s
    while [ $SECONDS -lt $end ]; do
      for pid in $(pgrep -f 'OQBSETUP\.EXE' || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
        awk -v hz="$hz" -v pid="$pid" '{ sub(/^.*\) /, ""); printf "%s %.2f\n", pid, $20 / hz }' "/proc/$pid/stat"
        return 0
      done
      sleep 0.05
    done
    sc_fail "the relaunched copy did not start"
  }

  sc_put "$2" "$DIST\\SETUP.EXE"
  sc_start setup "$DIST\\SETUP.EXE"
  dialog=$(sc_ui wait --class '#32770' --caption-has 'Orvex Quorvi' --timeout 60)
  sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item English >/dev/null
  sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
  read -r pid t0 <<<"$(copy_start)"
  agreement=$(sc_ui wait --caption "Electronic End-User License Agreement" --timeout 60)
  t1=$(now)
  sc_ui click --hwnd "$agreement" --id IDC_LICENSE_ACCEPT >/dev/null
  a1=$(now)
  destination=$(dialog_with IDC_DEST_DIRECTORY)
  b1=$(now)
  sc_ui click --hwnd "$destination" --id IDC_DEST_INSTALL >/dev/null
  sc_ui wait-gone --hwnd "$destination" --timeout 20 >/dev/null
  a2=$(now)
  person=$(dialog_with IDC_PERSON_ORG)
  b2=$(now)
  sc_ui set-text --hwnd "$person" --id IDC_PERSON_NAME --text "Ada Example" >/dev/null
  sc_ui click --hwnd "$person" --id IDC_PERSON_OK >/dev/null
  t2=$(now)
  box=$(sc_ui msgbox --timeout 500)
  t3=$(now)
  # Its user and system time so far (USER_HZ ticks).
  cpu=$(awk '{ sub(/^.*\) /, ""); printf "%.2f\n", ($12 + $13) / 100 }' "/proc/$pid/stat")
  [ "$(sed -n '2,$p' <<<"$box")" == "$FINAL_TEXT" ] || sc_fail "final message [$box]"
  sc_ui msgbox --button ok >/dev/null
  wait_copy_gone "the relaunched copy"
  # Every generated member landed whole.
  if [ -n "${4:-}" ]; then
    for f in "$4"/*; do
      cmp -s "$f" "$(sc_unixpath "$DEST\\BIG")/$(basename "$f")" || sc_fail "$(basename "$f") differs"
    done
  fi
  # The dialogs' time apart: the driver's answers, and the waits between them (each from the
  # previous answer until the driver sees the next dialog).
  echo "$t0 $t1 $a1 $b1 $a2 $b2 $t2 $t3 $cpu" | awk '{
    between = ($4 - $3) + ($6 - $5)
    printf "%.2f %.2f %.2f %.2f %.2f %.2f\n", $2 - $1, $7 - $2 - between, between, $8 - $7, $8 - $1, $9 }'
  exit 0
fi

rounds=${1:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/install-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
big=$work/members
mkdir -p "$big"

# Generated members: slices of the system's headers (text) and shared libraries (binary).
slices() {  # PREFIX FOLDER FIND-TESTS...
  local prefix=$1 folder=$2
  shift 2
  { find "$folder" "$@" -type f -print0 | sort -z | xargs -0 cat 2>/dev/null || true; } |
    head -c $((MEMBERS_PER_KIND * MEMBER_BYTES)) | split -b $MEMBER_BYTES -d -a 2 - "$big/$prefix"
}
slices TEXT /usr/include -name '*.h'
slices BIN /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*'
for f in "$big"/*; do mv "$f" "$f.DAT"; done

# The big product's script: the members after the viewer group's last numbered entry.
entries=$work/entries
n=3
for f in "$big"/*; do
  name=$(basename "$f")
  mode=B
  [[ $name == TEXT* ]] && mode=A
  echo "$n=1,$name,$(stat -c %s "$f"),$mode,.\\BIG" >>"$entries"
  n=$((n + 1))
done
bytes=$(du -cb "$big"/* | tail -n 1 | cut -f1)
# The group's total grows by the members' bytes (the progress bar runs on it).
sample=$QUORVIN_ROOT/testbed/product/UNPACK.INI
group=$(sed -n '/^\[ViewerPgm\]/,/^GroupTotalBytes=/ s/^GroupTotalBytes=//p' "$sample")
script=$work/BIG.INI
sed -e "/^2=1,QUORVIEW.DAT/r $entries" \
    -e "/^\[ViewerPgm\]/,/^GroupTotalBytes=/ s/^GroupTotalBytes=.*/GroupTotalBytes=$((group + bytes))/" \
    "$sample" >"$script"
"$QUORVIN_ROOT/testbed/make-distribution" "$work/tiny" >/dev/null
t=$SECONDS
"$QUORVIN_ROOT/testbed/make-distribution" "$work/big" "$script" "$big" >/dev/null
echo "members: $(ls "$big" | wc -l) files, $bytes bytes; packed in $((SECONDS - t)) s," \
  "SETUP.EXE $(stat -c %s "$work/big/SETUP.EXE") bytes (sample product: $(stat -c %s "$work/tiny/SETUP.EXE"))"

self=${BASH_SOURCE[0]}
for r in $(seq 1 "$rounds"); do
  tiny=$(bash "$self" --one "$work/tiny/SETUP.EXE")
  full=$(bash "$self" --one "$work/big/SETUP.EXE" "" "$big")
  copy=$(bash "$self" --one xcopy "$big")
  echo "round $r: sample product (start answers between work total processor) $tiny | big product $full | xcopy (wall processor) $copy"
  echo "$tiny" >>"$work/tiny.txt"
  echo "$full" >>"$work/full.txt"
  echo "$copy" >>"$work/copy.txt"
done

median() {  # FILE COLUMN
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for k in tiny full; do
  for c in 1 2 3 4 5 6; do eval "${k}_$c=$(median "$work/$k.txt" $c)"; done
done
copy=$(median "$work/copy.txt" 1)
copy_cpu=$(median "$work/copy.txt" 2)
echo "medians of $rounds rounds, seconds:"
for k in tiny full; do
  eval "set -- \$${k}_1 \$${k}_2 \$${k}_3 \$${k}_4 \$${k}_5 \$${k}_6"
  [ $k == tiny ] && what="sample product:" || what="big product:   "
  echo "  $what start $1, driver's answers $2, waits for the next dialog $3, work $4, total $5; processor $6"
done
# The copying and the ratios round by round (each round's installations beside its own
# xcopy), then their medians.
paste -d' ' "$work/tiny.txt" "$work/full.txt" "$work/copy.txt" |
  awk '{ print $10 - $4, ($10 - $4) / $13, $11 / $13, ($11 - $8) / $13, $12 - $6, ($12 - $6) / $14, $12 / $14 }' >"$work/ratios.txt"
copying=$(median "$work/ratios.txt" 1)
awk -v c="$copy" -v b="$bytes" -v cp="$copying" -v ts="$tiny_1" -v tb="$tiny_3" -v f="$tiny_4" \
    -v r1="$(median "$work/ratios.txt" 2)" -v r2="$(median "$work/ratios.txt" 3)" \
    -v r3="$(median "$work/ratios.txt" 4)" -v cc="$copy_cpu" -v pc="$(median "$work/ratios.txt" 5)" \
    -v p1="$(median "$work/ratios.txt" 6)" -v p2="$(median "$work/ratios.txt" 7)" -v tp="$tiny_6" 'BEGIN {
  printf "  fixed costs (sample product): process start and first dialog %.2f, waits for the next dialog %.2f, work after the last answer %.2f (.REG merge, Program Manager, small files)\n", ts, tb, f
  printf "  copying in the installation (big work - sample work, by round): %.2f s, %.1f MB/s\n", cp, b / 1e6 / cp
  printf "  xcopy of the same files: %.2f s, %.1f MB/s\n", c, b / 1e6 / c
  printf "  installation / copy (by round): %.2f whole, %.2f without the driver'"'"'s answers, %.2f copying only\n", r2, r3, r1
  printf "  processor time: sample product %.2f s (fixed costs), copying (big - sample, by round) %.2f s, xcopy %.2f s\n", tp, pc, cc
  printf "  installation / copy in processor time (by round): %.2f whole, %.2f copying only\n", p2, p1 }'
