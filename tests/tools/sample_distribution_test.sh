#!/bin/sh
# The sample product's installer passes its own test: it is built without a word about
# sizes, and every member reads whole with the size its script gives.
#   sample_distribution_test.sh ROOT
root=$1
[ -f "${QUORVIN_OUT:-$root/out}/win/setup.exe" ] || { echo "needs the Windows build"; exit 77; }
dist=$(mktemp -d "${TMPDIR:-/tmp}/sample-dist.XXXXXX")
trap 'rm -rf "$dist"' EXIT
built=$("$root/testbed/make-distribution" "$dist" 2>&1) || { echo "$built"; exit 1; }
tested=$("${QUORVIN_OUT:-$root/out}/bin/setuppack" t "$dist/SETUP.EXE" 2>&1)
code=$?
printf '%s\n%s\n' "$built" "$tested"
[ "$code" -eq 0 ] || exit 1
case "$built$tested" in *differs*) exit 1 ;; esac

# Installed into a plain tree, the type manager placed and no restart allowed: exit 3, and
# it says why, without a word of Wine, which a plain tree does not involve; the fonts'
# metrics folder is made as setup makes it.
printf '[Answers]\r\nLanguage=english\r\nAcceptAgreement=Yes\r\nName=Ada Example\r\nRestart=No\r\n' \
  >"$dist/answers.ini"
said=$("${QUORVIN_OUT:-$root/out}/bin/setuppack" install "$dist/SETUP.EXE" --root "$dist/tree" \
  --answers "$dist/answers.ini" 2>&1)
code=$?
printf '%s\n' "$said"
[ "$code" -eq 3 ] || { echo "exit $code, not 3"; exit 1; }
case "$said" in *"needs Windows restarted"*) ;; *) echo "no reason for exit 3"; exit 1 ;; esac
case "$said" in *Wine*) echo "Wine named for a plain tree"; exit 1 ;; esac
[ -d "$dist/tree/c/WINDOWS/PFM" ] || { echo "no PFM folder"; exit 1; }

# The same with standard output on a full disk: the lost output is named, and exit 3 still
# says that Windows needs restarting.
"${QUORVIN_OUT:-$root/out}/bin/setuppack" install "$dist/SETUP.EXE" --root "$dist/tree2" \
  --answers "$dist/answers.ini" >/dev/full 2>"$dist/err.txt"
code=$?
[ "$code" -eq 3 ] || { cat "$dist/err.txt"; echo "exit $code on a full standard output, not 3"; exit 1; }
grep -q "standard output: cannot write: no space left on device" "$dist/err.txt" ||
  { cat "$dist/err.txt"; echo "the lost output is not named"; exit 1; }
exit 0
