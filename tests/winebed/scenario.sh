# Sourced by end-to-end scenario scripts (bash): one throw-away Wine prefix and a private X
# display per scenario, programs started in the background with time limits, the UI driver,
# path mapping, INI and registry access, screenshots, and a cleanup that always runs.
# Every wait is bounded, and the whole scenario stops itself after SC_TIMEOUT seconds, so a
# hung program fails the test instead of hanging ctest. Output read through the library
# comes without the CRs of Windows line ends, and controls may be named by their ids in the
# headers (sc_ui ... --id IDC_DEST_DIRECTORY). Usage: tests/uidriver/README.md.

SC_ROOT=${QUORVIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export QUORVIN_ROOT=$SC_ROOT
. "$SC_ROOT/tests/winebed/env.sh"
. "$SC_ROOT/tests/winebed/display.sh"

: "${SC_TIMEOUT:=200}"                   # the whole scenario, seconds (ctest sets it from the test's TIMEOUT)
: "${SC_PROGRAM_TIMEOUT:=120}"           # one started program, seconds
: "${SC_SCREEN:=1024x768x24}"
: "${SC_UIDRIVER:=${QUORVIN_OUT:-$SC_ROOT/out}/win/tools/uidriver.exe}"
# The control ids by name, generated from the headers by the Windows build.
: "${SC_CONTROL_IDS:=${QUORVIN_BUILD:-$SC_ROOT/build/win}/tests/winebed/control_ids.sh}"
SC_NAME=${SC_NAME:-$(basename "$0" .sh)}
declare -gA SC_PIDS=()
SC_RC=0

sc_log() { echo "[$SC_NAME $SECONDS s] $*" >&2; }

sc_fail() {
  echo "FAIL [$SC_NAME]: $*" >&2
  exit 1
}

# sc_expect_eq WHAT ACTUAL EXPECTED
sc_expect_eq() {
  [ "$2" == "$3" ] || sc_fail "$1: got [$2], expected [$3]"
}

# sc_on_error STATUS: the ERR trap: the failing command and the calls it was in.
sc_on_error() {
  local i calls=""
  for ((i = 1; i < ${#FUNCNAME[@]}; i++)); do
    calls+=" < ${FUNCNAME[i]} (${BASH_SOURCE[i]##*/}:${BASH_LINENO[i - 1]})"
  done
  echo "[$SC_NAME] failed (exit $1): $BASH_COMMAND$calls" >&2
}

sc_init() {
  [ -f "$QUORVIN_WINE_TEMPLATE/.ready" ] || "$SC_ROOT/tests/winebed/make-template" || sc_fail "no template prefix"
  [ -f "$SC_UIDRIVER" ] || sc_fail "no UI driver at $SC_UIDRIVER (build first)"
  SC_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-sc.XXXXXX") || sc_fail "mktemp"
  trap sc_cleanup EXIT
  # A command that ends the scenario through `set -e` says which it was, and the calls it
  # was in, instead of ending it without a word.
  set -o errtrace
  trap 'sc_on_error $?' ERR
  trap 'echo "[$SC_NAME] stopped by a signal (scenario limit SC_TIMEOUT=$SC_TIMEOUT s)" >&2; exit 124' TERM INT HUP
  : "${SC_OUTPUT:=$SC_DIR/output}"
  mkdir -p "$SC_OUTPUT"
  export WINEPREFIX="$SC_DIR/pfx" HOME="$SC_DIR/pfx/home"
  cp -a "$QUORVIN_WINE_TEMPLATE/." "$WINEPREFIX/" || sc_fail "cannot copy the template prefix"
  # A private display by default: fixed screen size, nothing on a developer's desktop.
  # SC_USE_DISPLAY=1 keeps the current one, to watch a scenario.
  if [ "${SC_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
    unset DISPLAY
    quorvin_start_private_display "$SC_SCREEN" || sc_fail "no X display"
  fi
  # The watchdog polls rather than sleeps in one piece, so it ends soon after the scenario
  # and holds none of ctest's pipes. bash runs the TERM trap only once the command in the
  # foreground returns; if that is a Windows program, ending the session makes it return.
  (
    i=0
    while [ $i -lt "$SC_TIMEOUT" ] && kill -0 $$ 2>/dev/null; do sleep 1; i=$((i + 1)); done
    kill -TERM $$ 2>/dev/null || exit 0
    i=0
    while [ $i -lt 50 ] && kill -0 $$ 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
    kill -0 $$ 2>/dev/null && wineserver -k
  ) </dev/null >/dev/null 2>&1 &
  SC_WATCHDOG=$!
}

sc_cleanup() {
  local rc=$?
  set +e
  trap - EXIT TERM INT HUP ERR
  if [ $rc -ne 0 ] && [ -n "${WINEPREFIX:-}" ]; then
    # What was on the screen when it failed is the first thing one wants to see.
    local keep="${QUORVIN_BUILD:-${TMPDIR:-/tmp}}/scenario-failures"
    mkdir -p "$keep"
    echo "[$SC_NAME] windows at the failure:" >&2
    sc_ui list --timeout 0 >&2 || true
    sc_ui screenshot "$(sc_winpath "$keep/$SC_NAME.png")" >/dev/null 2>&1 && echo "[$SC_NAME] screenshot: $keep/$SC_NAME.png" >&2
    echo "[$SC_NAME] programs of the prefix at the failure:" >&2
    sc_prefix_processes >&2
    if [ -s "$SC_DIR/silent-driver" ]; then
      echo "[$SC_NAME] UI driver runs that ended without a word:" >&2
      cat "$SC_DIR/silent-driver" >&2
    fi
    local id
    for id in "${!SC_PIDS[@]}"; do
      [ -s "$SC_DIR/$id.out" ] && { echo "[$SC_NAME] stdout of $id:" >&2; cat "$SC_DIR/$id.out" >&2; }
      [ -s "$SC_DIR/$id.err" ] && { echo "[$SC_NAME] stderr of $id:" >&2; cat "$SC_DIR/$id.err" >&2; }
    done
  fi
  local pid
  for pid in "${SC_PIDS[@]}" ${SC_WATCHDOG:-}; do kill "$pid" 2>/dev/null; done
  if [ -n "${WINEPREFIX:-}" ]; then timeout 20 wineserver -k 2>/dev/null; timeout 20 wineserver -w 2>/dev/null; fi
  quorvin_stop_display
  [ -n "${SC_DIR:-}" ] && rm -rf "$SC_DIR"
  exit $rc
}

# sc_prefix_processes: pid, state and command line of every process of this scenario's prefix.
sc_prefix_processes() {
  local d
  for d in /proc/[0-9]*; do
    { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    ps -ww -o pid=,stat=,args= -p "${d#/proc/}" || true
  done
}

# sc_start ID [--timeout SECONDS] PROGRAM [ARGS...]: starts a Windows program (a Linux path or
# a Windows path) in the background; its stdout and stderr go to files (sc_output, sc_errors).
sc_start() {
  local id=$1 limit=$SC_PROGRAM_TIMEOUT
  shift
  if [ "$1" == "--timeout" ]; then limit=$2; shift 2; fi
  [ -z "${SC_PIDS[$id]:-}" ] || sc_fail "sc_start: $id was started already"
  timeout -k 5 "$limit" wine "$@" </dev/null >"$SC_DIR/$id.out" 2>"$SC_DIR/$id.err" &
  SC_PIDS[$id]=$!
}

sc_running() { kill -0 "${SC_PIDS[$1]}" 2>/dev/null; }

# sc_wait ID [SECONDS]: waits for the program's end; SC_RC and the return status are its exit
# code, 124 when it had to be killed. Scripts under set -e write `sc_wait x || true`.
sc_wait() {
  local id=$1 limit=${2:-60} pid=${SC_PIDS[$1]:-} killed=0
  [ -n "$pid" ] || sc_fail "sc_wait: nothing started as $id"
  local end=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    sc_log "$id still runs after $limit s; killing it"
    kill "$pid" 2>/dev/null
    killed=1
  fi
  SC_RC=0
  wait "$pid" || SC_RC=$?
  [ $killed -eq 0 ] || SC_RC=124
  return $SC_RC
}

# sc_expect_exit ID CODE [SECONDS]
sc_expect_exit() {
  sc_wait "$1" "${3:-60}" || true
  [ "$SC_RC" -eq "$2" ] || sc_fail "$1 exited with $SC_RC, expected $2"
}

# sc_output ID, sc_errors ID: what the program wrote, without CRs.
sc_output() { tr -d '\r' <"$SC_DIR/$1.out"; }
sc_errors() { tr -d '\r' <"$SC_DIR/$1.err"; }

# sc_id NAME: the number of a control id named in the headers (IDC_..., or the system's
# IDOK, IDCANCEL, cmb13); a number is printed as it is.
declare -gA SC_IDS=()
[ ! -f "$SC_CONTROL_IDS" ] || . "$SC_CONTROL_IDS"
sc_id() {
  if [[ $1 =~ ^-?[0-9]+$|^0[xX][0-9a-fA-F]+$ ]]; then
    echo "$1"
  elif [ -n "${SC_IDS[$1]:-}" ]; then
    echo "${SC_IDS[$1]}"
  elif [ ${#SC_IDS[@]} -eq 0 ]; then
    echo "sc_id: no control id table at $SC_CONTROL_IDS (build the Windows tree)" >&2
    return 2
  else
    echo "sc_id: unknown control id $1" >&2
    return 2
  fi
}

# sc_ui_raw COMMAND [options...]: runs the UI driver in the scenario's prefix (see
# README.md) and passes its output on as it is; --id takes a name as well as a number.
sc_ui_raw() {
  local args=() id
  while [ $# -gt 0 ]; do
    if [ "$1" == "--id" ] && [ $# -ge 2 ]; then
      id=$(sc_id "$2") || return 2
      args+=(--id "$id")
      shift 2
    else
      args+=("$1")
      shift
    fi
  done
  # The driver says why whenever it fails. A run that ends with no word of its own was ended
  # by Wine: when Wine could not set up the process's first thread, nothing of the driver
  # ran and the command runs again; otherwise only a command that reads, waits or sets a
  # value to the same end does. Each such run is noted with what Wine's error channel said
  # (kept apart from the driver's words), and the output passed on is the last run's.
  local out err wine_err rc tries=0 wine_line='^\([0-9a-f]\{4\}:\)\?\(err\|fixme\|warn\|trace\):'
  out=$(mktemp "${SC_DIR:-${TMPDIR:-/tmp}}/uidriver-out.XXXXXX")
  err=$(mktemp "${SC_DIR:-${TMPDIR:-/tmp}}/uidriver-err.XXXXXX")
  wine_err="$err.wine"
  while :; do
    rc=0
    WINEDEBUG=-all,err+all timeout -k 5 120 wine "$SC_UIDRIVER" "${args[@]}" </dev/null >"$out" 2>"$wine_err" || rc=$?
    grep -v "$wine_line" "$wine_err" >"$err" || true
    [ $rc -ne 0 ] && [ ! -s "$err" ] || break
    # Kept for the clean-up, which prints the list when the scenario fails.
    [ -z "${SC_DIR:-}" ] || echo "[$SC_NAME $SECONDS s] the UI driver ended with $rc and said nothing: ${args[*]}$(
      grep "$wine_line" "$wine_err" | head -n 20 | sed 's/^/\n  Wine: /' || true)" >>"$SC_DIR/silent-driver"
    tries=$((tries + 1))
    if [ $tries -gt 2 ] || ! { grep -q ':virtual_alloc_first_teb ' "$wine_err" || sc_ui_repeatable "${args[0]}"; }; then
      echo "[$SC_NAME] the UI driver ended with $rc and said nothing: ${args[*]}" >&2
      break
    fi
  done
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err" "$wine_err"
  return $rc
}

# sc_ui_repeatable COMMAND: whether running the driver's COMMAND twice does what once does.
sc_ui_repeatable() {
  case $1 in
    list | find | wait | wait-gone | children | texts | get-text | items | selected | checked | \
      foreground | screenshot | profile-get | profile-set | profile-delete) return 0 ;;
    *) return 1 ;;
  esac
}

# sc_ui COMMAND [options...]: sc_ui_raw without CRs (a control's text keeps its CR LF only
# through sc_ui_raw); the status is the driver's.
sc_ui() {
  sc_ui_raw "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# sc_expect_box WHAT TEXT [--caption C | --caption-not C] [--button B] [--timeout S]
# [--screenshot NAME]: the next message box shows TEXT (and that caption, or not that one);
# it is answered with B (default ok). The box is waited for S seconds (default 30) and, with
# --screenshot, photographed before it is answered.
sc_expect_box() {
  local what=$1 text=$2 caption="" caption_not="" button=ok limit=30 shot="" box
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --caption) caption=$2 ;;
      --caption-not) caption_not=$2 ;;
      --button) button=$2 ;;
      --timeout) limit=$2 ;;
      --screenshot) shot=$2 ;;
      *) sc_fail "sc_expect_box: unknown option $1" ;;
    esac
    shift 2
  done
  box=$(sc_ui msgbox --timeout "$limit") || sc_fail "$what: no message box within $limit s"
  [ -z "$shot" ] || sc_screenshot "$shot" >/dev/null
  [ -z "$caption" ] || sc_expect_eq "$what: caption" "$(sed -n 1p <<<"$box")" "$caption"
  [ -z "$caption_not" ] || [ "$(sed -n 1p <<<"$box")" != "$caption_not" ] || sc_fail "$what: the box has the caption [$caption_not]"
  sc_expect_eq "$what: text" "$(sed -n '2,$p' <<<"$box")" "$text"
  sc_ui msgbox --button "$button" >/dev/null
}

# sc_expect_msgbox WHAT CAPTION TEXT BUTTON [SECONDS]: the older form of sc_expect_box
# (CAPTION "*" takes any); kept for scripts that use it.
sc_expect_msgbox() {
  local caption=()
  [ "$2" == "*" ] || caption=(--caption "$2")
  sc_expect_box "$1" "$3" "${caption[@]}" --button "$4" --timeout "${5:-30}"
}

# sc_expect_no_msgbox WHAT: no message box is open now.
sc_expect_no_msgbox() {
  if sc_ui msgbox --timeout 0 >/dev/null 2>&1; then sc_fail "$1: a message box is open"; fi
}

# sc_dummy ID --class CLASS [--caption TEXT] [--hidden] [--seconds N]: a stand-in window,
# running once sc_dummy returns; its event lines (activated, closed) are in sc_output ID.
sc_dummy() {
  local id=$1
  shift
  sc_start "$id" "$SC_UIDRIVER" dummy "$@"
  local end=$((SECONDS + 20))
  until [ -s "$SC_DIR/$id.out" ]; do
    sc_running "$id" || sc_fail "dummy $id ended: $(sc_errors "$id")"
    [ $SECONDS -lt $end ] || sc_fail "dummy $id did not start"
    sleep 0.05
  done
}

# sc_winpath PATH: the Windows path of a Linux path (C:\... inside the prefix's drive C,
# Z:\... elsewhere).
sc_winpath() {
  local p
  p=$(realpath -m "$1")
  local c
  c=$(realpath -m "$WINEPREFIX/drive_c")
  if [ "$p" == "$c" ] || [ "${p#"$c"/}" != "$p" ]; then
    p="C:${p#"$c"}"
  else
    p="Z:$p"
  fi
  p=${p//\//\\}
  [ "${#p}" -eq 2 ] && p="$p\\"
  echo "$p"
}

# sc_unixpath 'C:\DIR\FILE': the Linux path in the prefix. Existing names are found without
# regard to case, as Windows finds them; missing ones are kept as written.
sc_unixpath() {
  local w=${1//\\//}
  local drive=${w:0:1}
  local path="$WINEPREFIX/dosdevices/${drive,,}:" part match parts
  IFS=/ read -r -a parts <<<"${w:2}"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    if [ ! -e "$path/$part" ] && [ -d "$path" ]; then
      match=$(ls -A "$path" | grep -ixF -m1 -- "$part") || true
      [ -n "$match" ] && part=$match
    fi
    path="$path/$part"
  done
  echo "$path"
}

# sc_put SOURCE 'C:\DIR\NAME': copies a file into the prefix, making directories.
sc_put() {
  local dest
  dest=$(sc_unixpath "$2")
  mkdir -p "$(dirname "$dest")" && cp "$1" "$dest"
}

# sc_ini_get FILE SECTION [KEY], sc_ini_set FILE SECTION KEY VALUE, sc_ini_delete FILE
# SECTION [KEY]: through the profile functions, as the programs see the file (WIN.INI's
# [windows], [intl], ... sections live in the registry under Wine).
sc_ini_get() { sc_ui profile-get "$@"; }
sc_ini_set() { sc_ui profile-set "$@"; }
sc_ini_delete() { sc_ui profile-delete "$@"; }

# sc_reg ARGS...: Wine's reg tool (add, query, delete, ...), output without CRs.
sc_reg() {
  timeout -k 5 60 wine reg "$@" </dev/null 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# sc_reg_get KEY [VALUE]: one value's data (the key's default value without VALUE).
sc_reg_get() {
  local out
  if [ $# -ge 2 ]; then out=$(sc_reg query "$1" /v "$2"); else out=$(sc_reg query "$1" /ve); fi || return 1
  # Lines look like "    NAME    REG_SZ    DATA"; the data may hold spaces.
  echo "$out" | sed -n 's/^    .*    REG_[A-Z_]*    //p' | head -n 1
}

# sc_screenshot NAME [SELECTOR...]: SC_OUTPUT/NAME.png of the screen or of one window;
# prints the file name.
sc_screenshot() {
  local file="$SC_OUTPUT/$1.png"
  shift
  sc_ui screenshot "$(sc_winpath "$file")" "$@" || return 1
  echo "$file"
}
