#!/usr/bin/env bash
# Sourced by scripts that run the real program: a private X server (Xvfb, 1280 x 800) and a
# private PulseAudio server with a null sink, both torn down on exit.
#   start_x_session WORKDIR   exports DISPLAY, PULSE_SERVER, XDG_RUNTIME_DIR, XDG_CONFIG_HOME
#                             (X_SCREEN=WIDTHxHEIGHT for another screen size)
#   stop_x_session            (also run by the EXIT trap)

x_session_pids=()

stop_x_session() {
  local pid
  for pid in "${x_session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${x_session_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  x_session_pids=()
}

start_x_session() {
  local work=$1 display=":$((90 + RANDOM % 100))"
  mkdir -p "$work/runtime" "$work/config"
  chmod 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
  Xvfb "$display" -screen 0 "${X_SCREEN:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 &
  x_session_pids+=($!)
  export DISPLAY=$display
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --system=false \
    --load="module-null-sink sink_name=ci" \
    --load="module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse-native auth-anonymous=1" \
    --load="module-always-sink" >/dev/null 2>&1 &
  x_session_pids+=($!)
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse-native"
  local tries
  for tries in $(seq 50); do
    [ -S "$XDG_RUNTIME_DIR/pulse-native" ] && xdpyinfo_ok && break
    sleep 0.1
  done
  # An idle null sink stalls a new stream for a second or two; keep it busy.
  pacat -d ci < /dev/zero >/dev/null 2>&1 &
  x_session_pids+=($!)
  unset QT_QPA_PLATFORM
  trap stop_x_session EXIT
}

xdpyinfo_ok() { [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ]; }
