# Sourced by the full-installation scenarios (bash, after tests/setup/bootstrap/common.sh): what an
# earlier installation left behind, and what the installation of the sample product in
# English must leave on the machine, whoever answers its dialogs.
dest='C:\ORVEX\QUORREAD'
epoch=989994030  # every member's time: 2001-05-16 06:20:30 UTC (an even second for DOS)
user=$(id -un)

# prepare_leftovers: files and an INI key of an older installation.
prepare_leftovers() {
  # Left over from an older installation: the deletions must take the matching normal files
  # (read-only ones too) and nothing else; an INI key that the script deletes.
  win=$(sc_unixpath 'C:\windows')
  printf 'old\r\n' >"$win/QUOR1.TMP"
  chmod a-w "$win/QUOR1.TMP"
  printf 'old\r\n' >"$win/QUOR2.TMP"
  printf 'keep\r\n' >"$win/KEEP.TMP"
  sc_put "$win/QUOR2.TMP" "$dest\\OLD\\A.BAK"
  sc_put "$win/KEEP.TMP" "$dest\\OLD\\B.TXT"
  sc_ini_set QUORREAD.INI OrvexViewer Obsolete yes >/dev/null
}

text() { sc_ui get-text --hwnd "$1" --id "$2"; }
ini() { sc_ini_get "$@" 2>/dev/null || true; }

# check_landed NAME ORGANISATION: the installed files, the personalized viewer, the
# deletions, the INI settings and lines, the registration merge and the association, the
# Program Manager group and the type manager's files.
check_landed() {
  local files f differing window section command_value association group sys
  win=$(sc_unixpath 'C:\windows')
  # --- Files: contents, the members' time, not read-only; sample art stays out (the
  # destination dialog deselects it); the language files are the English ones.
  files="$SC_ROOT/testbed/product/files"
  expect_file() {  # WINDOWS-PATH SOURCE-FILE
    local f
    f=$(sc_unixpath "$1")
    [ -f "$f" ] || sc_fail "$1 was not installed"
    [ -z "$2" ] || cmp -s "$f" "$2" || sc_fail "$1 differs from $2"
    sc_expect_eq "time of $1" "$(date -r "$f" +%s)" "$epoch"
    [ -w "$f" ] || sc_fail "$1 is read-only"
  }
  expect_file "$dest\\QUORREAD.EXE" ""
  expect_file "$dest\\DATA\\QUORVIEW.DAT" "$files/QUORVIEW.DAT"
  expect_file "$dest\\VIEWLIB.TXT" "$files/ENGVIEW.TXT"
  expect_file "$dest\\README.TXT" "$files/README.TXT"
  expect_file "$dest\\HELP\\README_R.TXT" "$files/README.TXT"
  expect_file "$dest\\QUORREAD.HLP" "$files/QUORREAD.HLP"
  expect_file "$dest\\PLUG_INS\\QUORPLUG.DAT" "$files/QUORPLUG.DAT"
  [ ! -e "$(sc_unixpath "$dest")/SAMPLES" ] || sc_fail "sample art was installed"
  [ ! -e "$(sc_unixpath "$dest")/HELP/LISEZM_R.TXT" ] || sc_fail "a French language file was installed"

  # The viewer carries the name and organisation (its window shows them), and apart from
  # the two fields it is the delivered program.
  differing=$({ cmp -l "$(sc_unixpath "$dest\\QUORREAD.EXE")" "$QUORVIN_OUT/win/testbed/QUORREAD.EXE" || true; } | wc -l)
  [ "$differing" -gt 0 ] && [ "$differing" -le 80 ] || sc_fail "the stamped viewer differs in $differing bytes"
  sc_start viewer "$dest\\QUORREAD.EXE"
  window=$(sc_ui wait --class QuorvinClass --timeout 30)
  sc_expect_eq "viewer name" "$(text "$window" IDC_VIEWER_NAME)" "$1"
  sc_expect_eq "viewer organisation" "$(text "$window" IDC_VIEWER_ORGANISATION)" "$2"
  sc_ui close --hwnd "$window" >/dev/null
  sc_expect_exit viewer 0 30

  # --- Deletions.
  [ ! -e "$win/QUOR1.TMP" ] && [ ! -e "$win/QUOR2.TMP" ] || sc_fail "QUOR*.TMP left in the Windows directory"
  [ -e "$win/KEEP.TMP" ] || sc_fail "KEEP.TMP was deleted"
  [ ! -e "$(sc_unixpath "$dest\\OLD")/A.BAK" ] || sc_fail "OLD\\A.BAK was not deleted"
  [ -e "$(sc_unixpath "$dest\\OLD")/B.TXT" ] || sc_fail "OLD\\B.TXT was deleted"

  # --- INI settings (placeholders expanded, commas kept, a key deleted) and lines.
  sc_expect_eq "PageUnits" "$(ini QUORREAD.INI OrvexViewer PageUnits)" 0
  sc_expect_eq "Recent" "$(ini QUORREAD.INI OrvexViewer Recent)" "one, two, three"
  sc_expect_eq "Obsolete" "$(ini QUORREAD.INI OrvexViewer Obsolete)" ""
  sc_expect_eq "Help" "$(ini QUORREAD.INI Paths Help)" "$dest\\QUORREAD.HLP"
  sc_expect_eq "Temp" "$(ini QUORREAD.INI Paths Temp)" "C:\\users\\$user\\Temp\\X.TMP"
  section=$(tr -d '\r' <"$win/win.ini" | sed -n '/^\[Orvex Display\]/,/^\[/p' | grep -v '^\[')
  sc_expect_eq "[Orvex Display] of win.ini" "$section" "Font=QUORSERF.PFB
Font=QUORSANS.PFB
UseGDI=1"

  # --- The registration file, patched with the destination and merged; the association.
  command_value=""
  for _ in $(seq 1 50); do
    command_value=$(sc_reg_get 'HKCR\QuorvinReader.Document\shell\open\command' 2>/dev/null || true)
    [ -n "$command_value" ] && break
    sleep 0.2
  done
  sc_expect_eq "open command" "$command_value" "$dest\\QUORREAD.EXE %1"
  sc_expect_eq ".pdf class" "$(sc_reg_get 'HKCR\.pdf')" "QuorvinReader.Document"
  association=$(sc_reg_get 'HKCU\Software\Microsoft\Windows NT\CurrentVersion\Extensions' pdf)
  [[ "${association,,}" == "${dest,,}\\quorread.exe ^.pdf" ]] || sc_fail "association [$association]"

  # --- Program Manager: the group with the viewer's item. (Wine's server refuses the readme
  # item, whose command line carries an argument: Notepad and the file.)
  group="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvin Reader"
  [ -f "$group/Quorvin Reader 2.0.lnk" ] || sc_fail "no item for the viewer: $(ls "$group" 2>&1)"
  grep -aq 'QUORREAD.EXE' "$group/Quorvin Reader 2.0.lnk" || sc_fail "the item does not name the viewer"

  # --- The type manager's step of both passes: library and driver moved into the system
  # directory, its settings written, the driver chained in; no restart (RebootIsAllowed=No).
  sys=$(sc_unixpath 'C:\windows\system32')
  for f in TYX32.NDL TYXSYS.DRV; do
    cmp -s "$sys/$f" "$SC_ROOT/testbed/tyxfiles/$f" || sc_fail "$f is not in the system directory"
  done
  sc_expect_eq "TYX.INI Private" "$(ini TYX.INI Settings Private)" "on"
  sc_expect_eq "SYSTEM.INI system driver" "$(ini SYSTEM.INI boot SYSTEM.DRV)" "tyxsys.drv"
}

# check_plan NAME ORGANISATION [PLAN-OPTIONS...]: `setuppack plan --json` of $setup for the
# same answers names exactly what landed. With PROGMAN_RECORDING set to the recording
# stand-in's log, the Program Manager conversations it saw are the plan's, command by
# command; otherwise Wine's server made the items, which are compared by the links it made
# (it makes links and refuses the readme item). Leaves the plan's options in plan_options.
check_plan() {
  local plan key name expected got title plan_group plan_item progman=()
  # --- The plan of the same installation: every file (path, size, date), every INI value and
  # every registry value it names is what landed.
  plan="$SC_DIR/plan.json"
  plan_options=(--json --windows 'C:\windows' --system 'C:\windows\system32' --temp "C:\\users\\$user\\Temp"
                --name "$1" --organisation "$2" "${@:3}")
  "$OUT/bin/setuppack" plan "$setup" "${plan_options[@]}" >"$plan" || sc_fail "setuppack plan failed"
  [ -z "${PROGMAN_RECORDING:-}" ] || progman=(--progman "$PROGMAN_RECORDING")
  python3 "$SC_ROOT/tests/setup/app/fullinstall/compare_plan.py" "$plan" "$WINEPREFIX" "$SC_DIR/registry.tsv" \
    "${progman[@]}" >"$SC_DIR/plan-diff.txt" ||
    sc_fail "the installation differs from its plan: $(cat "$SC_DIR/plan-diff.txt")"
  while IFS=$'\t' read -r key name expected; do
    if [ -n "$name" ]; then got=$(sc_reg_get "$key" "$name" || true); else got=$(sc_reg_get "$key" || true); fi
    # Wine keeps WIN.INI [Extensions] in the registry, in lower case.
    [[ "$key" == *\\Extensions ]] && { got=${got,,}; expected=${expected,,}; }
    sc_expect_eq "registry $key ${name:-(default)} from the plan" "$got" "$expected"
  done <"$SC_DIR/registry.tsv"
  # --- Wine's server: the group and the program item the plan names are links it made.
  [ -z "${PROGMAN_RECORDING:-}" ] || return 0
  title=$(python3 -c 'import json,sys,re
for a in json.load(open(sys.argv[1]))["actions"]:
    if a["kind"] == "progman":
        print(a["group"] + "\t" + re.match(r"\[ReplaceItem\((.*)\)\]", a["commands"][2]).group(1)); break' "$plan")
  plan_group=${title%%$'\t'*}
  plan_item=${title#*$'\t'}
  [ -f "$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$plan_group/$plan_item.lnk" ] ||
    sc_fail "no item \"$plan_item\" in group \"$plan_group\" as the plan says"
}
