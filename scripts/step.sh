# Sourced by our scripts: run a step so that its failure is never silent. On failure one line
# on stderr names the script, the step, the command and its exit status, after whatever the
# command itself printed; the status is passed on (under set -e the script ends there).

# Our builds, tests and the demo speak UTF-8 (accented names, the scripts' own texts). A bare
# system sets no locale, and the C locale would turn those into question marks: there the
# scripts run in C.UTF-8, which glibc always has. A UTF-8 locale of the user's stays.
case $(locale charmap 2>/dev/null) in
  UTF-8) ;;
  *) LC_ALL=C.UTF-8 && export LC_ALL ;;
esac

# quorvin_step NAME COMMAND [ARGS...]: the command's output goes where it would go anyway.
quorvin_step() {
  quorvin_step_name=$1
  shift
  "$@" && return 0
  quorvin_step_failed $? "$quorvin_step_name" "$@"
}

# quorvin_quiet_step NAME COMMAND [ARGS...]: for a chatty command; its output (stdout and
# stderr) is kept aside and shown only when it fails.
quorvin_quiet_step() {
  quorvin_step_name=$1
  shift
  quorvin_step_log=$(mktemp "${TMPDIR:-/tmp}/quorvin-step.XXXXXX") || return 1
  "$@" >"$quorvin_step_log" 2>&1 && { rm -f "$quorvin_step_log"; return 0; }
  quorvin_step_rc=$?
  cat "$quorvin_step_log" >&2
  rm -f "$quorvin_step_log"
  quorvin_step_failed $quorvin_step_rc "$quorvin_step_name" "$@"
}

# quorvin_step_failed STATUS NAME COMMAND [ARGS...]: the one line; returns STATUS.
quorvin_step_failed() {
  quorvin_step_rc=$1
  quorvin_step_name=$2
  shift 2
  echo "${0##*/}: step \"$quorvin_step_name\" failed (exit status $quorvin_step_rc): $*" >&2
  return "$quorvin_step_rc"
}
