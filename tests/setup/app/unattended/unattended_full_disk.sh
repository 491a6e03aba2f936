#!/bin/bash
# An unattended run onto a drive that fills during the copy: a 64 KB tmpfs as drive Q:, and
# an install script that claims a small viewer, so the space check lets the run start. The
# write error goes to the log with its message, the exit code is 2; with RollbackOnFailure=Yes
# what the run did is undone. Needs the right to mount (root); skipped (exit 77) without it.
set -uo pipefail
. "$QUORVIN_ROOT/tests/winebed/scenario.sh"
tiny=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-tiny.XXXXXX")
mount -t tmpfs -o size=64k tmpfs "$tiny" 2>/dev/null || { rmdir "$tiny"; echo "cannot mount a tmpfs: skipped"; exit 77; }
trap 'umount "$tiny"; rmdir "$tiny"' EXIT
(
  set -e
  SC_NAME=unattended_full_disk
  . "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
  . "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
  sc_init
  ln -s "$tiny" "$WINEPREFIX/dosdevices/q:"
  script=$(script_variant small 's/^1=1,QUORREAD.EXE,253656,B,\.$/1=1,QUORREAD.EXE,1000,B,./')
  grep -q 'QUORREAD.EXE,1000' "$script" || sc_fail "no script variant"
  setup=$(make_distribution small "$script")
  sc_put "$setup" "$DIST\\SETUP.EXE"
  write_answers full.INI "AcceptAgreement=Yes" "Name=Ada" 'Destination=Q:\QUORREAD' "Log=$ANSWERS\\full.LOG"
  run_unattended "$ANSWERS\\full.INI" 2
  log_check "$ANSWERS\\full.LOG" '
messages = [m for m in kinds("message") if m["number"] != 68]
assert messages and "QUORREAD.EXE" in messages[0]["text"].upper(), kinds("message")
assert kinds("message")[-1]["number"] == 68, kinds("message")
assert records[-1] == {"kind": "outcome", "exit": 2, "result": "failed during the installation"}, records[-1]'
  sc_log "the full-disk run passed"

  # The same run with RollbackOnFailure=Yes: what it did is undone, the full drive is empty
  # again and drive C: and the product's registry keys are as before.
  rm -rf "${tiny:?}"/*
  wineserver -k 2>/dev/null || true
  mkdir "$SC_DIR/before"
  cp -a "$WINEPREFIX/." "$SC_DIR/before/"
  write_answers back.INI "AcceptAgreement=Yes" "Name=Ada" 'Destination=Q:\QUORREAD' \
    "RollbackOnFailure=Yes" "Log=$ANSWERS\\back.LOG"
  run_unattended "$ANSWERS\\back.INI" 2
  log_check "$ANSWERS\\back.LOG" '
rollback = kinds("rollback")
assert len(rollback) == 1 and rollback[0]["result"] == "rolled back", rollback
assert records[-1]["kind"] == "outcome" and records[-1]["exit"] == 2, records[-1]'
  [ -z "$(ls -A "$tiny")" ] || sc_fail "the rollback left on the full drive: $(ls -AR "$tiny")"
  wineserver -k 2>/dev/null || true
  report=$(python3 "$SC_ROOT/tests/setup/app/unattended/compare_prefixes.py" "$SC_DIR/before" \
    "$SC_DIR/before" "$WINEPREFIX" before after 0) || sc_fail "the rollback left a difference:
$report"
  sc_log "the full-disk run with RollbackOnFailure=Yes left the machine as it was"
)
