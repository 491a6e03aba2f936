#!/bin/bash
# The first start from a distribution folder: preparing dialog, language dialog in the
# language WIN.INI selects with the languages the script offers, a change of language,
# OK; then what the bootstrap leaves behind and the copy it starts.
SC_NAME=bootstrap_choose
. "$(dirname "$0")/common.sh"
sc_init

setup=$(make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"
sc_ini_set win.ini intl sLanguage frc
# A running viewer makes the copy stop at its start-up check with a message, so its
# command line can be read while it runs.
sc_dummy viewer --class QuorvinClass --seconds 150

# Files of an earlier run are overwritten, longer ones cut to the new length.
head -c 1500000 /dev/zero >"$(temp_file OQBSETUP.EXE)"
printf '[Settings]\r\nLanguage=9\r\n[InstallPgm]\r\nLanguage-1-3=old\r\n%02000d\r\n' 0 >"$(temp_file UNPACK.INI)"

old_script=$(cat "$(temp_file UNPACK.INI)")

sc_start boot "$DIST\\SETUP.EXE"
dialog=$(sc_ui wait --caption "Installation Orvex Quorvi" --timeout 30)
sc_screenshot language-french >/dev/null || true

# The extracted script takes its name only with its language: meanwhile the earlier
# script is still whole.
sc_expect_eq "the earlier script during the choice" "$(cat "$(temp_file UNPACK.INI)")" "$old_script"

# The preparing dialog stands behind it, without caption.
preparing=$(dialogs_captioned "" | sed -n 's/^hwnd=\([^ ]*\) .*/\1/p' | head -n 1)
[ -n "$preparing" ] || sc_fail "no preparing dialog"
texts_of "$preparing" | grep -qF "Installation Quorvin se prépare" || sc_fail "preparing dialog text: $(texts_of "$preparing")"

# text_of ID: that control's line of $texts.
text_of() { sed -n "s/^$(sc_id "$1")\t//p" <<<"$texts"; }
texts=$(texts_of "$dialog")
sc_expect_eq "French prompt" "$(text_of IDC_LANGUAGE_PROMPT)" \
  "Sélectionnez la langue souhaitée pour l'installation et cliquez sur OK."
sc_expect_eq "French OK" "$(text_of IDOK)" "OK"
sc_expect_eq "French Cancel" "$(text_of IDCANCEL)" "Annuler"
sc_expect_eq "offered languages" "$(sc_ui items --hwnd "$dialog" --id IDC_LANGUAGE_LIST | paste -sd,)" \
  "English,Français,Deutsch"
sc_expect_eq "selected language" "$(sc_ui selected --hwnd "$dialog" --id IDC_LANGUAGE_LIST)" "1	Français"

sc_ui select --hwnd "$dialog" --id IDC_LANGUAGE_LIST --item Deutsch >/dev/null
sc_ui find --hwnd "$dialog" --caption "Orvex Quorvin Installation" --timeout 5 >/dev/null ||
  sc_fail "the dialog was not retitled in German: $(sc_ui list --hwnd "$dialog" --timeout 0)"
texts=$(texts_of "$dialog")
sc_expect_eq "German prompt" "$(text_of IDC_LANGUAGE_PROMPT)" \
  "Bitte wälen Sie die für die Installation gemünschte Sprache und klicken Sie auf OK."
sc_expect_eq "German Cancel" "$(text_of IDCANCEL)" "Abbrechen"
sc_screenshot language-german >/dev/null || true

sc_ui click --hwnd "$dialog" --id IDOK >/dev/null
sc_expect_exit boot 0 60

# The copy runs from the temporary directory with the relaunch arguments.
command=$(wait_copy_command_line)
sc_expect_eq "relaunch command line" "$command" \
  "$TEMP_DIR\\OQBSETUP.EXE /d=$TEMP_DIR\\ /n=N /f=N /l=3 /a=N"

# What the bootstrap left: the script with its language, the German library, and a
# byte-identical program copy; the locator lists them.
sc_expect_eq "[Settings] Language" "$(sc_ini_get "$TEMP_DIR\\UNPACK.INI" Settings Language)" 3
sc_expect_eq "temporary files left" "$(cd "$(sc_unixpath "$TEMP_DIR")" && ls -- '~QV'*.TMP 2>/dev/null)" ""
same_file "$(temp_file OQINLIB.DLL)" "$OUT/win/lang/de/OQINLIB.DLL" "the installed language library"
same_file "$(temp_file OQBSETUP.EXE)" "$setup" "the program copy"
# The distribution's script gives the library's size as built (make-distribution stamps it).
german_size=$(wc -c <"$OUT/win/lang/de/OQINLIB.DLL")
expected=$(tr -d '\r' <"$SC_ROOT/testbed/product/UNPACK.INI" | sed -n 's/^Language-1-3=//p' |
  sed "s/,DEUINLIB\.DLL,[0-9]*,/,DEUINLIB.DLL,$german_size,/")
sc_expect_eq "extracted script" "$(sc_ini_get "$TEMP_DIR\\UNPACK.INI" InstallPgm Language-1-3)" "$expected"

sc_expect_eq "[Locate] 1" "$(sc_ini_get '~QUORVIN.TMP' Locate 1)" "$TEMP_DIR\\UNPACK.INI"
sc_expect_eq "[Locate] 2" "$(sc_ini_get '~QUORVIN.TMP' Locate 2)" "${TEMP_DIR^^}\\OQINLIB.DLL"
sc_expect_eq "[Locate] 3" "$(sc_ini_get '~QUORVIN.TMP' Locate 3)" "$TEMP_DIR\\OQBSETUP.EXE"

sc_ui msgbox --button ok >/dev/null
sc_log "ok"
