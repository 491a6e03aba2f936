#!/bin/bash
# End to end: drives the target dialog with every kind of UI driver command, then checks
# what the driver read back and what the dialog itself saw (its report on stdout).
# Arguments: uidriver.exe uidriver_target.exe
set -euo pipefail
SC_UIDRIVER=$1
target=$2
. "$(dirname "$0")/../winebed/scenario.sh"
sc_init

expect_fail() {  # expect_fail EXIT-CODE STDERR-PART uidriver-args...
  local code=$1 part=$2 rc=0 err
  shift 2
  err=$(sc_ui "$@" 2>&1 >/dev/null) || rc=$?
  [ $rc -eq "$code" ] || sc_fail "uidriver $* exited $rc, expected $code ($err)"
  [[ $err == *"$part"* ]] || sc_fail "uidriver $*: stderr [$err] lacks [$part]"
}

sc_start target "$target"
dlg=$(sc_ui wait --caption "UI Driver Target")
sel=(--hwnd "$dlg")

# Reading: the control list with rects in client coordinates (template 7,9,40,8 at 6x13
# base units), all texts, and items converted from the program's code page.
children=$(sc_ui children "${sel[@]}")
[[ $children == *'id=65535 '*'class="Static" '*'rect=11,15,71,28 text="Name:"'* ]] || sc_fail "children: $children"
[[ $children == *'id=101 '*'class="Edit"'* ]] || sc_fail "children lack the edit: $children"
texts=$(sc_ui texts --caption-has "Driver Tar")
[[ $texts == *$'106\tShow &message'* ]] || sc_fail "texts: $texts"
sc_expect_eq "combo items" "$(sc_ui items "${sel[@]}" --id 104)" $'Fran\u00e7ais\nEnglish\nDeutsch'
sc_expect_eq "nothing selected" "$(sc_ui selected "${sel[@]}" --id 103)" ""

# Acting.
sc_ui set-text "${sel[@]}" --id 101 --text "Zoé"
sc_ui set-text "${sel[@]}" --id 102 --text $'one\r\ntwo'
sc_expect_eq "name" "$(sc_ui get-text "${sel[@]}" --id 101)" "Zoé"
sc_expect_eq "notes keep CR LF" "$(sc_ui_raw get-text "${sel[@]}" --id 102 | od -An -c | tr -s ' ')" " o n e \r \n t w o \n"
sc_expect_eq "notes without CR" "$(sc_ui get-text "${sel[@]}" --id 102)" $'one\ntwo'
sc_ui select "${sel[@]}" --id 103 --item Beta
sc_ui select "${sel[@]}" --id 104 --index 0
sc_expect_eq "list selection" "$(sc_ui selected "${sel[@]}" --id 103)" $'1\tBeta'
sc_expect_eq "combo selection" "$(sc_ui selected "${sel[@]}" --id 104)" $'0\tFran\u00e7ais'
for step in "check 1" "uncheck 0" "check 1"; do
  sc_ui ${step% *} "${sel[@]}" --id 105
  sc_expect_eq "after $step" "$(sc_ui checked "${sel[@]}" --id 105)" "${step#* }"
done

# Refusals, each with its exit code and message.
expect_fail 1 "control 107 is disabled" click "${sel[@]}" --id 107
expect_fail 1 'no item "Nope"' select "${sel[@]}" --id 103 --item Nope
expect_fail 1 "no control with id 999" get-text "${sel[@]}" --id 999 --timeout 0.2
expect_fail 1 "timed out waiting for window" wait --caption "No such window" --timeout 0.3
expect_fail 1 "timed out waiting for a message box" msgbox --timeout 0.3
expect_fail 2 "needs --id" get-text "${sel[@]}"
expect_fail 2 "unknown control id IDC_NO_SUCH" get-text "${sel[@]}" --id IDC_NO_SUCH
expect_fail 2 "takes no option --button" click "${sel[@]}" --id 1 --button ok
expect_fail 2 "needs either --id or --text" click "${sel[@]}"

# A message box: the click returns although the handler is still in MessageBox; the box is
# read without answering, refused a button it lacks, then answered.
sc_ui click --caption "UI Driver Target" --text "Show message"
sc_expect_eq "message box" "$(sc_ui msgbox --caption "Question été")" $'Question été\nName: Zoé\nKeep it?'
sc_ui wait --caption "Question été" --timeout 0 >/dev/null
expect_fail 1 "it has: yes no" msgbox --caption-has Question --button ok
sc_ui msgbox --caption-has Question --button no >/dev/null
sc_ui wait-gone --caption "Question été" --timeout 0

# Screenshots: the screen at the display's size; the window at its rect, its background
# in the dialog's own colour, also at the same place in the screen shot.
full=$(sc_screenshot full)
sc_expect_eq "screen size" "$(identify -format '%w %h' "$full")" "1024 768"
read -r left top right bottom < <(sc_ui list "${sel[@]}" | sed 's/.* rect=\([-0-9]*\),\([-0-9]*\),\([-0-9]*\),\([-0-9]*\) .*/\1 \2 \3 \4/')
window=$(sc_screenshot window "${sel[@]}")
w=$((right - left)) h=$((bottom - top))
sc_expect_eq "window shot size" "$(identify -format '%w %h' "$window")" "$w $h"
sc_expect_eq "dialog colour" "$(identify -format "%[pixel:p{$((w - 20)),$((h - 20))}]" "$window")" "srgb(0,128,128)"
sc_expect_eq "same in the screen" "$(identify -format "%[pixel:p{$((right - 20)),$((bottom - 20))}]" "$full")" "srgb(0,128,128)"

# A stand-in window: shown without taking the focus, activated on request, closed by WM_CLOSE.
sc_dummy shell --class "VR:Shell:Class" --caption "Shell"
[[ $(sc_ui foreground) != *'class="VR:Shell:Class"'* ]] || sc_fail "the dummy took the focus itself"
sc_ui activate --class "vr:shell:class"
[[ $(sc_ui foreground) == *'class="VR:Shell:Class" caption="Shell"'* ]] || sc_fail "activate: $(sc_ui foreground)"
sc_ui close --class "VR:Shell:Class"
sc_ui wait-gone --class "VR:Shell:Class" --timeout 5
sc_expect_exit shell 0
sc_expect_eq "dummy events" "$(sc_output shell | tail -n 2)" $'activated\nclosed'
# A hidden one is found only with --hidden, and ends by itself after --seconds (enough
# for two driver starts on a loaded machine, where one Wine start can take a second).
sc_dummy hidden --class QuorvinClass --hidden --seconds 8
expect_fail 1 "no window class=\"QuorvinClass\" (visible)" find --class QuorvinClass
sc_ui find --class QuorvinClass --hidden >/dev/null
sc_ui wait-gone --class QuorvinClass --hidden --timeout 20
sc_expect_exit hidden 0

# The dialog ends on a posted IDOK (named as the headers name it) and reports what it saw:
# one notification per action, in lines without the CRs of its C runtime.
sc_ui command "${sel[@]}" --id IDOK
sc_ui wait-gone "${sel[@]}"
sc_expect_exit target 0
sc_expect_eq "target report" "$(sc_output target)" \
  "$(printf '%s\n' 'name=Zo\xe9' 'notes=one\x0d\x0atwo' 'list=Beta' 'combo=Fran\xe7ais' 'remember=1' 'answer=no' 'changes=1 1 1 1')"

# INI files through the profile functions: WIN.INI [windows] lands in the registry; a
# private file is written in the ANSI code page.
sc_ini_set win.ini windows run 'C:\X.EXE'
sc_expect_eq "run= in the registry" "$(sc_reg_get 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Windows' run)" 'C:\X.EXE'
mkdir -p "$(sc_unixpath 'C:\QTEST')"
sc_ini_set 'C:\QTEST\APP.INI' Sec Key "v é"
sc_expect_eq "ini value" "$(sc_ini_get 'c:\qtest\app.ini' sec key)" "v é"
ini=$(sc_unixpath 'c:\qtest\app.ini')
sc_expect_eq "found without regard to case" "$ini" "$WINEPREFIX/dosdevices/c:/QTEST/APP.INI"
grep -q $'^Key=v \xe9\r$' "$ini" || sc_fail "APP.INI: $(od -c "$ini")"
sc_expect_eq "back to Windows" "$(sc_winpath "$ini")" 'C:\QTEST\APP.INI'
sc_expect_eq "outside drive C" "$(sc_winpath /usr/share)" 'Z:\usr\share'
sc_ini_delete 'C:\QTEST\APP.INI' Sec Key
expect_fail 1 "no key Key" profile-get 'C:\QTEST\APP.INI' Sec Key

# A program that never ends is killed at the wait's limit and reported as 124.
sc_start hung "$target"
sc_ui wait --caption "UI Driver Target" >/dev/null
sc_wait hung 1 || true
sc_expect_eq "hung program" "$SC_RC" 124
echo "uidriver end-to-end: all checks passed"
