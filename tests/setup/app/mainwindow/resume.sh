# Sourced by the scenarios that resume an installation after a Windows restart (bash, after
# sc_init): setup with a payload as C:\INST\setup.exe, started with the relaunch arguments
# in the installer role; the type manager's installer stand-in as INSTALL.EXE of the source
# directory; the state file of a restart.
inst='C:\INST'
source_dir='C:\MY DISK'
relaunch="/d=C:\\DISK\\ /n=N /f=N /l=2 /a=N"

# put_setup REBOOT_ALLOWED: setup with a payload (the main window opens it) and its install
# script beside it.
put_setup() {
  local stage="$SC_DIR/stage"
  mkdir -p "$stage/files"
  printf '[InstallOptions]\r\nProduct=OQ2.0\r\nMarket=ROM\r\nViewerVersion=Full\r\nRebootIsAllowed=%s\r\n' \
    "$1" >"$stage/UNPACK.INI"
  "$QUORVIN_OUT/bin/setuppack" build --image "$QUORVIN_OUT/win/setup.exe" --script "$stage/UNPACK.INI" \
    --files "$stage/files" -o "$stage/SETUP.EXE" >/dev/null
  sc_put "$stage/SETUP.EXE" "$inst\\setup.exe"
  sc_put "$stage/UNPACK.INI" "$inst\\UNPACK.INI"
}

# put_resume_files: setup allowing restarts, its language library and the type manager's
# installer.
put_resume_files() {
  put_setup Yes
  sc_put "$QUORVIN_OUT/win/OQINLIB.DLL" "$inst\\OQINLIB.DLL"
  sc_put "$QUORVIN_OUT/win/testbed/tyxinstaller.exe" "$source_dir\\INSTALL.EXE"
}

# resume_state TYX_RESULT_PATH: the state file of an installation that chose only the type
# manager, in French, and asked for a restart; the type manager's installer is in PATH.
resume_state() {
  local f='C:\windows\UNPACK.INI'
  sc_ini_set "$f" States Reboot 3 >/dev/null
  sc_ini_set "$f" States TYX 0 >/dev/null
  sc_ini_set "$f" States KEL 0 >/dev/null
  sc_ini_set "$f" States PATH "$1" >/dev/null
  sc_ini_set "$f" Settings TYX Y >/dev/null
  sc_ini_set "$f" Settings KEL No >/dev/null
  sc_ini_set "$f" Settings LAN 2 >/dev/null
}

# leave_restart_state: what the type manager's installer leaves before it reports success:
# a resume with its part done, started by WIN.INI's run= line after the restart.
leave_restart_state() {
  sc_ini_set 'C:\windows\UNPACK.INI' States Reboot 3 >/dev/null
  sc_ini_set 'C:\windows\UNPACK.INI' States TYX 2 >/dev/null
  sc_ini_set win.ini windows run "$inst\\setup.exe" >/dev/null
}
