#!/usr/bin/env bash
# Starts or stops a private PulseAudio server with a null sink, for the real-time audio tests.
set -u
runtime=${XDG_RUNTIME_DIR:-/tmp/parvel-xdg-$(id -u)}
mkdir -p "$runtime" && chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
case "${1:-}" in
  start)
    command -v pulseaudio >/dev/null || exit 1
    pulseaudio --check 2>/dev/null && exit 0
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=no --system=false \
      -n --load="module-null-sink sink_name=parvel_null" --load="module-native-protocol-unix" \
      --log-target=stderr --log-level=error >/dev/null 2>&1 || exit 1
    for _ in $(seq 50); do pulseaudio --check 2>/dev/null && exit 0; sleep 0.1; done
    exit 1
    ;;
  stop)
    pulseaudio --kill 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
