#!/bin/bash
# The sample product installed for real from its one-file SETUP.EXE: the first start with
# the language choice, the relaunched copy's agreement, destination, personalization and
# progress, the final message; then what landed: the files with the members' dates, the
# personalized viewer, the deletions, the INI settings and lines, the registration merge
# and the association, the Program Manager group and the type manager's files.
set -euo pipefail
SC_NAME=fullinstall_e2e
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
sc_init

dest='C:\ORVEX\QUORREAD'
caption="Quorvin Setup"
epoch=989994030  # every member's time: 2001-05-16 06:20:30 UTC (an even second for DOS)
user=$(id -un)

# Left over from an older installation: the deletions must take the matching normal files
# (read-only ones too) and nothing else; an INI key that the script deletes.
win=$(sc_unixpath 'C:\windows')
printf 'old\r\n' >"$win/QUOR1.TMP"
chmod a-w "$win/QUOR1.TMP"
printf 'old\r\n' >"$win/QUOR2.TMP"
printf 'keep\r\n' >"$win/KEEP.TMP"
sc_put "$win/QUOR2.TMP" "$dest\\OLD\\A.BAK"
sc_put "$win/KEEP.TMP" "$dest\\OLD\\B.TXT"
sc_ini_set QUORREAD.INI OrvexViewer Obsolete yes >/dev/null

setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"

text() { sc_ui get-text --hwnd "$1" --id "$2"; }
# dialog_with ID [S]: waits (default 30 s) for a setup dialog that has control ID and
# prints its handle; 1 when none came.
dialog_with() {
  local end=$((SECONDS + ${2:-30})) hwnd id
  id=$(sc_id "$1") || return 1
  while [ $SECONDS -lt $end ]; do
    for hwnd in $(sc_ui list --class '#32770' --caption "$caption" --timeout 0 2>/dev/null |
                  sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
      sc_ui texts --hwnd "$hwnd" --timeout 0 2>/dev/null | grep -q "^$id	" && { echo "$hwnd"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# --- The run, in English.
sc_start setup "$DIST\\SETUP.EXE"
dialog=$(sc_ui wait --class '#32770' --caption-has 'Orvex Quorvi' --timeout 60)
sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item English >/dev/null
sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
sc_expect_exit setup 0 60

agreement=$(sc_ui wait --caption "Electronic End-User License Agreement" --timeout 60)
sc_ui click --hwnd "$agreement" --id IDC_LICENSE_ACCEPT >/dev/null

destination=$(dialog_with IDC_DEST_DIRECTORY) || sc_fail "no destination dialog"
sc_expect_eq "default destination" "$(text "$destination" IDC_DEST_DIRECTORY)" "$dest"
sc_screenshot destination --hwnd "$destination" >/dev/null
sc_ui click --hwnd "$destination" --id IDC_DEST_INSTALL >/dev/null
sc_ui wait-gone --hwnd "$destination" --timeout 20 >/dev/null

person=$(dialog_with IDC_PERSON_ORG) || sc_fail "no personalization dialog"
sc_ui set-text --hwnd "$person" --id IDC_PERSON_NAME --text "Ada Example" >/dev/null
sc_ui set-text --hwnd "$person" --id IDC_PERSON_ORG --text "Example Works Ltd" >/dev/null
sc_screenshot personalization --hwnd "$person" >/dev/null
sc_ui click --hwnd "$person" --id IDC_PERSON_OK >/dev/null
sc_ui wait-gone --hwnd "$person" --timeout 20 >/dev/null

# The progress dialog is up for a few seconds at most: photographed when caught.
if progress=$(dialog_with IDC_STATUS_BAR 5); then
  sc_screenshot progress --hwnd "$progress" >/dev/null || true
fi
sc_expect_box "final message" "The installation is complete." --timeout 60
wait_copy_gone "the relaunched copy"
sc_expect_no_msgbox "after the installation"

# --- Files: contents, the members' time, not read-only; sample art stays out (the
# destination dialog deselects it); the language files are the English ones.
files="$SC_ROOT/testbed/product/files"
expect_file() {  # WINDOWS-PATH SOURCE-FILE
  local f
  f=$(sc_unixpath "$1")
  [ -f "$f" ] || sc_fail "$1 was not installed"
  [ -z "$2" ] || cmp -s "$f" "$2" || sc_fail "$1 differs from $2"
  sc_expect_eq "time of $1" "$(date -r "$f" +%s)" "$epoch"
  [ -w "$f" ] || sc_fail "$1 is read-only"
}
expect_file "$dest\\QUORREAD.EXE" ""
expect_file "$dest\\DATA\\QUORVIEW.DAT" "$files/QUORVIEW.DAT"
expect_file "$dest\\VIEWLIB.TXT" "$files/ENGVIEW.TXT"
expect_file "$dest\\README.TXT" "$files/README.TXT"
expect_file "$dest\\HELP\\README_R.TXT" "$files/README.TXT"
expect_file "$dest\\QUORREAD.HLP" "$files/QUORREAD.HLP"
expect_file "$dest\\PLUG_INS\\QUORPLUG.DAT" "$files/QUORPLUG.DAT"
[ ! -e "$(sc_unixpath "$dest")/SAMPLES" ] || sc_fail "sample art was installed"
[ ! -e "$(sc_unixpath "$dest")/HELP/LISEZM_R.TXT" ] || sc_fail "a French language file was installed"

# The viewer carries the name and organisation (its window shows them), and apart from
# the two fields it is the delivered program.
differing=$({ cmp -l "$(sc_unixpath "$dest\\QUORREAD.EXE")" "$QUORVIN_OUT/win/testbed/QUORREAD.EXE" || true; } | wc -l)
[ "$differing" -gt 0 ] && [ "$differing" -le 80 ] || sc_fail "the stamped viewer differs in $differing bytes"
sc_start viewer "$dest\\QUORREAD.EXE"
window=$(sc_ui wait --class QuorvinClass --timeout 30)
sc_expect_eq "viewer name" "$(text "$window" IDC_VIEWER_NAME)" "Ada Example"
sc_expect_eq "viewer organisation" "$(text "$window" IDC_VIEWER_ORGANISATION)" "Example Works Ltd"
sc_ui close --hwnd "$window" >/dev/null
sc_expect_exit viewer 0 30

# --- Deletions.
[ ! -e "$win/QUOR1.TMP" ] && [ ! -e "$win/QUOR2.TMP" ] || sc_fail "QUOR*.TMP left in the Windows directory"
[ -e "$win/KEEP.TMP" ] || sc_fail "KEEP.TMP was deleted"
[ ! -e "$(sc_unixpath "$dest\\OLD")/A.BAK" ] || sc_fail "OLD\\A.BAK was not deleted"
[ -e "$(sc_unixpath "$dest\\OLD")/B.TXT" ] || sc_fail "OLD\\B.TXT was deleted"

# --- INI settings (placeholders expanded, commas kept, a key deleted) and lines.
ini() { sc_ini_get "$@" 2>/dev/null || true; }
sc_expect_eq "PageUnits" "$(ini QUORREAD.INI OrvexViewer PageUnits)" 0
sc_expect_eq "Recent" "$(ini QUORREAD.INI OrvexViewer Recent)" "one, two, three"
sc_expect_eq "Obsolete" "$(ini QUORREAD.INI OrvexViewer Obsolete)" ""
sc_expect_eq "Help" "$(ini QUORREAD.INI Paths Help)" "$dest\\QUORREAD.HLP"
sc_expect_eq "Temp" "$(ini QUORREAD.INI Paths Temp)" "C:\\users\\$user\\Temp\\X.TMP"
section=$(tr -d '\r' <"$win/win.ini" | sed -n '/^\[Orvex Display\]/,/^\[/p' | grep -v '^\[')
sc_expect_eq "[Orvex Display] of win.ini" "$section" "Font=QUORSERF.PFB
Font=QUORSANS.PFB
UseGDI=1"

# --- The registration file, patched with the destination and merged; the association.
command_value=""
for _ in $(seq 1 50); do
  command_value=$(sc_reg_get 'HKCR\QuorvinReader.Document\shell\open\command' 2>/dev/null || true)
  [ -n "$command_value" ] && break
  sleep 0.2
done
sc_expect_eq "open command" "$command_value" "$dest\\QUORREAD.EXE %1"
sc_expect_eq ".pdf class" "$(sc_reg_get 'HKCR\.pdf')" "QuorvinReader.Document"
association=$(sc_reg_get 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Extensions' pdf)
[[ "${association,,}" == "${dest,,}\\quorread.exe ^.pdf" ]] || sc_fail "association [$association]"

# --- Program Manager: the group with the viewer's item. (Wine's server refuses the readme
# item, whose command line carries an argument: Notepad and the file.)
group="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvin Reader"
[ -f "$group/Quorvin Reader 2.0.lnk" ] || sc_fail "no item for the viewer: $(ls "$group" 2>&1)"
grep -aq 'QUORREAD.EXE' "$group/Quorvin Reader 2.0.lnk" || sc_fail "the item does not name the viewer"

# --- The type manager's step of both passes: library and driver moved into the system
# directory, its settings written, the driver chained in; no restart (RebootIsAllowed=No).
sys=$(sc_unixpath 'C:\windows\system32')
for f in TYX32.NDL TYXSYS.DRV; do
  cmp -s "$sys/$f" "$SC_ROOT/testbed/tyxfiles/$f" || sc_fail "$f is not in the system directory"
done
sc_expect_eq "TYX.INI Private" "$(ini TYX.INI Settings Private)" "on"
sc_expect_eq "SYSTEM.INI system driver" "$(ini SYSTEM.INI boot SYSTEM.DRV)" "tyxsys.drv"
sc_log "the full installation passed"
