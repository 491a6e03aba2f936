# Sourced by scripts: gives the run an X display. With none set, starts a private Xvfb.
quorvin_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  quorvin_start_private_display
}

# Always starts a private Xvfb (screen WxHxDEPTH, default 1024x768x24) and points DISPLAY at
# it. Xvfb picks a free display number itself and reports it once it accepts clients, so
# runs in parallel cannot take the same number.
quorvin_start_private_display() {
  quorvin_dfd=$(mktemp "${TMPDIR:-/tmp}/quorvin-display.XXXXXX") || return 1
  Xvfb -displayfd 9 -screen 0 "${1:-1024x768x24}" -nolisten tcp 9>"$quorvin_dfd" >/dev/null 2>&1 &
  QUORVIN_XVFB_PID=$!
  quorvin_i=0
  while [ ! -s "$quorvin_dfd" ] && [ $quorvin_i -lt 200 ] && kill -0 "$QUORVIN_XVFB_PID" 2>/dev/null; do
    sleep 0.05
    quorvin_i=$((quorvin_i + 1))
  done
  quorvin_n=$(cat "$quorvin_dfd")
  rm -f "$quorvin_dfd"
  if [ -z "$quorvin_n" ]; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$quorvin_n"
}

quorvin_stop_display() {
  if [ -n "${QUORVIN_XVFB_PID:-}" ]; then kill "$QUORVIN_XVFB_PID" 2>/dev/null || true; fi
}
