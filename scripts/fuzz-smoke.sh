#!/usr/bin/env bash
# Runs every fuzz target of a -DPARVEL_FUZZ=ON build for SECONDS each, on a fresh copy of its seed corpus.
# Exits non-zero when a target finds a crash, leak, timeout or broken invariant (or cannot run).
#
#   scripts/fuzz-smoke.sh BUILD_DIR SECONDS [TARGET...]
#
# Targets default to every fuzz_* executable under BUILD_DIR/fuzz. The inputs and log of a failed run are
# copied to BUILD_DIR/fuzz/findings/<target>/, and the end of the log is printed.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2

fuzz_dir="$build/fuzz"
source_corpus="$(cd "$(dirname "$0")/.." && pwd)/fuzz/corpus"
if [ ! -d "$fuzz_dir" ]; then
  echo "fuzz-smoke: $fuzz_dir does not exist (configure with CC=clang CXX=clang++ -DPARVEL_FUZZ=ON)" >&2
  exit 2
fi

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    found=$(find "$fuzz_dir" -type f -perm -u+x -name "$name" | head -n 1)
    if [ -z "$found" ]; then
      echo "fuzz-smoke: no fuzz target named $name under $fuzz_dir" >&2
      exit 2
    fi
    targets+=("$found")
  done
else
  while IFS= read -r path; do
    targets+=("$path")
  done < <(find "$fuzz_dir" -type f -perm -u+x -name 'fuzz_*' | sort)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets under $fuzz_dir (build them first)" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/parvel-fuzz-smoke.XXXXXX")
trap 'rm -rf "$work"' EXIT

dict_args=()
if [ -f "$fuzz_dir/parvel.dict" ]; then
  dict_args=(-dict="$fuzz_dir/parvel.dict")
fi

failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  corpus="$work/$name/corpus"
  artifacts="$work/$name/artifacts"
  mkdir -p "$corpus" "$artifacts"
  # Seeds: the kept corpus fuzz/corpus/<name>, BUILD_DIR/fuzz/corpus/<name> or a corpus/<name> folder
  # next to the target.
  for seeds in "$source_corpus/$name" "$fuzz_dir/corpus/$name" "$(dirname "$target")/corpus/$name"; do
    if [ -d "$seeds" ]; then
      cp -R "$seeds/." "$corpus/"
    fi
  done

  log="$work/$name/log"
  "$target" "$corpus" "${dict_args[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  status=$?
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
  if [ $status -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    findings="$fuzz_dir/findings/$name"
    mkdir -p "$findings"
    cp -R "$artifacts/." "$findings/"
    cp "$log" "$findings/log"
    echo "fuzz-smoke: $name FAILED (exit $status, ${runs:-?} runs); inputs and log in $findings" >&2
    tail -n 60 "$log" >&2
    failed=1
  else
    echo "fuzz-smoke: $name ok (${runs:-?} runs in ${seconds}s)"
  fi
done
exit $failed
