#!/bin/sh
# mvarc a on a full disk: a small tmpfs holds an older archive; the new one does not fit.
# The older archive survives, no temporary volume is left, exit 2. Needs root to mount;
# exits 77 (skipped) without.
set -u
mvarc=$1
work=$(mktemp -d /tmp/mvarc-full-XXXXXX)
cleanup() { umount "$work/disk" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir "$work/disk"
if ! mount -t tmpfs -o size=512k tmpfs "$work/disk" 2>/dev/null; then
    echo "SKIPPED: mounting a tmpfs needs root"
    exit 77
fi
cd "$work" || exit 1
head -c 100000 /dev/urandom > small.bin
"$mvarc" a disk/a.mv small.bin > /dev/null || fail "create the older archive"
cp disk/a.mv a.copy
head -c 1000000 /dev/urandom > large.bin
"$mvarc" a disk/a.mv large.bin > out.txt 2> err.txt
rc=$?
[ $rc -eq 2 ] || fail "exit code $rc on a full disk"
grep -q "no space left on device" err.txt || fail "message: $(cat err.txt)"
cmp -s disk/a.mv a.copy || fail "older archive changed"
[ "$(ls -A disk)" = "a.mv" ] || fail "left on the disk: $(ls -A disk)"
echo "mvarc a on a full disk: all checks passed"
