#!/bin/bash
# The installer role past its start-up checks, under Wine: the agreement, the options step,
# the viewer's answer to the start broadcast, the type manager's own installer (a
# stand-in) on a resume after a Windows restart, its start error, the final messages, the
# restart offer, a restart that another program refuses and one that resumes the
# installation through the run= line.
set -euo pipefail
SC_NAME=mainwindow_e2e
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
. "$QUORVIN_ROOT/tests/setup/app/mainwindow/resume.sh"
sc_init

e() { printf "$1"; }  # French texts are in code page 1252 in the library, UTF-8 here
put_resume_files
mkdir -p "$(sc_unixpath 'C:\')/EMPTY"
caption="Installation Quorvin"
agreement="Contrat de licence $(e '\xc3\xa9')lectronique pour l'utilisateur final"
incomplete="L'installation N'est PAS achev$(e '\xc3\xa9')e. En cas de probl$(e '\xc3\xa8')me, r$(e '\xc3\xa9')solvez-le et relancez SETUP.EXE pour installer Quorvin Reader 2.0."
finished="L'installation est termin$(e '\xc3\xa9')e."
refused="Une application a refus$(e '\xc3\xa9') de quitter. Vous DEVEZ quitter manuellement et relancer Windows."
restart="TYX a $(e '\xc3\xa9')t$(e '\xc3\xa9') install$(e '\xc3\xa9'). L'ordinateur va $(e '\xc3\xaa')tre red$(e '\xc3\xa9')marr$(e '\xc3\xa9') pour activer TYX."

# expect_end RUN: the run ends with 0 and leaves no message box open.
expect_end() {
  sc_expect_exit "$1" 0 30
  sc_expect_no_msgbox "$1"
}

# run_to_agreement ID [ARGS]: starts setup and waits for its agreement, whose window
# handle goes to $dialog.
run_to_agreement() {
  local id=$1
  shift
  sc_start "$id" "$inst\\setup.exe" "$@"
  dialog=$(sc_ui wait --caption "$agreement" --timeout 30)
}

# The agreement: its text, the banner, Accept focused; Decline ends the run without a message.
run_to_agreement decline $relaunch
text=$(sc_ui get-text --hwnd "$dialog" --id IDC_LICENSE_TEXT)
[ ${#text} -gt 4000 ] || sc_fail "agreement: the edit holds ${#text} characters"
[[ "$text" == "CONTRAT DE LICENCE"* ]] || sc_fail "agreement: the text starts with [${text:0:40}]"
sc_ui children --hwnd "$dialog" | grep -q 'class="Banner"' || sc_fail "agreement: no banner control"
sc_screenshot agreement --hwnd "$dialog" >/dev/null
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_DECLINE >/dev/null
expect_end decline

# Accept goes on to the options step, which selects the viewer; its installation asks for
# the destination first, and declining that ends the run as an incomplete installation.
run_to_agreement accept $relaunch
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
destination=$(sc_ui wait --caption "$caption" --class '#32770' --timeout 30)
sc_ui texts --hwnd "$destination" | grep -q "^$(sc_id IDC_DEST_DIRECTORY)"$'\t' || sc_fail "accept: no destination edit"
sc_ui click --hwnd "$destination" --id IDC_DEST_CANCEL >/dev/null
sc_expect_box accept "$incomplete" --caption "$caption"
expect_end accept

# A viewer started after the start-up checks answers the start broadcast: 275, then 68.
run_to_agreement viewer_answers $relaunch
sc_start viewer "$QUORVIN_BUILD/tests/setup/app/mainwindow/viewer_answer.exe"
sc_ui wait --class QuorvinClass --hidden --timeout 20 >/dev/null
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
sc_expect_box viewer_answers "Vous devez quitter Quorvin Exchange ou Quorvin Reader avant de lancer Installation." --caption "$caption"
sc_expect_box viewer_answers "$incomplete" --caption "$caption"
expect_end viewer_answers
grep -q answered <(sc_output viewer) || sc_fail "the viewer was not asked"
sc_ui close --class QuorvinClass --hidden >/dev/null
sc_wait viewer 10 || true

# Resume with the type manager chosen: its installer starts from the source directory (a
# path with a blank, quoted) with the French code; its success report ends the run as a
# finished installation, and the restart is offered.
resume_state "$source_dir"
run_to_agreement tyx_done $relaunch
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
installer=$(sc_ui wait --class TYX:Installer --timeout 30)
sc_expect_eq "installer command line" "$(sc_ui get-text --hwnd "$installer" --id IDC_TYXINST_COMMAND_LINE)" \
  '"c:\my disk\INSTALL.EXE" -f -lFRA'
sleep 2
sc_running tyx_done || sc_fail "setup ended while the type manager's installer runs"
sc_ui click --hwnd "$installer" --id IDC_TYXINST_FINISH >/dev/null
sc_expect_box tyx_done "$finished" --caption "$caption"
sc_expect_box tyx_done "$restart" --caption "$caption" --button cancel
expect_end tyx_done

# restart_to_offer ID: a resumed run up to the restart offer, answered with OK; the type
# manager's installer, before it reports, leaves what it would leave for a restart.
restart_to_offer() {
  run_to_agreement "$1" $relaunch
  sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
  installer=$(sc_ui wait --class TYX:Installer --timeout 30)
  leave_restart_state
  sc_ui click --hwnd "$installer" --id IDC_TYXINST_FINISH >/dev/null
  sc_expect_box "$1" "$finished" --caption "$caption"
  sc_expect_box "$1" "$restart" --caption "$caption"
}

# Another program refuses to end the session: the restart reports it (71), and nothing
# starts afterwards.
resume_state "$source_dir"
sc_dummy refusing --class QV:Refusing --session refuse
restart_to_offer restart_refused
sc_expect_box restart_refused "$refused" --caption "$caption"
expect_end restart_refused
sc_expect_eq "refusing program's events" "$(sc_output refusing | sed 1d | grep -v activated)" "query"
sc_ui close --class QV:Refusing >/dev/null
sc_wait refusing 10 || true
sleep 3
if sc_ui find --class '#32770' --caption "$agreement" --timeout 0 >/dev/null 2>&1; then
  sc_fail "restart_refused: setup started again"
fi

# Every program agrees: they are told the session ends and keep what they do with it (the
# stand-in keeps running); once setup has ended, the programs of the run= line start, as
# at the start of Windows, and setup resumes with the state the type manager's installer
# left: it re-reads the font directories and ends as a finished installation.
resume_state "$source_dir"
sc_dummy agreeing --class QV:Agreeing
restart_to_offer restart_resumes
expect_end restart_resumes
sc_expect_eq "agreeing program's events" "$(sc_output agreeing | sed 1d | grep -v activated | tr '\n' ,)" "query,end 1,"
sc_running agreeing || sc_fail "the agreeing program was ended"
dialog=$(sc_ui wait --caption "$agreement" --timeout 60)
sc_expect_eq "run= line after the resume" "$(sc_ini_get win.ini windows run 2>/dev/null)" ""
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
sc_expect_box restart_resumes "$finished" --caption "$caption"
sc_ui wait-gone --class VR:Shell:Class --hidden --timeout 30 >/dev/null
sc_expect_no_msgbox restart_resumes
sc_ui close --class QV:Agreeing >/dev/null
sc_wait agreeing 10 || true

# An installer that goes away without its report leaves setup waiting; the report that
# comes later ends the run. With RebootIsAllowed=No there is no restart offer.
put_setup No
resume_state "$source_dir"
run_to_agreement tyx_late $relaunch
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
sc_ui click --class TYX:Installer --id IDC_TYXINST_QUIT --timeout 30 >/dev/null
sleep 3
sc_running tyx_late || sc_fail "setup ended without the installer's report"
if sc_ui msgbox --timeout 0 >/dev/null 2>&1; then sc_fail "tyx_late: a message box while waiting"; fi
sc_start late_report "$source_dir\\INSTALL.EXE" /auto
sc_expect_box tyx_late "$finished" --caption "$caption"
expect_end tyx_late
put_setup Yes

# A failure report (wParam 3) ends the run as an incomplete installation, without the
# restart offer. An administrator installation passes /a last.
resume_state "$source_dir"
export QUORVIN_COMPAT_NETWORK_DRIVES=C
run_to_agreement tyx_failed ${relaunch%N}Y
unset QUORVIN_COMPAT_NETWORK_DRIVES
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
installer=$(sc_ui wait --class TYX:Installer --timeout 30)
sc_expect_eq "admin command line" "$(sc_ui get-text --hwnd "$installer" --id IDC_TYXINST_COMMAND_LINE)" \
  '"c:\my disk\INSTALL.EXE" -f -lFRA /a'
sc_ui set-text --hwnd "$installer" --id IDC_TYXINST_RESULT --text 3 >/dev/null
sc_ui click --hwnd "$installer" --id IDC_TYXINST_FINISH >/dev/null
sc_expect_box tyx_failed "$incomplete" --caption "$caption"
expect_end tyx_failed

# No installer in the source directory: start error 2 explains itself; OK tries again,
# Cancel gives up and the run ends as an incomplete installation.
resume_state 'C:\EMPTY'
run_to_agreement tyx_missing $relaunch
sc_ui click --hwnd "$dialog" --id IDC_LICENSE_ACCEPT >/dev/null
sc_expect_box tyx_missing "Fichier non trouv$(e '\xc3\xa9')." --caption "$caption"
sc_expect_box tyx_missing "Fichier non trouv$(e '\xc3\xa9')." --caption "$caption" --button cancel
sc_expect_box tyx_missing "$incomplete" --caption "$caption"
expect_end tyx_missing

# The options step as its template looks (a real run never shows it): look at
# options.png with SC_OUTPUT set.
sc_start options "$QUORVIN_BUILD/tests/setup/app/mainwindow/dialog_view.exe" "$inst\\OQINLIB.DLL" 1
options=$(sc_ui wait --caption "$caption" --class '#32770' --timeout 30)
sc_ui children --hwnd "$options" | grep -q 'class="Banner"' || sc_fail "options: no banner control"
sc_expect_eq "viewer box" "$(sc_ui checked --hwnd "$options" --id IDC_OPTIONS_VIEWER)" 1
sc_screenshot options --hwnd "$options" >/dev/null
sc_ui click --hwnd "$options" --id IDC_OPTIONS_INSTALL >/dev/null
sc_expect_exit options 0 30
sc_log "all main-window cases passed"
