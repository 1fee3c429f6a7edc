#!/usr/bin/env bash
# Measures the compiler as a whole process from outside, beside luac5.4 on the same story written in Lua: wall time on
# one core and on every core (hyperfine) and peak memory (/usr/bin/time). With a second kvsc it also checks that both
# write the same bytes.
#
# usage: bench/compiler/measure.sh [BUILD_DIR] [OTHER_KVSC]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
kvsc=$(cd "$build/bin" && pwd)/kvsc
other=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_story.py" "$work/story" >/dev/null
roots="startup.kvs sys_backlog.kvs sys_menu.kvs sys_load.kvs sys_save.kvs"
compile() { # compile KVSC OUT
    rm -rf "$2"
    "$1" --encoding utf8 --root "$work/story/kvs" --out "$2" $roots >/dev/null
}
core=$(taskset -cp $$ | sed 's/.*: //; s/[-,].*//')
echo "KvScript $(du -sb "$work/story/kvs" | cut -f1) bytes, Lua $(stat -c %s "$work/story/lua/story.lua") bytes; one core is cpu $core"

# kvsc runs as its own process, as luac does; the output folder is emptied before each run, outside the timing, so
# that every run writes fresh modules as the engine's start-up compile does.
kvsc_run="$kvsc --encoding utf8 --root $work/story/kvs --out $work/kvx $roots"
luac_run="luac5.4 -o $work/story.luac $work/story/lua/story.lua"
runs=${RUNS:-10}
load=$(cut -d' ' -f1-3 /proc/loadavg)
hyperfine -N -w 2 -r "$runs" --export-markdown "$work/one.md" --prepare "rm -rf $work/kvx" \
    -n "kvsc, one core" "taskset -c $core $kvsc_run" \
    -n "luac5.4 -o, one core" "taskset -c $core $luac_run" >/dev/null
hyperfine -N -w 2 -r "$runs" --export-markdown "$work/all.md" --prepare "rm -rf $work/kvx" \
    -n "kvsc, all cores" "$kvsc_run" \
    -n "luac5.4 -o" "$luac_run" >/dev/null
echo "load average: $load before, $(cut -d' ' -f1-3 /proc/loadavg) after"
cat "$work/one.md" "$work/all.md"

rm -rf "$work/kvx"
kv=$(/usr/bin/time -f %M "$kvsc" --encoding utf8 --root "$work/story/kvs" --out "$work/kvx" $roots 2>&1 >/dev/null | tail -1)
lua=$(/usr/bin/time -f %M luac5.4 -o "$work/story.luac" "$work/story/lua/story.lua" 2>&1 >/dev/null | tail -1)
awk -v kv="$kv" -v lua="$lua" 'BEGIN { printf "peak memory: kvsc %d KB, luac5.4 %d KB, kvsc / luac %.2fx\n", kv, lua, kv / lua }'

if [ -n "$other" ]; then
    compile "$other" "$work/other"
    compile "$kvsc" "$work/kvx"
    if diff -r "$work/other" "$work/kvx" >/dev/null; then echo "modules and globals: identical"; else echo "modules and globals: DIFFERENT"; exit 1; fi
fi
