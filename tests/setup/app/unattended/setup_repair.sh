#!/bin/bash
# SETUP.EXE /repair=RECORD /q puts back, from the installer's own payload, what an
# installation left and is now missing, without a window, into the run's log:
#  - after the sample's unattended installation, a program file deleted and an INI setting
#    removed: /verify= reports both (exit 4); /repair= /q puts them back (exit 0), a run of
#    the record written ahead ("run": "repair"); the prefix is the one right after the
#    installation again (files with bytes, DOS dates and attributes, INI texts, the
#    product's registry keys); /verify= then says all is as installed (exit 0);
#  - a repair of an installation that lacks nothing changes nothing and exits 0;
#  - a registry value removed comes back, one that a person changed is kept;
#  - a repair that names no record or an unreadable one is refused (exit 1).
set -euo pipefail
SC_NAME=setup_repair
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

put_sample_to_undo
rlog="$ANSWERS\\R.LOG"

# run_on_record EXIT-CODE SWITCHES...: SETUP.EXE with the switches and /log= the test's log,
# watched: no window opens, the exit code is EXIT-CODE.
run_on_record() {
  local code=$1
  shift
  rm -f "$(sc_unixpath "$rlog")"
  watch_windows
  sc_start run "$DIST\\SETUP.EXE" "$@" "/log=$rlog"
  sc_wait run 180 || true
  unset 'SC_PIDS[run]'
  stop_watching
  [ "$SC_RC" -eq "$code" ] || sc_fail "SETUP.EXE $* exited with $SC_RC, expected $code; its log:
$(cat "$(sc_unixpath "$rlog")" 2>/dev/null)"
}

# files NAME: every file of drive C: that the record names (the installation's files and
# those it edited), with its size, date, DOS attributes and checksum, into
# $SC_DIR/NAME.files. INI files, which the repair edits through the profile functions,
# count by their text only (compare_prefixes.py diffs them).
files() {
  wineserver -k 2>/dev/null || true
  python3 - "$WINEPREFIX/drive_c" "$(sc_unixpath "$record")" >"$SC_DIR/$1.files" <<'PY'
import hashlib, json, os, sys
root, record = sys.argv[1:3]
paths = set()
for line in open(record, encoding="utf-8"):
    for item in json.loads(line).get("changes", []):
        if item.get("path", "").upper().startswith("C:\\"):
            paths.add(item["path"][3:].replace("\\", "/").lower())
index = {}
for folder, dirs, names in os.walk(root):
    for name in names:
        path = os.path.join(folder, name)
        index[os.path.relpath(path, root).lower()] = path
for rel in sorted(paths):
    path = index.get(rel)
    if not path or os.path.islink(path):
        print(rel, "absent")
        continue
    st = os.stat(path)
    try:
        attributes = os.getxattr(path, "user.DOSATTRIB").hex()
    except OSError:
        attributes = ""
    date = "" if rel.endswith(".ini") else int(st.st_mtime)
    print(rel, st.st_size, date, attributes, hashlib.sha1(open(path, "rb").read()).hexdigest())
PY
}

# expect_installed NAME: the prefix's files are those of $SC_DIR/NAME.files and its product's
# registry keys and INI texts those of the snapshot NAME.
expect_installed() {
  local report
  files now
  diff "$SC_DIR/$1.files" "$SC_DIR/now.files" >"$SC_DIR/files.diff" ||
    sc_fail "the files differ from those after the installation: $(cat "$SC_DIR/files.diff")"
  report=$(python3 "$compare" "$SC_DIR/$1" "$SC_DIR/$1" "$WINEPREFIX" installed now 0 || true)
  [ -z "$report" ] || sc_fail "the prefix differs from the one after the installation:
$report"
}

run_unattended "$ANSWERS\\A.INI" 3
snapshot installed
files installed

# --- Nothing is missing: nothing to put back, nothing changes.
run_on_record 0 "/repair=$record" /q
log_check "$rlog" '
assert records[0]["kind"] == "repair", records[0]
assert not kinds("repaired"), kinds("repaired")
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 0, records[-1]'
expect_installed installed
sc_log "an installation that lacks nothing is left as it is"

# --- A program file deleted and an INI setting removed: reported, put back, reported ok.
help=$(sc_unixpath "$dest\\QUORREAD.HLP")
rm "$help"
# The setting taken is the last of its section: the profile functions put a key back at its
# section's end, so the INI text is the same byte for byte only for that one.
ini=$(sc_unixpath 'C:\windows\QUORREAD.INI')
tr -d '\r' <"$ini" | sed -n '/^\[OrvexViewer\]/,/^\[/p' | grep -v '^\[' | grep . | tail -1 | grep -q '^Recent=' ||
  sc_fail "Recent is not the last setting of [OrvexViewer]: $(cat "$ini")"
sed -i '/^Recent=/d' "$ini"
run_on_record 4 "/verify=$record"
log_check "$rlog" '
bad = sorted((i["item"], i["path"].upper(), i.get("key"), i["state"])
             for i in kinds("verified") if i["state"] != "ok")
assert bad == [("file", r"C:\ORVEX\QUORREAD\QUORREAD.HLP", None, "missing"),
               ("ini", r"C:\WINDOWS\QUORREAD.INI", "Recent", "missing")], bad'
run_on_record 0 "/repair=\"$record\"" /q
log_check "$rlog" '
done = sorted((r["path"].upper(), r.get("key")) for r in kinds("repaired") if r["result"] == "done")
assert done == [(r"C:\ORVEX\QUORREAD\QUORREAD.HLP", None),
                (r"C:\WINDOWS\QUORREAD.INI", "Recent")], kinds("repaired")
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 0, records[-1]'
python3 - "$(sc_unixpath "$record")" <<'PY' || sc_fail "the repair is no run of the record: $(tail -5 "$(sc_unixpath "$record")")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
headers = [l for l in lines if l["kind"] == "record"]
assert [h["run"] for h in headers] == ["installation", "repair"], headers
after = lines[lines.index(headers[-1]) + 1:]
assert [l["result"] for l in after][::2] == ["intended"] * (len(after) // 2), after
assert len(after) >= 4 and all(l["result"] == "done" for l in after[1::2]), after
PY
expect_installed installed
run_on_record 0 "/verify=$record"
log_check "$rlog" 'assert all(i["state"] == "ok" for i in kinds("verified")), [i for i in kinds("verified") if i["state"] != "ok"]'
sc_log "a deleted file and a removed setting are put back as installed, as a run of the record"

# --- A registry value removed and another changed by a person: the removed one comes back
# alone, the changed one is kept (the registration editor would merge the whole file over it).
document=$(sc_reg_get 'HKCR\QuorvinReader.Document') || sc_fail "the installation registered no document type"
sc_reg delete 'HKCR\QuorvinReader.Document' /ve /f >/dev/null
sc_reg add 'HKCR\.pdf' /ve /d Other.Document /f >/dev/null
run_on_record 0 "/repair=$record" /q
log_check "$rlog" '
got = sorted((r["path"].upper(), r["repair"], r["result"]) for r in kinds("repaired"))
assert got == [(r"HKEY_CLASSES_ROOT\.PDF", "kept", "kept"),
               (r"HKEY_CLASSES_ROOT\QUORVINREADER.DOCUMENT", "put back", "done")], kinds("repaired")'
sc_expect_eq "the value a person changed" "$(sc_reg_get 'HKCR\.pdf')" Other.Document
sc_expect_eq "the value put back" "$(sc_reg_get 'HKCR\QuorvinReader.Document')" "$document"
sc_log "a removed registry value is put back alone, one a person changed is kept"

# --- Refused before anything changed.
run_on_record 1 "/repair=" /q
log_check "$rlog" 'assert records[-1]["exit"] == 1 and "names no record" in records[-1]["what"], records[-1]'
run_on_record 1 "/repair=C:\\NOWHERE\\INSTALL.LOG" /q
log_check "$rlog" 'assert records[-1]["exit"] == 1 and "cannot be read" in records[-1]["what"], records[-1]'
sc_log "a repair without a record is refused"
