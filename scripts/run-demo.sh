#!/usr/bin/env bash
# Plays the demo game: in a window when a display exists; on a machine without one (or where the window cannot be
# opened) headless through kvplay, writing a few frames as PNG files into the build folder.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
demo="$root/demo"
frames_dir="$build/demo-frames"
captured_frames=(55 250 330 420)
input="$root/scripts/run-demo-input.txt"

headless() {
    echo "$1: playing the demo headless through kvplay instead."
    mkdir -p "$frames_dir"
    rm -f "$frames_dir"/frame-*.png
    local args=()
    for f in "${captured_frames[@]}"; do args+=(--capture "$f=$frames_dir/frame-$f.png"); done
    "$build/bin/kvplay" --frames 450 --input "$input" "${args[@]}" "$demo"
    local status=$?
    local written=("$frames_dir"/frame-*.png)
    if [ -e "${written[0]}" ]; then
        echo "Frames of the demo, as a player would have seen them:"
        printf '  %s\n' "${written[@]}"
    fi
    return $status
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    headless "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
    exit $?
fi

# The engine's start-up errors go to stderr; keep a copy to tell a window that cannot be opened from other failures.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
(cd "$demo" && "$build/bin/kvengine") 2> >(tee "$errors" >&2)
status=$?
wait
if [ $status -ne 0 ] && grep -q -e "Could not create the window" -e "Could not initialise SDL" "$errors"; then
    headless "The window could not be opened"
    exit $?
fi
exit $status
