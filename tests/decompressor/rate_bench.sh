#!/bin/bash
# The Windows decompressor's own speed figures under Wine beside the native extractor on the
# same archive (not a test: it prints figures and asserts no times). Each round the
# decompressor extracts every member of ARCHIVE in a fresh prefix and its progress dialog's
# seconds and bytes per second are read; then `mvarc x` extracts the same archive natively,
# timed the same way (wall time, the dialog's own measure). Rounds alternate the two.
#   nice -n 19 tests/decompressor/rate_bench.sh ARCHIVE [ROUNDS]     (default 3; both builds)
set -euo pipefail
: "${QUORVIN_ROOT:=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
export QUORVIN_ROOT
OUT=${QUORVIN_OUT:-$QUORVIN_ROOT/out}
MAIN_CAPTION="Morvath Windows Decompressor ver 0.92"
DEST='C:\out'

# --- One extraction by the decompressor in its own prefix: prints "SECONDS RATE BYTES".
if [ "${1:-}" == --one ]; then
  SC_NAME=decompressor_rate
  SC_TIMEOUT=900
  . "$QUORVIN_ROOT/tests/winebed/scenario.sh"
  sc_init
  sc_start app --timeout 800 "$OUT/win/decompressor.exe"
  main=$(sc_ui wait --caption "$MAIN_CAPTION" --timeout 60)
  sc_ui set-text --hwnd "$main" --id IDC_ARCHIVE_NAME --text "$(sc_winpath "$2")" >/dev/null
  sc_ui click --hwnd "$main" --id IDC_OPEN_ARCHIVE >/dev/null
  sc_ui set-text --hwnd "$main" --id IDC_DESTINATION --text "$DEST" >/dev/null
  sc_ui click --hwnd "$main" --id IDC_DECOMPRESS >/dev/null
  progress=$(sc_ui wait --caption "Decompressing" --timeout 60)
  end=$((SECONDS + 600))
  until [ "$(sc_ui get-text --hwnd "$progress" --id IDCANCEL --timeout 2 2>/dev/null || true)" == Exit ]; do
    [ $SECONDS -lt $end ] || sc_fail "the extraction did not end"
    sleep 0.5
  done
  [ "$(sc_ui get-text --hwnd "$progress" --id IDC_STATUS_NAME)" == "Finished!" ] || sc_fail "the extraction failed"
  echo "$(sc_ui get-text --hwnd "$progress" --id IDC_SECONDS) $(sc_ui get-text --hwnd "$progress" --id IDC_RATE)" \
    "$(du -sb --apparent-size "$(sc_unixpath "$DEST")" | cut -f1)"
  exit 0
fi

archive=$(realpath "${1:?usage: rate_bench.sh ARCHIVE [ROUNDS]}")
rounds=${2:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/rate-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

for r in $(seq 1 "$rounds"); do
  read -r secs rate wbytes < <(bash "${BASH_SOURCE[0]}" --one "$archive")
  rm -rf "$work/out"
  t0=$(now)
  "$OUT/bin/mvarc" -q x -d "$work/out" "$archive"
  t1=$(now)
  nbytes=$(du -sb --apparent-size "$work/out" | cut -f1)
  [ "$wbytes" == "$nbytes" ] || echo "round $r: the two extractions differ in size ($wbytes, $nbytes)" >&2
  echo "$secs $rate $t0 $t1" | awk -v r="$r" '{ native = $4 - $3
    printf "round %d: decompressor under Wine %.2f s, %.0f bytes/s | mvarc x native %.2f s | Wine / native %.2f\n", r, $1, $2, native, native / $1 }' |
    tee -a "$work/rounds.txt"
done
awk '{ print $NF }' "$work/rounds.txt" | sort -n |
  awk '{ v[NR] = $1 } END { printf "median Wine / native speed over %d rounds: %.2f\n", NR, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
