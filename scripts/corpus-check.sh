#!/usr/bin/env bash
# Runs `parvel-tool info` over every file of a folder of MIDI files, each with a time limit, and
# summarises the outcomes: usage: scripts/corpus-check.sh PARVEL_TOOL FOLDER [SECONDS]
set -u
tool=$1
folder=$2
limit=${3:-10}
ok=0 refused=0 crashed=0 hung=0
declare -A reasons
while IFS= read -r -d '' file; do
  out=$(timeout "$limit" "$tool" info "$file" 2>&1)
  status=$?
  case $status in
    0) ok=$((ok + 1)) ;;
    1) refused=$((refused + 1))
       reason=$(printf '%s' "$out" | sed -n 's/.*"diagnosticDescription":"\([^"]*\)".*/\1/p' | cut -c1-70)
       reasons["$reason"]=$(( ${reasons["$reason"]:-0} + 1 )) ;;
    124) hung=$((hung + 1)); echo "HANG  $file" ;;
    *) crashed=$((crashed + 1)); echo "CRASH($status) $file" ;;
  esac
done < <(find "$folder" -type f \( -iname '*.mid' -o -iname '*.midi' -o -iname '*.midi2' -o -iname '*.smf2' -o -iname '*.clip' -o -iname '*.smf' -o -iname '*.rmi' -o -iname '*.kar' -o -iname '*.ump' -o -iname '*.bin' \) -print0)
echo "loaded $ok, refused $refused, crashed $crashed, hung $hung"
for r in "${!reasons[@]}"; do printf '  %4d  %s\n' "${reasons[$r]}" "$r"; done | sort -rn
[ "$crashed" -eq 0 ] && [ "$hung" -eq 0 ]
