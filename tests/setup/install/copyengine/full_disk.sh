#!/bin/bash
# A full disk during a copy: a 64 KB tmpfs mapped as drive Q: in a prefix of its own, and
# the copy engine's full-disk test pointed at it. Needs the right to mount (root); skipped
# (exit 77) without it.
set -uo pipefail
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
tiny=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-tiny.XXXXXX")
mount -t tmpfs -o size=64k tmpfs "$tiny" 2>/dev/null || { rmdir "$tiny"; echo "cannot mount a tmpfs: skipped"; exit 77; }
trap 'umount "$tiny"; rmdir "$tiny"' EXIT
(
  set -e
  sc_init
  ln -s "$tiny" "$WINEPREFIX/dosdevices/q:"
  OQINLIB=$(sc_winpath "$QUORVIN_OUT/win/OQINLIB.DLL") COPYTEST_SMALL_DISK='Q:\' \
    timeout 120 wine "$QUORVIN_BUILD/tests/setup/install/copyengine/copyengine_test.exe" --gtest_filter='*FullDisk*' \
    | tee "$SC_DIR/gtest.out"
  grep -q '^\[  PASSED  \] 1 test' "$SC_DIR/gtest.out" || sc_fail "the full-disk test did not pass"
)
