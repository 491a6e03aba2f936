#!/bin/bash
# scripts/demo leaves no process behind (no Xvfb, no Wine server): not when it ends normally,
# nor when it is interrupted halfway, once the installer shows its agreement, by INT (a
# terminal's Ctrl-C) or TERM (as timeout(1) sends it), each sent to its process group.
# Every process the demo starts inherits a mark in its environment; once the demo has ended and
# had LINGER seconds to finish its clean-up, no process may carry the mark.
set -u
set -m  # each run in a process group of its own, and INT not ignored by background jobs
root=${QUORVIN_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-demo-cleanup.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
LINGER=30           # seconds for the clean-up after the demo's first process has ended
RUN_LIMIT=300       # seconds for one whole demo run
HALFWAY_LIMIT=200   # seconds until the installer's agreement is on screen
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# marked MARK: the processes whose environment carries the mark.
marked() {
  grep -lzxF "QUORVIN_RUN_MARK=$1" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|'
}

none_marked() { [ -z "$(marked "$1")" ]; }

# wait_until SECONDS COMMAND...: polls the command every 0.2 s; its status.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# run_case NAME [SIGNAL]
run_case() {
  local name=$1 signal=${2:-} mark="demo-cleanup-$$-$1" out="$work/$1" pid rc before=$failures
  echo "== $name"
  (unset DISPLAY SC_TIMEOUT; export QUORVIN_RUN_MARK=$mark; exec "$root/scripts/demo" "$out") >"$work/$name.log" 2>&1 &
  pid=$!
  if [ -n "$signal" ]; then
    if wait_until "$HALFWAY_LIMIT" test -f "$out/03-agreement.png" -o ! -d "/proc/$pid"; then
      [ -d "/proc/$pid" ] || fail "$name: the demo ended before the agreement"
      kill -s "$signal" -- "-$pid" 2>/dev/null
    else
      fail "$name: no agreement after $HALFWAY_LIMIT s"
    fi
  fi
  if ! wait_until "$RUN_LIMIT" test ! -d "/proc/$pid"; then
    fail "$name: the demo still runs after $RUN_LIMIT s"
    kill -s KILL -- "-$pid" 2>/dev/null
  fi
  wait "$pid"
  rc=$?
  if [ -z "$signal" ]; then
    [ $rc -eq 0 ] || fail "$name: the demo failed with $rc"
    [ -f "$out/13-repair-done.png" ] || fail "$name: no final screenshot"
  else
    [ $rc -ne 0 ] || fail "$name: an interrupted demo reported success"
  fi
  if ! wait_until "$LINGER" none_marked "$mark"; then
    local left
    left=$(marked "$mark" | paste -sd,)
    fail "$name: processes left behind:"
    ps -ww -o pid=,args= -p "$left" >&2
    kill -s KILL ${left//,/ } 2>/dev/null
  fi
  if [ $failures -ne $before ]; then
    echo "-- output of the $name run:" >&2
    cat "$work/$name.log" >&2
  fi
}

run_case to-the-end
run_case interrupted INT
run_case terminated TERM
[ $failures -eq 0 ] || exit 1
echo "scripts/demo left no process behind in 3 runs"
