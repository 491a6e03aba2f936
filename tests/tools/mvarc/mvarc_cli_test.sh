#!/bin/sh
# mvarc end to end: create, list, test, extract (with directories and flat), volumes,
# failures in plain words with their exit codes, a missing volume without a terminal.
set -u
mvarc=$1
work=$(mktemp -d /tmp/mvarc-cli-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p src/sub
printf 'hello, archive\n' > src/a.txt
head -c 70000 /dev/urandom > src/sub/noise.bin
: > src/sub/empty
i=0; while [ $i -lt 3000 ]; do echo "line $i of some text"; i=$((i+1)); done > src/text.txt

"$mvarc" a -w 12 -c "a note" one.mv src > out.txt || fail "create"
grep -q "Created one.mv: 4 members, 1 volume (" out.txt || fail "create summary: $(cat out.txt)"
"$mvarc" l one.mv > list.txt || fail "list"
grep -q "src/sub/noise.bin" list.txt && grep -q "(a note)" list.txt && grep -q "Listed 4 members" list.txt \
  || fail "list output: $(cat list.txt)"
"$mvarc" t one.mv > test.txt || fail "test"
grep -q "Tested 4 members: all good" test.txt || fail "test summary"
"$mvarc" x one.mv -d dest > /dev/null || fail "extract"
diff -r src dest/src || fail "extracted tree differs"
"$mvarc" x one.mv -d flat --flat src/sub/noise.bin > /dev/null || fail "flat extract"
cmp src/sub/noise.bin flat/noise.bin || fail "flat member differs"

# Volumes of 20000 bytes.
"$mvarc" a -v 20000 multi.mv src > /dev/null || fail "create volumes"
[ -f multi.002 ] && [ -f multi.003 ] || fail "volumes missing"
"$mvarc" x multi.mv -d mdest > /dev/null || fail "extract volumes"
diff -r src mdest/src || fail "volume tree differs"

# A missing volume without a terminal fails cleanly.
mv multi.002 gone.002
"$mvarc" t multi.mv < /dev/null > t2.txt 2> err.txt
[ $? -eq 2 ] || fail "missing volume exit code"
grep -q "volume multi.002 is missing" err.txt || fail "missing volume message: $(cat err.txt)"

# A damaged checksum: named with the member, exit 2, the following members still come out.
"$mvarc" a -w 10 two.mv src/a.txt src/text.txt > /dev/null || fail "create two"
python3 - two.mv <<'PY' || fail "corrupt"
import sys
p = sys.argv[1]
b = bytearray(open(p, 'rb').read())
# Member 0's table entry ends 8 bytes after its name ("src\a.txt") and empty comment.
table = 8 + 1 + len("src\\a.txt") + 1
size = int.from_bytes(b[table:table + 4], 'little')
b[table:table + 4] = (size - 1).to_bytes(4, 'little')  # one byte short: checksum differs
open(p, 'wb').write(bytes(b))
PY
"$mvarc" x two.mv -d cdest > x.txt 2> err.txt
rc=$?
[ $rc -eq 2 ] || fail "damaged member exit code $rc"
grep -q "src/a.txt: failed: damaged data" err.txt || fail "damaged member message: $(cat err.txt)"
[ -f cdest/src/a.txt ] && fail "damaged member was written"

# Usage errors.
"$mvarc" > /dev/null 2>&1; [ $? -eq 1 ] || fail "no command"
"$mvarc" a -w 9 bad.mv src > /dev/null 2>&1; [ $? -eq 1 ] || fail "window bits 9"
"$mvarc" x one.mv nosuch > /dev/null 2>&1; [ $? -eq 1 ] || fail "unknown member"
printf 'XX' > notarc.mv
"$mvarc" l notarc.mv > /dev/null 2> err.txt; [ $? -eq 2 ] || fail "not an archive exit code"
echo "mvarc CLI: all checks passed"
