#!/bin/bash
# Unattended runs of variants of the sample product: a personalized program that holds no
# marker installs as it is (exit code 0); an entry without a file name and a registration
# file whose directory leads out of the destination stop the installation with exit code 2,
# each with its action logged as failed.
set -euo pipefail
SC_NAME=unattended_failures
. "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
. "$QUORVIN_ROOT/tests/setup/app/unattended/common.sh"
sc_init

dest='C:\ORVEX\QUORREAD'

# A viewer without the marker fields (the same size, the markers overwritten), in a script
# that allows the restart the type manager then asks for: installed byte for byte.
plain="$SC_DIR/marker-less"
mkdir "$plain"
python3 - "$QUORVIN_OUT/win/testbed/QUORREAD.EXE" "$plain/QUORREAD.EXE" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
for marker in (b"USER" * 10, b"CORP" * 10):
    assert marker in data, marker
    data = data.replace(marker, b"-" * 40)
open(sys.argv[2], "wb").write(data)
PY
script=$(script_variant reboot 's/^RebootIsAllowed=No/RebootIsAllowed=Yes/')
grep -q '^RebootIsAllowed=Yes' "$script" || sc_fail "no script variant"
setup=$(make_distribution plain "$script" "$plain")
sc_put "$setup" "$DIST\\SETUP.EXE"
write_answers plain.INI "AcceptAgreement=Yes" "Name=Ada" "Restart=Yes" "Log=$ANSWERS\\plain.LOG"
run_unattended "$ANSWERS\\plain.INI" 0
cmp "$plain/QUORREAD.EXE" "$(sc_unixpath "$dest")/QUORREAD.EXE" >&2 ||
  sc_fail "the program without markers was not installed as it is: $(cat "$(sc_unixpath "$ANSWERS\\plain.LOG")")"
log_check "$ANSWERS\\plain.LOG" '
viewer = [f for f in kinds("file") if f["target"].endswith("\\QUORREAD.EXE")]
assert len(viewer) == 1 and viewer[0].get("personalized") and viewer[0]["result"] == "done", viewer
assert not [r for r in records if r.get("result") == "failed"], records
assert records[-1] == {"kind": "outcome", "exit": 0, "result": "installed"}, records[-1]'
sc_log "the program without markers installed"

# stopped NAME SED-EXPRESSION PYTHON: the variant's run ends with exit code 2 and PYTHON
# holds for its log.
stopped() {
  local script
  script=$(script_variant "$1" "$2")
  cmp -s "$script" "$SC_ROOT/testbed/product/UNPACK.INI" && sc_fail "no script variant $1"
  setup=$(make_distribution "$1" "$script")
  run_stopped "$1" "$setup" "$3"
}

# run_stopped NAME SETUP PYTHON: that installer's run ends with exit code 2 and PYTHON holds
# for its log.
run_stopped() {
  local setup=$2
  sc_put "$setup" "$DIST\\SETUP.EXE"
  write_answers "$1.INI" "AcceptAgreement=Yes" "Name=Ada" "Log=$ANSWERS\\$1.LOG"
  run_unattended "$ANSWERS\\$1.INI" 2
  log_check "$ANSWERS\\$1.LOG" "$3
assert records[-1] == {'kind': 'outcome', 'exit': 2, 'result': 'failed during the installation'}, records[-1]"
}

# An entry that names no file, which the builder refuses: the stored script of a built
# installer edited in place (same length), as another tool might have written it.
setup=$(make_distribution no-name)
python3 - "$setup" <<'PY' || sc_fail "cannot edit the installer's script"
import sys
data = open(sys.argv[1], "rb").read()
entry = b"2=1,QUORVIEW.DAT,2500,N,.\\DATA"
assert data.count(entry) == 1
open(sys.argv[1], "wb").write(data.replace(entry, b"2=1".ljust(len(entry))))
PY
run_stopped no-name "$setup" '
last = [r for r in records if "result" in r and r["kind"] != "outcome"][-1]
assert last["kind"] == "file" and last["member"] == "" and last["result"] == "failed", last'
stopped reg-outside 's/^Regedit=1,QUORREAD\.REG,213,A,\.$/Regedit=1,QUORREAD.REG,213,A,.\\..\\..\\OUT/' '
assert [m["number"] for m in kinds("message")][:1] == [213], kinds("message")
last = [r for r in records if "result" in r and r["kind"] != "outcome"][-1]
assert last["kind"] == "registry" and last["file"] == "QUORREAD.REG" and last["result"] == "failed", last'
[ ! -e "$(sc_unixpath 'C:\OUT')" ] && [ ! -e "$(sc_unixpath 'C:\ORVEX\OUT')" ] || sc_fail "a folder outside the destination was made"
sc_log "the stopped runs passed"
