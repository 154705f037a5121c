#!/usr/bin/env bash
# Renders the same generated 3-minute, 16-channel song with the player engine and with the fluidsynth
# command-line renderer, and prints wall time, peak memory and SoundFont load time side by side.
# Usage: compare.sh BENCH_SONG_TOOL RENDER_BENCH_TOOL [SOUNDFONT] [WORK_DIR]
set -euo pipefail

song_tool=$1
render_tool=$2
soundfont=${3:-/usr/share/sounds/sf2/default-GM.sf2}
work=${4:-$(mktemp -d)}
mkdir -p "$work"
song=$work/bench-song.mid
empty=$work/empty.mid

"$song_tool" "$song" >/dev/null
# A song with no notes: what the fluidsynth command costs without rendering, about its SoundFont load time.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\4\0\377\57\0' >"$empty"

measure() { # label, command...: prints "seconds max_rss_kb"
    local log=$work/time-$1.log
    shift
    /usr/bin/time -v "$@" >"$work/out.log" 2>"$log"
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    # h:mm:ss or m:ss.ss to seconds
    echo "$wall" | awk -F: -v rss="$rss" '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.3f %s\n", s, rss }'
}

read -r one_s one_kb < <(measure ours-1 "$render_tool" "$song" "$work/ours-1.wav" "$soundfont" 44100 1)
read -r ours_s ours_kb < <(measure ours "$render_tool" "$song" "$work/ours.wav" "$soundfont" 44100)
ours_load=$("$render_tool" --load-only "$soundfont" | awk '/soundfont_load_seconds/ {print $2}')
read -r cli_s cli_kb < <(measure fluidsynth fluidsynth -ni -F "$work/fluidsynth.wav" -r 44100 "$soundfont" "$song")
read -r cli_load _ < <(measure fluidsynth-empty fluidsynth -ni -F "$work/empty.wav" -r 44100 "$soundfont" "$empty")

audio_seconds() { local bytes; bytes=$(stat -c %s "$1"); awk -v b="$bytes" 'BEGIN { printf "%.1f", (b - 44) / 4 / 44100 }'; }

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf '%-20s %10s %12s %16s %10s\n' renderer wall_s peak_rss_MB soundfont_load_s audio_s
printf '%-20s %10.2f %12s %16.2f %10s\n' "parvel (1 core)" "$one_s" "$(mb "$one_kb")" "$ours_load" "$(audio_seconds "$work/ours-1.wav")"
printf '%-20s %10.2f %12s %16.2f %10s\n' "parvel (default)" "$ours_s" "$(mb "$ours_kb")" "$ours_load" "$(audio_seconds "$work/ours.wav")"
printf '%-20s %10.2f %12s %16.2f %10s\n' "fluidsynth -ni -F" "$cli_s" "$(mb "$cli_kb")" "$cli_load" "$(audio_seconds "$work/fluidsynth.wav")"
awk -v a="$one_s" -v d="$ours_s" -v b="$cli_s" 'BEGIN { printf "wall time ratio parvel/fluidsynth: %.2f on one core, %.2f by default\n", a / b, d / b }'
echo "files in $work"
