#!/bin/bash
# setuppack answers on the sample installers (the sample product, and a variant with its own
# folder, group and a French and German choice of languages): the file it writes is refused
# by setuppack install --answers, naming the missing key, until AcceptAgreement and Name are
# filled in; then it installs into a plain tree exactly what setuppack install --name does
# without an answer file (for the variant, with --language French: setuppack install's own
# default, English, is a language that installer does not offer). The output goes safely to
# --output, never over the installer.
#   setuppack_answers_test.sh ROOT
set -euo pipefail
root=$1
out=${QUORVIN_OUT:-$root/out}
setuppack=$out/bin/setuppack
[ -f "$out/win/setup.exe" ] || { echo "needs the Windows build"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/setuppack-answers.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# refused FILE KEY: setuppack install --answers FILE exits 1 naming KEY as missing.
refused() {
  local rc=0
  mkdir -p "$work/refused"
  "$setuppack" install "$2" --root "$work/refused" --answers "$1" >"$work/refused.out" 2>&1 || rc=$?
  [ "$rc" -eq 1 ] || fail "$1 with $3 to fill: exit $rc, expected 1: $(cat "$work/refused.out")"
  grep -qF "$3: missing" "$work/refused.out" || fail "$1: the message names no $3: $(cat "$work/refused.out")"
  [ ! -e "$work/refused" ] || [ -z "$(ls -A "$work/refused")" ] || fail "$1: refused, yet it wrote"
}

# files_and_dates TREE: every file with the checksum of its content (the tree's own path, which
# the menu entries name, read as ROOT), and its date where it is the member's (before the run);
# the installation record is left out (it logs the run's times).
files_and_dates() {
  (cd "$1" && find . -type f ! -name INSTALL.LOG ! -path '*/UNINSTAL/*' -print0 | sort -z |
    while IFS= read -r -d '' f; do
      sum=$(sed "s|$1|ROOT|g" "$f" | sha1sum | cut -d' ' -f1)
      if [ "$f" -ot "$work/started" ]; then
        echo "$sum $(stat -c %Y "$f") $f"
      else
        echo "$sum $f"
      fi
    done)
}

variant="$work/variant.ini"
sed -e 's/^DefAppDir=.*/DefAppDir=\\ORVEX\\LECTEUR/' -e 's/^GroupName=.*/GroupName=Lecteur Quorvin/' \
  -e '/^Language-1-1=English,OQINLIB/d' -e 's/^Language-1-2=French,OQINLIB/Language-1-1=French,OQINLIB/' \
  -e 's/^Language-1-3=German,OQINLIB/Language-1-2=German,OQINLIB/' "$root/testbed/product/UNPACK.INI" >"$variant"
grep -q '^Language-1-1=French,OQINLIB' "$variant" || fail "the variant's script was not made"
for product in sample variant; do
  dist="$work/$product"
  if [ "$product" = sample ]; then
    "$root/testbed/make-distribution" "$dist" >/dev/null
    language=English folder='C:\ORVEX\QUORREAD' same=()
  else
    "$root/testbed/make-distribution" "$dist" "$variant" >/dev/null
    language=French folder='C:\ORVEX\LECTEUR' same=(--language French)
  fi
  setup="$dist/SETUP.EXE"

  # Standard output and --output give the same bytes; --output never replaces the installer.
  "$setuppack" answers "$setup" >"$work/$product-stdout.ini"
  "$setuppack" answers "$setup" --output "$work/$product.ini" >/dev/null
  cmp -s "$work/$product-stdout.ini" "$work/$product.ini" || fail "$product: --output differs from standard output"
  text=$(tr -d '\r' <"$work/$product.ini")
  for line in "Language=$language" "AcceptAgreement=" "Destination=$folder" \
    "Components=viewer,readme,help" "Name=" "Organisation=" "ReplaceNewerExisting=Replace" \
    "Restart=No" ";Log=" ";RollbackOnFailure="; do
    grep -qxF "$line" <<<"$text" || fail "$product: no line $line in: $text"
  done
  before=$(sha1sum <"$setup")
  rc=0
  "$setuppack" answers "$setup" --output "$setup" >/dev/null 2>"$work/self.err" || rc=$?
  [ "$rc" -eq 2 ] && [ "$(sha1sum <"$setup")" = "$before" ] || fail "$product: --output over the installer: exit $rc"

  refused "$work/$product.ini" "$setup" AcceptAgreement
  sed -i 's/^AcceptAgreement=\r$/AcceptAgreement=Yes\r/' "$work/$product.ini"
  refused "$work/$product.ini" "$setup" Name
  sed -i 's/^Name=\r$/Name=Ada Example\r/' "$work/$product.ini"

  mkdir -p "$work/$product-answers" "$work/$product-name"
  touch -d '-2 seconds' "$work/started"
  "$setuppack" install "$setup" --root "$work/$product-answers" --answers "$work/$product.ini" >/dev/null 2>&1 ||
    [ $? -eq 3 ] || fail "$product: install --answers failed"
  "$setuppack" install "$setup" --root "$work/$product-name" --name "Ada Example" "${same[@]}" >/dev/null 2>&1 ||
    [ $? -eq 3 ] || fail "$product: install --name failed"
  diff <(files_and_dates "$work/$product-answers") <(files_and_dates "$work/$product-name") >"$work/diff" ||
    fail "$product: the answer file installs otherwise than --name: $(cat "$work/diff")"
  [ -n "$(find "$work/$product-answers" -name QUORREAD.EXE)" ] || fail "$product: nothing installed"
  echo "$product: the filled answer file installs as --name"
done

rc=0
"$setuppack" answers "$work/variant/SETUP.EXE" --language english >/dev/null 2>"$work/lang.err" || rc=$?
[ "$rc" -eq 1 ] && grep -q 'is not offered' "$work/lang.err" || fail "a language not offered: exit $rc: $(cat "$work/lang.err")"
