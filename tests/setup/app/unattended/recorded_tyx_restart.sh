#!/bin/bash
# SETUP.EXE /r= of an installation whose private type manager, placed in the middle of the
# file work, restarts Windows (the script allows it): a person answers the dialogs and the
# type manager's restart message; no run resumes after that restart, so the answer file is
# written when this run ends, in the recorded form with the answers given (Restart=Yes, the
# restart made), and nothing waits in the state file for a resume.
set -euo pipefail
SC_NAME=recorded_tyx_restart
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

script=$(script_variant restart 's/^RebootIsAllowed=.*/RebootIsAllowed=Yes/')
grep -q '^RebootIsAllowed=Yes' "$script" || sc_fail "script variant not made"
sc_put "$(SOURCE_DATE_EPOCH=989994030 make_distribution dist "$script")" "$DIST\\SETUP.EXE"
typed_dest='C:\ORVEX\TYX READER'
name='Ada Example'
organisation='Example Works Ltd'
recorded="$ANSWERS\\TYX ANSWERS.INI"
state='C:\windows\UNPACK.INI'
mkdir -p "$(sc_unixpath "$ANSWERS")"

# --- The recorded run, through its dialogs.
sc_start recorded "$DIST\\SETUP.EXE" "/r=$recorded"
dialog=$(sc_ui wait --class '#32770' --caption-has 'Orvex Quorvi' --timeout 60) || sc_fail "no language dialog"
sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item English >/dev/null
sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
sc_expect_exit recorded 0 60
unset 'SC_PIDS[recorded]'
dialog=$(sc_ui wait --caption "Electronic End-User License Agreement" --timeout 60) || sc_fail "no agreement"
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
dialog=$(dialog_with IDC_DEST_DIRECTORY) || sc_fail "no destination dialog"
sc_ui set-text --hwnd "$dialog" --id IDC_DEST_DIRECTORY --text "$typed_dest" >/dev/null
sc_ui click --hwnd "$dialog" --id IDC_DEST_INSTALL >/dev/null
sc_ui wait-gone --hwnd "$dialog" --timeout 20 >/dev/null
dialog=$(dialog_with IDC_PERSON_ORG) || sc_fail "no personalization dialog"
sc_ui set-text --hwnd "$dialog" --id IDC_PERSON_NAME --text "$name" >/dev/null
sc_ui set-text --hwnd "$dialog" --id IDC_PERSON_ORG --text "$organisation" >/dev/null
sc_ui click --hwnd "$dialog" --id IDC_PERSON_OK >/dev/null

# The type manager's restart in the middle of the file work (emulated under Wine: nothing
# is refused), then the end of the installation.
sc_expect_box "the type manager's restart" \
  "Setup will restart Windows to complete the installation. Save your work, then click OK." \
  --caption "Quorvin Setup" --timeout 120
sc_expect_box "final message" "The installation is complete." --timeout 60
wait_copy_gone "the recorded run"
sc_expect_no_msgbox "after the recorded run"
[ -f "$(sc_unixpath 'C:\windows\system32\TYX32.NDL')" ] || sc_fail "the type manager was not placed"

file=$(sc_unixpath "$recorded")
[ -f "$file" ] || sc_fail "no answer file after an installation that ended in the type manager's restart"
python3 - "$file" "$typed_dest" "$name" "$organisation" <<'PY' || sc_fail "the recorded file: $(cat "$file")"
import sys
text = open(sys.argv[1], "rb").read().decode("cp1252")
lines = text.split("\r\n")
assert "cancelled" not in text, "the cancelled form"
for line in ["Language=English", "AcceptAgreement=Yes", "Destination=" + sys.argv[2],
             "Components=viewer,readme,help", "Name=" + sys.argv[3], "Organisation=" + sys.argv[4],
             "Restart=Yes"]:
    assert line in lines, line
PY
for key in RecordFile RecordSoFar RecordGiven; do
  sc_expect_eq "[States] $key" "$(sc_ini_get "$state" States $key 2>/dev/null || true)" ""
done
ls "$(dirname "$file")" | grep -qv '^TYX ANSWERS\.INI$' && sc_fail "temporary files beside the answer file: $(ls "$(dirname "$file")")"
sc_log "the run that ended in the type manager's restart wrote its answers"

# --- SETUP.EXE /s= of the file, unchanged, on a fresh prefix makes the same restart.
cp "$file" "$SC_DIR/recorded.ini"
wineserver -k 2>/dev/null || true
rm -rf "${WINEPREFIX:?}"
mkdir "$WINEPREFIX"
cp -a "$QUORVIN_WINE_TEMPLATE/." "$WINEPREFIX/"
sc_put "$SC_DIR/dist/SETUP.EXE" "$DIST\\SETUP.EXE"
sc_put "$SC_DIR/recorded.ini" "$ANSWERS\\RECORDED.INI"
run_unattended "$ANSWERS\\RECORDED.INI" 0
log_check "$TEMP_DIR\\QUORVIN.LOG" '
assert (429, "OK") in [(m["number"], m["answer"]) for m in kinds("message")], kinds("message")
assert records[-1]["exit"] == 0, records[-1]'
sc_log "SETUP.EXE /s= of the recorded file made the type manager's restart too"
