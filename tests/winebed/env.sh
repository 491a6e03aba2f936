# Sourced by the test-bed scripts: the Wine settings every prefix of ours runs with.
# QUORVIN_ROOT, when set, names the checkout (a script sourcing this from elsewhere sets it).
quorvin_root=${QUORVIN_ROOT:-$(cd "$(dirname "$0")/../.." 2>/dev/null && pwd)}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d"
: "${QUORVIN_WINE_TEMPLATE:=$quorvin_root/build/wine-template}"
export QUORVIN_WINE_TEMPLATE
# Wine's processes start with the address space laid out without randomisation (see
# bin/wine); where the system refuses that setting, Wine runs as it is.
if [ -z "${QUORVIN_REAL_WINE:-}" ] && command -v wine >/dev/null && setarch -R true 2>/dev/null; then
  QUORVIN_REAL_WINE=$(command -v wine)
  PATH="$quorvin_root/tests/winebed/bin:$PATH"
  export QUORVIN_REAL_WINE PATH
fi
