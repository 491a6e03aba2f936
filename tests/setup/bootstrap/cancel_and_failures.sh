#!/bin/bash
# Ends of the first start other than the relaunch: Cancel in the language dialog ends
# without a message; a failing step shows "**0003**" after the clean-up of that step.
SC_NAME=bootstrap_cancel_and_failures
. "$(dirname "$0")/common.sh"
sc_init

sc_put "$(make_distribution dist)" "$DIST\\SETUP.EXE"
bad=$(script_variant bad-german 's/^\(Language-1-3=German,.*\),TEMP_DIR/\1,PFM_DIR/')
grep -q 'DEUINLIB.DLL,[0-9]*,B,PFM_DIR' "$bad" || sc_fail "script variant not made"
sc_put "$(make_distribution bad "$bad")" 'C:\BAD\SETUP.EXE'

clear_temp() { rm -rf "$(temp_file UNPACK.INI)" "$(temp_file OQINLIB.DLL)" "$(temp_file OQBSETUP.EXE)"; }
exists() { [ -e "$(temp_file "$1")" ]; }

# The language dialog (English, as WIN.INI selects), once it shows.
language_dialog() { sc_ui wait --caption "Orvex Quorvin Installer" --timeout 30; }

# The message box of a failed bootstrap; the preparing dialog is gone before it shows.
expect_0003() {
  sc_ui msgbox --timeout 30 >/dev/null || sc_fail "$1: no message box"
  [ -z "$(dialogs_captioned "")" ] || sc_fail "$1: the preparing dialog is still open under **0003**"
  sc_expect_box "$1" "**0003**"
  sc_expect_exit "$2" 0 30
}

# Cancel: no message, the extracted script stays, nothing else is made.
sc_start cancel "$DIST\\SETUP.EXE"
dialog=$(language_dialog)
sc_ui click --hwnd "$dialog" --id IDCANCEL >/dev/null
sc_expect_exit cancel 0 30
exists UNPACK.INI || sc_fail "cancel: the extracted script was removed"
[ -z "$(cd "$(sc_unixpath "$TEMP_DIR")" && ls -- '~QV'*.TMP 2>/dev/null)" ] || sc_fail "cancel: a temporary file was left"
! exists OQINLIB.DLL || sc_fail "cancel: a language library was installed"
! exists OQBSETUP.EXE || sc_fail "cancel: the program was copied"
[ ! -e "$(sc_unixpath 'C:\windows\~QUORVIN.TMP')" ] || sc_fail "cancel: a locator was written"

# The temporary program cannot be created (a directory holds its name): "**0003**"; the
# script and the language library stay.
clear_temp
mkdir "$(temp_file OQBSETUP.EXE)"
sc_start noprogram "$DIST\\SETUP.EXE"
dialog=$(language_dialog)
sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
expect_0003 "program not created" noprogram
exists UNPACK.INI || sc_fail "program not created: the script was removed"
exists OQINLIB.DLL || sc_fail "program not created: the language library was removed"
[ -d "$(temp_file OQBSETUP.EXE)" ] || sc_fail "program not created: the directory was touched"
[ -z "$(copy_command_lines)" ] || sc_fail "program not created: a copy runs"
rmdir "$(temp_file OQBSETUP.EXE)"

# A language file the bootstrap cannot install (its destination is no directory of the
# bootstrap's): "**0003**", the extracted script is deleted, no program copy is made.
clear_temp
sc_start badlanguage 'C:\BAD\SETUP.EXE'
dialog=$(language_dialog)
sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item Deutsch >/dev/null
sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
expect_0003 "language file failed" badlanguage
! exists UNPACK.INI || sc_fail "language file failed: the script was left"
! exists OQBSETUP.EXE || sc_fail "language file failed: the program was copied"
sc_log "ok"
