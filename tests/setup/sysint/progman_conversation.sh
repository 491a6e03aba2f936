#!/bin/sh
# Runs the conversation test in a throw-away prefix with the null graphics driver: windows
# and DDE between our own programs work there, and Wine's Program Manager server is absent,
# so the recording stand-in is the only server to answer.
#   progman_conversation.sh TEST_EXE [ARGS...]
root=${QUORVIN_ROOT:?}
. "$root/tests/winebed/env.sh"
[ -f "$QUORVIN_WINE_TEMPLATE/.ready" ] || "$root/tests/winebed/make-template" || exit 99
pfx=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-pfx.XXXXXX") || exit 99
cp -a "$QUORVIN_WINE_TEMPLATE/." "$pfx/" || exit 99
export WINEPREFIX="$pfx" HOME="$pfx/home"
unset DISPLAY
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
timeout 120 wine "$@"; rc=$?
wineserver -k 2>/dev/null
rm -rf "$pfx"
exit $rc
