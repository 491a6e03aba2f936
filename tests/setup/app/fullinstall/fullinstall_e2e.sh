#!/bin/bash
# The sample product installed for real from its one-file SETUP.EXE: the first start with
# the language choice, the relaunched copy's agreement, destination, personalization and
# progress, the final message; then what landed: the files with the members' dates, the
# personalized viewer, the deletions, the INI settings and lines, the registration merge
# and the association, the Program Manager group and the type manager's files.
set -euo pipefail
SC_NAME=fullinstall_e2e
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/landed.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
sc_init

prepare_leftovers

setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"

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

check_landed "Ada Example" "Example Works Ltd"
check_plan "Ada Example" "Example Works Ltd"
sc_log "the full installation passed"
