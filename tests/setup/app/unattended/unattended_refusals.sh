#!/bin/bash
# Unattended runs that must not install: answer files without AcceptAgreement, with an
# unknown language, with a destination on a drive that does not exist, and a declined
# agreement. Each ends with exit code 1, its reason in the log, no window waiting and
# nothing changed outside the temporary directory. A destination drive with too little
# free space ends with exit code 1 too, before any file is copied. Then the replace
# question answered from the file: the newer file in the Windows directory is kept, the
# log shows the answer; the restart that the type manager then needs is not allowed
# (no Restart answer), so the exit code is 3.
set -euo pipefail
SC_NAME=unattended_refusals
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

dest='C:\ORVEX\QUORREAD'
setup=$(make_distribution dist)
sc_put "$setup" "$DIST\\SETUP.EXE"

# refused NAME REASON LINES...: the run with those answers ends with 1 and REASON as its
# outcome, having changed nothing.
refused() {
  local name=$1 reason=$2
  shift 2
  write_answers "$name.INI" "$@" "Log=$ANSWERS\\$name.LOG"
  touch "$SC_DIR/marker"
  sleep 1  # file times have a resolution of a second on some file systems
  run_unattended "$ANSWERS\\$name.INI" 1
  log_check "$ANSWERS\\$name.LOG" "assert records[-1] == {'kind': 'outcome', 'exit': 1, 'result': '''$reason'''}, records[-1]"
  local changed
  changed=$(changed_since "$SC_DIR/marker")
  [ -z "$changed" ] || sc_fail "$name changed: $changed"
}
refused no-agreement "AcceptAgreement: missing (required)" "Name=Ada" "Destination=$dest"
refused klingon 'Language: unknown language "Klingon"' "Language=Klingon" "AcceptAgreement=Yes" "Name=Ada"
refused no-drive "Destination: drive Q: does not exist" "AcceptAgreement=Yes" "Name=Ada" 'Destination=Q:\QUORREAD'
[ ! -e "$(sc_unixpath 'C:\windows')/~QUORVIN.TMP" ] || sc_fail "the bootstrap ran for a refused answer file"

# A declined agreement is read in the installer copy, which then ends before installing;
# the first start's locator in the Windows directory is all it leaves outside the temporary
# directory.
write_answers declined.INI "AcceptAgreement=No" "Name=Ada" "Log=$ANSWERS\\declined.LOG"
touch "$SC_DIR/marker"
sleep 1
run_unattended "$ANSWERS\\declined.INI" 1
changed=$(changed_since "$SC_DIR/marker" | while read -r f; do [ -d "$WINEPREFIX/drive_c$f" ] || echo "$f"; done)
sc_expect_eq "files changed by a declined agreement" "$changed" "/windows/~QUORVIN.TMP"
log_check "$ANSWERS\\declined.LOG" '
assert {"kind": "dialog", "dialog": "agreement", "answer": "decline"} in records, records
assert records[-1] == {"kind": "outcome", "exit": 1, "result": "ended before the installation"}, records[-1]'

# --- Too little free space: a variant whose viewer claims more than drive C: has free
# (entries of 2 GB, the most one entry can claim, enough for the free space seen now and
# 4 GB more). The space question is answered Cancel, which ends the run.
free_kb=$(df -Pk "$WINEPREFIX/drive_c" | awk 'NR == 2 {print $4}')
entry_bytes=2147483647               # the largest size an entry can give
entry_kb=$((entry_bytes / 1024 + 1)) # as setup counts it
total_max_kb=2147483647              # where setup's sum of the sizes stops
if [ "$free_kb" -ge $((total_max_kb / 5 * 6)) ]; then  # the space check would pass
  sc_log "drive C: has $free_kb KB free, more than a script can claim: free-space case skipped"
else
  entries=
  for ((k = 3; k < free_kb / entry_kb + 5; k++)); do entries+="\n$k=1,QUORVIEW.DAT,$entry_bytes,N,."; done
  script=$(script_variant space "s/^2=1,QUORVIEW\.DAT,2500,N,.*$/&$entries/")
  grep -q "$entry_bytes" "$script" || sc_fail "no script variant"
  setup=$(make_distribution space "$script")
  sc_put "$setup" "$DIST\\SETUP.EXE"
  write_answers space.INI "AcceptAgreement=Yes" "Name=Ada" "Log=$ANSWERS\\space.LOG"
  run_unattended "$ANSWERS\\space.INI" 1
  [ ! -e "$(sc_unixpath "$dest")" ] && [ ! -e "$(sc_unixpath 'C:\ORVEX')" ] ||
    sc_fail "the destination was made for a run that ended at the space question"
  log_check "$ANSWERS\\space.LOG" '
d = [d for d in kinds("dialog") if d["dialog"] == "destination"][0]
assert d["required_kb"] > d["free_kb"], d
assert [(m["number"], m["answer"]) for m in kinds("message")] == [(381, "Cancel"), (68, "OK")], kinds("message")
assert not [r for r in records if r["kind"] not in ("start", "dialog", "message", "outcome")], records
assert records[-1] == {"kind": "outcome", "exit": 1, "result": "nothing changed"}, records[-1]'
fi

# --- The replace question: the help file also goes into the Windows directory, where a
# newer one is; Keep keeps it.
script=$(script_variant replace 's/^1=1,QUORREAD.HLP,64,N,\.$/&\n2=1,QUORREAD.HLP,64,N,WINDOWSDIR/')
grep -q WINDOWSDIR "$script" || sc_fail "no script variant"
setup=$(make_distribution replace "$script")
sc_put "$setup" "$DIST\\SETUP.EXE"
newer="$(sc_unixpath 'C:\windows')/QUORREAD.HLP"
printf 'a newer help file\r\n' >"$newer"
touch -d '2030-01-02 03:04:06' "$newer"
write_answers keep.INI "AcceptAgreement=Yes" "Name=Ada" "ReplaceNewerExisting=Keep" "Log=$ANSWERS\\keep.LOG"
run_unattended "$ANSWERS\\keep.INI" 3
[ "$(cat "$newer")" == $'a newer help file\r' ] || sc_fail "the newer help file was replaced"
[ -f "$(sc_unixpath "$dest")/QUORREAD.HLP" ] || sc_fail "the help file was not installed in the destination"
log_check "$ANSWERS\\keep.LOG" '
questions = kinds("question")
assert len(questions) == 1, questions
q = questions[0]
assert q["file"].upper() == "C:\\WINDOWS\\QUORREAD.HLP" and q["answer"] == "Keep", q
assert "QUORREAD.HLP" in q["text"].upper() and q["size"] == 64 and q["existing_size"] == 19, q
assert records[-1] == {"kind": "outcome", "exit": 3, "result": "a restart is needed and was not allowed"}, records[-1]'
sc_log "the refused and the replace-question runs passed"
