#!/bin/bash
# SETUP.EXE /r= over a restart of Windows in the middle of the installation: a person installs
# the type manager (a resumed installation in French, its own installer a stand-in that asks
# for the restart) and accepts the restart; setup starts again from the run= line and the
# person finishes the installation. The answer file is written only then, with the answers
# given before the restart (the language, the restart's), and what waited over the restart
# is gone. SETUP.EXE /s= of that file, unchanged, on the prefix as it was before goes
# through the same restart by itself and leaves the same machine.
set -euo pipefail
SC_NAME=recorded_restart
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/mainwindow/resume.sh"
sc_init

e() { printf "$1"; }  # French texts are in code page 1252 in the library, UTF-8 here
caption="Installation Quorvin"
agreement="Contrat de licence $(e '\xc3\xa9')lectronique pour l'utilisateur final"
finished="L'installation est termin$(e '\xc3\xa9')e."
restart="TYX a $(e '\xc3\xa9')t$(e '\xc3\xa9') install$(e '\xc3\xa9'). L'ordinateur va $(e '\xc3\xaa')tre red$(e '\xc3\xa9')marr$(e '\xc3\xa9') pour activer TYX."
recorded="$ANSWERS\\RESTART ANSWERS.INI"
state='C:\windows\UNPACK.INI'

# before_restart: the files and the state of an installation that chose the type manager.
before_restart() {
  put_resume_files
  resume_state "$source_dir"
  mkdir -p "$(sc_unixpath "$ANSWERS")"
}

# accept_agreement WHAT: the person accepts the agreement setup shows.
accept_agreement() {
  local dialog
  dialog=$(sc_ui wait --caption "$agreement" --timeout 60) || sc_fail "$1: no agreement"
  sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
}

# finish_tyx_installer: the type manager's installer leaves what it leaves for a restart and
# reports success.
finish_tyx_installer() {
  sc_ui wait --class TYX:Installer --timeout 60 >/dev/null || sc_fail "the type manager's installer did not appear"
  leave_restart_state
  sc_ui click --class TYX:Installer --id IDC_TYXINST_FINISH >/dev/null
}

before_restart
snapshot before  # the state the replay starts from too
start=$(date +%s)

# --- The recorded run, up to the restart.
sc_start recorded "$inst\\setup.exe" $relaunch "/r=$recorded"
accept_agreement "before the restart"
finish_tyx_installer
sc_expect_box "before the restart" "$finished" --caption "$caption"
sc_expect_box "before the restart" "$restart" --caption "$caption"
sc_expect_exit recorded 0 60
unset 'SC_PIDS[recorded]'

# --- After the restart setup starts again by itself; the file waits for the real end.
accept_agreement "after the restart"
file=$(sc_unixpath "$recorded")
[ ! -e "$file" ] || sc_fail "the answer file was written before the installation ended: $(cat "$file")"
sc_expect_box "after the restart" "$finished" --caption "$caption"
sc_ui wait-gone --class VR:Shell:Class --hidden --timeout 30 >/dev/null
end=$((SECONDS + 30))
until [ -f "$file" ]; do
  [ $SECONDS -lt $end ] || sc_fail "no answer file after the resumed run"
  sleep 0.5
done
sc_expect_no_msgbox "after the restart"
python3 - "$file" <<'PY' || sc_fail "the recorded file: $(cat "$file")"
import sys
text = open(sys.argv[1], "rb").read().decode("cp1252")
lines = text.split("\r\n")
assert "cancelled" not in text, "the cancelled form"
for line in ["Language=French", "AcceptAgreement=Yes", "Restart=Yes", ";Destination=", ";Name="]:
    assert line in lines, line
PY
for key in RecordFile RecordSoFar RecordGiven; do
  sc_expect_eq "[States] $key after the resume" "$(sc_ini_get "$state" States $key 2>/dev/null || true)" ""
done
[ ! -e "$(sc_unixpath "$inst\\RECORDED.INI")" ] || sc_fail "the answers so far were left in setup's folder"
ls "$(dirname "$file")" | grep -qv '^RESTART ANSWERS\.INI$' && sc_fail "temporary files beside the answer file: $(ls "$(dirname "$file")")"
cp "$file" "$SC_DIR/recorded.ini"
sc_log "the answers given before the restart were written when the installation ended"

# --- The same answers, unchanged, on a prefix in the state the recorded run started from.
snapshot first
restore before
sc_put "$SC_DIR/recorded.ini" "$ANSWERS\\RECORDED.INI"
log=$(sc_unixpath "$TEMP_DIR\\QUORVIN.LOG")
start_unattended "$ANSWERS\\RECORDED.INI" "$inst\\setup.exe" $relaunch
sc_ui wait --class TYX:Installer --timeout 60 >/dev/null ||
  sc_fail "SETUP.EXE /s= of the recorded file did not go on to the type manager: $(cat "$log" 2>&1)"
finish_tyx_installer
sc_expect_exit setup 0 60
unset 'SC_PIDS[setup]'
end=$((SECONDS + 90))
until [ "$(grep -c '"outcome"' "$log" 2>/dev/null)" -ge 2 ]; do
  [ $SECONDS -lt $end ] || sc_fail "the resumed unattended run did not end: $(cat "$log" 2>&1)"
  sleep 1
done
sc_ui wait-gone --class VR:Shell:Class --hidden --timeout 30 >/dev/null
stop_watching
log_check "$TEMP_DIR\\QUORVIN.LOG" '
assert [s["role"] for s in kinds("start")] == ["installer", "installer"], kinds("start")
assert [o["exit"] for o in kinds("outcome")] == [0, 0], kinds("outcome")'
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
python3 "$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py" "$QUORVIN_WINE_TEMPLATE" \
  "$SC_DIR/first" "$WINEPREFIX" "SETUP.EXE /r=" "SETUP.EXE /s=" "$start" >"$SC_DIR/differences.txt" ||
  sc_fail "the replayed installation differs: $(cat "$SC_DIR/differences.txt")"
sc_log "SETUP.EXE /s= of the file recorded over the restart left the same machine"
