#!/usr/bin/env bash
# Start-up of the game against a bare SDL2 program that shows one sprite and one label.
# Runs `moolark --headless --frames 1` and `startup_bare --headless` alternately, RUNS times
# each, and prints the median wall time and peak memory of both and their ratios.
# Goal: the game within 1.5x of the bare program.
#
#   bench/startup/run.sh [BUILD_DIR] [RUNS]      (defaults: build 30)
#   WINDOW=1 bench/startup/run.sh                (window mode; needs a display)
#   GAME_ARGS="--scene 3 --animal 1" bench/startup/run.sh   (start the game in another scene)
#   SPRITE=FILE.png bench/startup/run.sh         (the bare program's sprite; default the bucket)
# The file cache is warm after the first run: this measures process start, not disk reads.
set -euo pipefail

build=${1:-build}
runs=${2:-30}
game=$build/moolark
bare=$build/bench/startup_bare
assets=$build/assets
for f in "$game" "$bare"; do
  [ -x "$f" ] || { echo "run.sh: '$f' is missing: build first (cmake --build $build)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time is missing: run tools/setup" >&2; exit 2; }
sprite=${SPRITE:-$assets/sprites/ui/bucket.png}
[ -f "$sprite" ] || { echo "run.sh: no sprite '$sprite'" >&2; exit 2; }
read -r -a game_args <<<"${GAME_ARGS:-}"

mode=(--headless)
[ "${WINDOW:-0}" = 1 ] && mode=()

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: prints "<wall microseconds> <peak RSS KiB>".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>"$work/err" || {
    echo "run.sh: '$*' failed:" >&2; cat "$work/err" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -1 "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/game"
: >"$work/bare"
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/data"
  measure "$game" "${mode[@]}" "${game_args[@]}" --frames 1 --assets "$assets" --data-dir "$work/data" >>"$work/game"
  measure "$bare" "${mode[@]}" --sprite "$sprite" --font "$assets/fonts/DejaVuSans.ttf" >>"$work/bare"
done

game_us=$(cut -d' ' -f1 "$work/game" | median)
bare_us=$(cut -d' ' -f1 "$work/bare" | median)
game_kb=$(cut -d' ' -f2 "$work/game" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
awk -v gu="$game_us" -v bu="$bare_us" -v gk="$game_kb" -v bk="$bare_kb" -v n="$runs" -v m="${mode[*]:-window}" -v ga="${GAME_ARGS:-}" 'BEGIN {
  printf "startup (%s %s, median of %d runs)\n", m, ga, n
  printf "  %-8s %9.1f ms %9.1f MiB\n", "moolark", gu / 1000, gk / 1024
  printf "  %-8s %9.1f ms %9.1f MiB\n", "bare", bu / 1000, bk / 1024
  printf "  %-8s %9.2fx    %9.2fx      (goal: within 1.5x)\n", "ratio", gu / bu, gk / bk
}'
