#!/bin/bash
# The sample product installed onto drive D:, a small tmpfs filled to several levels, over
# an older installation, so that the disk runs out at different moments. Each time the
# installation shows the full-disk messages (the DOS error with the output path, then the
# I/O error naming the file), or where the record's own line finds no room the message that
# the record cannot be written, and stops, and nothing is lost: every file the installation
# writes is the old one, the complete new one or absent (never short), the user's other
# files are untouched, and no temporary file is left. FULL_DISK_FREE_KB lists the room left
# on D: before each run. Needs the right to mount (root); skipped (exit 77) without it.
set -uo pipefail
SC_NAME=${SC_NAME:-full_disk_install}
: "${FULL_DISK_FREE_KB:=0 24 260}"
: "${FULL_DISK_SIZE_KB:=1024}"
: "${SC_TIMEOUT:=$((300 + $(wc -w <<<"$FULL_DISK_FREE_KB") * 150))}"
tiny=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-tiny.XXXXXX")
mount -t tmpfs -o "size=${FULL_DISK_SIZE_KB}k" tmpfs "$tiny" 2>/dev/null || { rmdir "$tiny"; echo "cannot mount a tmpfs: skipped"; exit 77; }
trap 'umount "$tiny"; rmdir "$tiny"' EXIT
(
  set -e
  . "$QUORVIN_ROOT/tests/setup/bootstrap/common.sh"
  . "$QUORVIN_ROOT/tests/setup/app/fullinstall/install_driver.sh"
  sc_init
  INSTALL_DEST='D:\ORVEX\QUORREAD'
  big="$SC_DIR/big"
  mkdir -p "$big"

  # The older installation and a document of the user's on drive D: (a folder of the
  # prefix's own dosdevices link).
  older() {
    rm -rf "${1:?}"/*
    mkdir -p "$1/ORVEX/QUORREAD/DATA"
    printf 'an older viewer\r\n' >"$1/ORVEX/QUORREAD/QUORREAD.EXE"
    printf 'an older readme\r\n' >"$1/ORVEX/QUORREAD/README.TXT"
    printf 'older data\r\n' >"$1/ORVEX/QUORREAD/DATA/QUORVIEW.DAT"
    printf 'the user'"'"'s letter\r\n' >"$1/LETTER.TXT"
  }
  use_drive_d() { rm -f "$WINEPREFIX/dosdevices/d:"; ln -s "$1" "$WINEPREFIX/dosdevices/d:"; }

  setup=$(SOURCE_DATE_EPOCH=$INSTALL_EPOCH make_distribution dist)
  sc_put "$setup" "$DIST\\SETUP.EXE"
  end_wine
  pristine="$SC_DIR/pristine"
  cp -a "$WINEPREFIX" "$pristine"

  # --- The installation on a drive with room: what it writes to D:.
  older "$big"
  use_drive_d "$big"
  state "$SC_DIR/before"
  drive "$SC_DIR/reference.log" || sc_fail "the installation on a large drive failed: $(cat "$SC_DIR/reference.log")"
  state "$SC_DIR/new"
  need=$(du -sk "$big" | cut -f1)
  sc_log "the installation leaves $need KB on drive D:"

  names_seen=""
  for free in $FULL_DISK_FREE_KB; do
    end_wine
    rm -rf "$WINEPREFIX"
    cp -a "$pristine" "$WINEPREFIX"
    older "$tiny"
    use_drive_d "$tiny"
    # Fill up to the level: a filler file of the user's takes the rest.
    avail=$(df -k --output=avail "$tiny" | tail -n 1 | tr -d ' ')
    [ "$avail" -gt "$free" ] || sc_fail "the drive has only $avail KB"
    head -c "$(( (avail - free) * 1024 ))" /dev/zero >"$tiny/FILLER.BIN" || true
    filler=$(sha1sum <"$tiny/FILLER.BIN")
    sc_log "$free KB free: $(df -k --output=avail "$tiny" | tail -n 1 | tr -d ' ') KB left"

    ! drive "$SC_DIR/full$free.log" || sc_fail "$free KB free: the installation reported success"
    end_wine
    messages=$(sed -n 's/^message [0-9]* //p' "$SC_DIR/full$free.log")
    sc_log "$free KB free: messages: $messages"
    # The record is written ahead of each action: where even its line finds no room, the
    # installation stops before the action, saying so, with the record's name.
    if grep -q '^The installation record D:\\ORVEX\\QUORREAD\\INSTALL\.LOG cannot be written\. The installation stops here' <<<"$messages"; then
      names_seen="$names_seen INSTALL.LOG"
    else
      dos=$(grep -n '^During decompression, DOS I/O error [0-9]* occurred while writing to or reading from D:\\.*(Not enough disk space?)' <<<"$messages" | head -n 1) ||
        sc_fail "$free KB free: no full-disk message"
      io=$(sed -n "$(( ${dos%%:*} + 1 ))p" <<<"$messages")
      name=$(sed -n 's/^A file I\/O error occurred while installing the file \(.*\)\. $/\1/p' <<<"$io")
      [ -n "$name" ] || sc_fail "$free KB free: the full-disk message is not followed by the I/O error: [$io]"
      names_seen="$names_seen $name"
    fi

    # Nothing lost: the user's files whole, every written file old, new or absent.
    [ "$(sha1sum <"$tiny/FILLER.BIN")" == "$filler" ] || sc_fail "$free KB free: the filler changed"
    cmp -s "$tiny/LETTER.TXT" <(printf 'the user'"'"'s letter\r\n') || sc_fail "$free KB free: the letter changed"
    drive_files >"$SC_DIR/full$free.files"
    while IFS= read -r f; do
      sum=$(checksum_of "$SC_DIR/full$free.files" "$f")
      old=$(checksum_in "$SC_DIR/before" "$f")
      new=$(checksum_in "$SC_DIR/new" "$f")
      [ -z "$sum" ] || [ "$sum" == "$old" ] || [ "$sum" == "$new" ] ||
        sc_fail "$free KB free: $f is neither the old file nor the complete new one"
      [ -n "$sum" ] || [ -z "$old" ] || [ -z "$new" ] || sc_fail "$free KB free: the old $f is gone"
    done < <(awk '$2 ~ /^D\//{print $2}' "$SC_DIR/before/files" "$SC_DIR/new/files" | sort -u)
    left=$(cd "$tiny" && find . -iname '~QV*.TMP')
    [ -z "$left" ] || sc_fail "$free KB free: temporary files left: $left"
  done
  [ "$(tr ' ' '\n' <<<"$names_seen" | sort -u | grep -c .)" -ge 2 ] ||
    sc_fail "the disk ran out at one file only:$names_seen"
  sc_log "the disk ran out at:$names_seen"
)
