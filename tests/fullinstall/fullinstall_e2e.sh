#!/bin/bash
# The sample product installed for real from its one-file SETUP.EXE: the first start with
# the language choice, the relaunched copy's agreement, destination, personalization and
# progress, the final message; then what landed: the files with the members' dates, the
# personalized viewer, the deletions, the INI settings and lines, the registration merge
# and the association, the Program Manager group and the type manager's files.
set -euo pipefail
SC_NAME=fullinstall_e2e
: "${SC_TIMEOUT:=360}"
. "$QUORVIN_ROOT/tests/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/fullinstall/landed.sh"
sc_init

caption="Quorvin Setup"

prepare_leftovers

setup=$(SOURCE_DATE_EPOCH=$epoch make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"

# expect_box WHAT TEXT: the next message box shows TEXT; OK ends it.
expect_box() { sc_expect_msgbox "$1" "*" "$2" ok 60; }
# dialog_with ID [S]: waits (default 30 s) for a setup dialog that has control ID and
# prints its handle; 1 when none came.
dialog_with() {
  local end=$((SECONDS + ${2:-30})) hwnd
  while [ $SECONDS -lt $end ]; do
    for hwnd in $(sc_ui list --class '#32770' --caption "$caption" --timeout 0 2>/dev/null |
                  tr -d '\r' | sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
      sc_ui texts --hwnd "$hwnd" --timeout 0 2>/dev/null | grep -q "^$1	" && { echo "$hwnd"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# --- The run, in English.
sc_start setup "$DIST\\SETUP.EXE"
dialog=$(sc_ui wait --class '#32770' --caption-has 'Orvex Quorvi' --timeout 60 | tr -d '\r')
sc_ui select --hwnd "$dialog" --id 1000 --item English >/dev/null
sc_ui click --hwnd "$dialog" --id 1 >/dev/null
sc_expect_exit setup 0 60

agreement=$(sc_ui wait --caption "Electronic End-User License Agreement" --timeout 60 | tr -d '\r')
sc_ui click --hwnd "$agreement" --id 1 >/dev/null

destination=$(dialog_with 216) || sc_fail "no destination dialog"
sc_expect_eq "default destination" "$(text "$destination" 216)" "$dest"
sc_screenshot destination --hwnd "$destination" >/dev/null
sc_ui click --hwnd "$destination" --id 1 >/dev/null
sc_ui wait-gone --hwnd "$destination" --timeout 20 >/dev/null

person=$(dialog_with 13) || sc_fail "no personalization dialog"
sc_ui set-text --hwnd "$person" --id 8 --text "Ada Example" >/dev/null
sc_ui set-text --hwnd "$person" --id 13 --text "Example Works Ltd" >/dev/null
sc_screenshot personalization --hwnd "$person" >/dev/null
sc_ui click --hwnd "$person" --id 1 >/dev/null
sc_ui wait-gone --hwnd "$person" --timeout 20 >/dev/null

# The progress dialog is up for a few seconds at most: photographed when caught.
if progress=$(dialog_with 103 5); then
  sc_screenshot progress --hwnd "$progress" >/dev/null || true
fi
expect_box "final message" "The installation is complete."
wait_copy_gone "the relaunched copy"
sc_expect_no_msgbox "after the installation"

check_landed "Ada Example" "Example Works Ltd"
check_plan "Ada Example" "Example Works Ltd"

sc_log "the full installation passed"
