#!/bin/bash
# Edges of the first start: a script that offers one language only; a temporary directory
# with blanks whose path is longer than a DOS command line; the administrator request.
SC_NAME=bootstrap_edges
. "$(dirname "$0")/common.sh"
sc_init

# One language offered (French): the dialog closes by itself, the language number is 1,
# and English, which the script does not list, installs nothing and still counts as done.
# Only [InstallPgm] is edited: the other sections have language entries of their own.
single=$(script_variant single '/^\[InstallPgm\]/,/^$/{/^Language-1-1=English/d; /^Language-1-3=/d; s/^Language-1-2=/Language-1-1=/}')
[ "$(sed -n '/^\[InstallPgm\]/,/^$/p' "$single" | grep -c '^Language-')" -eq 1 ] || sc_fail "script variant not made"
sc_put "$(make_distribution single "$single")" 'C:\SINGLE\SETUP.EXE'
sc_ini_set win.ini intl sLanguage deu
sc_start single 'C:\SINGLE\SETUP.EXE'
sc_expect_exit single 0 60
command=$(wait_copy_command_line)
sc_expect_eq "single: command line" "$command" "$TEMP_DIR\\OQBSETUP.EXE /d=$TEMP_DIR\\ /n=N /f=N /l=1 /a=N"
[ ! -e "$(temp_file OQINLIB.DLL)" ] || sc_fail "single: a language library was installed"
sc_expect_eq "single: [Locate] 2" "$(sc_ini_get '~QUORVIN.TMP' Locate 2)" ""
sc_expect_eq "single: [Settings] Language" "$(sc_ini_get "$TEMP_DIR\\UNPACK.INI" Settings Language)" 1
sc_ui msgbox --button ok >/dev/null  # the copy finds no language library
wait_copy_gone single

# A temporary directory with blanks, its path longer than 127 characters. A program at
# C:\a.exe is what an unquoted relaunch command would start instead of the copy. The
# English library is stored here, not packed.
use_temp_dir 'C:\a temp dir\with blanks and a name long enough\to take the relaunch command line past the hundred and twenty-seven characters of DOS'
stored=$(script_variant stored 's/ENGINLIB.DLL,\([0-9]*\),B,/ENGINLIB.DLL,\1,N,/')
grep -q 'ENGINLIB.DLL,[0-9]*,N,' "$stored" || sc_fail "script variant not made"
sc_put "$(make_distribution dist "$stored")" "$DIST\\SETUP.EXE"
sc_put "$SC_DIR/dist/SETUP.EXE" 'C:\a.exe'
sc_start admin "$DIST\\SETUP.EXE" /abc
dialog=$(sc_ui wait --caption "Orvex Quorvin Installation" --timeout 30)
sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item English >/dev/null
sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
sc_expect_exit admin 0 60
command=$(wait_copy_command_line)
sc_expect_eq "long temp: command line" "$command" "$TEMP_DIR\\OQBSETUP.EXE /d=$TEMP_DIR\\ /n=N /f=N /l=1 /a=Y"
[ "${#command}" -gt 127 ] || sc_fail "the temporary path is too short for this test"
# The copy runs in the installer role: it stops at a start-up message, not in a second
# language dialog of C:\a.exe.
sc_ui msgbox --timeout 30 >/dev/null ||
  sc_fail "the copy shows no start-up message; windows: $(sc_ui list --timeout 0)"
[ -z "$(dialogs_captioned "Orvex Quorvin Installation")" ] || sc_fail "a second language dialog opened"
same_file "$(temp_file OQBSETUP.EXE)" "$SC_DIR/dist/SETUP.EXE" "the program copy"
same_file "$(temp_file OQINLIB.DLL)" "$OUT/win/lang/en/OQINLIB.DLL" "the stored language library"
sc_ui msgbox --button ok >/dev/null
sc_log "ok"
