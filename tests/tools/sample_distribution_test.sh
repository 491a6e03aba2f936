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
exit 0
