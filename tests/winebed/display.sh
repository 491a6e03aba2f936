# Sourced by scripts: gives the run an X display. With none set, starts a private Xvfb.
quorvin_start_display() {
  if [ -n "${DISPLAY:-}" ]; then return 0; fi
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  QUORVIN_XVFB_PID=$!
  export DISPLAY=":$n"
  i=0
  while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}
quorvin_stop_display() {
  if [ -n "${QUORVIN_XVFB_PID:-}" ]; then kill "$QUORVIN_XVFB_PID" 2>/dev/null || true; fi
}
