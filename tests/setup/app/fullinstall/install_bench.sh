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
#   tests/setup/app/fullinstall/install_bench.sh --make-product DIR       (the products only)
# Phases of an installation: "start" from the copy's process start to its first dialog,
# "answers" while the driver answers the dialogs, "between" from an answer until the driver
# sees the next dialog (setup's work, plus the driver's polling: a few Wine process starts;
# the sample product's figure is mostly the latter), "work" from the last answer to the
# final message (copying plus the fixed steps), "total" all of it; from the relaunched
# copy's start to its final message, "processor" is its processor time, "server" the
# prefix's Wine server's, "xserver" the display's, "queue" how long the copy's threads were
# ready to run but waited for a processor (the scheduler's counts); "span" runs from the
# first generated member's temporary file to the last member's rename (file stamps). xcopy:
# its processor time and the Wine server's around the copy. The machine is shared and this
# runs at low priority, so wall times move with the load; processor times much less.
# INSTALL_BENCH_TRACE=DIR also counts, for each measurement, the system calls of the copy
# and of the Wine server (strace -c -w, attached while the copy runs: DIR/LABEL.setup and
# DIR/LABEL.server) and the copy's Wine server requests by name (the server started with
# -d1: DIR/LABEL.requests); its wall times are then slowed by the tracing, its counts are
# not. INSTALL_BENCH_STRACE replaces strace's "-c -w" (for instance "-tt -T -y": a timeline).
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
# processor_time PID, queue_time PID: the seconds that the threads of a running process have
# spent on a processor, and waiting for one while ready to run (the scheduler's counts, in
# nanoseconds).
processor_time() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $1 } END { printf "%.3f\n", t / 1e9 }'; }
queue_time() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ t += $2 } END { printf "%.3f\n", t / 1e9 }'; }
# The Wine server of this prefix.
server_pid() {
  local p
  for p in $(pgrep wineserver || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && { echo "$p"; return 0; }
  done
  sc_fail "no Wine server for $WINEPREFIX"
}
TRACE=${INSTALL_BENCH_TRACE:-}
LABEL=${INSTALL_BENCH_LABEL:-one}
# trace_start PID NAME: system call counts of a running process (with its threads) until
# trace_stop.
TRACERS=()
trace_start() {
  [ -n "$TRACE" ] || return 0
  strace -f ${INSTALL_BENCH_STRACE:--c -w} -o "$TRACE/$LABEL.$2" -p "$1" 2>/dev/null &
  TRACERS+=($!)
  sleep 0.3  # attached before the work starts
}
trace_stop() {
  local t
  for t in "${TRACERS[@]}"; do kill -INT "$t" 2>/dev/null || true; done
  for t in "${TRACERS[@]}"; do wait "$t" 2>/dev/null || true; done
  TRACERS=()
}
# count_requests LOG [UNIX-TIDS]: the requests of a traced server's log counted by name,
# those of the threads with the given Linux thread ids (default: of every thread).
count_requests() {
  awk -v tids="${2:-}" 'BEGIN { n = split(tids, t, " "); for (i = 1; i <= n; i++) ours[t[i]] = 1 }
    match($0, /^[0-9a-f]+: init_(first_)?thread\( .*unix_tid=[0-9]+/) {
      split(substr($0, RSTART, RLENGTH), f, "unix_tid="); if (f[2] in ours) mine[$1] = 1 }
    /^[0-9a-f]+: [a-z_]+\( / && (n == 0 || $1 in mine) { c[substr($2, 1, index($2, "(") - 1)]++; all++ }
    END { print all + 0, "requests"; for (r in c) print c[r], r }' "$1" | sort -rn
}

# --- One measurement in its own prefix: `--one SETUP.EXE "" [MEMBERS]` installs (and
# compares what landed in BIG with the files of MEMBERS), `--one xcopy FOLDER` copies;
# prints "start answers between work total processor server xserver queue span" or the
# copy's "wall processor server" seconds.
if [ "${1:-}" == --one ]; then
  SC_NAME=install_bench
  SC_TIMEOUT=600
  . "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
  sc_init
  if [ -n "$TRACE" ]; then
    wineserver -f -d1 2>"$SC_DIR/server.log" &
    sleep 0.5
  fi
  if [ "$2" == xcopy ]; then
    sc_start warm cmd /c echo >/dev/null   # the prefix's server up, as for the installation
    sc_expect_exit warm 0 60
    server=$(server_pid)
    trace_start "$server" server
    [ -z "$TRACE" ] || head -c "$(stat -c %s "$SC_DIR/server.log")" "$SC_DIR/server.log" >"$SC_DIR/before.log"
    s0=$(processor_time "$server")
    t0=$(now)
    TIMEFORMAT='%U %S'
    cpu=$({ time ${TRACE:+strace -f -c -w -o "$TRACE/$LABEL.setup"} \
      wine xcopy "$(sc_winpath "$3")" "$XCOPY_DEST\\" /E /I /Q /Y </dev/null >/dev/null 2>&1; } 2>&1) ||
      sc_fail "xcopy failed"
    t1=$(now)
    s1=$(processor_time "$server")
    trace_stop
    if [ -n "$TRACE" ]; then  # the threads that xcopy started
      tids=$(sed -n 's/^[0-9a-f]*: init_\(first_\)\?thread( .*unix_tid=\([0-9]*\).*/\2/p' "$SC_DIR/server.log" |
        grep -vxFf <(sed -n 's/^[0-9a-f]*: init_\(first_\)\?thread( .*unix_tid=\([0-9]*\).*/\2/p' "$SC_DIR/before.log") || true)
      count_requests "$SC_DIR/server.log" "$(echo $tids)" >"$TRACE/$LABEL.requests"
    fi
    [ "$(du -sb "$(sc_unixpath "$XCOPY_DEST")" | cut -f1)" == "$(du -sb "$3" | cut -f1)" ] ||
      sc_fail "xcopy copied a different amount"
    echo "$t0 $t1 $cpu $s0 $s1" | awk '{ printf "%.2f %.2f %.2f\n", $2 - $1, $3 + $4, $6 - $5 }'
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
  server=$(server_pid)
  s0=$(processor_time "$server")
  q0=$(queue_time "$pid")
  x0=$(processor_time "$QUORVIN_XVFB_PID")
  trace_start "$pid" setup
  trace_start "$server" server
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
  cpu=$(processor_time "$pid")
  q1=$(queue_time "$pid")
  x1=$(processor_time "$QUORVIN_XVFB_PID")
  s1=$(processor_time "$server")
  trace_stop
  tids=$(ls "/proc/$pid/task")
  [ "$(sed -n '2,$p' <<<"$box")" == "$FINAL_TEXT" ] || sc_fail "final message [$box]"
  sc_ui msgbox --button ok >/dev/null
  wait_copy_gone "the relaunched copy"
  [ -z "$TRACE" ] || count_requests "$SC_DIR/server.log" "$(echo $tids)" >"$TRACE/$LABEL.requests"
  # Every generated member landed whole. The members' own span, from the first file's birth
  # (its temporary file's creation: the rename keeps the file) to the last one's last
  # change (its rename and attributes); the file system stamps these to a few milliseconds.
  span=0
  if [ -n "${4:-}" ]; then
    for f in "$4"/*; do
      cmp -s "$f" "$(sc_unixpath "$DEST\\BIG")/$(basename "$f")" || sc_fail "$(basename "$f") differs"
    done
    span=$(stat -c '%.9W %.9Z' "$(sc_unixpath "$DEST\\BIG")"/* |
      awk 'NR == 1 || $1 < first { first = $1 } NR == 1 || $2 > last { last = $2 } END { printf "%.3f\n", last - first }')
  fi
  # The dialogs' time apart: the driver's answers, and the waits between them (each from the
  # previous answer until the driver sees the next dialog).
  echo "$t0 $t1 $a1 $b1 $a2 $b2 $t2 $t3 $cpu $s0 $s1 $x0 $x1 $q0 $q1 $span" | awk '{
    between = ($4 - $3) + ($6 - $5)
    printf "%.2f %.2f %.2f %.2f %.2f %.3f %.3f %.3f %.3f %.3f\n", $2 - $1, $7 - $2 - between, between, $8 - $7, $8 - $1,
      $9, $11 - $10, $13 - $12, $15 - $14, $16 }'
  exit 0
fi

# --- `--make-product DIR` only builds the two products into DIR (DIR/tiny/SETUP.EXE,
# DIR/big/SETUP.EXE, the generated members in DIR/members), for other benchmarks.
product_only=
if [ "${1:-}" == --make-product ]; then
  product_only=$2
  set --
fi
rounds=${1:-3}
[ -z "$TRACE" ] || mkdir -p "$TRACE"
if [ -n "$product_only" ]; then
  work=$product_only
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/install-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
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
[ -z "$product_only" ] || exit 0

self=${BASH_SOURCE[0]}
for r in $(seq 1 "$rounds"); do
  tiny=$(INSTALL_BENCH_LABEL=tiny-$r bash "$self" --one "$work/tiny/SETUP.EXE")
  full=$(INSTALL_BENCH_LABEL=big-$r bash "$self" --one "$work/big/SETUP.EXE" "" "$big")
  copy=$(INSTALL_BENCH_LABEL=xcopy-$r bash "$self" --one xcopy "$big")
  echo "round $r: sample product (start answers between work total processor server xserver queue span) $tiny | big product $full | xcopy (wall processor server) $copy"
  echo "$tiny" >>"$work/tiny.txt"
  echo "$full" >>"$work/full.txt"
  echo "$copy" >>"$work/copy.txt"
done

median() {  # FILE COLUMN
  sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "medians of $rounds rounds, seconds:"
for k in tiny full; do
  set --
  for c in 1 2 3 4 5 6 7 8 9; do set -- "$@" "$(median "$work/$k.txt" $c)"; done
  [ $k == tiny ] && what="sample product:" || what="big product:   "
  echo "  $what start $1, driver's answers $2, waits for the next dialog $3, work $4, total $5;" \
    "processor: setup $6, Wine server $7, X server $8; setup waited $9 for a processor"
done
# The copying round by round: the big product's figures less the sample product's (the
# fixed costs), beside the same round's xcopy; then their medians. Columns of a round: the
# sample product 1-10, the big product 11-20, xcopy 21-23.
paste -d' ' "$work/tiny.txt" "$work/full.txt" "$work/copy.txt" |
  awk '{ copying = $14 - $4; setup = $16 - $6; server = $17 - $7
         print copying, copying / $21, $15 / $21, ($15 - $12) / $21, setup, server, $18 - $8, $19 - $9,
               setup / $22, (setup + server) / ($22 + $23), $20, $20 / $21, $21, $22, $23 }' >"$work/ratios.txt"
set --
for c in $(seq 1 15); do set -- "$@" "$(median "$work/ratios.txt" "$c")"; done
awk -v b="$bytes" 'BEGIN {
  printf "  the copying (big product'"'"'s work less the sample'"'"'s): %.3f s, %.1f MB/s; the members alone (first temporary file made to last renamed) %.3f s\n", '"$1"', b / 1e6 / '"$1"', '"${11}"'
  printf "  xcopy of the same files: %.3f s, %.1f MB/s (processor: xcopy %.3f s, Wine server %.3f s)\n", '"${13}"', b / 1e6 / '"${13}"', '"${14}"', '"${15}"'
  printf "  installation / xcopy: %.2f the copying, %.2f the members alone, %.2f the whole installation, %.2f without the driver'"'"'s answers\n", '"$2"', '"${12}"', '"$3"', '"$4"'
  printf "  the copying'"'"'s processor time: setup %.3f s, Wine server %.3f s, X server %.3f s; setup waited %.3f s for a processor\n", '"$5"', '"$6"', '"$7"', '"$8"'
  printf "  in processor time / xcopy'"'"'s: %.2f setup alone, %.2f setup and Wine server together\n", '"$9"', '"${10}"' }'
