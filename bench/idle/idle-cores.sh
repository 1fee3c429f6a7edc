#!/usr/bin/env bash
# CPU use of the demo while it waits for the player, read from outside: kvengine plays a copy of the demo in an
# offscreen window (Mesa's software drivers: llvmpipe, lavapipe) and the process's user and system time is sampled
# from /proc, in cores. Each case runs twice in turn: as it ships ("skipping": frames that would show what the
# screen shows are not drawn) and as the reference, which draws and presents every frame (KV_DRAW_EVERY_FRAME=1).
# usage: idle-cores.sh BUILD_DIR [BACKEND...]   (backends: OpenGL OpenGLES Vulkan; default all three)
# Scenes: "title" (the title screen) and "dialogue" (the first line of the story, waiting for the reader, its
# wait icon turning). KV_IDLE_SECONDS (default 5) is the sampled span, KV_IDLE_STARTUP (title 3, dialogue 11) the
# wait before it. The load column is the machine's one-minute load average after the case.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
shift
backends=("$@")
[ ${#backends[@]} -gt 0 ] || backends=(OpenGL OpenGLES Vulkan)
seconds=${KV_IDLE_SECONDS:-5}
tick=$(getconf CLK_TCK)

cpu_ticks() { # user + system ticks of the process
    local stat
    stat=$(cat "/proc/$1/stat") || return 1
    stat=${stat##*) }
    set -- $stat
    echo $(( ${12} + ${13} ))
}

game_copy() { # BACKEND SCENE -> folder
    local dir
    dir=$(mktemp -d /tmp/kv-idle-XXXXXX)
    cp -r "$root/demo/." "$dir"
    sed -i "s/\"graphics.backend\": *\"[A-Za-z]*\"/\"graphics.backend\": \"$1\"/" "$dir/config.json"
    if [ "$2" = dialogue ]; then
        # Straight into the story, whose first line then waits for the reader.
        sed -i 's/call_scene @->title;/$title_choice = 1;/' "$dir/content/kvs/boot.kvs"
    fi
    echo "$dir"
}

measure() { # BACKEND SCENE EVERY_FRAME -> cores load
    local backend=$1 scene=$2 every=$3 dir startup pid before after start end
    dir=$(game_copy "$backend" "$scene")
    startup=${KV_IDLE_STARTUP:-$([ "$scene" = title ] && echo 3 || echo 11)}
    (cd "$dir" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KV_DRAW_EVERY_FRAME=$every \
        exec "$build/bin/kvengine" >/dev/null 2>&1) &
    pid=$!
    sleep "$startup"
    if ! before=$(cpu_ticks "$pid"); then
        echo "$backend $scene: the engine ended during start-up" >&2
        rm -rf "$dir"
        exit 1
    fi
    start=$(date +%s.%N)
    sleep "$seconds"
    after=$(cpu_ticks "$pid")
    end=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$dir"
    printf '%.2f %s\n' "$(echo "($after - $before) / $tick / ($end - $start)" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
}

printf '%-9s %-9s %9s %6s %10s %6s\n' backend scene skipping load every-frame load
for backend in "${backends[@]}"; do
    for scene in title dialogue; do
        read -r skipping skipLoad < <(measure "$backend" "$scene" 0)
        read -r every everyLoad < <(measure "$backend" "$scene" 1)
        printf '%-9s %-9s %9s %6s %10s %6s\n' "$backend" "$scene" "$skipping" "$skipLoad" "$every" "$everyLoad"
    done
done
