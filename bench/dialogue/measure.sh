#!/usr/bin/env bash
# Runs the dialogue page benchmark once as a whole process from outside: the figures of the page and of the bare
# FreeType reference from the same run (CPU time), their ratios for the steady frame
# and for the frame in which text arrives, and the process's peak memory (/usr/bin/time).
#
# usage: bench/dialogue/measure.sh [BUILD_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$(cd "$build/bin" && pwd)/bench_dialogue
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/time -f %M -o "$work/peak" "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv >"$work/out.csv" 2>/dev/null
grep '_median' "$work/out.csv" | cut -d, -f1,4 | tr -d '"'
awk -F, '/BM_DialoguePageLayoutAndDraw_median/ { page = $4 } /BM_DialoguePageDraw_median/ { draw = $4 }
         /BM_BareFreeTypeGreedyWrap_median/ { bare = $4 } /BM_BareFreeTypeDraw_median/ { bareDraw = $4 }
         END { printf "steady frame (draw) / bare draw: %.2fx; text arriving (layout and draw) / bare: %.2fx\n",
                      draw / bareDraw, page / bare }' "$work/out.csv"
echo "peak memory: $(cat "$work/peak") KB"
