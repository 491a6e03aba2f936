#!/bin/bash
# SETUP.EXE /s= installs the sample product and keeps its record; SETUP.EXE /u=RECORD /q
# undoes it, without a window, into its own log (UNINSTAL.LOG):
#  - a fresh prefix is the template again (files with bytes, dates and attributes, INI texts,
#    the product's registry keys, the Start Menu group); setuppack uninstall --dry-run --json
#    on the record SETUP.EXE wrote lists the actions /u= then carries out, in the same order;
#  - an older program file, a WIN.INI value the script sets and a group of the same name that
#    were there before come back as they were;
#  - changes made after the installation (an INI value edited, a file modified) are kept and
#    reported, everything else is undone, and the exit code is 0;
#  - without /q, in the installation's language (French), the list of what will be undone is
#    shown and one question asked: declined, nothing changes (exit code 1); accepted, the
#    undo runs in the installer's progress dialog and the prefix is the template again;
#  - refusals before anything changed (no record named, no record, a text that is no record,
#    no log named) exit with 1 and say why in the uninstall's log;
#  - an installation whose record cannot be written stops before anything changed (exit 1)
#    and its log says so.
set -euo pipefail
SC_NAME=setup_uninstall
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

put_sample_to_undo
menu="drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
ulog="$ANSWERS\\U.LOG"

# install: the sample product; its script forbids the restart it needs (exit code 3).
install() {
  run_unattended "$ANSWERS\\A.INI" 3
  [ -f "$(sc_unixpath "$record")" ] || sc_fail "the installation left no record"
}
# uninstall EXIT-CODE [SWITCHES...]: SETUP.EXE with the switches (default /u=RECORD /q and
# /log= the test's log), watched: no window waits, the exit code is EXIT-CODE.
uninstall() {
  local code=$1
  shift
  [ $# -gt 0 ] || set -- "/u=$record" /q "/log=$ulog"
  rm -f "$(sc_unixpath "$ulog")"
  watch_windows
  sc_start uninstall "$DIST\\SETUP.EXE" "$@"
  sc_expect_exit uninstall "$code" 120
  unset 'SC_PIDS[uninstall]'
  stop_watching
}
# expect_same BEFORE [KNOWN]: the prefix is BEFORE again, but for the lines of
# compare_prefixes.py's report listed in KNOWN (one a line).
expect_same() {
  local report
  wineserver -k 2>/dev/null || true
  report=$(python3 "$compare" "$1" "$1" "$WINEPREFIX" before after 0 || true)
  [ "$report" == "${2:-}" ] || sc_fail "the prefix differs from $1:
$report"
}

# --- A fresh prefix.
snapshot fresh
install
grep -q '"kind": "registry"' "$(sc_unixpath "$record")" || sc_fail "no record of the registry merge"
wineserver -k 2>/dev/null || true
HOME="$SC_DIR/home" "$OUT/bin/setuppack" uninstall "$record" --wine-prefix "$WINEPREFIX" \
  --dry-run --json >"$SC_DIR/dry.json" || sc_fail "setuppack uninstall --dry-run exited $?"
uninstall 0
python3 - "$SC_DIR/dry.json" "$(sc_unixpath "$ulog")" <<'PY' || sc_fail "the dry run is not what /u= did: $(cat "$SC_DIR/dry.json") $(cat "$(sc_unixpath "$ulog")")"
import json, sys
dry, done = ([json.loads(l) for l in open(f, encoding="utf-8") if '"undo"' in l] for f in sys.argv[1:3])
for d in done:
    assert d.pop("kind") == "undo", d
    assert d.pop("result") in ("done", "kept", "listed"), d
    d.pop("reason", None)
assert dry == done, (dry, done)
assert any(d["undo"] == "registry" and d["path"].endswith(".pdf") and d["value"] for d in dry), dry
assert any(d["undo"] == "delete-item" for d in dry), dry
PY
log_check "$ulog" 'assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 0, records[-1]'
[ ! -e "$(sc_unixpath "$dest")" ] || sc_fail "the destination folder is left: $(ls -la "$(sc_unixpath "$dest")")"
expect_same "$SC_DIR/fresh"
sc_log "a fresh prefix is the template again, as the dry run said"

# --- What was there before comes back.
mkdir -p "$WINEPREFIX/drive_c/ORVEX/QUORREAD" "$WINEPREFIX/$menu/Quorvin Reader"
printf 'an older viewer\r\n' >"$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.EXE"
touch -d '1999-01-02 03:04:06' "$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.EXE"
printf '[Orvex Display]\r\nUseGDI=0\r\n' >>"$WINEPREFIX/drive_c/windows/win.ini"
printf 'not a real shortcut' >"$WINEPREFIX/$menu/Quorvin Reader/Older Reader.lnk"
snapshot older
install
[ -n "$(ls "$(sc_unixpath "$dest")/UNINSTAL")" ] || sc_fail "no copy of the older program file"
uninstall 0 /q "/u=$record" "/log=$ulog"
expect_same "$SC_DIR/older"
sc_expect_eq "the older program file" "$(cat "$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.EXE")" \
  "$(cat "$SC_DIR/older/drive_c/ORVEX/QUORREAD/QUORREAD.EXE")"
sc_log "an older program file, a WIN.INI value and a group that were there come back"

# --- Changes after the installation are kept and reported.
rm -rf "$WINEPREFIX/drive_c/ORVEX" "$WINEPREFIX/$menu/Quorvin Reader"
cp "$SC_DIR/fresh/drive_c/windows/win.ini" "$WINEPREFIX/drive_c/windows/win.ini"
install
wineserver -k 2>/dev/null || true
sed -i 's/^PageUnits=0/PageUnits=5/' "$WINEPREFIX/drive_c/windows/QUORREAD.INI"
printf 'more help\r\n' >>"$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.HLP"
uninstall 0 "/u=\"$record\"" /q "/log=$ulog"
log_check "$ulog" '
kept = [(r["path"], r.get("key")) for r in records if r.get("result") == "kept"]
assert ("C:\\ORVEX\\QUORREAD\\QUORREAD.HLP", None) in kept, kept
assert any(p.upper().endswith("QUORREAD.INI [ORVEXVIEWER] PAGEUNITS") for p, _ in kept), kept
assert records[-1]["exit"] == 0, records[-1]
'
sc_expect_eq "QUORREAD.INI" "$(tr -d '\r' <"$WINEPREFIX/drive_c/windows/QUORREAD.INI")" \
  "$(printf '[OrvexViewer]\nPageUnits=5')"
expect_same "$SC_DIR/fresh" "only after after: orvex/quorread/quorread.hlp
only after after: windows/quorread.ini"
sc_log "changes after the installation are kept and reported"

# --- Without /q: in the installation's language, the list of what will be undone and kept,
# one question, the installer's progress dialog, the outcome.
rm -rf "$WINEPREFIX/drive_c/ORVEX" "$WINEPREFIX/drive_c/windows/QUORREAD.INI"
write_answers F.INI "Language=french" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,help" "Name=Marie Dupont" "Restart=Yes"
run_unattended "$ANSWERS\\F.INI" 3
temp="$WINEPREFIX/drive_c/users/$user/Temp"  # the prefix's TEMP
# interactive ANSWER EXIT-CODE: /u= without /q; the question is answered with ANSWER.
interactive() {
  local box title line
  sc_start interactive "$DIST\\SETUP.EXE" "/u=$record" "/log=$ulog"
  box=$(sc_ui msgbox --timeout 60) || sc_fail "no question before the uninstall"
  sc_expect_eq "the question's caption" "$(sed -n 1p <<<"$box")" "Installation Quorvin - Désinstallation"
  grep -qxF "Installation va défaire l'installation enregistrée dans $record :" <<<"$box" &&
    grep -qxF "Supprimer l'icône Quorvin Reader 2.0 du groupe Quorvin Reader" <<<"$box" &&
    grep -qxF "Supprimer le fichier C:\\ORVEX\\QUORREAD\\README.TXT" <<<"$box" &&
    grep -qx "\.\.\. et [0-9]* autres\." <<<"$box" &&
    grep -qxF "Voulez-vous désinstaller Quorvin Reader maintenant ?" <<<"$box" ||
    sc_fail "the question does not list the undo in French: $box"
  ls -d "$temp"/~QU*.TMP >/dev/null 2>&1 || sc_fail "no language library taken out for the question"
  sc_ui msgbox --button "$1" >/dev/null
  if [ "$1" == yes ]; then
    box=$(sc_ui msgbox --timeout 60) || sc_fail "no outcome after the uninstall"
    grep -q "^Quorvin Reader a été désinstallé : [0-9]* actions sur [0-9]* défaites, 0 conservées" <<<"$box" ||
      sc_fail "the outcome: $box"
    # Behind the outcome, the installer's progress dialog with the undo's last status line.
    title=$(sc_ui get-text --class '#32770' --caption "Installation Quorvin" --id "$(sc_id IDC_STATUS_TITLE)") &&
      line=$(sc_ui get-text --class '#32770' --caption "Installation Quorvin" --id "$(sc_id IDC_STATUS_LINE)") ||
      sc_fail "no progress dialog during the uninstall: $(sc_ui list)"
    sc_expect_eq "the progress dialog's title" "$title" "Désinstallation de Quorvin Reader 2.0"
    sc_expect_eq "the last status line" "$line" "Supprimer le répertoire C:\\ORVEX s'il est vide"
    sc_ui msgbox --button ok >/dev/null
  fi
  sc_expect_exit interactive "$2" 120
  unset 'SC_PIDS[interactive]'
  ! ls -d "$temp"/~QU*.TMP "$temp"/U*.JRN 2>/dev/null || sc_fail "the uninstall left its temporary files"
}
interactive no 1
[ -f "$(sc_unixpath "$record")" ] || sc_fail "declining the question removed the record"
interactive yes 0
expect_same "$SC_DIR/fresh"
sc_log "without /q the undo is listed in French, asked once, shown in progress and its outcome shown"

# --- Refused before anything changes, with the reason in the log (/log=, or UNINSTAL.LOG in
# the temporary directory).
mkdir -p "$WINEPREFIX/drive_c/ORVEX/QUORREAD"
printf 'not a record\r\n' >"$WINEPREFIX/drive_c/ORVEX/QUORREAD/INSTALL.LOG"
refusals=(
  "/u= names no record|/u=|/q|/log=$ulog"
  "/u= names no record|/u=|/q"
  "/log= names no file|/u=$record|/q|/log="
  "the installation record cannot be read|/u=C:\\NOWHERE\\INSTALL.LOG|/q|/log=$ulog"
  "the installation record is refused: it is not an installation record|/u=$record|/q"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r -a switches <<<"$refusal"
  reason=${switches[0]}
  log="$ulog"
  [[ " ${switches[*]} " == *" /log=$ulog "* ]] || log=$(sc_winpath "$temp/UNINSTAL.LOG")
  rm -f "$temp/UNINSTAL.LOG"
  uninstall 1 "${switches[@]:1}"
  log_check "$log" "
assert records[0]['kind'] == 'uninstall', records[0]
assert records[-1]['kind'] == 'outcome' and records[-1]['exit'] == 1, records[-1]
assert records[-1]['what'] == '$reason', records[-1]"
done
sc_expect_eq "the text that is no record" "$(cat "$WINEPREFIX/drive_c/ORVEX/QUORREAD/INSTALL.LOG")" \
  "$(printf 'not a record\r')"
sc_log "refusals before anything changed exit with 1 and log why"

# --- A record that cannot be written (INSTALL.LOG is a folder): the installation stops
# before it changes anything (exit 1), and its log says so.
rm -rf "$WINEPREFIX/drive_c/ORVEX"
mkdir -p "$(sc_unixpath "$record")"
write_answers N.INI "Language=english" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,help" "Name=Marie Dupont" "Log=$ANSWERS\\N.LOG"
run_unattended "$ANSWERS\\N.INI" 1
log_check "$ANSWERS\\N.LOG" '
assert [r["result"] for r in kinds("record")] == ["not written"], kinds("record")
assert kinds("record")[0]["path"].endswith("\\INSTALL.LOG"), kinds("record")
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 1, records[-1]'
[ ! -e "$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.EXE" ] || sc_fail "the installation went on without its record"
# Through the dialogs, the person is told once, and nothing is installed.
restore fresh
mkdir -p "$(sc_unixpath "$record")"
! drive "$SC_DIR/drive.log" || sc_fail "the interactive installation without a record completed: $(cat "$SC_DIR/drive.log")"
told=$(grep -c "^message [0-9]* The installation record $(sed 's/\\/\\\\/g' <<<"$record") cannot be written\. The installation stops here; .* undone from the record\. $" "$SC_DIR/drive.log" || true)
[ "$told" == 1 ] || sc_fail "the person was told $told times: $(cat "$SC_DIR/drive.log")"
[ ! -e "$WINEPREFIX/drive_c/ORVEX/QUORREAD/QUORREAD.EXE" ] || sc_fail "the interactive installation went on without its record"
end_wine
restore fresh
sc_log "a record that cannot be written stops the installation before anything changed, logged (or said once)"

# --- RollbackOnFailure=Yes: an installation that fails part-way undoes what it did (an entry
# that names no file, as another tool might have written the installer's script, stops it
# after the first files). The exit code stays 2; the log says it was rolled back.
rm -rf "$WINEPREFIX/drive_c/ORVEX"
failing=$(make_distribution no-name)
python3 - "$failing" <<'PY' || sc_fail "cannot edit the installer's script"
import sys
data = open(sys.argv[1], "rb").read()
entry = b"2=1,QUORVIEW.DAT,2500,N,.\\DATA"
assert data.count(entry) == 1
open(sys.argv[1], "wb").write(data.replace(entry, b"2=1".ljust(len(entry))))
PY
sc_put "$failing" "$DIST\\SETUP.EXE"
write_answers R.INI "Language=english" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,help" "Name=Marie Dupont" "RollbackOnFailure=Yes" "Log=$ANSWERS\\R.LOG"
run_unattended "$ANSWERS\\R.INI" 2
log_check "$ANSWERS\\R.LOG" '
assert [r for r in records if r.get("result") == "done" and r["kind"] == "file"], "nothing was installed before the failure"
rollback = kinds("rollback")
assert len(rollback) == 1 and rollback[0]["result"] == "rolled back", rollback
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 2, records[-1]'
expect_same "$SC_DIR/fresh"
sc_log "a failed installation with RollbackOnFailure=Yes leaves the prefix as it was"
