#!/bin/sh
# Packing speed of `mvarc a` beside `xz -6 -T1`, on the same data in the same run: 25 MB
# of mixed data (text and binaries, one file each as found) and 10 MB of random bytes.
# Prints for each tool the speed by processor time (user + system) and by wall time, the
# compression ratio (output / input) and the peak resident memory. Run by hand:
#
#   nice -n 19 tests/decompressor/engine/mvarc_pack_bench.sh out/bin/mvarc [TEXT_DIR BINARY_DIR]
#
# Defaults: /usr/include and /usr/lib/x86_64-linux-gnu; 12.5 MB is taken from each.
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

# run NAME INPUT_BYTES OUTPUT COMMAND...: prints one line of figures.
run() {
    name=$1 bytes=$2 output=$3
    shift 3
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null
    read -r wall user sys peak < "$work/time"
    size=$(stat -c %s "$output")
    awk -v n="$name" -v b="$bytes" -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak" -v o="$size" 'BEGIN {
        cpu = u + s; if (cpu < 0.01) cpu = 0.01; if (w < 0.01) w = 0.01
        printf "  %-14s %7.2f MB/s processor (%6.2f s) %7.2f MB/s wall (%6.2f s)  ratio %.4f  peak %6.1f MB\n",
               n, b / 1e6 / cpu, cpu, b / 1e6 / w, w, o / b, p / 1024 }'
}

grep -m1 "model name" /proc/cpuinfo | sed 's/.*: /processor: /'
for set in mixed random; do
    if [ $set = mixed ]; then
        bytes=$(stat -c %s "$work/mixed.bin"); input="$work/mixed.bin"; tree="$work/mixed"
    else
        bytes=$(stat -c %s "$work/random.bin"); input="$work/random.bin"; tree="$work/random.bin"
    fi
    echo "$set data: $bytes bytes"
    run "mvarc a" "$bytes" "$work/$set.mv" "$mvarc" a "$work/$set.mv" "$tree"
    run "xz -6 -T1" "$bytes" "$work/$set.xz" sh -c "xz -6 -T1 -c '$input' > '$work/$set.xz'"
    "$mvarc" t "$work/$set.mv" > /dev/null || { echo "mvarc t FAILED on the $set archive"; exit 2; }
done
