#!/bin/bash
# A product installed twice with the same answers: by SETUP.EXE /s= under Wine, and by
# setuppack install into a fresh copy of the same template prefix. Every file, INI text,
# registry value of the product and Start Menu shortcut must be the same; the differences
# print as a diff.
#   host_install_compare.sh [sample|fonts]
# sample: the sample product in English. The readme's shortcut, which Wine's Program Manager
# server refuses for its argument, is made by setuppack on purpose and only listed.
# fonts: a second product (its readme's shortcut is listed likewise) built from the sample's files, in French, into another folder and
# group, with the type manager's files and multi-axis fonts, and a script that lets Windows
# restart; a fresh prefix has no type manager, so the whole road is taken: settings, library
# and driver, base and multi-axis fonts moved and registered, the template merged, the
# driver chained, library and driver placed in the system folder.
set -euo pipefail
product=${1:-sample}
SC_NAME=host_install_compare_$product
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

start=$(date +%s)
case $product in
sample)
  setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
  answers=("Language=english" "AcceptAgreement=Yes" "Destination=$dest"
    "Components=viewer,readme,help" "Name=Marie Dupont" "Organisation=Orvex Documents SA"
    "Restart=Yes")
  known='readme\.lnk$'
  ;;
fonts)
  script=$(script_variant fonts 's/^GroupName=.*/GroupName=Quorvin Polices/
s/^DefAppDir=.*/DefAppDir=\\ORVEX\\POLICES/
s/^RebootIsAllowed=.*/RebootIsAllowed=Yes/')
  setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist "$script")
  answers=("Language=french" "AcceptAgreement=Yes" 'Destination=C:\Orvex\Polices'
    "Components=viewer,tyx-files,sample-art" "Name=Jean Martin" "Organisation=Atelier Typo"
    "Restart=No" "ReplaceNewerExisting=Keep")
  known="lisezmoi[^/]*\\.lnk\$"
  ;;
*) sc_fail "no product $product" ;;
esac
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers A.INI "${answers[@]}"
# Placing the type manager asks for a restart, which the sample's script and the second
# product's answers forbid.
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
  "$WINEPREFIX" "$host" setup setuppack "$start" "$known" >"$SC_DIR/differences.txt" ||
  sc_fail "the installations differ (setuppack install exited $rc):
$(cat "$SC_DIR/differences.txt")"
cat "$SC_DIR/differences.txt" >&2
if [ "$product" = fonts ]; then
  # The road was taken, so the comparison covers its files and settings.
  for path in windows/system32/TYX32.NDL windows/system32/TYXSYS.DRV windows/QD______.PFB \
    windows/PFM/QD______.VVV; do
    [ -f "$WINEPREFIX/drive_c/$path" ] || sc_fail "SETUP.EXE left no $path"
  done
  grep -q '^SYSTEM.DRV=tyxsys.drv' "$WINEPREFIX/drive_c/windows/system.ini" ||
    sc_fail "SETUP.EXE did not chain the type manager's driver"
fi
sc_expect_eq "setuppack install's exit code" "$rc" 3
sc_log "setuppack install left what SETUP.EXE /s= leaves ($product)"
