#!/bin/bash
# The sample product installed with SETUP.EXE /s=ANSWERS.INI and no UI driver at all: no
# dialog or message box waits (a watchdog looks), the exit code is 0, what landed is what
# the interactive full installation leaves, and the log holds the answers, the messages and
# the outcome as JSON lines.
set -euo pipefail
SC_NAME=unattended_e2e
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

prepare_leftovers
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers A.INI "Language=english     ; by its table name" "AcceptAgreement=Yes" \
  "Destination=$dest" "Components=viewer,readme,help" "Name=Marie Dupont" \
  "Organisation=Orvex Documents SA" "Restart=No" "Log=$ANSWERS\\SETUP.LOG"

run_unattended "$ANSWERS\\A.INI" 0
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
assert [(m["number"], m["text"], m["answer"]) for m in messages] == [(276, "The installation is complete.", "OK")], messages
assert records[-1] == {"kind": "outcome", "exit": 0, "result": "installed"}, records[-1]
'
sc_log "the unattended installation passed"
