# Sourced by the test-bed scripts: the Wine settings every prefix of ours runs with.
# QUORVIN_ROOT, when set, names the checkout (a script sourcing this from elsewhere sets it).
quorvin_root=${QUORVIN_ROOT:-$(cd "$(dirname "$0")/../.." 2>/dev/null && pwd)}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winedbg.exe=d;mscoree=d;mshtml=d"
: "${QUORVIN_WINE_TEMPLATE:=$quorvin_root/build/wine-template}"
export QUORVIN_WINE_TEMPLATE
