#!/bin/bash
# The progress dialog and the replace question on screen: copy_scenario_app installs three
# entries; the UI driver keeps the existing newer file, reads the status lines while the
# large file is half copied, presses Cancel and answers the cancel message.
set -euo pipefail
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
sc_init
APP="$QUORVIN_BUILD/tests/setup/install/copyengine/copy_scenario_app.exe"
WORK='C:\COPYWORK'
sc_start app "$APP" "$(sc_winpath "$QUORVIN_OUT/win/OQINLIB.DLL")" "$WORK"

# The replace question for the newer SHARED.DLL in the Windows directory.
question=(--caption "Installation Orvex Quorvin")
sc_ui wait "${question[@]}" --timeout 60 >/dev/null
sc_screenshot replace-question "${question[@]}" >/dev/null
texts=$(sc_ui texts "${question[@]}")
grep -qF "$(sc_id IDC_CONFLICT_QUESTION)"$'\tLe fichier C:\\COPYWORK\\WINDOWS\\SHARED.DLL existe d' <<<"$texts" || sc_fail "question: $texts"
sc_expect_eq "old date" "$(sc_ui get-text "${question[@]}" --id IDC_CONFLICT_OLD_DATE)" "Tue Jan  1 09:00:00 2002"
sc_expect_eq "new date" "$(sc_ui get-text "${question[@]}" --id IDC_CONFLICT_NEW_DATE)" "Thu May 17 10:30:42 2001"
sc_expect_eq "old size" "$(sc_ui get-text "${question[@]}" --id IDC_CONFLICT_OLD_SIZE)" "5"
sc_expect_eq "new size" "$(sc_ui get-text "${question[@]}" --id IDC_CONFLICT_NEW_SIZE)" "5000"
sc_ui click "${question[@]}" --text "Ignorer"
sc_ui wait-gone "${question[@]}"

# Half way through BIG.BIN the program waits inside the copy's message pump.
progress=(--caption "Installation Quorvin")
progress=(--hwnd "$(sc_ui find "${progress[@]}" --timeout 10)")  # the cancel message has that caption too
for _ in $(seq 200); do grep -q '^paused' <(sc_output app) && break; sleep 0.1; done
paused=$(sc_output app | grep '^paused' | sed 's/.*=//')
[ -n "$paused" ] && [ "$paused" -ge 1 ] && [ "$paused" -le 99 ] || sc_fail "no pause inside BIG.BIN: $(sc_output app)"
sc_expect_eq "title line" "$(sc_ui get-text "${progress[@]}" --id IDC_STATUS_TITLE)" "Fichiers programme Quorvin"
sc_expect_eq "status line" "$(sc_ui get-text "${progress[@]}" --id IDC_STATUS_LINE)" "Installation du fichier BIG.BIN."
sc_screenshot progress-half "${progress[@]}" >/dev/null
sc_ui click "${progress[@]}" --id IDC_STATUS_CANCEL
sc_ui wait-gone "${progress[@]}" --timeout 10

# The copy stops at its next block (no byte counted after the pause) and names the file.
sc_expect_box "cancel message" "Au cours de l'installation de BIG.BIN, l'utilisateur a annulé l'installation." \
  --caption "Installation Quorvin"
sc_expect_exit app 0
out=$(sc_output app)
sc_expect_eq "results" "$(grep '^entry' <<<"$out")" "entry PACKED.DLL result 1 percent 0
entry SHARED.DLL result 1 percent 0
entry BIG.BIN result 0 percent $paused"
sc_expect_eq "newer file kept" "$(grep '^kept' <<<"$out")" "kept 1"
sc_expect_eq "no half file" "$(grep '^big-left' <<<"$out")" "big-left 0"
cmp -s <(head -c 5 "$(sc_unixpath "$WORK\\WINDOWS\\SHARED.DLL")") <(printf newer) || sc_fail "SHARED.DLL changed"
[ -s "$(sc_unixpath "$WORK\\PRODUCT\\PACKED.DLL")" ] || sc_fail "PACKED.DLL missing"
