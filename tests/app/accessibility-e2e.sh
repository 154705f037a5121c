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

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

dbus-run-session -- "$python" "$here/accessibility_e2e.py" "$app" "$song" "$work"
