#!/bin/bash
# The destination dialog and the personalization as the installation runs them (dialogs_run
# with setup's main window, the French library and an install script), driven by the UI
# driver: the default destination and the space figures, the refusals of an empty and of
# an unusable destination, the space question on a nearly full drive, directories made on
# Installer, the refusal of an empty name, Enter in the name field, the personalized viewer
# showing what was typed, the network captions and both Cancel buttons.
set -euo pipefail
SC_NAME=installdialogs_e2e
: "${SC_TIMEOUT:=240}"
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
sc_init

run="$QUORVIN_BUILD/tests/installdialogs/dialogs_run.exe"
setup_dir='C:\SETUPTMP'
viewer=$(sc_winpath "$QUORVIN_OUT/win/testbed/QUORREAD.EXE")
caption="Installation Quorvin"

# The viewer needs 293 + 357 KB, its French library 101 KB and the help file 1 KB; sample
# art and the search plug-in are deselected by the dialog, the English library is not ours.
cat >"$SC_DIR/UNPACK.INI" <<'EOF'
[InstallOptions]
Product=OQ2.0
Market=ROM
ViewerVersion=Full
DefAppDiskDrive=C
DefAppDir=\QUORREAD

[ViewerPgm]
1=1,QUORREAD.EXE,299040,B,.
2=1,QUORCORE.DLL,364640,B,.
Language-1-1=English,VIEWLIB.DLL,1,ENGRLIB.DLL,410512,B,.
Language-1-2=French,VIEWLIB.DLL,1,FRNRLIB.DLL,102400,B,.

[SampleArt]
1=1,SAMPLE.QDF,4191,B,.\SAMPLES

[HelpFile]
1=1,QUORREAD.HLP,64,N,.

[SrchPlugin]
1=1,QUORSRCH.DLL,3000000,B,.
EOF
sc_put "$SC_DIR/UNPACK.INI" "$setup_dir\\UNPACK.INI"
sc_put "$QUORVIN_OUT/win/OQINLIB.DLL" "$setup_dir\\OQINLIB.DLL"

# A 64 KB drive Q: for the space question, when this machine lets us mount one.
tiny="$SC_DIR/tiny"
mkdir -p "$tiny"
if mount -t tmpfs -o size=64k tmpfs "$tiny" 2>/dev/null; then
  trap 'rc=$?; umount -l "$tiny" 2>/dev/null; (exit $rc); sc_cleanup' EXIT
  ln -s "$tiny" "$WINEPREFIX/dosdevices/q:"
else
  tiny=
  sc_log "no tmpfs mount here: the space question on a full drive is not exercised"
fi

# expect_box WHAT CAPTION TEXT BUTTON [SHOT]: the next message box says that; answered with BUTTON.
expect_box() {
  if [ -n "${5:-}" ]; then
    sc_ui msgbox --timeout 30 >/dev/null
    sc_screenshot "$5" >/dev/null
  fi
  sc_expect_msgbox "$1" "$2" "$3" "$4"
}
text() { sc_ui get-text --hwnd "$1" --id "$2" | tr -d '\r'; }
type_into() { sc_ui set-text --hwnd "$1" --id "$2" --text "$3" >/dev/null; }

# --- A whole run: destination, personalization, the viewer installed and stamped.
sc_start run1 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --viewer "$viewer"
dest=$(sc_ui wait --caption "$caption" --timeout 30)
sc_expect_eq "product line" "$(text "$dest" 103)" "Quorvin Reader 2.0"
sc_expect_eq "required space" "$(text "$dest" 213)" "752"
sc_expect_eq "default destination" "$(text "$dest" 216)" 'C:\QUORREAD'
free_c=$(text "$dest" 7)
[[ "$free_c" =~ ^[0-9]+$ ]] && [ "$free_c" -gt 752 ] || sc_fail "free space of C: shows [$free_c]"
sc_screenshot destination --hwnd "$dest" >/dev/null

type_into "$dest" 216 ""
sc_ui click --hwnd "$dest" --id 1 >/dev/null
expect_box "empty destination" "$caption" \
  "Vous devez accepter le chemin d'installation par défaut ou préciser votre propre chemin d'accès pour Quorvin Reader." ok
sc_expect_eq "edit after an empty destination" "$(text "$dest" 216)" ""

bad="Le chemin d'accès précisé est incorrect, soit il n'existe pas, soit il ne peut pas être créé."
for typed in 'C:\QUOR|READ' 'C:\ORVEX\NUL' 'C:\QUOR*'; do
  type_into "$dest" 216 "$typed"
  sc_ui click --hwnd "$dest" --id 1 >/dev/null
  expect_box "destination $typed" "$caption" "$bad" ok
  sc_expect_eq "edit after $typed" "$(text "$dest" 216)" 'C:\QUORREAD'
done
[ ! -e "$(sc_unixpath 'C:\')/QUOR|READ" ] || sc_fail "a directory was made for an unusable path"

if [ -n "$tiny" ]; then
  type_into "$dest" 216 'Q:\QUORREAD\NEW'
  free_q=$(text "$dest" 7)
  [[ "$free_q" =~ ^[0-9]+$ ]] && [ "$free_q" -le 64 ] || sc_fail "free space of Q: shows [$free_q]"
  sc_screenshot short-space --hwnd "$dest" >/dev/null
  sc_ui click --hwnd "$dest" --id 1 >/dev/null
  expect_box "space question" "$caption" \
    "Il se peut que l'espace disponible sur l'unité de disque sélectionnée soit insuffisant pour installer Quorvin Reader. Si vous installez sur une version antérieure d'Quorvin Reader, l'espace sera peut-être suffisant. Voulez-vous essayer d'installer le programme de visualisation tout en sachant que l'installation risque d'échouer?" \
    cancel space-question
  sc_ui find --hwnd "$dest" --timeout 0 >/dev/null || sc_fail "the dialog ended after Cancel in the space question"
  [ -d "$tiny/QUORREAD/NEW" ] || sc_fail "Q:\\QUORREAD\\NEW was not made before the question"
fi

type_into "$dest" 216 'C:\ORVEX\DEEP\QUORREAD\'
free_c=$(text "$dest" 7)  # C: again (other programs may have used some of it meanwhile)
[[ "$free_c" =~ ^[0-9]+$ ]] && [ "$free_c" -gt 752 ] || sc_fail "free space back on C: shows [$free_c]"
sc_ui click --hwnd "$dest" --id 1 >/dev/null
sc_ui wait-gone --hwnd "$dest" --timeout 20 >/dev/null
[ -d "$(sc_unixpath 'C:\ORVEX\DEEP\QUORREAD')" ] || sc_fail "C:\\ORVEX\\DEEP\\QUORREAD was not made"

person=$(sc_ui wait --caption "$caption" --timeout 30)
sc_expect_eq "prompt" "$(text "$person" 6)" \
  "Veuillez indiquer votre nom et celui de votre organisation. Ils serviront à personnaliser votre exemplaire de Quorvin Reader."
sc_screenshot personalization --hwnd "$person" >/dev/null
sc_ui click --hwnd "$person" --id 1 >/dev/null
expect_box "empty name" "$caption" \
  "L'installation ne peut pas se poursuivre sans votre nom. Veuillez l'indiquer de nouveau, ou cliquez sur Annuler pour quitter l'installation." \
  ok name-needed
type_into "$person" 8 "Marie Dupont"
type_into "$person" 13 "Orvex Documents et Services SA"  # 30 characters: 28 are taken
# Enter (the default button) with the focus in the name field only moves to the organisation.
sc_ui command --hwnd "$person" --id 1 >/dev/null
sleep 1
sc_ui find --hwnd "$person" --timeout 0 >/dev/null || sc_fail "Enter in the name field ended the dialog"
sc_ui command --hwnd "$person" --id 1 >/dev/null
sc_ui wait-gone --hwnd "$person" --timeout 20 >/dev/null
sc_expect_exit run1 0 30

out=$(sc_output run1 | tr -d '\r')
sc_log "$out"
sc_expect_eq "stored destination" "$(sed -n 1p <<<"$out")" 'destination=1 C:\ORVEX\DEEP\QUORREAD'
sc_expect_eq "required and selection" "$(sed -n 2p <<<"$out")" "required=752 selection=0x0D"
sc_expect_eq "personalization" "$(sed -n 3p <<<"$out")" "personalization=1 name=[Marie Dupont] organisation=[Orvex Documents et Services ]"
[[ "$(sed -n 4p <<<"$out")" =~ ^installed=1\ stamped=2\ status=\[Personnalisation\ d\'Quorvin\ Reader\ 2\.0\ [-/|\\]\]$ ]] ||
  sc_fail "stamping: $(sed -n 4p <<<"$out")"

# The installed viewer shows both (its window drops the blanks that pad a field).
sc_start viewer 'C:\ORVEX\DEEP\QUORREAD\QUORREAD.EXE'
window=$(sc_ui wait --class QuorvinClass --timeout 30)
sc_expect_eq "viewer name" "$(text "$window" 101)" "Marie Dupont"
sc_expect_eq "viewer organisation" "$(text "$window" 102)" "Orvex Documents et Services"
sc_screenshot viewer --hwnd "$window" >/dev/null
sc_ui close --hwnd "$window" >/dev/null
sc_expect_exit viewer 0 30

# --- Network administrator: its caption; closing the dialog cancels.
sc_start run2 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --admin
dest=$(sc_ui wait --caption "Installation Quorvin admin. de réseau" --timeout 30)
sc_screenshot admin --hwnd "$dest" >/dev/null
sc_ui close --hwnd "$dest" >/dev/null
sc_expect_exit run2 1 30
sc_expect_eq "cancelled destination" "$(sc_output run2 | tr -d '\r' | sed -n 1p)" "destination=0 "

# --- Network node: its caption; Cancel in the personalization ends the run there.
sc_start run3 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --node
dest=$(sc_ui wait --caption "Installation Quorvin noeud de réseau" --timeout 30)
sc_ui click --hwnd "$dest" --id 1 >/dev/null
sc_ui wait-gone --hwnd "$dest" --timeout 20 >/dev/null
person=$(sc_ui wait --caption "$caption" --timeout 30)
type_into "$person" 8 "Jean"
sc_ui click --hwnd "$person" --id 2 >/dev/null
sc_expect_exit run3 2 30
sc_expect_eq "cancelled personalization" "$(sc_output run3 | tr -d '\r' | sed -n 3p)" \
  "personalization=0 name=[] organisation=[]"
[ -d "$(sc_unixpath 'C:\QUORREAD')" ] || sc_fail "C:\\QUORREAD was not made"
sc_log "passed"
