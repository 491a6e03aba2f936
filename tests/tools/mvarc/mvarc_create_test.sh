#!/bin/sh
# mvarc a and the user's files: an older archive survives a failure and an interrupt, no
# temporary volume is left, later volumes of an older set are refused (or removed when
# asked), names outside Windows-1252 are named and refused or skipped, and the format's
# limits are refused before anything is written.
set -u
mvarc=$1
work=$(mktemp -d /tmp/mvarc-create-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
no_temps() { ls -A "${1:-.}" | grep -q '^\.mvarc-' && fail "temporary volume left in ${1:-.}: $2"; return 0; }

mkdir src
i=0; while [ $i -lt 2000 ]; do echo "line $i of some text"; i=$((i+1)); done > src/text.txt
head -c 30000 /dev/urandom > src/noise.bin
"$mvarc" a old.mv src > /dev/null || fail "create the older archive"
cp old.mv old.copy

# A failure in the middle (an input that grows while it is read): the older archive is
# untouched, no temporary volume is left, exit 2.
"$mvarc" a old.mv src /proc/self/status > out.txt 2> err.txt
rc=$?
[ $rc -eq 2 ] || fail "failure exit code $rc"
grep -q "/proc/self/status: changed while it was read" err.txt || fail "failure message: $(cat err.txt)"
cmp -s old.mv old.copy || fail "older archive changed by a failed run"
no_temps . "after a failure"

# The archive among its own inputs.
"$mvarc" a old.mv old.mv src > /dev/null 2> err.txt; [ $? -eq 1 ] || fail "archive as its own input accepted"
grep -q "old.mv: cannot store it: it is the archive being created" err.txt || fail "same file message: $(cat err.txt)"

# Later volumes of an older set: refused and named, nothing changed; removed on request.
"$mvarc" a -v 12000 set.mv src > /dev/null || fail "create a set of volumes"
[ -f set.003 ] || fail "set has fewer than 3 volumes"
cp set.mv set.copy
"$mvarc" a set.mv src/text.txt > /dev/null 2> err.txt; [ $? -eq 1 ] || fail "leftover volumes accepted (one volume)"
grep -q "set.002, set.003" err.txt && grep -q -- "--remove-old-volumes" err.txt || fail "leftover message: $(cat err.txt)"
cmp -s set.mv set.copy || fail "first volume changed by a refused run"
"$mvarc" a -v 40000 set.mv src > /dev/null 2> err.txt; [ $? -eq 1 ] || fail "leftover volumes accepted (fewer volumes)"
grep -q "set.003" err.txt || fail "leftover message for a shorter set: $(cat err.txt)"
cmp -s set.mv set.copy || fail "first volume changed by a refused run"
no_temps . "after a refusal"
"$mvarc" a --remove-old-volumes set.mv src/text.txt > out.txt || fail "create with --remove-old-volumes"
[ -e set.002 ] || [ -e set.003 ] && fail "older volumes not removed"
"$mvarc" t set.mv > /dev/null || fail "new set does not test"

# Names: a character outside Windows-1252 is named; refused by default, skipped on request.
mkdir names
printf 'x' > names/ok.txt
printf 'y' > "names/Загрузки.txt"
"$mvarc" a names.mv names > /dev/null 2> err.txt; [ $? -eq 2 ] || fail "unstorable name accepted"
grep -q 'Загрузки.txt: the name cannot be stored: character "З" (U+0417) is not in Windows-1252' err.txt \
  || fail "unstorable message: $(cat err.txt)"
[ -e names.mv ] && fail "archive written despite a refused name"
"$mvarc" a --skip-unstorable names.mv names > out.txt 2> err.txt || fail "skip unstorable"
grep -q "skipped" err.txt && grep -q "Created names.mv: 1 member, 1 volume" out.txt || fail "skip output: $(cat out.txt err.txt)"
# Host paths are bytes: an archive in a folder with a non-Latin name.
mkdir "Загрузки"
"$mvarc" a "$work/Загрузки/a.mv" src > /dev/null || fail "archive under a non-Latin absolute path"
cp "$work/Загрузки/a.mv" latin.mv && "$mvarc" t latin.mv > /dev/null || fail "archive under a non-Latin path does not test"

# Limits, checked before anything is written.
truncate -s 2147483648 big.bin
"$mvarc" a big.mv big.bin > /dev/null 2> err.txt; [ $? -eq 2 ] || fail "2 GiB member accepted"
grep -q "big.bin: cannot store it: larger than a member can be" err.txt || fail "size message: $(cat err.txt)"
[ -e big.mv ] && fail "archive written for a member too large"
rm big.bin
python3 -c "
import os
os.mkdir('many')
for i in range(65536): open('many/%05d' % i, 'w').close()
"
"$mvarc" a many.mv many > /dev/null 2> err.txt; [ $? -eq 2 ] || fail "65,536 members accepted"
grep -q "65536 members: an archive holds at most 65,535" err.txt || fail "member count message: $(cat err.txt)"
[ -e many.mv ] && fail "archive written for too many members"
rm -r many
# Volumes of 3 bytes cannot number a member table of about 98,000 bytes.
long=$(python3 -c "print('c' * 32767)")
"$mvarc" a -v 3 -c "$long" vols.mv src/text.txt src/noise.bin old.copy > /dev/null 2> err.txt
[ $? -eq 2 ] || fail "more than 65,535 volumes accepted"
grep -q "more than 65,535 volumes" err.txt || fail "volume count message: $(cat err.txt)"
[ -e vols.mv ] || [ -e vols.002 ] && fail "volumes written for a set that cannot be numbered"
no_temps . "after refusals"

# An interrupt in the middle of a large member: the older archive stays, the temporary
# volume (created beside the archive) is removed.
mkdir out
cp old.copy out/old.mv
head -c 20000000 /dev/urandom > large.bin
python3 - "$mvarc" <<'PY' || fail "interrupt"
import os, signal, subprocess, sys, time
for sig in (signal.SIGINT, signal.SIGTERM):
    p = subprocess.Popen([sys.argv[1], "a", "out/old.mv", "large.bin"], stdout=subprocess.DEVNULL)
    deadline = time.time() + 60
    while time.time() < deadline:
        temps = [n for n in os.listdir("out") if n.startswith(".mvarc-")]
        if temps and os.path.getsize(os.path.join("out", temps[0])) > 100000:
            break
        if p.poll() is not None:
            sys.exit("finished before it could be interrupted")
        time.sleep(0.02)
    else:
        sys.exit("no temporary volume beside the archive")
    p.send_signal(sig)
    if p.wait() != -sig:
        sys.exit("ended with %d after signal %d" % (p.returncode, sig))
    left = [n for n in os.listdir("out") if n != "old.mv"]
    if left:
        sys.exit("left behind: %s" % left)
PY
cmp -s out/old.mv old.copy || fail "older archive changed by an interrupted run"
echo "mvarc a: all checks passed"
