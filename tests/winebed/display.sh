# Sourced by scripts: gives the run an X display. With none set, starts a private Xvfb.
# A script that starts one calls quorvin_stop_display_on_exit first, or stops it itself.
quorvin_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  quorvin_start_private_display
}

# Always starts a private Xvfb (screen WxHxDEPTH, default 1024x768x24) and points DISPLAY at
# it. Xvfb picks a free display number itself and reports it once it accepts clients, so
# runs in parallel cannot take the same number. Xvfb's own messages are shown only when it
# does not come up.
quorvin_start_private_display() {
  quorvin_dfd=$(mktemp "${TMPDIR:-/tmp}/quorvin-display.XXXXXX") || return 1
  quorvin_xlog="$quorvin_dfd.log"
  Xvfb -displayfd 9 -screen 0 "${1:-1024x768x24}" -nolisten tcp 9>"$quorvin_dfd" >"$quorvin_xlog" 2>&1 &
  QUORVIN_XVFB_PID=$!
  quorvin_i=0
  while [ ! -s "$quorvin_dfd" ] && [ $quorvin_i -lt 200 ] && kill -0 "$QUORVIN_XVFB_PID" 2>/dev/null; do
    sleep 0.05
    quorvin_i=$((quorvin_i + 1))
  done
  quorvin_n=$(cat "$quorvin_dfd")
  rm -f "$quorvin_dfd"
  if [ -z "$quorvin_n" ]; then
    cat "$quorvin_xlog" >&2
    rm -f "$quorvin_xlog"
    echo "could not start a display: Xvfb -displayfd 9 -screen 0 ${1:-1024x768x24} -nolisten tcp" >&2
    quorvin_stop_display
    return 1
  fi
  rm -f "$quorvin_xlog"
  export DISPLAY=":$quorvin_n"
}

# Stops the private Xvfb, if this shell started one, and waits for its end.
quorvin_stop_display() {
  if [ -n "${QUORVIN_XVFB_PID:-}" ]; then
    kill "$QUORVIN_XVFB_PID" 2>/dev/null || true
    wait "$QUORVIN_XVFB_PID" 2>/dev/null || true
    QUORVIN_XVFB_PID=
  fi
}

# For scripts (sh or bash) that hold a display for their whole run: stops it when the script
# ends, also by INT, TERM or HUP (the shell acts on these once its command in the foreground
# returns; a terminal's Ctrl-C reaches that command as well).
quorvin_stop_display_on_exit() {
  trap 'quorvin_display_rc=$?; trap - EXIT; quorvin_stop_display; exit $quorvin_display_rc' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}
