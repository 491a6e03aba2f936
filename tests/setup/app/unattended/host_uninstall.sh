#!/bin/bash
# setuppack install --answers into copies of the template prefix, then setuppack uninstall:
#  - a fresh prefix is the template again: every file of drive C: (bytes, size, time, DOS
#    attributes), every folder, the INI texts and the product's registry keys (the value
#    the template holds for the document extension comes back); the dry run lists exactly
#    what the undo then does, in the same order;
#  - a prefix that already held an older program file, a WIN.INI value the script sets and
#    a Start Menu group of the same name: each comes back as it was;
#  - changes made after the installation (an INI value edited, a file modified) are kept
#    and reported, everything else is undone;
#  - an uninstall killed at several moments: a second one completes it.
set -euo pipefail
SC_NAME=host_uninstall
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

mkdir -p "$SC_DIR/home"
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
printf '[Answers]\r\nLanguage=english\r\nAcceptAgreement=Yes\r\nDestination=%s\r\nComponents=viewer,readme,help\r\nName=Marie Dupont\r\nRestart=Yes\r\n' \
  "$dest" >"$SC_DIR/answers.ini"
record="$dest\\INSTALL.LOG"
compare="$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py"
menu="drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

# copy_prefix FROM NAME: a copy of a prefix; prints its path.
copy_prefix() {
  mkdir "$SC_DIR/$2"
  cp -a "$1/." "$SC_DIR/$2/"
  echo "$SC_DIR/$2"
}
setuppack() { HOME="$SC_DIR/home" "$OUT/bin/setuppack" "$@"; }
# install_into PREFIX: the sample product; the script forbids the restart it needs (exit 3).
install_into() {
  local rc=0
  setuppack install "$setup" --wine-prefix "$1" --answers "$SC_DIR/answers.ini" >"$1.install" 2>&1 || rc=$?
  [ $rc = 3 ] || sc_fail "setuppack install into $1 exited $rc: $(cat "$1.install")"
}
# listing PREFIX: every folder and file of drive C: with size, time and DOS attributes.
listing() {
  python3 - "$1/drive_c" <<'EOF'
import os, sys
root = sys.argv[1]
for folder, dirs, files in sorted(os.walk(root)):
    dirs.sort()
    print(os.path.relpath(folder, root), "folder")
    for f in sorted(files):
        p = os.path.join(folder, f)
        st = os.lstat(p)
        try:
            attributes = os.getxattr(p, "user.DOSATTRIB", follow_symlinks=False).decode()
        except OSError:
            attributes = ""
        print(os.path.relpath(p, root), st.st_size, st.st_mtime_ns, attributes)
EOF
}
# expect_same BEFORE AFTER [KNOWN]: the prefix AFTER is BEFORE again, but for the lines of
# compare_prefixes.py's report listed in KNOWN (one a line).
expect_same() {
  local report
  report=$(python3 "$compare" "$1" "$1" "$2" before after 0 || true)
  [ "$report" == "${3:-}" ] || sc_fail "$2 differs from $1:
$report"
  if [ -z "${3:-}" ]; then
    diff <(listing "$1") <(listing "$2") >"$SC_DIR/listing.diff" ||
      sc_fail "$2 holds other files or folders than $1:
$(cat "$SC_DIR/listing.diff")"
  fi
}

# --- A fresh prefix.
fresh=$(copy_prefix "$QUORVIN_WINE_TEMPLATE" fresh)
install_into "$fresh"
installed=$(copy_prefix "$fresh" installed)  # for the kills below
grep -q '"kind": "registry"' "$fresh/drive_c/ORVEX/QUORREAD/INSTALL.LOG" || sc_fail "no record of the registry merge"
setuppack uninstall "$record" --wine-prefix "$fresh" --dry-run --json >"$SC_DIR/dry.json"
setuppack uninstall "$record" --wine-prefix "$fresh" --json >"$SC_DIR/undo.json" ||
  sc_fail "setuppack uninstall exited $?"
python3 - "$SC_DIR/dry.json" "$SC_DIR/undo.json" <<'EOF' || sc_fail "the dry run is not what the undo did"
import json, sys
dry, done = ([json.loads(l) for l in open(f) if '"undo"' in l] for f in sys.argv[1:3])
for d in done:
    assert d.pop("result") in ("done", "kept", "listed"), d
    d.pop("reason", None)
assert dry == done, (dry, done)
assert any(d["undo"] == "registry" and d["path"].endswith(".pdf") and d["value"] for d in dry), dry
EOF
expect_same "$QUORVIN_WINE_TEMPLATE" "$fresh"
sc_log "a fresh prefix is the template again"

# --- What was there before comes back.
older=$(copy_prefix "$QUORVIN_WINE_TEMPLATE" older)
mkdir -p "$older/drive_c/ORVEX/QUORREAD" "$older/$menu/Quorvin Reader"
printf 'an older viewer\r\n' >"$older/drive_c/ORVEX/QUORREAD/QUORREAD.EXE"
touch -d '1999-01-02 03:04:06' "$older/drive_c/ORVEX/QUORREAD/QUORREAD.EXE"
printf '[Orvex Display]\r\nUseGDI=0\r\n' >>"$older/drive_c/windows/win.ini"
printf 'not a real shortcut' >"$older/$menu/Quorvin Reader/Older Reader.lnk"
before=$(copy_prefix "$older" older-before)
install_into "$older"
setuppack uninstall "$record" --wine-prefix "$older" >"$SC_DIR/older.out" 2>&1 ||
  sc_fail "setuppack uninstall exited $?: $(cat "$SC_DIR/older.out")"
expect_same "$before" "$older"
sc_log "an older program file, a WIN.INI value and a group that were there come back"

# --- Changes after the installation are kept.
changed=$(copy_prefix "$installed" changed)
sed -i 's/^PageUnits=0/PageUnits=5/' "$changed/drive_c/windows/QUORREAD.INI"
printf 'more help\r\n' >>"$changed/drive_c/ORVEX/QUORREAD/QUORREAD.HLP"
shortcut=$(cd "$changed/$menu/Quorvin Reader" && ls | head -n 1)
printf 'edited' >>"$changed/$menu/Quorvin Reader/$shortcut"
setuppack uninstall "$record" --wine-prefix "$changed" >"$SC_DIR/changed.out" 2>&1 ||
  sc_fail "setuppack uninstall exited $?: $(cat "$SC_DIR/changed.out")"
for kept in 'QUORREAD.HLP: kept: changed since installation' \
  '[OrvexViewer] PageUnits: kept: changed since installation' \
  "Quorvin Reader\\${shortcut%.lnk}: kept: changed since installation"; do
  grep -qF "$kept" "$SC_DIR/changed.out" || sc_fail "not reported: $kept: $(cat "$SC_DIR/changed.out")"
done
sc_expect_eq "QUORREAD.INI" "$(tr -d '\r' <"$changed/drive_c/windows/QUORREAD.INI")" \
  "$(printf '[OrvexViewer]\nPageUnits=5')"
kept_shortcut="${menu#drive_c/}/Quorvin Reader/$shortcut"
kept_shortcut=${kept_shortcut,,}
expect_same "$QUORVIN_WINE_TEMPLATE" "$changed" "only after after: orvex/quorread/quorread.hlp
only after after: $kept_shortcut
only after after: windows/quorread.ini"
sc_log "changes after the installation are kept and reported"

# --- Killed, then run again. strace kills the uninstall as it is about to remove its Nth
# file, or its first folder, or the first folder after the record (which only the journal of
# the undo's end still names then). What the killed run printed is the steps it got through:
# the dry run's first lines, one at least for each file it removed, and all of them up to the
# folder.
after_record=$(python3 - "$SC_DIR/dry.json" <<'EOF'
import json, sys
dry = [json.loads(l) for l in open(sys.argv[1]) if '"undo"' in l]
record = next(i for i, d in enumerate(dry) if d["undo"] == "remove-record")
folders = [i for i, d in enumerate(dry) if d["undo"] in ("delete-group", "remove-folder")]
print(1 + sum(1 for i in folders if i < record))
EOF
)
for kill in unlink:1 unlink:6 unlink:20 rmdir:1 "rmdir:$after_record"; do
  p=$(copy_prefix "$installed" "killed-${kill/:/-}")
  rc=0
  HOME="$SC_DIR/home" strace -o /dev/null -e trace="${kill%:*}" \
    -e inject="${kill%:*}:signal=KILL:when=${kill#*:}" \
    "$OUT/bin/setuppack" uninstall "$record" --wine-prefix "$p" --json >"$p.killed" 2>/dev/null || rc=$?
  [ $rc != 0 ] || sc_fail "the uninstall was not killed at $kill"
  python3 - "$SC_DIR/dry.json" "$p.killed" "$kill" <<'EOF' || sc_fail "the run killed at $kill did not report the steps it got through"
import json, sys
dry, got = ([json.loads(l) for l in open(f) if '"undo"' in l] for f in sys.argv[1:3])
call, n = sys.argv[3].split(":")
for g in got:
    g.pop("result"), g.pop("reason", None)
assert got == dry[:len(got)], (got, dry)
removed = sum(1 for g in got if g["undo"] in ("remove", "remove-copy", "remove-record", "delete-item"))
assert call != "unlink" or removed >= int(n) - 1, (removed, got)
folders = [i for i, d in enumerate(dry) if d["undo"] in ("delete-group", "remove-folder")]
assert call != "rmdir" or len(got) == folders[int(n) - 1], (len(got), folders)
EOF
  setuppack uninstall "$record" --wine-prefix "$p" >"$p.out" 2>&1 ||
    sc_fail "the second uninstall after a kill at $kill exited $?: $(cat "$p.out")"
  expect_same "$QUORVIN_WINE_TEMPLATE" "$p"
done
sc_log "an uninstall killed part-way is completed by a second one"
