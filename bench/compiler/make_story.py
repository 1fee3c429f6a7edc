#!/usr/bin/env python3
"""Writes a generated visual-novel story twice: as a KvScript game folder and as the same story in Lua.

The story is mostly dialogue, as a real game script is: chapters reached from one startup script, scenes with
backgrounds, sprites, waits and selects, and dialogue blocks whose lines carry voices, FONT and RUBY markup; about
three lines in ten are Japanese.

usage: make_story.py OUT_DIR [--mb MEGABYTES] [--seed N]
writes OUT_DIR/kvs/{startup,sys_*}.kvs, OUT_DIR/kvs/lib/common.kvs, OUT_DIR/kvs/chapters/chNNN.kvs and
OUT_DIR/lua/story.lua (one file: luac5.4 is given one file), and prints the two sizes in bytes.
"""
import argparse
import os
import random

CHARACTERS = ["yuki", "haru", "mio", "sora", "ren", "aoi"]
EN_WORDS = ("the rain had not stopped since morning and the station was almost empty when she came back "
            "with two cups of tea I told you we would be late again but nobody listens to me in this house "
            "look at the sky tonight it is clearer than it has been for weeks maybe we should go up to the roof "
            "before the last train leaves I want to say something that I could not say last summer").split()
JA_PHRASES = ["今日は", "雨が", "止まない", "駅の", "ホームで", "彼女は", "静かに", "笑った", "どうして",
              "そんなことを", "言うの", "明日も", "きっと", "晴れる", "約束だよ", "忘れないで", "少しだけ",
              "待って", "ねえ", "聞いてる", "空が", "きれいだね", "もう一度", "会えるかな", "ありがとう"]
RUBY_WORDS = [("約束", "やくそく"), ("記憶", "きおく"), ("夕焼", "ゆうやけ"), ("境界", "きょうかい"), ("真実", "しんじつ")]
BACKGROUNDS = ["bg/station", "bg/room", "bg/roof", "bg/street_night", "bg/school", "bg/beach"]


def english_line(rng):
    words = rng.sample(EN_WORDS, rng.randint(6, 16))
    text = " ".join(words)
    text = text[0].upper() + text[1:]
    if rng.random() < 0.15:
        i = rng.randrange(len(words))
        words[i] = "<FONT size=%d incolor=#%06x>%s</FONT>" % (rng.choice([18, 28, 36]), rng.randrange(1 << 24), words[i])
        text = " ".join(words)
    text = text[0].upper() + text[1:]
    return '"' + text + rng.choice([".", "?", "...", "!"]) + '"'


def japanese_line(rng):
    parts = [rng.choice(JA_PHRASES) for _ in range(rng.randint(3, 8))]
    if rng.random() < 0.3:
        base, ruby = rng.choice(RUBY_WORDS)
        parts.insert(rng.randrange(len(parts)), "<RUBY text=%s>%s</RUBY>" % (ruby, base))
    if rng.random() < 0.1:
        parts.append("<FONT size=36>%s</FONT>" % rng.choice(JA_PHRASES))
    return "「" + "".join(parts) + rng.choice(["。", "……", "？", "！"]) + "」"


def dialogue_lines(rng, voice_prefix, counter):
    """The markup lines of one block: paragraphs of one to three lines, a blank line between them."""
    lines = []
    for p in range(rng.randint(3, 7)):
        if p:
            lines.append("")
        for _ in range(rng.randint(1, 3)):
            text = japanese_line(rng) if rng.random() < 0.3 else english_line(rng)
            if rng.random() < 0.6:
                counter[0] += 1
                who = rng.choice(CHARACTERS)
                text = "<voice name=%s src=%s/%s_%05d>%s" % (who, voice_prefix, who, counter[0], text)
            lines.append(text)
    return lines


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def scene(rng, chapter, index, counter):
    """One scene in both languages."""
    name = "s%02d" % index
    bg = rng.choice(BACKGROUNDS)
    who = rng.choice(CHARACTERS)
    kvs = ["scene %s {" % name,
           '    show_bg("%s", 500);' % bg,
           '    CreateTexture("st/%s", 100, Center, Bottom, "cg/%s_%d");' % (who, chapter, index),
           "    Fade(\"st\", 300, 1000, Axl2, 0);"]
    lua = ["function ch%03d_%s()" % (chapter, name),
           '    show_bg("%s", 500)' % bg,
           '    CreateTexture("st/%s", 100, Center, Bottom, "cg/%s_%d")' % (who, chapter, index),
           '    Fade("st", 300, 1000, Axl2, 0)']
    for block in range(rng.randint(4, 8)):
        label = "ch%03d_%s_%02d" % (chapter, name, block)
        lines = dialogue_lines(rng, "ch%03d" % chapter, counter)
        kvs.append("<pre box00>[%s]" % label)
        kvs.extend(lines)
        kvs.append("</pre>")
        lua.append('    block("box00", "%s")' % label)
        for line in lines:
            lua.append("    await()" if not line else "    say(%s)" % lua_string(line))
        if rng.random() < 0.5:
            wait = rng.choice([200, 500, 1000])
            kvs.append("    Wait(%d);" % wait)
            lua.append("    Wait(%d)" % wait)
        if rng.random() < 0.15:
            n = chapter * 100 + index
            kvs += ["    select {",
                    '        case "yes%d": { $affection += 1; #route_%d = true; break; }' % (n, chapter),
                    '        case "no%d": { $affection -= 1; break; }' % n,
                    "    }",
                    "    if ($affection > 3 && #route_%d) { $ending = \"good\"; } else { $ending = \"normal\"; }" % chapter]
            lua += ["    local sel = select_choice(\"yes%d\", \"no%d\")" % (n, n),
                    "    if sel == \"yes%d\" then affection = affection + 1 route_%d = true" % (n, chapter),
                    "    elseif sel == \"no%d\" then affection = affection - 1 end" % n,
                    "    if affection > 3 and route_%d then ending = \"good\" else ending = \"normal\" end" % chapter]
    kvs += ['    Request("st", Dispose);', "}", ""]
    lua += ['    Request("st", Dispose)', "end", ""]
    return kvs, lua


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mb", type=float, default=15.0)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    target = int(args.mb * 1000 * 1000)
    kvs_root = os.path.join(args.out, "kvs")
    os.makedirs(os.path.join(kvs_root, "chapters"), exist_ok=True)
    os.makedirs(os.path.join(kvs_root, "lib"), exist_ok=True)
    os.makedirs(os.path.join(args.out, "lua"), exist_ok=True)

    def write(rel, lines):
        text = "\n".join(lines) + "\n"
        with open(os.path.join(kvs_root, rel), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        return len(text.encode("utf-8"))

    common = ["function show_bg(name, time) {",
              '    CreateTexture("bg", 0, 0, 0, $name);',
              '    Fade("bg", $time, 1000, Axl1, 0);',
              "    Wait($time);",
              "}", ""]
    lua_common = ["function show_bg(name, time)",
                  '    CreateTexture("bg", 0, 0, 0, name)',
                  '    Fade("bg", time, 1000, Axl1, 0)',
                  "    Wait(time)",
                  "end", ""]
    kvs_bytes = write("lib/common.kvs", common)
    lua = list(lua_common)
    chapters = 0
    counter = [0]
    chapter_sizes = 0
    # Chapters of about 250 KB, as many as the size asks for.
    while kvs_bytes + chapter_sizes < target - 4000:
        chapters += 1
        kvs = ['#include "lib/common.kvs"', "", "chapter main {", "    $affection = 0;"]
        body = []
        lua_body = []
        scenes = 0
        size = 0
        while size < 250_000:
            scenes += 1
            k, l = scene(rng, chapters, scenes, counter)
            body += k
            lua_body += l
            size += sum(len(x.encode("utf-8")) + 1 for x in k)
        lua.append("function ch%03d_main()" % chapters)
        lua.append("    affection = 0")
        for s in range(1, scenes + 1):
            kvs.append("    call_scene @->s%02d;" % s)
            lua.append("    ch%03d_s%02d()" % (chapters, s))
        kvs += ["}", ""]
        lua += ["end", ""]
        chapter_sizes += write("chapters/ch%03d.kvs" % chapters, kvs + body)
        lua += lua_body

    system = ["$SYSTEM_save_path", "$SYSTEM_present_preprocess", "$SYSTEM_present_text", "$SYSTEM_present_process"]
    startup = ['#include "lib/common.kvs"', "", "chapter main {"]
    startup += ['    %s = "";' % v for v in system]
    startup += ["    $SYSTEM_backlog_enable = true;", "    $SYSTEM_skip = false;", "    $ending = \"\";"]
    lua.append("function startup_main()")
    lua += ['    %s = ""' % v[1:] for v in system]
    lua += ["    SYSTEM_backlog_enable = true", "    SYSTEM_skip = false", '    ending = ""']
    for c in range(1, chapters + 1):
        startup.append("    call_chapter chapters/ch%03d;" % c)
        lua.append("    ch%03d_main()" % c)
    startup += ["}", ""]
    lua += ["end", ""]
    kvs_bytes += chapter_sizes + write("startup.kvs", startup)
    for name in ["sys_backlog", "sys_menu", "sys_load", "sys_save"]:
        kvs_bytes += write(name + ".kvs", ["chapter main {", '    log("%s");' % name, "    WaitKey();", "}", ""])
        lua += ["function %s_main()" % name, '    log("%s")' % name, "    WaitKey()", "end", ""]
    lua_text = "\n".join(lua) + "\n"
    with open(os.path.join(args.out, "lua", "story.lua"), "w", encoding="utf-8", newline="\n") as f:
        f.write(lua_text)
    print(kvs_bytes, len(lua_text.encode("utf-8")))


if __name__ == "__main__":
    main()
