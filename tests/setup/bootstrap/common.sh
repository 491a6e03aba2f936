# Sourced by the bootstrap scenarios (bash): the sample distribution, the temporary
# directory the bootstrap uses, and the relaunched copy's command line.
. "${QUORVIN_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}/tests/winebed/scenario.sh"
set -e

OUT=${QUORVIN_OUT:-$SC_ROOT/out}
DIST='C:\DIST'

# make_distribution NAME [SCRIPT [FILES]]: builds SETUP.EXE from the sample product (or from
# SCRIPT in place of its install script, and the files of the folder FILES beside or in place
# of the sample's) into $SC_DIR/NAME and prints its Linux path.
make_distribution() {
  "$SC_ROOT/testbed/make-distribution" "$SC_DIR/$1" ${2:+"$2"} ${3:+"$3"} >/dev/null || sc_fail "make-distribution $1"
  echo "$SC_DIR/$1/SETUP.EXE"
}

# script_variant NAME SED-EXPRESSION: a copy of the sample install script edited by sed.
script_variant() {
  sed -e "$2" "$SC_ROOT/testbed/product/UNPACK.INI" >"$SC_DIR/$1.ini"
  echo "$SC_DIR/$1.ini"
}

# use_temp_dir 'C:\SOME DIR': makes it the temporary directory of every later program.
use_temp_dir() {
  mkdir -p "$(sc_unixpath "$1")"
  sc_reg add 'HKCU\Environment' /v TEMP /d "$1" /f >/dev/null
  sc_reg add 'HKCU\Environment' /v TMP /d "$1" /f >/dev/null
  TEMP_DIR="$1"
}
TEMP_DIR='C:\users\'"$(id -un)"'\Temp'

# temp_file NAME: the Linux path of a file in the temporary directory.
temp_file() { sc_unixpath "$TEMP_DIR\\$1"; }

# copy_command_lines: the command lines of the relaunched copies running in this
# scenario's prefix, one per line (Wine shows a program's Windows command line as its
# process arguments).
copy_command_lines() {
  local p
  for p in $(pgrep -f 'OQBSETUP\.EXE' || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    ps -ww -o args= -p "$p" || true
  done
}

# wait_copy_command_line: waits (up to 30 s) for the relaunched copy and prints its
# command line.
wait_copy_command_line() {
  local end=$((SECONDS + 30)) line
  while [ $SECONDS -lt $end ]; do
    line=$(copy_command_lines | head -n 1)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.2
  done
  sc_fail "the relaunched copy did not start"
}

# wait_copy_gone WHAT: waits (up to 30 s) until no relaunched copy runs.
wait_copy_gone() {
  local end=$((SECONDS + 30))
  while [ -n "$(copy_command_lines)" ]; do
    [ $SECONDS -lt $end ] || sc_fail "$1: the copy did not end"
    sleep 0.2
  done
}

# dialogs_captioned CAPTION: the top-level dialogs with exactly that caption, as list shows them.
dialogs_captioned() {
  sc_ui list --timeout 0 | grep -F "class=\"#32770\" caption=\"$1\"" || true
}

# The dialog of one window as "ID<TAB>TEXT" lines.
texts_of() { sc_ui texts --hwnd "$1"; }

# same_file A B WHAT
same_file() { cmp -s "$1" "$2" || sc_fail "$3 differs from $2"; }
