#!/bin/bash
# The sample product's installation killed hard (SIGKILL of setup, of every program it
# started and of the Wine server) at random moments, over an older installation:
#  - after each kill every file the installation writes is absent, the old version or the
#    complete new one; the INI files keep whole lines only (the whole-file editor's must;
#    for those written through the profile functions the result is logged);
#  - a second, complete installation then succeeds and leaves the same machine as an
#    uninterrupted one, without a temporary file of the killed run;
#  - or, after moments 1 and 2 of every four, the killed run's record is undone instead
#    (SETUP.EXE /u= /q, or setuppack uninstall of the prefix), run again while it exits 2:
#    exit 0 leaves the files and the registry entries as they were before the installation
#    (but for the files the script's deletion pattern removed, which the undo lists),
#    a refusal comes only where the kill came before the record, and no temporary file of
#    the installation or the undo is left.
# KILL_MOMENTS (default 3) kills are tried; KILL_SEED makes a run repeatable. Every even
# moment is aimed at the file work itself, at a step that the uninterrupted installation
# showed: a write through a temporary file (a copy, an INI file's save), an open of an INI
# file that the profile functions rewrite in place, the registration editor's reading of
# the patched .REG file. Where the kernel lets the watcher hold opens (root), the
# installation is stopped at one of that step's opens, so the kill lands inside the step
# however short it is; otherwise, and for copies also, after a random delay within the
# step's length. Of the other moments, half are drawn from the whole run, half from the
# working part (after the personalization dialog). Each moment's phase (what the disk and
# the processes showed when the installation was stopped) is logged and counted. With
# KILL_AIM (kinds of file work) every moment is aimed, at those.
set -euo pipefail
SC_NAME=${SC_NAME:-kill_install}
: "${KILL_MOMENTS:=3}"
: "${KILL_SEED:=$(( $(date +%s) % 32768 ))}"
: "${KILL_AIM:=}"  # only aimed moments, at these kinds (copy ini-save profile-write reg-merge)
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

# The INI files the installation edits. WIN.INI's repeatable lines go through the
# whole-file editor: every line is one of the old or the new file. SYSTEM.INI, TYX.INI and
# the script's INI file get the profile functions applied to a copy that then replaces the
# file: no line is cut short, but a value set on the way to the final one may be seen. The
# bootstrap's locator file is rewritten in place by the profile functions: what is seen
# there is logged.
whole_file_inis="C/windows/win.ini"
replaced_inis="C/windows/system.ini C/windows/TYX.INI C/windows/QUORREAD.INI"
profile_inis="C/windows/~QUORVIN.TMP"
all_inis="$whole_file_inis $replaced_inis $profile_inis"

watcher="$QUORVIN_ROOT/tests/setup/app/fullinstall/kill_watch.py"
# start_watch LOG [TRIGGER DELAY_MS]: the file-event watcher in the background, once ready.
start_watch() {
  python3 "$watcher" watch "$WINEPREFIX/drive_c" "$@" &
  watch_pid=$!
  local end=$((SECONDS + 30))
  until [ "$(head -n 1 "$1" 2>/dev/null)" == ready ]; do
    [ $SECONDS -lt $end ] && kill -0 "$watch_pid" 2>/dev/null || sc_fail "the file-event watcher did not start"
    sleep 0.1
  done
}
stop_watch() { kill "$watch_pid" 2>/dev/null || true; wait "$watch_pid" 2>/dev/null || true; }

# --- The uninterrupted installation: its timeline, its file events and the machine it leaves.
start_watch "$SC_DIR/reference.events"
drive "$SC_DIR/reference.log" || sc_fail "the uninterrupted installation failed: $(cat "$SC_DIR/reference.log")"
stop_watch
state "$SC_DIR/new"
python3 "$watcher" targets "$SC_DIR/reference.events" >"$SC_DIR/targets"
[ -s "$SC_DIR/targets" ] || sc_fail "no file work seen in the uninterrupted installation"
sc_log "aimed moments to draw from: $(awk '{print $1}' "$SC_DIR/targets" | sort | uniq -c | tr -s ' \n' ' ')"
mkdir "$SC_DIR/new-ini"
for f in $all_inis; do cp "$WINEPREFIX/drive_c/${f#C/}" "$SC_DIR/new-ini/"; done
start=$(awk '$1=="start"{print $2}' "$SC_DIR/reference.log")
work=$(awk '$1=="personalization"{print $2}' "$SC_DIR/reference.log")
final=$(awk '$1=="final"{print $2}' "$SC_DIR/reference.log")
sc_log "uninterrupted: $(( (final - start) )) ms, working part $(( final - work )) ms"
# Its drive stays for a look at what a temporary file of a killed run was becoming.
end_wine
mv "$WINEPREFIX/drive_c" "$SC_DIR/new-drive"
restore_prefix
state "$SC_DIR/old"

# The files the installation writes: those that differ between the two states.
written=$({ diff "$SC_DIR/old/files" "$SC_DIR/new/files" || true; } |
          sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u)
[ -n "$written" ] || sc_fail "the installation changed no file"

# Lines of an INI file, CR LF removed, one per line.
ini_lines() { tr -d '\r' <"$1" | sed -e '$a\'; }

# moment_fail TEXT: a failed check of this moment, logged and counted; the moments go on
# and the scenario fails at the end.
moment_fail() {
  echo "$1" >>"$SC_DIR/failures"
  sc_log "FAILED: $1"
}

# check_after_kill N: the state right after kill N. Sets files_done and done_names (the
# installed files outside the temporary directory that are as an uninterrupted installation
# leaves them), files_all, and ini_phase (mid-rewrite: an INI file written through the
# profile functions held a line of neither version; settings: one held whole lines of both).
check_after_kill() {
  local n=$1 f sum old new kind seen
  drive_files >"$SC_DIR/kill$n.files"
  seen="" files_done=0 files_all=0 ini_phase="" done_names=""
  while IFS= read -r f; do
    sum=$(checksum_of "$SC_DIR/kill$n.files" "$f")
    old=$(checksum_in "$SC_DIR/old" "$f")
    new=$(checksum_in "$SC_DIR/new" "$f")
    case " $all_inis " in *" $f "*) continue ;; esac
    if [ -z "$sum" ]; then kind=absent
    elif [ "$sum" == "$old" ]; then kind=old
    elif [ "$sum" == "$new" ]; then kind=new
    else kind=other; moment_fail "kill $n: $f is neither absent, the old file nor the new one"
    fi
    [ "$kind" != absent ] || [ -z "$old" ] || [ -z "$new" ] || moment_fail "kill $n: the old $f is gone"
    [ "$kind" != new ] || seen="$seen ${f##*/}"
    case $f in
      C/users/*/Temp/*) ;;
      *) files_all=$((files_all + 1))
         [ "$sum" != "$new" ] || { files_done=$((files_done + 1)); done_names="$done_names ${f##*/}"; } ;;
    esac
  done <<<"$written"
  for f in $all_inis; do
    local file="$WINEPREFIX/drive_c/${f#C/}" before="$SC_DIR/pristine/drive_c/${f#C/}" known="$SC_DIR/known-lines"
    [ -e "$file" ] || continue
    { ini_lines "$before" 2>/dev/null || true; ini_lines "$SC_DIR/new-ini/${f##*/}"; } | sort -u >"$known"
    local size other line cut=""
    size=$(stat -c %s "$file")
    other=$(ini_lines "$file" | sort -u | comm -23 - "$known")
    # A line cut short is the beginning of a line of either version.
    while IFS= read -r line; do
      if [ -n "$line" ] && awk -v l="$line" 'index($0, l) == 1 { f = 1 } END { exit !f }' "$known"; then
        cut="$cut[$line]"
      fi
    done <<<"$other"
    if [ "$size" -gt 65534 ] || [ -n "$cut" ] || [ "$(tr -d '\r\n\t -~' <"$file" | wc -c)" -gt 0 ]; then
      case " $profile_inis " in
        *" $f "*) sc_log "kill $n: $f (profile functions, in place) is cut: $cut (size $size)"
                  ini_phase=mid-rewrite ;;
        *) moment_fail "kill $n: $f is cut or unreadable: $cut (size $size)" ;;
      esac
    elif [ -n "$other" ]; then
      case " $whole_file_inis " in
        *" $f "*) moment_fail "kill $n: $f has a line of neither version: [$(head -n 3 <<<"$other")]" ;;
        *) sc_log "kill $n: $f holds a value set on the way: [$(head -n 3 <<<"$other" | tr '\n' ' ')]" ;;
      esac
    fi
    if cmp -s "$file" "$before"; then
      seen="$seen ${f##*/}:old"
    else
      seen="$seen ${f##*/}:changed"
      case " $whole_file_inis " in
        *" $f "*) ;;
        *) cmp -s "$file" "$SC_DIR/new-ini/${f##*/}" || : "${ini_phase:=settings}" ;;
      esac
    fi
  done
  sc_log "kill $n: new files:${seen:- none}"
}

# phase_of EDITOR: what the installation was doing when it was stopped, from the disk after
# check_after_kill: a write through a temporary file in progress (named by the new file it
# is the beginning of), the registration editor running (EDITOR non-empty), the profile
# functions' INI settings, or else where the file work stood. Several may hold at once.
phase_of() {
  local t size folder f match parts="" details=""
  while IFS= read -r t; do
    [ -n "$t" ] || continue
    size=$(stat -c %s "$WINEPREFIX/drive_c/$t")
    folder=$(dirname "$t") match=""
    if [ "$size" -eq 0 ]; then
      parts="$parts+temp-created" details="$details C/$t:0"
      continue
    fi
    # Beside its target first; a file that is moved on after its copy sits elsewhere.
    for f in "$SC_DIR/new-drive/$folder"/* $(sed 's|^C/||' <<<"$written" | sed "s|^|$SC_DIR/new-drive/|"); do
      [ "$size" -gt 0 ] && [ -f "$f" ] && cmp -s -n "$size" "$WINEPREFIX/drive_c/$t" "$f" && { match=${f##*/}; break; }
    done
    # A file that matches no new file's beginning but starts as an INI file does is an INI
    # file written on the way to its final text.
    [ -n "$match" ] || [ "$(head -c 1 "$WINEPREFIX/drive_c/$t")" != "[" ] || match="(an INI file).INI"
    case ${match^^} in
      *.INI) parts="$parts+ini-save" ;;
      *.REG) parts="$parts+reg-write" ;;
      *) case $folder in users/*/Temp) parts="$parts+bootstrap-write" ;; *) parts="$parts+copy" ;; esac ;;
    esac
    details="$details C/$t=${match:-?}:$size"
  done < <(cd "$WINEPREFIX/drive_c" && find . -type f -iname '~qv????.tmp' | sed 's|^\./||')
  [ -z "$1" ] || parts="$parts+reg-merge"
  [ -z "$ini_phase" ] || parts="$parts+ini-$ini_phase"
  if [ -z "$parts" ]; then
    if [ "$files_done" -eq 0 ]; then parts=+before-files
    elif [ "$files_done" -eq "$files_all" ]; then parts=+after-files
    else parts=+between-files details="$details done:$done_names"
    fi
  fi
  echo "${parts#+} ($files_done of $files_all files done;${details:- no temporary file})"
}

# editor_running: whether a registration editor of this prefix runs.
editor_running() {
  local p
  for p in $(prefix_pids); do
    grep -qi 'regedit' "/proc/$p/cmdline" 2>/dev/null && { echo yes; return 0; }
  done
  return 0
}

# keep_differences N: the files that differ after the installation that followed kill N,
# both versions, and the kill's logs, kept beside the scenario's other failure evidence;
# the differences of text files shown.
keep_differences() {
  local keep="${QUORVIN_BUILD:-${TMPDIR:-/tmp}}/scenario-failures/$SC_NAME-kill$1" f
  rm -rf "$keep"
  mkdir -p "$keep"
  cp "$SC_DIR/kill$1".* "$SC_DIR/again$1.log" "$SC_DIR/reference.events" "$keep/" 2>/dev/null || true
  { diff "$SC_DIR/new/files" "$SC_DIR/again$1/files" || true; } | sed -n 's/^[<>] [0-9a-f]*  C\///p' | sort -u |
    while IFS= read -r f; do
      mkdir -p "$keep/uninterrupted/$(dirname "$f")" "$keep/after-kill/$(dirname "$f")"
      cp "$SC_DIR/new-drive/$f" "$keep/uninterrupted/$f" 2>/dev/null || true
      cp "$WINEPREFIX/drive_c/$f" "$keep/after-kill/$f" 2>/dev/null || true
      diff -a "$keep/uninterrupted/$f" "$keep/after-kill/$f" | head -n 40 >&2 || true
    done
  sc_log "kept in $keep"
}

# undone_by N: what undoes the record of kill N: SETUP.EXE /u= /q after moment 1 of every
# four, setuppack uninstall after moment 2; "" where a second installation follows instead.
undone_by() {
  case $(($1 % 4)) in
    1) echo "SETUP.EXE /u=" ;;
    2) echo "setuppack uninstall" ;;
  esac
}

# undo_once N ROUND: one run of kill N's undo; its output (or log) kept as undoN-ROUND.log
# with the scenario's timelines, its exit code in undo_exit.
undo_once() {
  local n=$1 round=$2 out="$SC_DIR/undo$1-$2.log" log
  undo_exit=0
  if [ "$(undone_by "$n")" == "SETUP.EXE /u=" ]; then
    log=$(sc_unixpath 'C:\UNDO.LOG')
    timeout -k 5 120 wine "$(sc_unixpath "$DIST\\SETUP.EXE")" "/u=$dest\\INSTALL.LOG" /q '/log=C:\UNDO.LOG' \
      </dev/null >/dev/null 2>&1 || undo_exit=$?
    end_wine
    mv "$log" "$out" 2>/dev/null || echo "no log" >"$out"
  else
    HOME="$SC_DIR/home" "$OUT/bin/setuppack" uninstall "$dest\\INSTALL.LOG" --wine-prefix "$WINEPREFIX" \
      >"$out" 2>&1 || undo_exit=$?
  fi
}

# left_temporaries: the temporary files of the installation's and the undo's writes left
# anywhere in the prefix; the bootstrap's, in the temporary directory that it never cleans,
# are not the installation's.
left_temporaries() {
  (cd "$WINEPREFIX" && find . \( -iname '~qv????.tmp' -o -name '.setuppack-*.tmp' \) -not -ipath './drive_c/users/*/Temp/*' |
     sed 's|^\./||')
}

# undone_files DIR: the files of state DIR, but for those that belong to no installation:
# the temporary directory (the bootstrap's files, the uninstall's log) and its locator file.
undone_files() { grep -avE '  C/(users/[^/]*/Temp/|windows/~QUORVIN\.TMP$)' "$1/files" || true; }

# reported_removal N NAME: whether kill N's undo named NAME as a file the installation
# removed (a deletion pattern of the script), which the undo lists and does not bring back.
reported_removal() {
  grep -ahiE '"listed"|not brought back' "$SC_DIR/undo$1"-*.log 2>/dev/null | grep -qiF "$2"
}

# undo_after_kill N: the record of the installation that kill N stopped undone, again while
# the undo exits 2 (three times at most): exit 0 leaves the machine as before the
# installation, a refusal (exit 1) comes only without a record and then nothing changed, a
# failure that remains said why; no temporary file is left.
undo_after_kill() {
  local n=$1 how round had=no differences left
  how=$(undone_by "$n")
  [ ! -f "$(sc_unixpath "$dest\\INSTALL.LOG")" ] || had=yes
  for round in 1 2 3; do
    undo_once "$n" "$round"
    [ "$undo_exit" -eq 2 ] || break
  done
  state "$SC_DIR/undo$n"
  differences=$({ diff <(undone_files "$SC_DIR/old") <(undone_files "$SC_DIR/undo$n") || true
                  diff "$SC_DIR/old/registry" "$SC_DIR/undo$n/registry" || true; } | grep '^[<>]' || true)
  # A file gone that the undo reported as removed by the installation's deletion pattern is
  # the uninstall's documented departure, not a difference.
  local line others=""
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    if [ "${line:0:1}" == "<" ] && reported_removal "$n" "${line##*/}"; then
      sc_log "kill $n: ${line##*/} was removed by the installation's deletion pattern; $how lists it"
    else
      others+="$line"$'\n'
    fi
  done <<<"$differences"
  differences=${others%$'\n'}
  sc_log "kill $n: $how exited $undo_exit after $round runs (record: $had)${differences:+; differences:
$differences}"
  case $undo_exit in
    0) [ -z "$differences" ] || moment_fail "kill $n: $how exited 0, but the machine is not as before the installation" ;;
    1) [ "$had" == no ] || moment_fail "kill $n: $how refused the record: $(tail -n 3 "$SC_DIR/undo$n-$round.log")"
       [ -z "$differences" ] || moment_fail "kill $n: the installation changed the machine before its record" ;;
    2) moment_fail "kill $n: $how still exits 2 after $round runs: $(tail -n 5 "$SC_DIR/undo$n-$round.log")" ;;
    *) moment_fail "kill $n: $how exited $undo_exit: $(tail -n 5 "$SC_DIR/undo$n-$round.log")" ;;
  esac
  left=$(left_temporaries)
  [ -z "$left" ] || moment_fail "kill $n: temporary files are left after $how: $left"
}

# --- The kills.
aimed_kinds=$(awk '{print $1}' "$SC_DIR/targets" | awk '!seen[$0]++' |
              { [ -z "$KILL_AIM" ] && cat || grep -xF "$(tr ' ' '\n' <<<"$KILL_AIM")"; } || true)
[ -n "$aimed_kinds" ] || sc_fail "nothing to aim at of the kinds $KILL_AIM"
aimed_count=$(wc -w <<<"$aimed_kinds")
: >"$SC_DIR/phases"
: >"$SC_DIR/held"
for n in $(seq 1 "$KILL_MOMENTS"); do
  if [ -n "$KILL_AIM" ] || [ $((n % 2)) -eq 0 ]; then
    # Aimed: the kinds of file work in turn; within a kind the files it writes in turn, and
    # a random one of the steps that write that file.
    if [ -n "$KILL_AIM" ]; then aimed=$((n - 1)); else aimed=$((n / 2 - 1)); fi
    kind=$(sed -n "$((aimed % aimed_count + 1))p" <<<"$aimed_kinds")
    files=$(awk -v k="$kind" '$1==k {print $4}' "$SC_DIR/targets" | awk '!seen[$0]++')
    file=$(sed -n "$((aimed / aimed_count % $(wc -l <<<"$files") + 1))p" <<<"$files")
    steps=$(awk -v k="$kind" -v f="$file" '$1==k && $4==f' "$SC_DIR/targets")
    target=$(sed -n "$((RANDOM % $(wc -l <<<"$steps") + 1))p" <<<"$steps")
    read -r _ trigger window what <<<"$target"
    delay=$((window > 0 ? RANDOM % window : 0))
    start_watch "$SC_DIR/kill$n.events" "$trigger" "$delay"
    ( drive "$SC_DIR/kill$n.log" ) &
    driver=$!
    while kill -0 "$watch_pid" 2>/dev/null && kill -0 "$driver" 2>/dev/null; do sleep 0.05; done
    stop_watch
    if [ "$window" -eq 0 ] && grep -q stopped "$SC_DIR/kill$n.events"; then echo "$kind" >>"$SC_DIR/held"; fi
    aim="aimed at $kind of $what ($trigger$([ "$window" -eq 0 ] || echo " + $delay ms"))"
  else
    ( drive "$SC_DIR/kill$n.log" ) &
    driver=$!
    if [ $((n % 4)) -eq 3 ]; then
      delay=$(( work - start + RANDOM * (final - work) / 32768 ))
    else
      delay=$(( RANDOM * (final - start) / 32768 ))
    fi
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    pids=$(prefix_pids)
    [ -z "$pids" ] || kill -STOP $pids 2>/dev/null || true
    aim="at $delay ms"
  fi
  editor=$(editor_running)
  kill_everything "$driver"
  events=$(awk '{printf "%s ", $1}' "$SC_DIR/kill$n.log")
  sc_log "kill $n $aim, after: $events"
  check_after_kill "$n"
  phase=$(phase_of "$editor")
  sc_log "kill $n phase: $phase"
  echo "${phase%% *}" >>"$SC_DIR/phases"

  if [ -n "$(undone_by "$n")" ]; then
    undo_after_kill "$n"
  elif drive "$SC_DIR/again$n.log"; then
    state "$SC_DIR/again$n"
    diff "$SC_DIR/new/files" "$SC_DIR/again$n/files" >&2 || {
      keep_differences "$n"
      moment_fail "kill $n: the installation after it left other files than an uninterrupted one"
    }
    diff "$SC_DIR/new/registry" "$SC_DIR/again$n/registry" >&2 ||
      moment_fail "kill $n: the installation after it left other registry entries"
    # The record the killed run began and the second one continued is still a record.
    HOME="$SC_DIR/home" "$OUT/bin/setuppack" uninstall "$dest\\INSTALL.LOG" --wine-prefix "$WINEPREFIX" \
      --dry-run >"$SC_DIR/again$n.undo" 2>&1 ||
      moment_fail "kill $n: the record after it is refused: $(cat "$SC_DIR/again$n.undo")"
  else
    moment_fail "kill $n: the installation after it failed: $(cat "$SC_DIR/again$n.log")"
  fi
  restore_prefix
done
sc_log "phases of the $KILL_MOMENTS kills: $(sort "$SC_DIR/phases" | uniq -c | tr -s ' \n' ' ')"
sc_log "aimed kills held inside their step: $(wc -l <"$SC_DIR/held") ($(sort "$SC_DIR/held" | uniq -c | tr -s ' \n' ' '))"
# The run's timelines and file events stay for a look after the run.
logs="${QUORVIN_BUILD:-${TMPDIR:-/tmp}}/$SC_NAME-logs"
rm -rf "$logs" && mkdir -p "$logs" && cp "$SC_DIR"/*.events "$SC_DIR"/*.log "$SC_DIR/targets" "$logs/" 2>/dev/null || true
sc_log "timelines and file events kept in $logs"
[ ! -s "$SC_DIR/failures" ] || sc_fail "$(wc -l <"$SC_DIR/failures") failed checks in $KILL_MOMENTS kills:
$(cat "$SC_DIR/failures")"
sc_log "all $KILL_MOMENTS kills passed"
