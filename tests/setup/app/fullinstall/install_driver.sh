# Sourced by the interrupted-installation scenarios (bash, after tests/setup/bootstrap/common.sh
# and sc_init): the sample product installed through its dialogs, answering each window as
# it comes up, with a timeline of what was answered; and the state of the machine.

INSTALL_CAPTION="Quorvin Setup"
INSTALL_EPOCH=989994030  # every member's time, as in fullinstall_e2e
: "${INSTALL_DEST:=}"      # a destination to type into the destination dialog, if set

now_ms() { date +%s%3N; }

# old_file 'C:\PATH' TEXT: a file of an older installation (TEXT and CR LF).
old_file() {
  local f
  f=$(sc_unixpath "$1")
  mkdir -p "$(dirname "$f")"
  printf '%s\r\n' "$2" >"$f"
}

# first_hwnd LIST-ARGS...: the handle of the first window the UI driver lists, if any.
first_hwnd() {
  local w
  w=$(sc_ui list "$@" --timeout 0 2>/dev/null | tr -d '\r' | sed -n '1s/^hwnd=\([^ ]*\).*/\1/p')
  [ -n "$w" ] && echo "$w"
}

# setup_dialog_with ID [CAPTION]: the handle of a setup dialog (captioned $INSTALL_CAPTION, or
# CAPTION) that has control ID, if one is up.
setup_dialog_with() {
  local hwnd
  for hwnd in $(sc_ui list --class '#32770' --caption "${2:-$INSTALL_CAPTION}" --timeout 0 2>/dev/null |
                tr -d '\r' | sed -n 's/^hwnd=\([^ ]*\).*/\1/p'); do
    sc_ui texts --hwnd "$hwnd" --timeout 0 2>/dev/null | grep -q "^$1	" && { echo "$hwnd"; return 0; }
  done
  return 1
}

# dialog_with NAME [S [CAPTION]]: waits (default 30 s) for such a dialog that has the control
# named NAME and prints its handle; 1 when none came.
dialog_with() {
  local end=$((SECONDS + ${2:-30})) id
  id=$(sc_id "$1") || return 1
  while [ $SECONDS -lt $end ]; do
    setup_dialog_with "$id" "${3:-}" && return 0
    sleep 0.1
  done
  return 1
}

# drive LOG: one installation from $DIST\SETUP.EXE; a step the UI driver could not take
# (the window went meanwhile) is tried again on the next round. Writes "EVENT MILLISECONDS
# [TEXT]" lines to LOG: start, language, agreement, destination, personalization, message
# (every other message box, answered OK), final (the closing message). Returns 0 when the
# final message came and every setup process ended, 1 when setup ended without it or after
# 150 s.
drive() {
  local log=$1 end=$((SECONDS + 150)) w box text setup_pid gone=0
  echo "start $(now_ms)" >"$log"
  timeout -k 5 140 wine "$(sc_unixpath "$DIST\\SETUP.EXE")" </dev/null >/dev/null 2>&1 &
  setup_pid=$!
  while [ $SECONDS -lt $end ]; do
    if box=$(sc_ui msgbox --timeout 0 2>/dev/null | tr -d '\r'); then
      text=$(sed -n '2,$p' <<<"$box" | tr '\n' ' ')
      sc_ui msgbox --button ok >/dev/null 2>&1 || true
      if [ "$text" == "The installation is complete. " ]; then
        echo "final $(now_ms)" >>"$log"
        wait_copy_gone "the relaunched copy" >/dev/null
        return 0
      fi
      echo "message $(now_ms) $text" >>"$log"
    elif w=$(first_hwnd --class '#32770' --caption-has 'Orvex Quorvi'); then
      sc_ui select --hwnd "$w" --id 1000 --item English >/dev/null 2>&1 &&
        sc_ui click --hwnd "$w" --id 1 >/dev/null 2>&1 && echo "language $(now_ms)" >>"$log"
    elif w=$(first_hwnd --caption "Electronic End-User License Agreement"); then
      sc_ui click --hwnd "$w" --id 1 >/dev/null 2>&1 && echo "agreement $(now_ms)" >>"$log"
    elif w=$(setup_dialog_with 216); then
      [ -z "$INSTALL_DEST" ] || sc_ui set-text --hwnd "$w" --id 216 --text "$INSTALL_DEST" >/dev/null 2>&1 || true
      sc_ui click --hwnd "$w" --id 1 >/dev/null 2>&1 && echo "destination $(now_ms)" >>"$log"
    elif w=$(setup_dialog_with 13); then
      sc_ui set-text --hwnd "$w" --id 8 --text "Ada Example" >/dev/null 2>&1 || true
      sc_ui set-text --hwnd "$w" --id 13 --text "Example Works Ltd" >/dev/null 2>&1 || true
      sc_ui click --hwnd "$w" --id 1 >/dev/null 2>&1 && echo "personalization $(now_ms)" >>"$log"
    elif ! kill -0 "$setup_pid" 2>/dev/null && [ -z "$(copy_command_lines)" ]; then
      # Seen twice, so the moment between the first start's end and its copy's start
      # does not count.
      gone=$((gone + 1))
      if [ $gone -ge 2 ]; then
        echo "ended $(now_ms)" >>"$log"
        return 1
      fi
      sleep 0.5
    else
      gone=0
    fi
    sleep 0.1
  done
  echo "timeout $(now_ms)" >>"$log"
  return 1
}

# prefix_pids: the processes of this prefix's Wine, its server included.
prefix_pids() {
  local p exe
  for p in $(ls /proc | grep -x '[0-9]*'); do
    exe=$(readlink "/proc/$p/exe" 2>/dev/null) || continue
    case $exe in *wine*) ;; *) continue ;; esac
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0  # not the last process's test result: callers run under set -e
}

# end_wine: waits (up to 20 s) for the registration editor that setup started, then ends
# the prefix's Wine (the desktop keeps the Program Manager group's folder window open, so
# the server would not end by itself); the server saves the registry as it ends.
end_wine() {
  local i p busy
  for i in $(seq 1 100); do
    busy=""
    for p in $(prefix_pids); do
      grep -qi 'regedit' "/proc/$p/cmdline" 2>/dev/null && busy=1
    done
    [ -n "$busy" ] || break
    sleep 0.2
  done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# files_of DIR: every file below DIR with its checksum, sorted by name. A shortcut records
# the times of its target and of the folders on the way, so its checksum covers only its
# texts (paths, arguments).
files_of() {
  local f
  (cd "$1" && find . -type f -print0 | sort -z | while IFS= read -r -d '' f; do
     case $f in
       *.lnk) echo "$(tr -c '[:print:]' '\n' <"$f" | grep -a '....' | sha1sum | cut -d' ' -f1)  $f" ;;
       *) sha1sum "$f" ;;
     esac
   done)
}

# drive_files: files_of the prefix's drives C and D, names starting "C/" and "D/". The
# installation record (INSTALL.LOG and its UNINSTAL folder of copies) is left out: it is a
# log of the run, its lines carry the run's times, and a run after a kill continues it.
drive_files() {
  {
    files_of "$WINEPREFIX/drive_c" | sed 's|  \./|  C/|'
    [ ! -d "$WINEPREFIX/dosdevices/d:/" ] || files_of "$WINEPREFIX/dosdevices/d:/" | sed 's|  \./|  D/|'
  } | grep -avE '  [CD]/(.*/)?(INSTALL\.LOG$|UNINSTAL/)' || true
}

# state DIR: what an installation leaves: every file of the prefix's drives C and D (name
# and checksum) and the registry entries it makes. Ends the prefix's Wine.
state() {
  mkdir -p "$1"
  drive_files >"$1/files"
  {
    sc_reg query 'HKCR\QuorvinReader.Document' /s || true
    sc_reg query 'HKCR\.pdf' || true
    sc_reg query 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Extensions' /v pdf || true
  } >"$1/registry"
  end_wine
}

# checksum_of LIST NAME: NAME's checksum in a list of files_of lines, empty when it has no
# such file (names may hold blanks).
checksum_of() { awk -v f="$2" 'substr($0, length($1) + 3) == f {print $1}' "$1"; }
# checksum_in DIR NAME: NAME's checksum in the state DIR.
checksum_in() { checksum_of "$1/files" "$2"; }
