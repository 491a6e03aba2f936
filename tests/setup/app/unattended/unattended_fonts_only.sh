#!/bin/bash
# The sample product on a machine whose type manager is a later version than its own (it
# is configured as the system driver and TYX.INI says 4.0, and it is not running): the
# installation takes the fonts-only road, unattended. Its log's actions are those of
# `setuppack plan --json --type-manager 4.0` for the same answers, action by action and in
# order, and the plan does take that road.
set -euo pipefail
SC_NAME=unattended_fonts_only
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
sc_ini_set SYSTEM.INI boot SYSTEM.DRV tyxsys.drv >/dev/null
sc_ini_set TYX.INI Settings Version 4.0 >/dev/null
write_answers F.INI "Language=english" "AcceptAgreement=Yes" "Destination=$dest" \
  "Components=viewer,readme,help" "Name=Marie Dupont" "Organisation=Orvex Documents SA" \
  "Log=$ANSWERS\\SETUP.LOG"
run_unattended "$ANSWERS\\F.INI" 0

plan="$SC_DIR/plan.json"
"$OUT/bin/setuppack" plan "$setup" --json --windows 'C:\windows' --system 'C:\windows\system32' \
  --temp "C:\\users\\$user\\Temp" --name "Marie Dupont" --organisation "Orvex Documents SA" \
  --language english --components viewer,readme,help --type-manager 4.0 >"$plan" ||
  sc_fail "setuppack plan failed"
python3 - "$plan" <<'PY' || sc_fail "the plan does not take the fonts-only road: $(cat "$plan")"
import json, sys
roads = [a.get("road") for a in json.load(open(sys.argv[1]))["actions"] if a["kind"] == "type-manager"]
assert roads and roads[0] == "fonts-only", roads
PY
python3 "$SC_ROOT/tests/setup/app/unattended/compare_log.py" "$plan" "$(sc_unixpath "$ANSWERS\\SETUP.LOG")" \
  >"$SC_DIR/log-diff.txt" || sc_fail "the log differs from the plan: $(cat "$SC_DIR/log-diff.txt")"
log_check "$ANSWERS\\SETUP.LOG" '
assert [(m["number"], m["answer"]) for m in kinds("message")] == [(276, "OK")], kinds("message")
assert records[-1]["exit"] == 0, records[-1]'
sc_log "the fonts-only installation followed its plan: $(tail -1 "$SC_DIR/log-diff.txt")"
