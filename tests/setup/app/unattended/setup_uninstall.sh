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
#  - without /q the list of what will be undone is shown and one question asked: declined,
#    nothing changes (exit code 1); accepted, the prefix is the template again;
#  - a text that is no record is refused with exit code 1 and nothing changes.
set -euo pipefail
SC_NAME=setup_uninstall
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers A.INI "Language=english" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,help" "Name=Marie Dupont" "Restart=Yes"
record="$dest\\INSTALL.LOG"
compare="$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py"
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

# --- Without /q: the list of what will be undone and kept, one question, the outcome.
rm -rf "$WINEPREFIX/drive_c/ORVEX" "$WINEPREFIX/drive_c/windows/QUORREAD.INI"
install
# interactive ANSWER EXIT-CODE: /u= without /q; the question is answered with ANSWER.
interactive() {
  local box
  sc_start interactive "$DIST\\SETUP.EXE" "/u=$record" "/log=$ulog"
  box=$(sc_ui msgbox --timeout 60) || sc_fail "no question before the uninstall"
  sc_expect_eq "the question's caption" "$(sed -n 1p <<<"$box")" "Uninstall"
  grep -qxF "Setup will undo the installation recorded in $record:" <<<"$box" &&
    grep -qxF "delete item Quorvin Reader 2.0 of group Quorvin Reader" <<<"$box" &&
    grep -qxF "Undo it now?" <<<"$box" || sc_fail "the question does not list the undo: $box"
  sc_ui msgbox --button "$1" >/dev/null
  if [ "$1" == yes ]; then
    box=$(sc_ui msgbox --timeout 60) || sc_fail "no outcome after the uninstall"
    grep -q "^Undid [0-9]* and kept 0 of" <<<"$box" || sc_fail "the outcome: $box"
    sc_ui msgbox --button ok >/dev/null
  fi
  sc_expect_exit interactive "$2" 120
  unset 'SC_PIDS[interactive]'
}
interactive no 1
[ -f "$(sc_unixpath "$record")" ] || sc_fail "declining the question removed the record"
interactive yes 0
expect_same "$SC_DIR/fresh"
sc_log "without /q the undo is listed, asked once and its outcome shown"

# --- No record: refused before anything changes; the log goes to the temporary directory.
mkdir -p "$WINEPREFIX/drive_c/ORVEX/QUORREAD"
printf 'not a record\r\n' >"$WINEPREFIX/drive_c/ORVEX/QUORREAD/INSTALL.LOG"
uninstall 1 "/u=$record" /q
sc_expect_eq "the text that is no record" "$(cat "$WINEPREFIX/drive_c/ORVEX/QUORREAD/INSTALL.LOG")" \
  "$(printf 'not a record\r')"
grep -rlq '"exit": 1' "$WINEPREFIX/drive_c/users/$user/AppData/Local/Temp/UNINSTAL.LOG" ||
  grep -rlq '"exit": 1' "$WINEPREFIX/drive_c/users/$user/Temp/UNINSTAL.LOG" 2>/dev/null ||
  sc_fail "no UNINSTAL.LOG in the temporary directory"
sc_log "a text that is no record is refused"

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
