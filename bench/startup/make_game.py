#!/usr/bin/env python3
"""Writes a game folder around the generated story of bench/compiler/make_story.py: its scripts under content/kvs,
the demo's icons, a profile starting at startup.kvs, a config on OpenGL without vsync or sound, and the system
variables the engine reads on its first frame set at the top of the startup script.

usage: make_game.py GAME_DIR [--mb MEGABYTES]
prints the size of the scripts in bytes.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))

SYSTEM = (['$SYSTEM_%s = false;' % n for n in
           ["r_button_down", "menu_lock", "backlog_lock", "skip_lock"] +
           ["XBOX360_button_%s_down" % b for b in "start a b y left up right down lb rb".split()]] +
          ["$SYSTEM_backlog_row_max = 50;", "$SYSTEM_backlog_position_x = 100;",
           "$SYSTEM_backlog_position_y = 80;", "$SYSTEM_backlog_row_interval = 4;"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("game")
    parser.add_argument("--mb", type=float, default=20.0)
    args = parser.parse_args()
    shutil.rmtree(args.game, ignore_errors=True)
    content = os.path.join(args.game, "content")
    os.makedirs(content)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([sys.executable, os.path.join(SOURCE, "bench", "compiler", "make_story.py"), work,
                        "--mb", str(args.mb)], check=True, stdout=subprocess.DEVNULL)
        shutil.move(os.path.join(work, "kvs"), os.path.join(content, "kvs"))
    shutil.copytree(os.path.join(SOURCE, "demo", "content", "icon"), os.path.join(content, "icon"))

    startup = os.path.join(content, "kvs", "startup.kvs")
    with open(startup, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("chapter main {\n", "chapter main {\n" + "".join("    %s\n" % s for s in SYSTEM), 1)
    with open(startup, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)

    profiles = {
        "activeProfile": "bench",
        "profiles": {"bench": {"product.name": "kvbench", "product.displayName": "Start-up benchmark",
                               "designWidth": 1280, "designHeight": 720}},
        "dev.contentRoot": "content", "dev.scriptRoot": "kvs", "dev.useUtf8": True, "startupScript": "startup.kvs",
        "icons.waitLine": "icon/wait_line%02d.png#8", "icons.waitPage": "icon/wait_page%02d.png#8",
        "icons.waitAuto": "icon/wait_auto%02d.png#8", "icons.backlogVoice": "icon/backlog_voice%02d.png#1",
    }
    with open(os.path.join(args.game, "profiles.json"), "w") as f:
        json.dump(profiles, f, indent=2)
    with open(os.path.join(args.game, "config.json"), "w") as f:
        json.dump({"graphics.backend": "OpenGL", "audio.backend": "Null", "graphics.vsync": False}, f, indent=2)

    size = 0
    for root, _, files in os.walk(os.path.join(content, "kvs")):
        size += sum(os.path.getsize(os.path.join(root, n)) for n in files)
    print(size)


if __name__ == "__main__":
    main()
