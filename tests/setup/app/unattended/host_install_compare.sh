#!/bin/bash
# The sample product installed twice with the same answers: by SETUP.EXE /s= under Wine, and
# by setuppack install into a fresh copy of the same template prefix. Every file, INI text,
# registry value of the product and Start Menu shortcut must be the same; the differences
# print as a diff. The readme's shortcut, which Wine's Program Manager server refuses for its
# argument, is made by setuppack on purpose and only listed.
set -euo pipefail
SC_NAME=host_install_compare
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

start=$(date +%s)
setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
answers=("Language=english" "AcceptAgreement=Yes" "Destination=$dest"
  "Components=viewer,readme,help" "Name=Marie Dupont" "Organisation=Orvex Documents SA"
  "Restart=Yes")
write_answers A.INI "${answers[@]}"
# The sample's script forbids the restart that placing the type manager asks for.
run_unattended "$ANSWERS\\A.INI" 3
wineserver -k 2>/dev/null || true

host="$SC_DIR/host"
mkdir "$host"
cp -a "$QUORVIN_WINE_TEMPLATE/." "$host/"
printf '[Answers]\r\n' >"$SC_DIR/host-answers.ini"
for line in "${answers[@]}"; do printf '%s\r\n' "$line" >>"$SC_DIR/host-answers.ini"; done
rc=0
HOME="$host/home" "$OUT/bin/setuppack" install "$setup" --wine-prefix "$host" \
  --answers "$SC_DIR/host-answers.ini" --log "$SC_DIR/host.log" >"$SC_DIR/host.out" 2>&1 || rc=$?
cat "$SC_DIR/host.out" >&2
python3 "$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py" "$QUORVIN_WINE_TEMPLATE" \
  "$WINEPREFIX" "$host" setup setuppack "$start" 'readme\.lnk$' >"$SC_DIR/differences.txt" ||
  sc_fail "the installations differ (setuppack install exited $rc):
$(cat "$SC_DIR/differences.txt")"
cat "$SC_DIR/differences.txt" >&2
sc_expect_eq "setuppack install's exit code" "$rc" 3
sc_log "setuppack install left what SETUP.EXE /s= leaves"
