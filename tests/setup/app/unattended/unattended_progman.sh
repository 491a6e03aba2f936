#!/bin/bash
# The Program Manager conversations of a whole installation, as the recording stand-in
# sees them: under the null graphics driver Wine has no Program Manager server of its own,
# so the recorder is the only one to answer. The sample product is installed with
# SETUP.EXE /s=... in French into a destination with a blank, under a group name with a
# comma and parentheses; the recorder's conversations, command by command and in order, are
# the Program Manager actions of `setuppack plan --json` for the same answers, and what
# landed is the plan's too. The plan of the unpacked distribution (--script, --files) is the
# same: there the titles and the language's display name come from the folder's language
# library and setup's program.
#   unattended_progman.sh DDE_RECORDER.EXE
set -euo pipefail
SC_NAME=unattended_progman
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
recorder_exe=${1:?usage: unattended_progman.sh DDE_RECORDER.EXE}
sc_init

sc_reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -w  # the programs started from here on take the null driver

PROGMAN_RECORDING="$SC_DIR/progman.log"
sc_start recorder "$recorder_exe" "$(sc_winpath "$PROGMAN_RECORDING")" 0x8000
recorder=$(sc_ui wait --class QuorvinDdeRecorder --hidden --timeout 30) || sc_fail "the recorder did not start"

# A group name and a destination that the commands must quote.
dest='C:\ORVEX\QUOR READ'
script=$(script_variant group 's/^GroupName=.*/GroupName=Orvex, Quorvin (Reader)/')
grep -q '^GroupName=Orvex, Quorvin (Reader)' "$script" || sc_fail "no script variant"
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist "$script")
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers P.INI "Language=French" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,sample-art" "Name=Marie Dupont" "Organisation=Orvex Documents SA" \
  "Restart=No" "Log=$ANSWERS\\P.LOG"
# The type manager placed in the system directory asks for a restart, which the answers
# decline: exit code 3, with the whole installation done.
run_unattended "$ANSWERS\\P.INI" 3

sc_ui close --hwnd "$recorder" --hidden >/dev/null
sc_expect_exit recorder 0 30
grep -q '^EXECUTE ' "$PROGMAN_RECORDING" || sc_fail "the recorder saw no command: $(cat "$PROGMAN_RECORDING")"
check_plan "Marie Dupont" "Orvex Documents SA" --language french --destination "$dest" \
  --components viewer,readme,sample-art

# --- The unpacked distribution: the script and every member, setup's program among them.
unpacked="$SC_DIR/unpacked"
mkdir "$unpacked"
"$OUT/bin/setuppack" x -d "$unpacked" "$setup" >/dev/null || sc_fail "cannot extract the installer"
"$OUT/bin/setuppack" plan --script "$unpacked/UNPACK.INI" --files "$unpacked" "${plan_options[@]}" \
  >"$SC_DIR/folder-plan.json" || sc_fail "setuppack plan --files failed"
cmp -s "$SC_DIR/plan.json" "$SC_DIR/folder-plan.json" ||
  sc_fail "the plan of the folder differs: $(diff "$SC_DIR/plan.json" "$SC_DIR/folder-plan.json")"
grep -q '"display": "Français"' "$SC_DIR/folder-plan.json" || sc_fail "no display name in the folder's plan"
sc_log "the recorder saw the plan's Program Manager conversations: $(grep -c '^EXECUTE ' "$PROGMAN_RECORDING") commands"
