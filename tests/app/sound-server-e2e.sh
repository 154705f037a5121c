#!/usr/bin/env bash
# parvel-tool play and the window on a private PulseAudio server of their own: the stream's properties
# as the desktop's mixer lists them, the server killed mid-song (the song plays on to its end without
# sound) and started again (the next play uses it). Exit code 77 (skipped) when no server can be started.
# Usage: sound-server-e2e.sh PARVEL-TOOL PARVEL-WITH-DIAGNOSTICS
set -u
tool=$1
app=$2
for program in pulseaudio pactl; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is not installed; skipping"
    exit 77
  fi
done

root=$(mktemp -d)
export XDG_RUNTIME_DIR=$root/runtime XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data HOME=$root/home
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH DISPLAY WAYLAND_DISPLAY
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  pulseaudio --kill 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

start_server() {
  pulseaudio --daemonize=yes --exit-idle-time=-1 --system=false -n \
    --load="module-null-sink sink_name=parvel_null" --load="module-native-protocol-unix" \
    --log-target=stderr --log-level=error >/dev/null 2>&1 || return 1
  for _ in $(seq 50); do pulseaudio --check 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# Waits up to 10 s until the command succeeds.
eventually() {
  for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
  return 1
}

# The sink inputs' properties, "key = "value"" one a line.
stream_properties() { pactl list sink-inputs 2>/dev/null | sed -n 's/^[[:space:]]*\([a-z._]*\) = /\1 = /p'; }
stream_listed() { stream_properties | grep -q '^application.name = "Parvel"$'; }
# The mixer shows the icon the desktop entry names.
icon=$(sed -n 's/^Icon=//p' "$(dirname "$0")/../../resources/desktop/parvel.desktop")
expect_stream_of() {
  local properties
  properties=$(stream_properties)
  for expected in 'application.name = "Parvel"' "application.icon_name = \"$icon\"" "media.name = \"$1\"" \
    'media.role = "music"'; do
    grep -qxF "$expected" <<<"$properties" || fail "$2: no stream property $expected in: $properties"
  done
}

# Three seconds of one piano note at the default tempo (480 ticks a beat, 120 beats a minute).
song=$root/three-seconds.mid
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\144\226\100\200\74\0\0\377\57\0' >"$song"

if ! start_server; then
  echo "no PulseAudio server could be started; skipping"
  exit 77
fi

# The terminal player.
started=$(date +%s.%N)
"$tool" play "$song" </dev/null >"$root/tool.out" 2>"$root/tool.err" &
tool_pid=$!
pids+=("$tool_pid")
if eventually stream_listed; then
  expect_stream_of three-seconds.mid "parvel-tool play"
else
  fail "parvel-tool play: no stream listed"; cat "$root/tool.out" "$root/tool.err"
fi
pulseaudio --kill
wait "$tool_pid"
status=$?
ended=$(date +%s.%N)
[ "$status" -eq 0 ] || fail "parvel-tool play exited with $status"
grep -q '^00:00:03.00 Stopped$' "$root/tool.out" || fail "parvel-tool play did not reach the song's end: $(cat "$root/tool.out")"
grep -q 'No Sound Output (pulseaudio' "$root/tool.err" || fail "parvel-tool play did not report the lost output: $(cat "$root/tool.err")"
awk -v a="$started" -v b="$ended" 'BEGIN { exit !(b - a >= 2.9) }' || fail "parvel-tool play ended early"

# The window: Play with the space bar, the server killed while it plays, and Play again once the song
# has ended and the server is back.
start_server || fail "the server did not start again"
log="$XDG_DATA_HOME/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt"
logged() { grep -qF "$1" "$log" 2>/dev/null; }
QT_QPA_PLATFORM=offscreen PARVEL_TEST_ALERT_ANSWERS=Allow \
  PARVEL_TEST_INPUT="wait:500;key:Space;wait:6000;key:Space" "$app" "$song" >/dev/null 2>"$root/app.err" &
app_pid=$!
pids+=("$app_pid")
eventually logged "Starting playback timer" || fail "parvel: Play was not pressed"
if eventually stream_listed; then
  expect_stream_of three-seconds.mid "parvel"
else
  fail "parvel: no stream listed"; cat "$root/app.err"
fi
pulseaudio --kill
eventually logged "No Sound Output (pulseaudio" || fail "parvel: the lost output is not in the log"
start_server || fail "the server did not start again"
eventually logged "Sound output back through pulseaudio" || fail "parvel: the next play did not use the server"
[ "$(grep -c 'Clicked Play/Pause' "$log")" -eq 2 ] || fail "parvel: the server was used again before the next play"
eventually stream_listed || fail "parvel: no stream listed after the server came back"
kill -TERM "$app_pid"
wait "$app_pid" || fail "parvel did not quit normally"

if [ "$failures" -ne 0 ]; then
  echo "--- beta log"; cat "$log"
  exit 1
fi
echo "all passed"
