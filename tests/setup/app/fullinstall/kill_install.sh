#!/bin/bash
# The sample product's installation killed hard (SIGKILL of setup, of every program it
# started and of the Wine server) at random moments, over an older installation:
#  - after each kill every file the installation writes is absent, the old version or the
#    complete new one; the INI files keep whole lines only (the whole-file editor's must;
#    for those written through the profile functions the result is logged);
#  - a second, complete installation then succeeds and leaves the same machine as an
#    uninterrupted one, without a temporary file of the killed run.
# KILL_MOMENTS (default 3) kills are tried; KILL_SEED makes a run repeatable. Every other
# moment is drawn from the working part (after the personalization dialog, where files,
# INI files and the registration merge are written), the rest from the whole run.
set -euo pipefail
SC_NAME=${SC_NAME:-kill_install}
: "${KILL_MOMENTS:=3}"
: "${KILL_SEED:=$(( $(date +%s) % 32768 ))}"
: "${SC_TIMEOUT:=$((300 + KILL_MOMENTS * 200))}"
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
sc_init
RANDOM=$KILL_SEED
sc_log "moments $KILL_MOMENTS, seed $KILL_SEED"

dest='C:\ORVEX\QUORREAD'

# --- An older installation: files the new one replaces, INI files it edits.
old_file "$dest\\QUORREAD.EXE" "an older viewer"
old_file "$dest\\README.TXT" "an older readme"
old_file "$dest\\DATA\\QUORVIEW.DAT" "older data"
old_file 'C:\windows\QUORREAD.INI' $'[OrvexViewer]\r\nPageUnits=1\r\nObsolete=yes\r\n[Paths]\r\nHelp=C:\\OLD.HLP'
old_file 'C:\windows\system32\TYX32.NDL' "an older type-manager library"
printf 'old\r\n' >"$(sc_unixpath 'C:\windows')/QUOR1.TMP"

setup=$(SOURCE_DATE_EPOCH=$INSTALL_EPOCH make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"

end_wine
pristine="$SC_DIR/pristine"
cp -a "$WINEPREFIX" "$pristine"

restore_prefix() {
  end_wine
  rm -rf "$WINEPREFIX"
  cp -a "$pristine" "$WINEPREFIX"
}

# Every process of this prefix's Wine (server included) and the driver's whole tree: killed
# at once with SIGKILL, until none is left.
descendants() {
  local c
  for c in $(ps -o pid= --ppid "$1" 2>/dev/null); do echo "$c"; descendants "$c"; done
}
kill_everything() {
  local driver=$1 tree pids round
  tree="$driver $(descendants "$driver")"
  kill -STOP $tree 2>/dev/null || true
  for round in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(prefix_pids)
    [ -n "$pids" ] || break
    kill -KILL $pids 2>/dev/null || true
    sleep 0.2
  done
  kill -KILL $tree 2>/dev/null || true
  wait "$driver" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  [ -z "$(prefix_pids)" ] || sc_fail "Wine processes survived the kill"
}

# The INI files the installation edits: WIN.INI's repeatable lines go through the
# whole-file editor, the rest through the profile functions: the bootstrap's locator file,
# and its copy of the script in the temporary directory, which is renamed into place whole
# and then gets the chosen language through the profile functions.
whole_file_inis="C/windows/win.ini"
profile_inis="C/windows/QUORREAD.INI C/windows/TYX.INI C/windows/system.ini C/windows/~QUORVIN.TMP
              C/users/$(id -un)/Temp/UNPACK.INI"

# --- The uninterrupted installation: its timeline and the machine it leaves.
drive "$SC_DIR/reference.log" || sc_fail "the uninterrupted installation failed: $(cat "$SC_DIR/reference.log")"
state "$SC_DIR/new"
mkdir "$SC_DIR/new-ini"
for f in $whole_file_inis $profile_inis; do cp "$WINEPREFIX/drive_c/${f#C/}" "$SC_DIR/new-ini/"; done
start=$(awk '$1=="start"{print $2}' "$SC_DIR/reference.log")
work=$(awk '$1=="personalization"{print $2}' "$SC_DIR/reference.log")
final=$(awk '$1=="final"{print $2}' "$SC_DIR/reference.log")
sc_log "uninterrupted: $(( (final - start) )) ms, working part $(( final - work )) ms"
restore_prefix
state "$SC_DIR/old"

# The files the installation writes: those that differ between the two states.
written=$({ diff "$SC_DIR/old/files" "$SC_DIR/new/files" || true; } |
          sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u)
[ -n "$written" ] || sc_fail "the installation changed no file"

# Lines of an INI file, CR LF removed, one per line.
ini_lines() { tr -d '\r' <"$1" | sed -e '$a\'; }

# check_after_kill N: the state right after kill N.
check_after_kill() {
  local n=$1 f sum old new kind seen
  drive_files >"$SC_DIR/kill$n.files"
  seen=""
  while IFS= read -r f; do
    sum=$(awk -v f="$f" '$2==f{print $1}' "$SC_DIR/kill$n.files")
    old=$(checksum_in "$SC_DIR/old" "$f")
    new=$(checksum_in "$SC_DIR/new" "$f")
    case " $whole_file_inis $profile_inis " in *" $f "*) continue ;; esac
    if [ -z "$sum" ]; then kind=absent
    elif [ "$sum" == "$old" ]; then kind=old
    elif [ "$sum" == "$new" ]; then kind=new
    else sc_fail "kill $n: $f is neither absent, the old file nor the new one"
    fi
    [ "$kind" != absent ] || [ -z "$old" ] || [ -z "$new" ] || sc_fail "kill $n: the old $f is gone"
    [ "$kind" != new ] || seen="$seen ${f##*/}"
  done <<<"$written"
  for f in $whole_file_inis $profile_inis; do
    local file="$WINEPREFIX/drive_c/${f#C/}" before="$SC_DIR/pristine/drive_c/${f#C/}" known="$SC_DIR/known-lines"
    [ -e "$file" ] || continue
    { ini_lines "$before" 2>/dev/null || true; ini_lines "$SC_DIR/new-ini/${f##*/}"; } | sort -u >"$known"
    local size partial
    size=$(stat -c %s "$file")
    partial=$(ini_lines "$file" | sort -u | comm -23 - "$known" | head -n 3)
    if [ "$size" -gt 65534 ] || [ -n "$partial" ] || [ "$(tr -d '\r\n\t -~' <"$file" | wc -c)" -gt 0 ]; then
      case " $whole_file_inis " in
        *" $f "*) sc_fail "kill $n: $f has a line of neither version: [$partial] (size $size)" ;;
        *) sc_log "kill $n: $f (profile functions) has a line of neither version: [$partial]" ;;
      esac
    fi
    cmp -s "$file" "$before" && seen="$seen ${f##*/}:old" || seen="$seen ${f##*/}:changed"
  done
  sc_log "kill $n: new files:${seen:- none}"
}

# --- The kills.
for n in $(seq 1 "$KILL_MOMENTS"); do
  if [ $((n % 2)) -eq 0 ]; then
    delay=$(( work - start + RANDOM * (final - work) / 32768 ))
  else
    delay=$(( RANDOM * (final - start) / 32768 ))
  fi
  ( drive "$SC_DIR/kill$n.log" ) &
  driver=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill_everything "$driver"
  events=$(awk '{printf "%s ", $1}' "$SC_DIR/kill$n.log")
  sc_log "kill $n at $delay ms, after: $events"
  check_after_kill "$n"

  drive "$SC_DIR/again$n.log" || sc_fail "kill $n: the installation after it failed: $(cat "$SC_DIR/again$n.log")"
  state "$SC_DIR/again$n"
  diff "$SC_DIR/new/files" "$SC_DIR/again$n/files" >&2 ||
    sc_fail "kill $n: the installation after it left other files than an uninterrupted one"
  diff "$SC_DIR/new/registry" "$SC_DIR/again$n/registry" >&2 ||
    sc_fail "kill $n: the installation after it left other registry entries"
  restore_prefix
done
sc_log "all $KILL_MOMENTS kills passed"
