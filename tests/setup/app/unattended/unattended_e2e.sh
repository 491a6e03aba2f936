#!/bin/bash
# The sample product installed with SETUP.EXE /s=ANSWERS.INI and no UI driver at all: no
# dialog or message box waits (a watchdog looks), the exit code is 0, what landed is what
# the interactive full installation leaves, and the log holds the answers, the messages and
# the outcome as JSON lines; the sample's script forbids the restart that the private type
# manager needs, so Restart=Yes does not make one (exit code 3). Then the restart that the
# type manager's own installer asks for, on a resumed installation: not allowed (exit code
# 3), refused by another program (exit code 3), and made, after which setup resumes
# unattended from the state file, into the log the first start named by a relative path;
# a resumed run that cannot start leaves the installation pending.
set -euo pipefail
SC_NAME=unattended_e2e
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/mainwindow/resume.sh"
sc_init

prepare_leftovers
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers A.INI "Language=english     ; by its table name" "AcceptAgreement=Yes" \
  "Destination=$dest" "Components=viewer,readme,help" "Name=Marie Dupont" \
  "Organisation=Orvex Documents SA" "Restart=Yes" "Log=$ANSWERS\\SETUP.LOG"

run_unattended "$ANSWERS\\A.INI" 3
check_landed "Marie Dupont" "Orvex Documents SA"
check_plan "Marie Dupont" "Orvex Documents SA" --language english --components viewer,readme,help
# The log's actions are the plan's, each carried out.
python3 "$SC_ROOT/tests/setup/app/unattended/compare_log.py" "$SC_DIR/plan.json" "$(sc_unixpath "$ANSWERS\\SETUP.LOG")" \
  >"$SC_DIR/log-diff.txt" || sc_fail "the log differs from the plan: $(cat "$SC_DIR/log-diff.txt")"

log_check "$ANSWERS\\SETUP.LOG" '
starts = kinds("start")
assert [s["role"] for s in starts] == ["bootstrap", "installer"], starts
assert all(s["answers"].upper() == "C:\\ANSWERS\\A.INI" for s in starts), starts
dialogs = {d["dialog"]: d for d in kinds("dialog")}
assert dialogs["language"]["answer"] == 1, dialogs
assert dialogs["agreement"]["answer"] == "accept", dialogs
assert dialogs["destination"]["answer"] == "C:\\ORVEX\\QUORREAD", dialogs
assert dialogs["personalization"]["name"] == "Marie Dupont", dialogs
messages = kinds("message")
# The private type manager placed in the system directory needs a restart, which the
# script forbids (RebootIsAllowed=No) whatever the answer: no restart message (429).
assert [(m["number"], m["answer"]) for m in messages] == [(276, "OK")], messages
assert messages[0]["text"] == "The installation is complete.", messages
assert records[-1] == {"kind": "outcome", "exit": 3, "result": "a restart is needed and was not allowed"}, records[-1]
'
sc_log "the unattended installation passed"

# Wine's Program Manager server opened the group's folder in explorer windows of their own.
# They play no part below, yet they take the restart cases' end-session queries, and each
# window that stops answering costs setup's broadcasts (the viewer query, the DDE initiate)
# their whole time limit. So they are closed here.
for hwnd in $(sc_ui list --class ExplorerWClass --timeout 0 2>/dev/null | sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
  sc_ui close --hwnd "$hwnd" >/dev/null 2>&1 || true
done
sc_ui wait-gone --class ExplorerWClass --timeout 20 >/dev/null || sc_fail "the group's explorer windows did not close"

# --- The restart after the type manager's own installer, on the road of the interactive
# resume: the installer role as the bootstrap starts it (relaunch arguments, then /s=) on
# the state of an installation that chose only the type manager. The installer stand-in is
# the other program here: the test finishes it as it would finish by itself, leaving the
# resume for after the restart.
put_resume_files
state='C:\windows\UNPACK.INI'

# restart_run NAME RESTART EXIT-CODE [LOG]: that run with Restart=RESTART ends with EXIT-CODE;
# its log is LOG (default $ANSWERS\NAME.LOG).
restart_run() {
  resume_state "$source_dir"
  write_answers "$1.INI" "AcceptAgreement=Yes" "Name=Ada" "Restart=$2" "Log=${4:-$ANSWERS\\$1.LOG}"
  start_unattended "$ANSWERS\\$1.INI" "$inst\\setup.exe" $relaunch
  if ! sc_ui wait --class TYX:Installer --timeout 60 >/dev/null; then
    local log=${4:-}
    [ -n "$log" ] || log=$(sc_unixpath "$ANSWERS\\$1.LOG")
    sc_fail "run $1: the type manager's installer did not appear; its log: $(cat "$log" 2>&1)"
  fi
  leave_restart_state
  sc_ui click --class TYX:Installer --id IDC_TYXINST_FINISH >/dev/null
  sc_expect_exit setup "$3" 60
  unset 'SC_PIDS[setup]'
}

# Not allowed: no restart offer, exit code 3 and the reason; the resume stays for the
# restart that the administrator makes, which then runs with a person at the screen.
restart_run no No 3
stop_watching
log_check "$ANSWERS\\no.LOG" '
assert [m["number"] for m in kinds("message")] == [276], kinds("message")
assert records[-1] == {"kind": "outcome", "exit": 3, "result": "a restart is needed and was not allowed"}, records[-1]'
sc_expect_eq "Reboot after Restart=No" "$(sc_ini_get "$state" States Reboot)" 3
sc_expect_eq "AnswerFile after Restart=No" "$(sc_ini_get "$state" States AnswerFile 2>/dev/null || true)" ""

# Allowed but refused by another program: exit code 3 after the refusal's message (71);
# the answer file stays in the state file for the resume after the restart still due.
sc_dummy refusing --class QV:Refusing --session refuse
restart_run refused Yes 3
stop_watching
sc_ui close --class QV:Refusing >/dev/null
sc_wait refusing 10 || true
log_check "$ANSWERS\\refused.LOG" '
assert [(m["number"], m["answer"]) for m in kinds("message")] == [(276, "OK"), (373, "OK"), (71, "OK")], kinds("message")
assert records[-1] == {"kind": "outcome", "exit": 3, "result": "a restart is needed and an application refused it"}, records[-1]'
sc_expect_eq "AnswerFile after a refused restart" "$(sc_ini_get "$state" States AnswerFile)" "$ANSWERS\\refused.INI"

# Allowed and made: the run ends with 0; setup starts again from the run= line and resumes
# unattended from [States] AnswerFile, appending to the same log, and ends with 0. The log
# is named relative to the first start's working directory; the resumed run has another.
first_dir="$SC_DIR/first start"
mkdir -p "$first_dir"
pushd "$first_dir" >/dev/null
restart_run resumes Yes 0 resumes.LOG
popd >/dev/null
log="$first_dir/resumes.LOG"
end=$((SECONDS + 90))
until [ "$(grep -c '"outcome"' "$log")" -ge 2 ]; do
  [ $SECONDS -lt $end ] || sc_fail "the resumed run did not end: $(cat "$log")"
  sleep 1
done
sc_ui wait-gone --class VR:Shell:Class --hidden --timeout 30 >/dev/null
stop_watching
log_check "$(sc_winpath "$log")" '
starts = kinds("start")
assert [s["role"] for s in starts] == ["installer", "installer"], starts
assert all(s["answers"].upper() == "C:\\ANSWERS\\RESUMES.INI" for s in starts), starts
assert [d["answer"] for d in kinds("dialog")] == ["accept", "accept"], kinds("dialog")
assert [(m["number"], m["answer"]) for m in kinds("message")] == [(276, "OK"), (373, "OK"), (276, "OK")], kinds("message")
assert [o["exit"] for o in kinds("outcome")] == [0, 0], kinds("outcome")'
sc_expect_eq "AnswerFile after the resume" "$(sc_ini_get "$state" States AnswerFile 2>/dev/null || true)" ""
sc_expect_eq "run= line after the resume" "$(sc_ini_get win.ini windows run 2>/dev/null || true)" ""

# A resumed run whose answer file cannot be read ends with 1 and leaves the installation
# pending: Reboot=3, the answer file's key and setup on the run= line, for the next start.
resume_state "$source_dir"
leave_restart_state
sc_ini_set "$state" States AnswerFile "$ANSWERS\\GONE.INI" >/dev/null
watch_windows
sc_start setup "$inst\\setup.exe"
sc_expect_exit setup 1 60
unset 'SC_PIDS[setup]'
stop_watching
sc_expect_eq "Reboot after a failed resumed start" "$(sc_ini_get "$state" States Reboot)" 3
sc_expect_eq "AnswerFile after a failed resumed start" "$(sc_ini_get "$state" States AnswerFile)" "$ANSWERS\\GONE.INI"
sc_expect_eq "run= line after a failed resumed start" "$(sc_ini_get win.ini windows run)" "$inst\\setup.exe"
sc_log "the restart cases passed"
