#!/bin/bash
# SETUP.EXE /r=: the sample product installed through its dialogs (another destination, a
# name and an organisation that must be quoted to read back, the replace question answered
# Keep for one file and Replace for another) records its answers into a path with a blank;
# SETUP.EXE /s= of that file, unchanged, on a fresh prefix with the same older files leaves
# the same machine: files with their content and dates, INI texts, registry values, Start
# Menu; its log says the run was unattended. A run cancelled at the destination dialog
# records a file that says so, and /s= refuses that file, naming the missing answer.
set -euo pipefail
SC_NAME=recorded_answers
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

# Two files go to the Windows directory, where a newer copy asks the replace question.
script=$(script_variant shared 's/^1=1,QUORREAD.HLP,64,N,\.$/1=1,QUORREAD.HLP,64,N,WINDOWSDIR/
s/^2=1,QUORVIEW.DAT,2500,N,\.\\DATA$/2=1,QUORVIEW.DAT,2500,N,WINDOWSDIR/')
grep -q 'QUORREAD.HLP,64,N,WINDOWSDIR' "$script" && grep -q 'QUORVIEW.DAT,2500,N,WINDOWSDIR' "$script" ||
  sc_fail "script variant not made"
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist "$script")
typed_dest='C:\Program Files\Quorvin Reader'
name='Marie  Dupont'
organisation='Orvex ;Documents'
recorded="$ANSWERS\\RECORDED ANSWERS.INI"

# older_installation: the distribution, and newer copies of the two shared files (2010).
older_installation() {
  sc_put "$setup" "$DIST\\SETUP.EXE"
  local f
  for f in QUORREAD.HLP QUORVIEW.DAT; do
    printf 'newer %s\r\n' "$f" >"$SC_DIR/$f"
    touch -d @1262340000 "$SC_DIR/$f"
    cp -p "$SC_DIR/$f" "$(sc_unixpath "C:\\windows\\$f")"
  done
}

# restore_template: the prefix is a fresh copy of the template again.
restore_template() {
  wineserver -k 2>/dev/null || true
  rm -rf "${WINEPREFIX:?}"
  mkdir "$WINEPREFIX"
  cp -a "$QUORVIN_WINE_TEMPLATE/." "$WINEPREFIX/"
}

# through_agreement ID RECORD-FILE: SETUP.EXE /r=RECORD-FILE, English, the agreement accepted;
# prints the destination dialog's handle.
through_agreement() {
  sc_start "$1" "$DIST\\SETUP.EXE" "/r=$2"
  local dialog agreement
  dialog=$(sc_ui wait --class '#32770' --caption-has 'Orvex Quorvi' --timeout 60)
  sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item English >/dev/null
  sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
  sc_expect_exit "$1" 0 60
  agreement=$(sc_ui wait --caption "Electronic End-User License Agreement" --timeout 60)
  sc_ui click --hwnd "$agreement" --id IDC_LICENSE_ACCEPT >/dev/null
  dialog_with IDC_DEST_DIRECTORY || sc_fail "$1: no destination dialog"
}

older_installation
start=$(date +%s)

# --- The recorded run.
mkdir -p "$(sc_unixpath "$ANSWERS")"
destination=$(through_agreement recorded "$recorded")
sc_ui set-text --hwnd "$destination" --id IDC_DEST_DIRECTORY --text "$typed_dest" >/dev/null
sc_ui click --hwnd "$destination" --id IDC_DEST_INSTALL >/dev/null
sc_ui wait-gone --hwnd "$destination" --timeout 20 >/dev/null
person=$(dialog_with IDC_PERSON_ORG) || sc_fail "no personalization dialog"
sc_ui set-text --hwnd "$person" --id IDC_PERSON_NAME --text "$name" >/dev/null
sc_ui set-text --hwnd "$person" --id IDC_PERSON_ORG --text "$organisation" >/dev/null
sc_ui click --hwnd "$person" --id IDC_PERSON_OK >/dev/null
sc_ui wait-gone --hwnd "$person" --timeout 20 >/dev/null
answered=""
end=$((SECONDS + 120))
while [ $SECONDS -lt $end ] && ! sc_ui msgbox --timeout 0 >/dev/null 2>&1; do
  question=$(dialog_with IDC_CONFLICT_QUESTION 1 "Orvex Quorvin Setup") || continue
  case $(sc_ui get-text --hwnd "$question" --id IDC_CONFLICT_QUESTION) in
  *QUORREAD.HLP*) button=IDC_CONFLICT_KEEP answered+=" QUORREAD.HLP:keep" ;;
  *QUORVIEW.DAT*) button=IDC_CONFLICT_REPLACE answered+=" QUORVIEW.DAT:replace" ;;
  *) sc_fail "a replace question for another file" ;;
  esac
  sc_ui click --hwnd "$question" --id "$button" >/dev/null
  sc_ui wait-gone --hwnd "$question" --timeout 20 >/dev/null
done
sc_expect_eq "the replace questions answered" "$answered" " QUORVIEW.DAT:replace QUORREAD.HLP:keep"
sc_expect_box "final message" "The installation is complete." --timeout 60
wait_copy_gone "the recorded run"
sc_expect_eq "the kept file" "$(cat "$(sc_unixpath 'C:\windows\QUORREAD.HLP')")" $'newer QUORREAD.HLP\r'

file=$(sc_unixpath "$recorded")
[ -f "$file" ] || sc_fail "no recorded answer file"
python3 - "$file" "$typed_dest" "$name" "$organisation" <<'PY' || sc_fail "the recorded file: $(cat "$file")"
import sys
data = open(sys.argv[1], "rb").read()
assert b"\n" not in data.replace(b"\r\n", b""), "not CR LF throughout"
lines = data.decode("cp1252").split("\r\n")
for line in ["Language=English", "AcceptAgreement=Yes", "Destination=" + sys.argv[2],
             "Components=viewer,readme,help", "Name=" + sys.argv[3],
             'Organisation="%s"' % sys.argv[4], "ReplaceNewerExisting=Replace",
             "ReplaceNewerFiles=QUORREAD.HLP:Keep", ";Restart=", ";Log=", ";RollbackOnFailure="]:
    assert line in lines, line
assert all(l.startswith(";") or "=" in l or l in ("", "[Answers]") for l in lines), lines
PY
ls "$(dirname "$file")" | grep -qv '^RECORDED ANSWERS\.INI$' && sc_fail "temporary files beside the answer file: $(ls "$(dirname "$file")")"
cp "$file" "$SC_DIR/recorded.ini"
sc_log "the recorded run wrote its answers"

# --- The same answers, unchanged, on a fresh prefix with the same older files.
snapshot first
restore_template
older_installation
sc_put "$SC_DIR/recorded.ini" "$ANSWERS\\RECORDED.INI"
run_unattended "$ANSWERS\\RECORDED.INI" 3  # the private type manager's restart, as unattended_e2e
log_check "$TEMP_DIR\\QUORVIN.LOG" '
starts = kinds("start")
assert [s["role"] for s in starts] == ["bootstrap", "installer"], starts
questions = {q["file"].upper(): q["answer"] for q in kinds("question")}
assert questions == {"C:\\WINDOWS\\QUORVIEW.DAT": "Replace", "C:\\WINDOWS\\QUORREAD.HLP": "Keep"}, questions
'
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
python3 "$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py" "$QUORVIN_WINE_TEMPLATE" \
  "$SC_DIR/first" "$WINEPREFIX" "SETUP.EXE /r=" "SETUP.EXE /s=" "$start" >"$SC_DIR/differences.txt" ||
  sc_fail "the replayed installation differs: $(cat "$SC_DIR/differences.txt")"
[ -f "$(sc_unixpath "$typed_dest\\QUORREAD.EXE")" ] || sc_fail "nothing installed into $typed_dest"
sc_log "SETUP.EXE /s= of the recorded file left the same machine"

# --- Cancelled at the destination dialog: the answers so far, and /s= refuses them. The
# first time the answer file's folder is missing, which a message says.
restore_template
older_installation
incomplete="The installation is NOT complete. If there was a problem, correct it and run SETUP.EXE again to install Quorvin Reader 2.0."
for run in unwritable cancelled; do
  destination=$(through_agreement "$run" "$ANSWERS\\CANCEL.INI")
  sc_ui click --hwnd "$destination" --id IDC_DEST_CANCEL >/dev/null
  sc_expect_box "$run" "$incomplete" --timeout 60
  if [ "$run" = unwritable ]; then
    sc_expect_box "$run" "The answer file $ANSWERS\\CANCEL.INI cannot be written: the answers of this installation were not recorded." --timeout 30
    mkdir -p "$(sc_unixpath "$ANSWERS")"
  fi
  wait_copy_gone "the $run run"
done
file=$(sc_unixpath "$ANSWERS\\CANCEL.INI")
[ -f "$file" ] || sc_fail "the cancelled run wrote no answer file"
python3 - "$file" <<'PY' || sc_fail "the cancelled run's file: $(cat "$file")"
import sys
text = open(sys.argv[1], "rb").read().decode("cp1252")
lines = text.split("\r\n")
assert "cancelled" in text, "no word of the cancel"
assert "Language=English" in lines and ";AcceptAgreement=" in lines and ";Destination=" in lines, lines
assert not any(l.startswith("AcceptAgreement") for l in lines), lines
PY
run_unattended "$ANSWERS\\CANCEL.INI" 1
log_check "$TEMP_DIR\\QUORVIN.LOG" '
assert records[-1] == {"kind": "outcome", "exit": 1, "result": "AcceptAgreement: missing (required)"}, records[-1]
'
sc_log "the cancelled run recorded what it was given, which /s= refuses"
