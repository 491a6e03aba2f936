#!/bin/bash
# SETUP.EXE /verify=RECORD checks an installation against the record SETUP.EXE /s= kept,
# without a window, into the uninstall's log: every item ok right after the installation
# (exit 0); a file deleted and a setting changed are reported missing and changed (exit 4),
# the same items and states as setuppack verify --json gives on the prefix; the check
# changes nothing in the prefix; no record named, or none there, is refused (exit 1).
set -euo pipefail
SC_NAME=setup_verify
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

put_sample_to_undo
vlog="$ANSWERS\\V.LOG"

# verify EXIT-CODE [SWITCHES...]: SETUP.EXE with the switches (default /verify=RECORD and
# /log= the test's log), watched: no window opens, the exit code is EXIT-CODE.
verify() {
  local code=$1
  shift
  [ $# -gt 0 ] || set -- "/verify=$record" "/log=$vlog"
  rm -f "$(sc_unixpath "$vlog")"
  watch_windows
  sc_start verify "$DIST\\SETUP.EXE" "$@"
  sc_wait verify 120 || true
  unset 'SC_PIDS[verify]'
  stop_watching
  [ "$SC_RC" -eq "$code" ] || sc_fail "SETUP.EXE $* exited with $SC_RC, expected $code; its log:
$(grep -v '"state": "ok"' "$(sc_unixpath "$vlog")" 2>/dev/null)"
}

run_unattended "$ANSWERS\\A.INI" 3
verify 0
log_check "$vlog" '
items = kinds("verified")
assert len(items) > 20 and all(i["state"] == "ok" for i in items), items
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 0, records[-1]'

help=$(sc_unixpath "$dest\\QUORREAD.HLP")
[ -f "$help" ] || sc_fail "the installation left no $help"
rm "$help"
ini=$(sc_unixpath 'C:\windows\QUORREAD.INI')
sed -i 's/^PageUnits=0/PageUnits=2/' "$ini"
snapshot damaged
verify 4
log_check "$vlog" '
bad = [(i["item"], i["path"].upper(), i.get("key"), i["state"], i.get("expected"), i.get("found"))
       for i in kinds("verified") if i["state"] != "ok"]
assert sorted(bad) == [("file", r"C:\ORVEX\QUORREAD\QUORREAD.HLP", None, "missing", None, None),
                       ("ini", r"C:\WINDOWS\QUORREAD.INI", "PageUnits", "changed", "0", "2")], bad
assert records[-1]["exit"] == 4, records[-1]'
wineserver -k 2>/dev/null || true
report=$(python3 "$compare" "$SC_DIR/damaged" "$SC_DIR/damaged" "$WINEPREFIX" before after 0 || true)
[ -z "$report" ] || sc_fail "the check changed the prefix:
$report"
HOME="$SC_DIR/home" "$OUT/bin/setuppack" verify "$record" --wine-prefix "$WINEPREFIX" --json \
  >"$SC_DIR/host.json" && code=0 || code=$?
[ "$code" -eq 4 ] || sc_fail "setuppack verify exited $code"
python3 - "$SC_DIR/host.json" "$(sc_unixpath "$vlog")" <<'PY' || sc_fail "setuppack verify and /verify= differ"
import json, sys
host = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")][1:]
setup = [json.loads(l) for l in open(sys.argv[2], encoding="utf-8")]
setup = [dict((k, v) for k, v in r.items() if k != "kind") for r in setup if r["kind"] == "verified"]
assert host == setup, (host, setup)
PY
sc_log "the check says what was deleted and changed, as setuppack verify does, and changes nothing"

verify 1 "/verify=" "/log=$vlog"
log_check "$vlog" 'assert records[-1]["exit"] == 1 and "names no record" in records[-1]["what"], records[-1]'
verify 1 "/verify=C:\\NOWHERE\\INSTALL.LOG" "/log=$vlog"
log_check "$vlog" 'assert records[-1]["exit"] == 1 and "cannot be read" in records[-1]["what"], records[-1]'
sc_log "a check without a record is refused"
