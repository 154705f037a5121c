#!/usr/bin/env bash
# The real window as a screen reader sees it: Parvel on a private X server (Xvfb) and a private session
# bus with the accessibility bus, read and driven through AT-SPI by accessibility_e2e.py.
# Usage: accessibility-e2e.sh PARVEL SONG. Exits 77 (skipped) when a piece it needs is missing.
set -u
app=$1
song=$2
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "accessibility-e2e: skipped: $*" >&2
  exit 77
}

command -v Xvfb >/dev/null || skip "Xvfb is not installed (xvfb)"
command -v xdpyinfo >/dev/null || skip "xdpyinfo is not installed (x11-utils)"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus-bin)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "the AT-SPI bus launcher is not installed (at-spi2-core)"
python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || skip "python3 cannot import pyatspi (python3-pyatspi)"

work=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A server that is up answers xdpyinfo; one that lost a race for its display number is tried again.
for attempt in 1 2 3; do
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  if [ -s "$work/display" ]; then
    export DISPLAY=":$(head -n 1 "$work/display")"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && break 2
      sleep 0.1
    done
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
done
[ -n "$xvfb" ] || skip "Xvfb did not start: $(cat "$work/xvfb.log")"

dbus-run-session -- "$python" "$here/accessibility_e2e.py" "$app" "$song" "$work"
