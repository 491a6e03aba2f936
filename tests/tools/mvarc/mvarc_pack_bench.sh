#!/bin/sh
# Packing speed and size of `mvarc a` and `mvarc a --best` beside `xz -6 -T1` and
# `xz -9 -T1`, on the same data in the same run: 25 MB of mixed data (text and binaries,
# one file each as found) and 10 MB of random bytes. Every round runs each tool once; the
# figures are the medians over the rounds of the speed by processor time (user + system)
# and by wall time, with the compression ratio (output / input) and the peak resident
# memory. Run by hand:
#
#   nice -n 19 tests/tools/mvarc/mvarc_pack_bench.sh out/bin/mvarc [TEXT_DIR BINARY_DIR]
#
# Defaults: /usr/include and /usr/lib/x86_64-linux-gnu; 12.5 MB is taken from each.
# PACK_BENCH_ROUNDS (default 3) sets the number of rounds.
set -eu
mvarc=$(realpath "$1")
text=${2:-/usr/include}
binaries=${3:-/usr/lib/x86_64-linux-gnu}
command -v xz > /dev/null || { echo "xz not found: install xz-utils"; exit 1; }
work=$(mktemp -d /tmp/mvarc-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
half=13107200

# Copies regular files from $1 (name order) into $work/mixed/$2 until $half bytes, the
# last one cut; the same bytes are appended to $work/mixed.bin for xz.
gather() {
    mkdir -p "$work/mixed/$2"
    n=0 used=0
    find "$1" -type f 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do
        [ "$used" -ge "$half" ] && break
        size=$(stat -c %s "$f" 2>/dev/null) || continue
        [ "$size" -gt 0 ] || continue
        take=$((half - used)); [ "$size" -lt "$take" ] && take=$size
        [ "$take" -gt 4194304 ] && take=4194304  # no single library dominates
        n=$((n + 1))
        head -c "$take" "$f" > "$work/mixed/$2/$n" 2>/dev/null || continue
        cat "$work/mixed/$2/$n" >> "$work/mixed.bin"
        used=$((used + take))
    done
}
gather "$text" t
gather "$binaries" b
head -c 10485760 /dev/urandom > "$work/random.bin"

rounds=${PACK_BENCH_ROUNDS:-3}
# The archives name their members from here (mixed/t/1, ...), not by the long temporary
# path: xz's stream holds no names, and that path in every member's entry took 30 KB.
cd "$work"

# run NAME OUTPUT COMMAND...: one timed run, appended to $work/NAME.runs as
# "processor-seconds wall-seconds peak-kB output-bytes".
run() {
    name=$1 output=$2
    shift 2
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null
    read -r wall user sys peak < "$work/time"
    echo "$(echo "$user $sys" | awk '{print $1 + $2}') $wall $peak $(stat -c %s "$output")" \
        >> "$work/$name.runs"
}

# report NAME INPUT_BYTES: the medians of the runs of NAME.
report() {
    median() { cut -d' ' -f"$1" "$work/$2.runs" | sort -g | awk '{v[NR] = $1} END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    awk -v n="$1" -v b="$2" -v c="$(median 1 "$1")" -v w="$(median 2 "$1")" \
        -v p="$(median 3 "$1")" -v o="$(median 4 "$1")" 'BEGIN {
        if (c < 0.01) c = 0.01; if (w < 0.01) w = 0.01
        printf "  %-16s %7.2f MB/s processor (%6.2f s) %7.2f MB/s wall (%6.2f s)  %10d bytes, ratio %.4f  peak %6.1f MB\n",
               n, b / 1e6 / c, c, b / 1e6 / w, w, o, o / b, p / 1024 }'
}

grep -m1 "model name" /proc/cpuinfo | sed 's/.*: /processor: /'
echo "load: $(uptime | sed 's/.*load average/load average/'); medians of $rounds rounds"
for set in mixed random; do
    if [ $set = mixed ]; then
        bytes=$(stat -c %s "$work/mixed.bin"); input="$work/mixed.bin"; tree=mixed
    else
        bytes=$(stat -c %s "$work/random.bin"); input="$work/random.bin"; tree=random.bin
    fi
    echo "$set data: $bytes bytes"
    rm -f "$work"/*.runs
    r=0
    while [ $r -lt "$rounds" ]; do
        rm -f "$work/$set.mv" "$work/$set-best.mv"
        run "mvarc-a" "$work/$set.mv" "$mvarc" a "$work/$set.mv" "$tree"
        run "mvarc-a--best" "$work/$set-best.mv" "$mvarc" a --best "$work/$set-best.mv" "$tree"
        run "xz-6-T1" "$work/$set.xz" sh -c "xz -6 -T1 -c '$input' > '$work/$set.xz'"
        run "xz-9-T1" "$work/$set-9.xz" sh -c "xz -9 -T1 -c '$input' > '$work/$set-9.xz'"
        r=$((r + 1))
    done
    for name in mvarc-a mvarc-a--best xz-6-T1 xz-9-T1; do report "$name" "$bytes"; done
    for a in "$set.mv" "$set-best.mv"; do
        "$mvarc" t "$work/$a" > /dev/null || { echo "mvarc t FAILED on $a"; exit 2; }
    done
    awk -v m="$(stat -c %s "$work/$set-best.mv")" -v x="$(stat -c %s "$work/$set.xz")" \
        -v y="$(stat -c %s "$work/$set-9.xz")" 'BEGIN {
        printf "  mvarc a --best output / xz -6: %.3f, / xz -9: %.3f\n", m / x, m / y }'
done
