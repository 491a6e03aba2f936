#!/bin/bash
# End to end: decompressor.exe under Wine, driven by the UI driver, on archives made by
# out/bin/mvarc. One scenario per run, named by the first argument:
#   listing  - list format, select all, extraction with and without directories, a second
#              run from the first member, progress texts, Escape/Close, main and progress
#              dialogs against their templates
#   abort    - Abort in the middle of a large member
#   volumes  - a missing volume of a set in a folder with blanks: File Not Found, Ok with
#              a corrected directory, Cancel
#   browse   - Browse fills only the archive-name box; failed opens
# SC_OUTPUT=DIR keeps the screenshots of the dialogs.
set -euo pipefail
scenario=${1:?scenario name}
SC_NAME=decompressor_$scenario
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
# A command that fails without a message of its own still says where the scenario stopped.
set -E
trap 'echo "FAIL [$SC_NAME]: line $LINENO: $BASH_COMMAND" >&2' ERR

# mvarc stores local DOS times and Wine reads them back in local time: one zone for both.
export TZ=UTC
MVARC=$QUORVIN_OUT/bin/mvarc
APP=$QUORVIN_OUT/win/decompressor.exe
MAIN_CAPTION="Morvath Windows Decompressor ver 0.92"
[ -x "$MVARC" ] || { echo "no $MVARC (build the native tree first)" >&2; exit 1; }

# Controls are named as in the program's resource.h (decompressor/app).

# ---- helpers --------------------------------------------------------------------------

# wait_text HWND ID TEXT [SECONDS]: polls a control until it reads TEXT.
wait_text() {
  local end=$((SECONDS + ${4:-60})) now=""
  while [ $SECONDS -lt $end ]; do
    now=$(sc_ui get-text --hwnd "$1" --id "$2" --timeout 2) || now="(unreadable)"
    [ "$now" == "$3" ] && return 0
    sleep 0.2
  done
  sc_fail "control $2 reads [$now], expected [$3]"
}

# layout HWND: one line per control, "ID CLASS RECT TEXT", rects in client pixels.
layout() {
  sc_ui children --hwnd "$1" | sed 's/^id=\([0-9]*\) hwnd=[^ ]* class="\([^"]*\)" style=[^ ]* rect=\([^ ]*\) text=/\1 \2 \3 /'
}

# expect_template HWND NAME EXPECTED: the dialog's controls sit where the template puts
# them (dialog units times the system font's base units, 8 by 16 under Wine: x2, y2),
# with the template's texts; a screenshot of the window goes to SC_OUTPUT.
expect_template() {
  sc_expect_eq "$2 layout" "$(layout "$1")" "$3"
  local shot l t r b
  shot=$(sc_screenshot "$2" --hwnd "$1")
  read -r l t r b < <(sc_ui list --hwnd "$1" | sed 's/.* rect=\([-0-9]*\),\([-0-9]*\),\([-0-9]*\),\([-0-9]*\) .*/\1 \2 \3 \4/')
  sc_expect_eq "$2 screenshot size" "$(identify -format '%w %h' "$shot")" "$((r - l)) $((b - t))"
}

# style_of HWND ID: the control's window style as printed by the driver.
style_of() {
  sc_ui children --hwnd "$1" | sed -n "s/^id=$(sc_id "$2") .* style=\(0x[0-9a-f]*\) .*/\1/p"
}
expect_enabled() {  # expect_enabled HWND ID 0/1
  local enabled=$(($(style_of "$1" "$2") & 0x08000000 ? 0 : 1))
  sc_expect_eq "control $2 enabled" "$enabled" "$3"
}

# open_archive MAIN 'C:\PATH': types the name and presses Open archive.
open_archive() {
  sc_ui set-text --hwnd "$1" --id IDC_ARCHIVE_NAME --text "$2"
  sc_ui click --hwnd "$1" --id IDC_OPEN_ARCHIVE
}

# start_run MAIN: presses Decompress; prints the progress dialog's handle.
start_run() {
  sc_ui click --hwnd "$1" --id IDC_DECOMPRESS
  sc_ui wait --caption "Decompressing"
}
# wait_run_end PROGRESS [SECONDS]: the run is over when Abort has become Exit.
wait_run_end() {
  wait_text "$1" IDCANCEL "Exit" "${2:-60}"
}

# expect_file 'C:\PATH' SOURCE: the extracted file has the source's bytes and time.
expect_file() {
  local got
  got=$(sc_unixpath "$1")
  [ -f "$got" ] || sc_fail "$1 was not extracted"
  cmp -s "$got" "$2" || sc_fail "$1 differs from $2"
  # DOS times count seconds in steps of two.
  sc_expect_eq "time of $1" "$(stat -c %Y "$got")" "$(($(stat -c %Y "$2") / 2 * 2))"
}
expect_absent() {
  [ ! -e "$(sc_unixpath "$1")" ] || sc_fail "$1 should not exist"
}
# no_leftovers 'C:\DIR': no partial file of an interrupted member stays behind.
no_leftovers() {
  local left
  left=$(cd "$(sc_unixpath "$1")" && find . -iname '~mv*.tmp')
  sc_expect_eq "temporary files left in $1" "$left" ""
}

# make_archive 'C:\DIR\NAME.mv' [mvarc options] -- FILES...: runs mvarc in $STAGE (so that
# stored names are relative to it) and puts every volume into the prefix.
make_archive() {
  local target=$1
  shift
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  local build="$SC_DIR/build"
  rm -rf "$build" && mkdir -p "$build"
  (cd "$STAGE" && "$MVARC" a "${opts[@]}" "$build/archive.mv" "$@") >/dev/null
  local dir=${target%\\*} base=${target##*\\}
  base=${base%.mv}
  local f
  for f in "$build"/*; do
    local ext=${f##*.}
    sc_put "$f" "$dir\\$base.$ext"
  done
}

sc_init
STAGE=$SC_DIR/stage
mkdir -p "$STAGE"
# The program runs for the whole scenario (the abort case packs 48 MB first, which takes
# longer than one program's default limit on a loaded machine).
sc_start app --timeout "$SC_TIMEOUT" "$APP"
# The first window of a fresh prefix comes after Wine's own start, which takes more than the
# driver's default 10 s when other scenarios start at the same moment.
main=$(sc_ui wait --caption "$MAIN_CAPTION" --timeout 60)

# ---- scenarios ------------------------------------------------------------------------

listing() {
  mkdir -p "$STAGE/docs"
  head -c 1234 /dev/urandom >"$STAGE/docs/a.txt"
  seq 1 2000 >"$STAGE/b.bin" && truncate -s 5000 "$STAGE/b.bin"  # no pipe: head may end seq early
  touch -d "1994-03-15 10:30:42" "$STAGE/docs/a.txt"
  touch -d "2003-07-04 08:15:20" "$STAGE/b.bin"
  make_archive 'C:\arc\test.mv' -c "two files" -- docs/a.txt b.bin

  expect_template "$main" main "65535 Static -68,36,108,52 \"Destination dir:\"
65535 Static -64,12,108,28 \"&Archive name:\"
106 Edit 112,6,400,30 \"a:\\archive.mv\"
107 Edit 112,34,400,58 \"c:\\\"
101 ListBox 8,72,444,376 \"\"
105 Button 448,24,604,48 \"Restore directories\"
102 Button 464,92,592,124 \"&Open archive\"
108 Button 464,164,592,196 \"&Browse...\"
104 Button 464,240,592,272 \"&Decompress\"
103 Button 464,316,592,348 \"E&xit\""
  expect_enabled "$main" IDC_DECOMPRESS 0
  sc_expect_eq "restore directories at start" "$(sc_ui checked --hwnd "$main" --id IDC_RESTORE_DIRS)" 1

  # Escape and the system menu's Close (both the cancel command) leave the dialog open.
  sc_ui command --hwnd "$main" --id IDCANCEL
  sc_ui close --hwnd "$main"
  sleep 1
  sc_running app || sc_fail "Escape or Close ended the program"
  sc_ui find --hwnd "$main" >/dev/null

  open_archive "$main" 'C:\arc\test.mv'
  # The driver prints a tab inside an item as \t.
  local first='docs\a.txt\t     1234 03-15-94 10:30:42 two files'
  local second='b.bin\t     5000 07-04-103 08:15:20 two files'
  sc_expect_eq "list" "$(sc_ui items --hwnd "$main" --id IDC_MEMBER_LIST)" "$first"$'\n'"$second"
  sc_expect_eq "selection" "$(sc_ui selected --hwnd "$main" --id IDC_MEMBER_LIST)" \
    "0"$'\t'"$first"$'\n'"1"$'\t'"$second"
  expect_enabled "$main" IDC_DECOMPRESS 1
  sc_screenshot main_listed --hwnd "$main" >/dev/null

  # First run, directories restored.
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out1'
  local progress
  progress=$(start_run "$main")
  wait_run_end "$progress"
  sc_expect_eq "final word" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" "Finished!"
  sc_expect_eq "prefix at the end" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_PREFIX)" ""
  local secs rate
  secs=$(sc_ui get-text --hwnd "$progress" --id IDC_SECONDS)
  rate=$(sc_ui get-text --hwnd "$progress" --id IDC_RATE)
  [[ $secs =~ ^[0-9]+\.[0-9][0-9]$ && $rate =~ ^[0-9]+\.[0-9][0-9]$ ]] || sc_fail "seconds [$secs], rate [$rate]"
  # The rate is the bytes of both members over the elapsed time that the seconds show
  # rounded to two decimals (1 ms at the least).
  awk -v s="$secs" -v r="$rate" 'BEGIN {
        lo = s - 0.005; if (lo < 0.001) lo = 0.001
        exit !(r >= 6234 / (s + 0.005) - 0.01 && r <= 6234 / lo + 0.01) }' ||
    sc_fail "rate $rate does not fit 6234 bytes in $secs s"
  expect_template "$progress" progress "2 Button 124,140,252,172 \"Exit\"
112 Static 32,28,168,44 \"\"
65535 Static 60,64,168,80 \"Seconds:\"
65535 Static 52,96,168,112 \"Bytes/Second:\"
109 Static 176,28,368,44 \"Finished!\"
110 Static 176,64,308,80 \"$secs\"
111 Static 176,96,292,112 \"$rate\""
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_ui wait-gone --hwnd "$progress"
  expect_file 'C:\out1\docs\a.txt' "$STAGE/docs/a.txt"
  expect_file 'C:\out1\b.bin' "$STAGE/b.bin"

  # Second run without directories: the stream has moved past both members, so this run
  # must start again from the first one.
  sc_ui uncheck --hwnd "$main" --id IDC_RESTORE_DIRS
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out2'
  progress=$(start_run "$main")
  wait_run_end "$progress"
  sc_expect_eq "second run" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" "Finished!"
  sc_ui command --hwnd "$progress" --id IDCANCEL   # Escape closes a finished run
  sc_ui wait-gone --hwnd "$progress"
  expect_file 'C:\out2\a.txt' "$STAGE/docs/a.txt"
  expect_file 'C:\out2\b.bin' "$STAGE/b.bin"
  expect_absent 'C:\out2\docs'
}

abort() {
  echo small >"$STAGE/small.txt"
  head -c 48000000 /dev/urandom >"$STAGE/big.bin"
  # The smallest window keeps the encoder quick on random data (the decoder still needs
  # seconds) and writes the member out every 765 bytes, so that "Writing:" is what the
  # status shows most of the time rather than the "Reading:" of each 16 KB of input.
  make_archive 'C:\arc\big.mv' -w 10 -- small.txt big.bin
  open_archive "$main" 'C:\arc\big.mv'
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out'
  local progress
  progress=$(start_run "$main")
  # Once the status reads "Writing:" with the large member's name, some of its data have
  # been written out and the rest is still being decoded. (The reads of the volume show
  # "Reading:" with the archive's name in between.)
  local end=$((SECONDS + 60)) texts="" prefix name
  prefix=$(sc_id IDC_STATUS_PREFIX)
  name=$(sc_id IDC_STATUS_NAME)
  until [[ $texts == *$'\n'"$prefix"$'\tWriting:\n'* && $texts == *$'\n'"$name"$'\tbig.bin\n'* ]]; do
    [ $SECONDS -lt $end ] || sc_fail "no writing status for big.bin: [$texts]"
    texts=$(sc_ui texts --hwnd "$progress")$'\n'
  done
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_expect_box "abort box" "Error: ABORTED_BY_YIELD" --caption "Archive error!"
  wait_run_end "$progress" 10
  sc_expect_eq "final word" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" "*** Error! ***"
  ! sc_ui msgbox --timeout 1 >/dev/null 2>&1 || sc_fail "more than one error box"
  expect_file 'C:\out\small.txt' "$STAGE/small.txt"
  expect_absent 'C:\out\big.bin'
  no_leftovers 'C:\out'
  # The button now reads Exit; pressing it closes the dialog.
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_ui wait-gone --hwnd "$progress"
}

volumes() {
  head -c 150000 /dev/urandom >"$STAGE/one.bin"
  head -c 150000 /dev/urandom >"$STAGE/two.bin"
  # In a folder whose name has blanks and a dot, as downloads have.
  make_archive 'C:\My Arc 1.2\set.mv' -w 16 -v 100k -- one.bin two.bin
  # Every continuation volume is somewhere else.
  mkdir -p "$(sc_unixpath 'C:\')/moved"
  mv "$(sc_unixpath 'C:\My Arc 1.2')"/set.0* "$(sc_unixpath 'C:\moved')/"
  open_archive "$main" 'C:\My Arc 1.2\set.mv'
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out'

  local progress notfound
  progress=$(start_run "$main")
  notfound=$(sc_ui wait --caption "File Not Found")
  expect_template "$notfound" notfound "65535 Static -2,24,74,40 \"File name:\"
106 Static 96,24,424,48 \"C:\\My Arc 1.2\\set.002\"
65535 Static -2,80,74,96 \"New path:\"
113 Edit 94,76,422,100 \"C:\\My Arc 1.2\\\"
1 Button 94,132,202,164 \"Ok\"
2 Button 254,132,362,164 \"Cancel\""
  sc_ui set-text --hwnd "$notfound" --id IDC_NEW_PATH --text 'C:\moved'
  sc_ui click --hwnd "$notfound" --id IDOK
  sc_ui wait-gone --hwnd "$notfound"
  wait_run_end "$progress"
  sc_expect_eq "run over the moved volumes" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" "Finished!"
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_ui wait-gone --hwnd "$progress"
  expect_file 'C:\out\one.bin' "$STAGE/one.bin"
  expect_file 'C:\out\two.bin' "$STAGE/two.bin"

  # Again, into a fresh directory; this time the user gives up on the missing volume.
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out2'
  progress=$(start_run "$main")
  notfound=$(sc_ui wait --caption "File Not Found")
  sc_expect_eq "missing volume" "$(sc_ui get-text --hwnd "$notfound" --id IDC_MISSING_PATH)" 'C:\My Arc 1.2\set.002'
  sc_ui click --hwnd "$notfound" --id IDCANCEL
  # Every box of this failure names CANTOPENSRC.
  local boxes=0
  while sc_ui msgbox --timeout 3 >/dev/null 2>&1; do
    sc_expect_box "box after Cancel" "Error: CANTOPENSRC" --caption "Archive error!"
    boxes=$((boxes + 1))
  done
  [ $boxes -ge 1 ] || sc_fail "no CANTOPENSRC box after Cancel"
  sc_log "$boxes CANTOPENSRC box(es) after Cancel"
  wait_run_end "$progress" 10
  sc_expect_eq "given up" "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" "*** Error! ***"
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_ui wait-gone --hwnd "$progress"
  expect_absent 'C:\out2\one.bin'
  no_leftovers 'C:\out2'
}

browse() {
  echo one >"$STAGE/one.txt"
  echo two >"$STAGE/two.txt"
  make_archive 'C:\arc\a.mv' -- one.txt
  make_archive 'C:\arc\b.mv' -- two.txt
  printf 'XX\0\0\0\0\0\0not an archive' >"$STAGE/bad.mv"
  sc_put "$STAGE/bad.mv" 'C:\arc\bad.mv'

  open_archive "$main" 'C:\arc\a.mv'
  local listed
  listed=$(sc_ui items --hwnd "$main" --id IDC_MEMBER_LIST)
  [[ $listed == 'one.txt\t'* ]] || sc_fail "a.mv lists [$listed]"

  # Browse starts from the archive last opened and only fills the name box.
  sc_ui click --hwnd "$main" --id IDC_BROWSE
  local chooser
  chooser=$(sc_ui wait --caption "Select Archive")
  # cmb13: the Open dialog's file-name box. The dialog shows before it has put its first
  # name there, so type until the box holds ours.
  for _ in $(seq 1 25); do
    sc_ui set-text --hwnd "$chooser" --id cmb13 --text 'C:\arc\b.mv' 2>/dev/null &&
      [ "$(sc_ui get-text --hwnd "$chooser" --id cmb13 2>/dev/null)" == 'C:\arc\b.mv' ] && break
    sleep 0.2
  done
  sc_ui click --hwnd "$chooser" --text "Open"   # its list view has id 1 too
  sc_ui wait-gone --hwnd "$chooser"
  sc_expect_eq "name box after Browse" "$(sc_ui get-text --hwnd "$main" --id IDC_ARCHIVE_NAME)" 'C:\arc\b.mv'
  sc_expect_eq "list after Browse" "$(sc_ui items --hwnd "$main" --id IDC_MEMBER_LIST)" "$listed"
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text 'C:\out'
  local progress
  progress=$(start_run "$main")
  wait_run_end "$progress"
  sc_ui click --hwnd "$progress" --id IDCANCEL
  sc_ui wait-gone --hwnd "$progress"
  expect_file 'C:\out\one.txt' "$STAGE/one.txt"
  expect_absent 'C:\out\two.txt'

  # A failed open empties the list and disables Decompress: an archive that isn't one,
  # and one that isn't there (the user gives up in File Not Found).
  open_archive "$main" 'C:\arc\bad.mv'
  sc_expect_box "bad archive box" "Error: CORRUPTFILE" --caption "Archive error!" --timeout 10
  sc_expect_eq "list after a failed open" "$(sc_ui items --hwnd "$main" --id IDC_MEMBER_LIST)" ""
  expect_enabled "$main" IDC_DECOMPRESS 0

  open_archive "$main" 'C:\arc\a.mv'
  expect_enabled "$main" IDC_DECOMPRESS 1
  open_archive "$main" 'C:\arc\none.mv'
  local notfound
  notfound=$(sc_ui wait --caption "File Not Found")
  sc_expect_eq "missing archive" "$(sc_ui get-text --hwnd "$notfound" --id IDC_MISSING_PATH)" 'C:\arc\none.mv'
  sc_expect_eq "its directory" "$(sc_ui get-text --hwnd "$notfound" --id IDC_NEW_PATH)" 'C:\arc\'
  sc_ui click --hwnd "$notfound" --id IDCANCEL
  sc_expect_box "missing archive box" "Error: CANTOPENSRC" --caption "Archive error!" --timeout 10
  sc_expect_eq "list after giving up" "$(sc_ui items --hwnd "$main" --id IDC_MEMBER_LIST)" ""
  expect_enabled "$main" IDC_DECOMPRESS 0
}

case $scenario in
  listing | abort | volumes | browse) "$scenario" ;;
  *) sc_fail "unknown scenario $scenario" ;;
esac

# Exit is the way out.
sc_ui click --hwnd "$main" --id IDC_EXIT
sc_expect_exit app 0 20
