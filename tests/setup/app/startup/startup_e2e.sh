#!/bin/bash
# The installer role's start-up under Wine: one instance at a time, each refusal with its
# message and caption, the relaunch arguments and the restart state's role choice.
set -euo pipefail
SC_NAME=startup_e2e
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
sc_init

inst='C:\INST'
# setup carries a payload, as the relaunched copy does: its main window opens it.
packed="$SC_DIR/setup-packed.exe"
mkdir -p "$SC_DIR/payload"
printf '[InstallOptions]\r\nProduct=OQ2.0\r\nMarket=ROM\r\nViewerVersion=Full\r\n' >"$SC_DIR/UNPACK.INI"
"$QUORVIN_OUT/bin/setuppack" build --image "$QUORVIN_OUT/win/setup.exe" --script "$SC_DIR/UNPACK.INI" \
  --files "$SC_DIR/payload" -o "$packed" >/dev/null
sc_put "$packed" "$inst\\setup.exe"
sc_put "$QUORVIN_OUT/win/OQINLIB.DLL" "$inst\\OQINLIB.DLL"
script=$(mktemp)
write_script() {  # PRODUCT [REBOOT]
  printf '[InstallOptions]\r\nProduct=%s\r\nMarket=ROM\r\nViewerVersion=Full\r\nRebootIsAllowed=%s\r\n' \
    "$1" "${2:-Yes}" >"$script"
  sc_put "$script" "$inst\\UNPACK.INI"
}
write_script OQ2.0
relaunch="/d=C:\\DISK\\ /n=N /f=N /l=2 /a=N"
caption="Installation Quorvin"

# box_then_end RUN TEXT: the run shows one message box with that text and setup's caption,
# then ends with 0 once it is answered.
box_then_end() {
  sc_expect_box "$1" "$2" --caption "$caption"
  sc_expect_exit "$1" 0 30
}

# fixed_box_then_end RUN TEXT: one of setup's own fixed texts, in a box without the
# library's caption (the system's default caption shows), then the end with 0.
fixed_box_then_end() {
  sc_expect_box "$1" "$2" --caption-not "$caption"
  sc_expect_exit "$1" 0 30
}

# expect_quiet_end RUN: the run ends with 0 and never shows a message box.
expect_quiet_end() {
  sc_expect_exit "$1" 0 30
  sc_expect_no_msgbox "$1"
}

# expect_agreement_declined RUN: the run gets past its checks to the agreement, which is
# declined; it then ends with 0 and no message.
expect_agreement_declined() {
  local dialog
  dialog=$(sc_ui wait --caption "Contrat de licence $(printf '\xc3\xa9')lectronique pour l'utilisateur final" \
    --timeout 30)
  sc_ui click --hwnd "$dialog" --id IDC_LICENSE_DECLINE >/dev/null
  expect_quiet_end "$1"
}

run_setup() {  # ID ARGS...
  local id=$1
  shift
  sc_start "$id" "$inst\\setup.exe" "$@"
}

# A good start shows the agreement (declined here), and removes setup's own path from
# WIN.INI's run= line on the way.
sc_ini_set win.ini windows run "c:\\a.exe $inst\\SETUP.EXE,c:\\b.exe"
run_setup good $relaunch
expect_agreement_declined good
sc_expect_eq "run= line" "$(sc_ini_get win.ini windows run)" 'c:\a.exe c:\b.exe'

# The viewer is running.
sc_dummy viewer --class QuorvinClass --caption "Quorvin Reader"
run_setup viewer_running $relaunch
box_then_end viewer_running "Vous devez quitter Quorvin Exchange ou Quorvin Reader avant de lancer Installation."

# A second start while the first one holds the running-instance atom: it brings the
# other setup's main window forward and ends at once without a message.
run_setup first $relaunch
sc_ui msgbox --timeout 30 >/dev/null          # the first setup waits in its viewer message
sc_ui close --class QuorvinClass >/dev/null
sc_wait viewer 10 || true
sc_dummy shell --class VR:Shell:Class --caption "Installation d'Quorvin Reader"
run_setup second $relaunch
sc_expect_exit second 0 30
sc_expect_eq "activated window" "$(sc_ui foreground | grep -o 'class="[^"]*"')" 'class="VR:Shell:Class"'
grep -q activated <(sc_output shell) || sc_fail "the main window of the first setup was not activated"
sc_expect_eq "message boxes open" "$(sc_ui list | grep -c 'class="#32770"' || true)" 1
sc_ui msgbox --button ok >/dev/null
sc_expect_exit first 0 30

# Another setup's main window without the atom: message 78, captioned by string 81.
run_setup other_setup $relaunch
box_then_end other_setup "Une seule copie de ce programme d'installation est autoris$(printf '\xc3\xa9')e."
sc_ui close --class VR:Shell:Class >/dev/null
sc_wait shell 10 || true

# Standard mode, through the compatibility layer's Windows flags.
export QUORVIN_COMPAT_WINFLAGS=0x0013
run_setup standard $relaunch
unset QUORVIN_COMPAT_WINFLAGS
box_then_end standard "Quorvin ne peut pas $(printf '\xc3\xaa')tre install$(printf '\xc3\xa9') sur un syst$(printf '\xc3\xa8')me Windows ex$(printf '\xc3\xa9')cut$(printf '\xc3\xa9') en mode standard. Veuillez lancer Windows en mode $(printf '\xc3\xa9')tendu, puis r$(printf '\xc3\xa9')installer Quorvin."

# Administrator installation with Windows on a local drive: the joined lines of 451.
run_setup admin_local ${relaunch%N}Y
box_then_end admin_local "Vous avez choisi l'installation pour un administrateur de r$(printf '\xc3\xa9')seau Windows(tm), alors que vous n'ex$(printf '\xc3\xa9')cutez pas la version r$(printf '\xc3\xa9')seau de Windows(tm)."
# ... and with Windows on a network drive whose system directory takes files: no refusal.
export QUORVIN_COMPAT_NETWORK_DRIVES=C
run_setup admin_network ${relaunch%N}Y
unset QUORVIN_COMPAT_NETWORK_DRIVES
expect_agreement_declined admin_network

# The install script of another product, and none at all: message 79.
script79="Le fichier d'installation OQSETUP.INI est incorrect ou fait d$(printf '\xc3\xa9')faut."
write_script OQ1.0
run_setup wrong_script $relaunch
box_then_end wrong_script "$script79"
rm -f "$(sc_unixpath "$inst\\UNPACK.INI")"
run_setup no_script $relaunch
box_then_end no_script "$script79"
write_script OQ2.0

# The language library is missing: the fixed text, in a box without a caption of ours.
mv "$(sc_unixpath "$inst\\OQINLIB.DLL")" "$(sc_unixpath "$inst")/OQINLIB.OFF"
run_setup no_library $relaunch
fixed_box_then_end no_library "**0001**"
mv "$(sc_unixpath "$inst")/OQINLIB.OFF" "$(sc_unixpath "$inst")/OQINLIB.DLL"

# Relaunch arguments in another order are not a relaunch: with Reboot at 1 this is a first
# start, whose bootstrap finds no payload in a bare program and says so.
sc_put "$QUORVIN_OUT/win/setup.exe" "$inst\\bare.exe"
sc_start reordered "$inst\\bare.exe" /n=N /d=C:\\DISK\\ /f=N /l=2 /a=N
fixed_box_then_end reordered "**0003**"

# A Reboot value other than 1 selects the installer role without arguments, once: the
# value is set back to 1.
sc_ini_set 'C:\windows\UNPACK.INI' States Reboot 7
run_setup reboot7
expect_agreement_declined reboot7
sc_expect_eq "Reboot after one start" "$(sc_ini_get 'C:\windows\UNPACK.INI' States Reboot)" 1

# A program file without a payload cannot install anything: it ends quietly where its
# main window would open the payload.
sc_start bare "$inst\\bare.exe" $relaunch
expect_quiet_end bare

# The agreement dialog of the French library with the banner control: the agreement text
# in its edit, the picture at the top (look at agreement.png with SC_OUTPUT set).
sc_start agreement "$QUORVIN_BUILD/tests/setup/app/startup/agreement_view.exe" "$inst\\OQINLIB.DLL"
title="Contrat de licence $(printf '\xc3\xa9')lectronique pour l'utilisateur final"
dialog=$(sc_ui wait --caption "$title" --timeout 30)
text=$(sc_ui get-text --hwnd "$dialog" --id IDC_LICENSE_TEXT)
[ ${#text} -gt 4000 ] || sc_fail "agreement: the edit holds ${#text} characters"
sc_ui children --hwnd "$dialog" | grep -q 'class="Banner"' || sc_fail "agreement: no banner control"
sc_screenshot agreement --hwnd "$dialog" >/dev/null
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
sc_expect_exit agreement 0 30
sc_log "all start-up cases passed"
