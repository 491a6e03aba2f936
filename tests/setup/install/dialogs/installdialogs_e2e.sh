#!/bin/bash
# The destination dialog and the personalization as the installation runs them (dialogs_run
# with setup's main window, the French library and an install script), driven by the UI
# driver: the default destination and the space figures, the refusals of an empty and of
# an unusable destination, the space question on a nearly full drive, directories made on
# Installer, the refusal of an empty name, Enter in the name field, the personalized viewer
# showing what was typed, the network captions and both Cancel buttons.
set -euo pipefail
SC_NAME=installdialogs_e2e
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
sc_init

run="$QUORVIN_BUILD/tests/setup/install/dialogs/dialogs_run.exe"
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

text() { sc_ui get-text --hwnd "$1" --id "$2"; }
type_into() { sc_ui set-text --hwnd "$1" --id "$2" --text "$3" >/dev/null; }

# --- A whole run: destination, personalization, the viewer installed and stamped.
sc_start run1 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --viewer "$viewer"
dest=$(sc_ui wait --caption "$caption" --timeout 30)
sc_expect_eq "product line" "$(text "$dest" IDC_DEST_PRODUCT)" "Quorvin Reader 2.0"
sc_expect_eq "required space" "$(text "$dest" IDC_DEST_REQUIRED_KB)" "752"
sc_expect_eq "default destination" "$(text "$dest" IDC_DEST_DIRECTORY)" 'C:\QUORREAD'
free_c=$(text "$dest" IDC_DEST_FREE_KB)
[[ "$free_c" =~ ^[0-9]+$ ]] && [ "$free_c" -gt 752 ] || sc_fail "free space of C: shows [$free_c]"
sc_screenshot destination --hwnd "$dest" >/dev/null

type_into "$dest" IDC_DEST_DIRECTORY ""
sc_ui click --hwnd "$dest" --id IDC_DEST_INSTALL >/dev/null
sc_expect_box "empty destination" \
  "Vous devez accepter le chemin d'installation par défaut ou préciser votre propre chemin d'accès pour Quorvin Reader." \
  --caption "$caption"
sc_expect_eq "edit after an empty destination" "$(text "$dest" IDC_DEST_DIRECTORY)" ""

bad="Le chemin d'accès précisé est incorrect, soit il n'existe pas, soit il ne peut pas être créé."
for typed in 'C:\QUOR|READ' 'C:\ORVEX\NUL' 'C:\QUOR*'; do
  type_into "$dest" IDC_DEST_DIRECTORY "$typed"
  sc_ui click --hwnd "$dest" --id IDC_DEST_INSTALL >/dev/null
  sc_expect_box "destination $typed" "$bad" --caption "$caption"
  sc_expect_eq "edit after $typed" "$(text "$dest" IDC_DEST_DIRECTORY)" 'C:\QUORREAD'
done
[ ! -e "$(sc_unixpath 'C:\')/QUOR|READ" ] || sc_fail "a directory was made for an unusable path"

if [ -n "$tiny" ]; then
  type_into "$dest" IDC_DEST_DIRECTORY 'Q:\QUORREAD\NEW'
  free_q=$(text "$dest" IDC_DEST_FREE_KB)
  [[ "$free_q" =~ ^[0-9]+$ ]] && [ "$free_q" -le 64 ] || sc_fail "free space of Q: shows [$free_q]"
  sc_screenshot short-space --hwnd "$dest" >/dev/null
  sc_ui click --hwnd "$dest" --id IDC_DEST_INSTALL >/dev/null
  sc_expect_box "space question" \
    "Il se peut que l'espace disponible sur l'unité de disque sélectionnée soit insuffisant pour installer Quorvin Reader. Si vous installez sur une version antérieure d'Quorvin Reader, l'espace sera peut-être suffisant. Voulez-vous essayer d'installer le programme de visualisation tout en sachant que l'installation risque d'échouer?" \
    --caption "$caption" --button cancel --screenshot space-question
  sc_ui find --hwnd "$dest" --timeout 0 >/dev/null || sc_fail "the dialog ended after Cancel in the space question"
  [ -d "$tiny/QUORREAD/NEW" ] || sc_fail "Q:\\QUORREAD\\NEW was not made before the question"
fi

type_into "$dest" IDC_DEST_DIRECTORY 'C:\ORVEX\DEEP\QUORREAD\'
free_c=$(text "$dest" IDC_DEST_FREE_KB)  # C: again (other programs may have used some of it meanwhile)
[[ "$free_c" =~ ^[0-9]+$ ]] && [ "$free_c" -gt 752 ] || sc_fail "free space back on C: shows [$free_c]"
sc_ui click --hwnd "$dest" --id IDC_DEST_INSTALL >/dev/null
sc_ui wait-gone --hwnd "$dest" --timeout 20 >/dev/null
[ -d "$(sc_unixpath 'C:\ORVEX\DEEP\QUORREAD')" ] || sc_fail "C:\\ORVEX\\DEEP\\QUORREAD was not made"

person=$(sc_ui wait --caption "$caption" --timeout 30)
sc_expect_eq "prompt" "$(text "$person" IDC_PERSON_PROMPT)" \
  "Veuillez indiquer votre nom et celui de votre organisation. Ils serviront à personnaliser votre exemplaire de Quorvin Reader."
sc_screenshot personalization --hwnd "$person" >/dev/null
sc_ui click --hwnd "$person" --id IDC_PERSON_OK >/dev/null
sc_expect_box "empty name" \
  "L'installation ne peut pas se poursuivre sans votre nom. Veuillez l'indiquer de nouveau, ou cliquez sur Annuler pour quitter l'installation." \
  --caption "$caption" --screenshot name-needed
type_into "$person" IDC_PERSON_NAME "Marie Dupont"
type_into "$person" IDC_PERSON_ORG "Orvex Documents et Services SA"  # 30 characters: 28 are taken
# Enter (the default button) with the focus in the name field only moves to the organisation.
sc_ui command --hwnd "$person" --id IDC_PERSON_OK >/dev/null
sleep 1
sc_ui find --hwnd "$person" --timeout 0 >/dev/null || sc_fail "Enter in the name field ended the dialog"
sc_ui command --hwnd "$person" --id IDC_PERSON_OK >/dev/null
sc_ui wait-gone --hwnd "$person" --timeout 20 >/dev/null
sc_expect_exit run1 0 30

out=$(sc_output run1)
sc_log "$out"
sc_expect_eq "stored destination" "$(sed -n 1p <<<"$out")" 'destination=1 C:\ORVEX\DEEP\QUORREAD'
sc_expect_eq "required and selection" "$(sed -n 2p <<<"$out")" "required=752 selection=0x0D"
sc_expect_eq "personalization" "$(sed -n 3p <<<"$out")" "personalization=1 name=[Marie Dupont] organisation=[Orvex Documents et Services ]"
[[ "$(sed -n 4p <<<"$out")" =~ ^installed=1\ stamped=2\ status=\[Personnalisation\ d\'Quorvin\ Reader\ 2\.0\ [-/|\\]\]$ ]] ||
  sc_fail "stamping: $(sed -n 4p <<<"$out")"

# The installed viewer shows both (its window drops the blanks that pad a field).
sc_start viewer 'C:\ORVEX\DEEP\QUORREAD\QUORREAD.EXE'
window=$(sc_ui wait --class QuorvinClass --timeout 30)
sc_expect_eq "viewer name" "$(text "$window" IDC_VIEWER_NAME)" "Marie Dupont"
sc_expect_eq "viewer organisation" "$(text "$window" IDC_VIEWER_ORGANISATION)" "Orvex Documents et Services"
sc_screenshot viewer --hwnd "$window" >/dev/null
sc_ui close --hwnd "$window" >/dev/null
sc_expect_exit viewer 0 30

# --- Network administrator: its caption; closing the dialog cancels.
sc_start run2 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --admin
dest=$(sc_ui wait --caption "Installation Quorvin admin. de réseau" --timeout 30)
sc_screenshot admin --hwnd "$dest" >/dev/null
sc_ui close --hwnd "$dest" >/dev/null
sc_expect_exit run2 1 30
sc_expect_eq "cancelled destination" "$(sc_output run2 | sed -n 1p)" "destination=0 "

# --- Network node: its caption; Cancel in the personalization ends the run there.
sc_start run3 "$run" "$setup_dir\\OQINLIB.DLL" "$setup_dir" --language French --node
dest=$(sc_ui wait --caption "Installation Quorvin noeud de réseau" --timeout 30)
sc_ui click --hwnd "$dest" --id IDC_DEST_INSTALL >/dev/null
sc_ui wait-gone --hwnd "$dest" --timeout 20 >/dev/null
person=$(sc_ui wait --caption "$caption" --timeout 30)
type_into "$person" IDC_PERSON_NAME "Jean"
sc_ui click --hwnd "$person" --id IDC_PERSON_CANCEL >/dev/null
sc_expect_exit run3 2 30
sc_expect_eq "cancelled personalization" "$(sc_output run3 | sed -n 3p)" \
  "personalization=0 name=[] organisation=[]"
[ -d "$(sc_unixpath 'C:\QUORREAD')" ] || sc_fail "C:\\QUORREAD was not made"
sc_log "passed"
