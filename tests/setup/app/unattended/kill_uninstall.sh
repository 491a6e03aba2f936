#!/bin/bash
# SETUP.EXE /u=RECORD /q killed hard (SIGKILL) at chosen moments of the undo, each time on a
# copy of the same installed prefix, then every process of the prefix's Wine killed too:
#  - once N of the undo's actions are in its log (strace kills setup as it is about to write
#    the next line; the log's lines are on disk as each action is carried out, so N lines
#    mean the undo got that far and no further), for N spread over the plan up to the
#    record's removal;
#  - once the record is removed, before the folders it lay in are: the journal of the undo's
#    end (in the temporary directory) is there instead of the record.
# After each, the kill is seen to have landed inside the undo (the record, or the journal, is
# still there), and a second /u= /q completes (exit code 0) and leaves the prefix as it was
# before the installation: no destination folder, no journal and no temporary file of the
# killed run anywhere.
# UNDO_KILL_MOMENTS (default 4) moments of the first kind are tried.
set -euo pipefail
SC_NAME=kill_uninstall
: "${UNDO_KILL_MOMENTS:=4}"
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

put_sample_to_undo

# undo_lines LOG: how many actions the uninstall's log LOG (a Linux path) holds.
undo_lines() {
  local n
  n=$(grep -c '"kind": "undo"' "$1" 2>/dev/null) || true
  echo "${n:-0}"
}
# temp_files: the temporary files of replacing writes anywhere on drive C:.
temp_files() { (cd "$WINEPREFIX/drive_c" && find . -iname '~qv????.tmp' | sed 's|^\./|C/|'); }
# journals: the journals of an undo's end in the temporary directory.
journals() { (cd "$WINEPREFIX/drive_c" && find . -ipath '*/temp/u???????.jrn' | sed 's|^\./|C/|'); }
# uninstall LOG EXIT-CODE [RECORD]: /u=RECORD (default the record) /q into LOG (a Windows
# path), ending with EXIT-CODE.
uninstall() {
  sc_start uninstall "$DIST\\SETUP.EXE" "/u=${3:-$record}" /q "/log=$1"
  sc_expect_exit uninstall "$2" 120
  unset 'SC_PIDS[uninstall]'
}
# kill_everything: every process of this prefix's Wine stopped, then killed, until none is
# left; the uninstall's launcher reaped.
kill_everything() {
  local pids round
  pids=$(prefix_pids)
  [ -z "$pids" ] || kill -STOP $pids 2>/dev/null || true
  for round in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(prefix_pids)
    [ -n "$pids" ] || break
    kill -KILL $pids 2>/dev/null || true
    sleep 0.2
  done
  wineserver -k 2>/dev/null || true
  [ -z "$(prefix_pids)" ] || sc_fail "Wine processes survived the kill"
  wait "${SC_PIDS[uninstall]}" 2>/dev/null || true
  unset 'SC_PIDS[uninstall]'
}

snapshot fresh
run_unattended "$ANSWERS\\A.INI" 3
[ -f "$(sc_unixpath "$record")" ] || sc_fail "the installation left no record"
snapshot installed

# --- The uninterrupted undo: how many actions its log lists.
uninstall "$ANSWERS\\U0.LOG" 0
total=$(undo_lines "$(sc_unixpath "$ANSWERS\\U0.LOG")")
[ "$total" -ge 4 ] || sc_fail "the undo logged only $total actions"
# The record goes once only the empty folders it lies in are left to remove; the kills of the
# first kind come before it (with N lines logged, setup has carried out the action after them
# too), the last one right after it.
last=$(grep '"kind": "undo"' "$(sc_unixpath "$ANSWERS\\U0.LOG")" | grep -n '"undo": "remove-record"' | cut -d: -f1)
[ -n "$last" ] && [ "$last" -ge 4 ] || sc_fail "the undo removed its record at action ${last:-none}"
sc_log "the uninterrupted undo logged $total actions, the record's removal at $last"

: >"$SC_DIR/failures"
moment_fail() { echo "$1" >>"$SC_DIR/failures"; sc_log "FAILED: $1"; }
moments=""
for n in $(seq 1 "$UNDO_KILL_MOMENTS"); do
  moments="$moments logged:$(( 1 + (n - 1) * (last - 3) / (UNDO_KILL_MOMENTS > 1 ? UNDO_KILL_MOMENTS - 1 : 1) ))"
done
moments="$moments record:$((last - 1))"
n=0
for moment in $moments; do
  n=$((n + 1))
  restore installed
  log="$ANSWERS\\K$n.LOG"
  unixlog=$(sc_unixpath "$log")
  : >"$unixlog"
  at=${moment#*:}
  # setup killed as it is about to write the log's line after the header and AT actions.
  traced=(-P "$(realpath "$unixlog")" -e trace=pwrite64 -e "inject=pwrite64:signal=KILL:when=$((at + 2))")
  strace -f -o /dev/null "${traced[@]}" wine "$DIST\\SETUP.EXE" "/u=$record" /q "/log=$log" \
    </dev/null >/dev/null 2>&1 &
  SC_PIDS[uninstall]=$!
  # Once setup is killed the Wine server ends after its usual wait, and strace with it.
  sc_wait uninstall 120 2>/dev/null || true
  kill_everything
  logged=$(undo_lines "$unixlog")
  left=$(temp_files)
  sc_log "kill $n ($moment): $logged of $total actions logged${left:+; temporary files: $left}"
  if [ "${moment%%:*}" == record ]; then
    [ ! -f "$(sc_unixpath "$record")" ] && [ -n "$(journals)" ] ||
      moment_fail "kill $n ($moment): not between the record's removal and its folders' (journal: $(journals))"
  else
    [ -f "$(sc_unixpath "$record")" ] || moment_fail "kill $n ($moment): the undo was over before the kill ($logged of $total actions logged)"
  fi
  ! grep -q '"kind": "outcome"' "$unixlog" || moment_fail "kill $n ($moment): the undo ended before the kill"
  [ "$logged" -eq "$at" ] || moment_fail "kill $n ($moment): $logged actions logged, not $at"

  # After the record's removal only the journal knows the record, found however the
  # record's path is spelt (here with forward slashes, in lower case).
  if [ "${moment%%:*}" == record ]; then
    spelt=${record//\\//}
    uninstall "$ANSWERS\\A$n.LOG" 0 "${spelt,,}"
  else
    uninstall "$ANSWERS\\A$n.LOG" 0
  fi
  [ ! -e "$(sc_unixpath "$dest")" ] || moment_fail "kill $n: the destination folder is left: $(ls -A "$(sc_unixpath "$dest")")"
  left=$(temp_files)
  [ -z "$left" ] || moment_fail "kill $n: temporary files are left: $left"
  [ -z "$(journals)" ] || moment_fail "kill $n: the journal is left: $(journals)"
  wineserver -k 2>/dev/null || true
  report=$(python3 "$compare" "$SC_DIR/fresh" "$SC_DIR/fresh" "$WINEPREFIX" before after 0 || true)
  [ -z "$report" ] || moment_fail "kill $n: the prefix differs from the one before the installation:
$report"
done
[ ! -s "$SC_DIR/failures" ] || sc_fail "$(wc -l <"$SC_DIR/failures") failed checks in $n kills:
$(cat "$SC_DIR/failures")"
sc_log "all $n kills ($moments ): the second undo completed and left the prefix as before"
