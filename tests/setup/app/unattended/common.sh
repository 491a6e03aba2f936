# Sourced by the unattended scenarios (bash, after tests/setup/bootstrap/common.sh): answer files,
# a run of SETUP.EXE /s=... with nobody at the screen, and its log.
ANSWERS='C:\ANSWERS'

# write_answers NAME LINES...: an answer file C:\ANSWERS\NAME, [Answers] and the lines.
write_answers() {
  local name=$1
  shift
  printf '[Answers]\r\n' >"$SC_DIR/$name"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >>"$SC_DIR/$name"; done
  sc_put "$SC_DIR/$name" "$ANSWERS\\$name"
}

# watch_windows: in the background, notes in $SC_DIR/waiting every visible dialog or message
# box other than the progress dialog (the one with the status bar): nothing may wait for a
# person.
watch_windows() {
  local progress
  progress=$(sc_id IDC_STATUS_BAR)
  : >"$SC_DIR/waiting"
  (
    while :; do
      for hwnd in $(sc_ui list --class '#32770' --timeout 0 2>/dev/null | sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
        texts=$(sc_ui texts --hwnd "$hwnd" --timeout 0 2>/dev/null) || continue  # gone meanwhile
        grep -q "^$progress	" <<<"$texts" && continue
        { sc_ui list --timeout 0 2>/dev/null | grep -F "hwnd=$hwnd "; echo "$texts"; } >>"$SC_DIR/waiting"
      done
      sleep 0.3
    done
  ) </dev/null >/dev/null 2>&1 &
  SC_PIDS[watch]=$!
}

# start_unattended ANSWER-FILE [PROGRAM ARGS...]: starts PROGRAM (default the distribution's
# SETUP.EXE) with ARGS and /s=ANSWER-FILE, watched until stop_watching.
start_unattended() {
  local answers=$1
  shift
  [ $# -gt 0 ] || set -- "$DIST\\SETUP.EXE"
  watch_windows
  sc_start setup "$@" "/s=$answers"
}

# stop_watching: no window waited for input meanwhile, and no relaunched copy is left running.
stop_watching() {
  kill "${SC_PIDS[watch]}" 2>/dev/null || true
  wait "${SC_PIDS[watch]}" 2>/dev/null || true
  unset 'SC_PIDS[watch]'
  [ ! -s "$SC_DIR/waiting" ] || sc_fail "a window waited for input: $(cat "$SC_DIR/waiting")"
  wait_copy_gone "the unattended run"
}

# run_unattended ANSWER-FILE EXIT-CODE: SETUP.EXE /s=ANSWER-FILE, watched, must end with
# EXIT-CODE, with no window left waiting and no relaunched copy left running.
run_unattended() {
  start_unattended "$1"
  sc_expect_exit setup "$2" 240
  unset 'SC_PIDS[setup]'
  stop_watching
}

# log_check LOG PYTHON: runs PYTHON with `records`, the log's lines parsed as JSON (every line
# must be one object), and `kinds(k)`, the records of kind k; it fails with an assertion.
log_check() {
  python3 - "$(sc_unixpath "$1")" "$2" <<'PY' || sc_fail "log check failed: $2
$(cat "$(sc_unixpath "$1")" 2>/dev/null)"
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
records = [json.loads(line) for line in lines]
assert all(isinstance(r, dict) and "kind" in r for r in records)
def kinds(k):
    return [r for r in records if r["kind"] == k]
exec(sys.argv[2])
PY
}

# changed_since MARKER: files of drive C: changed after MARKER, outside the temporary
# directory and the answer files' folder.
changed_since() {
  find "$WINEPREFIX/drive_c" -newer "$1" -not -path '*/Temp/*' -not -path '*/ANSWERS*' \
    -not -path "$WINEPREFIX/drive_c/DIST*" | sed "s|$WINEPREFIX/drive_c||"
}

# snapshot NAME: a copy of the prefix, Wine's registry written out first.
snapshot() {
  wineserver -k 2>/dev/null || true
  rm -rf "${SC_DIR:?}/$1"
  mkdir "$SC_DIR/$1"
  cp -a "$WINEPREFIX/." "$SC_DIR/$1/"
}
# restore NAME: the prefix is the copy NAME again.
restore() {
  wineserver -k 2>/dev/null || true
  rm -rf "${WINEPREFIX:?}"
  mkdir "$WINEPREFIX"
  cp -a "$SC_DIR/$1/." "$WINEPREFIX/"
}

# put_sample_to_undo: the uninstall scenarios' installation: the sample's distribution as
# $DIST\SETUP.EXE and A.INI, the answers of its full unattended installation; $record, the
# record it keeps, and $compare, the comparison of two prefixes.
put_sample_to_undo() {
  local setup
  setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
  sc_put "$setup" "$DIST\\SETUP.EXE"
  write_answers A.INI "Language=english" "AcceptAgreement=Yes" "Destination=$dest" \
    "Components=viewer,readme,help" "Name=Marie Dupont" "Restart=Yes"
  record="$dest\\INSTALL.LOG"
  compare="$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py"
}
