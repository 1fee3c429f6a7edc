/*
 * Checks how a game profile is read from JSON, including its defaults, its lookup order and its
 * errors. Each reading test starts from MinimalRoot, changes a few keys and passes the document to
 * ReadProfile, which serialises it so that the real parser sees text. A key is looked up in the
 * active profile first and then in the root, and an optional key found in neither takes a default.
 * Required keys, JSON types and value ranges each fail with their own exception type, which
 * ErrorTable lists case by case. The last two tests cover the icon frame formatter and the integer
 * parser on their own.
 */
#include "engine/settings/GameProfile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <sstream>

namespace kv::engine {
namespace {

using nlohmann::json;

// The smallest root-level profile that reads.
json MinimalRoot() {
    // Each entry is a pair that starts with a string, so the JSON library builds an object from
    // this list and not an array. A null activeProfile selects no profile but the key itself has
    // to be there: erasing it is an error case below.
    return json{
        {"activeProfile", nullptr},
        {"designWidth", 1280},
        {"designHeight", 720},
        {"product.name", "demo"},
        {"product.displayName", "Demo Game"},
        {"icons.waitLine", "icon/wl%02d.png#4"},
        {"icons.waitPage", "icon/wp%02d.png#4"},
        {"icons.waitAuto", "icon/wa%02d.png#4"},
        {"icons.backlogVoice", "icon/bv%d.png#1"},
    };
}

// Reading throws straight through this helper, which lets the error tests catch the reader's own
// exception types.
GameProfile ReadProfile(const json& doc) {
    std::istringstream in(doc.dump());
    return GameProfile::Read(in);
}

TEST(GameProfile, DefaultsFromARootOnlyDocument) {
    GameProfile p = ReadProfile(MinimalRoot());
    EXPECT_EQ(p.Name, "Default");
    EXPECT_EQ(p.ProductName, "demo");
    EXPECT_EQ(p.ProductDisplayName, "Demo Game");
    EXPECT_EQ(p.ContentRoot, "content");
    EXPECT_EQ(p.ScriptRoot, "kvs");
    EXPECT_EQ(p.FontFamily, "VL Gothic");
    // Font sizes are stored in 1/64 point units, so the default of 20 points is 20 * 64 = 1280.
    EXPECT_EQ(p.FontSize, text::PtFontSize(20 * 64));
    EXPECT_EQ(p.MountPoints, std::nullopt);
    EXPECT_EQ(p.PlatformId, 100);
    EXPECT_FALSE(p.UseUtf8);
    EXPECT_FALSE(p.DetectEncoding);
    EXPECT_TRUE(p.RecompileScripts);
    EXPECT_EQ(p.DesignWidth, 1280);
    EXPECT_EQ(p.DesignHeight, 720);
    EXPECT_EQ(p.SystemScripts, SystemScripts{});
    const SystemScripts& s = p.SystemScripts;
    // The comparison with SystemScripts{} above would still hold if a default changed, so the
    // names are also spelled out here.
    EXPECT_EQ((std::vector<std::string>{s.StartupScript, s.Menu, s.Save, s.Load, s.Config, s.Backlog, s.Close, s.Reset}),
              (std::vector<std::string>{"boot.kvs", "sys_menu.kvs", "sys_save.kvs", "sys_load.kvs", "sys_config.kvs",
                                        "sys_backlog.kvs", "sys_close.kvs", "sys_reset.kvs"}));
    // The text "icon/wl%02d.png#4" is split at the '#': the left part is the path pattern and the
    // right part the frame count, 4.
    EXPECT_EQ(p.IconPathPatterns.WaitLine, (IconPathPattern{"icon/wl%02d.png", 4}));
    EXPECT_EQ(p.IconPathPatterns.WaitPage, (IconPathPattern{"icon/wp%02d.png", 4}));
    EXPECT_EQ(p.IconPathPatterns.WaitAuto, (IconPathPattern{"icon/wa%02d.png", 4}));
    EXPECT_EQ(p.IconPathPatterns.BacklogVoice, (IconPathPattern{"icon/bv%d.png", 1}));
}

// An explicit null is no mounts, as an absent key is; in the active profile it hides the root's mounts (the first
// hit wins), so a profile can turn the archives off.
TEST(GameProfile, NullMountsAreNoMounts) {
    json doc = MinimalRoot();
    doc["dev.mounts"] = nullptr;
    EXPECT_EQ(ReadProfile(doc).MountPoints, std::nullopt);

    // The root now has one mount, so an empty result below can only come from the profile's null.
    doc["dev.mounts"] = json::array({{{"archive", "data.afs"}, {"mount", "voice"}}});
    doc["activeProfile"] = "plain";
    doc["profiles"] = {{"plain", {{"dev.mounts", nullptr}}}};
    EXPECT_EQ(ReadProfile(doc).MountPoints, std::nullopt);
    // With the key gone from the profile, the lookup goes on to the root and finds its single
    // mount.
    doc["profiles"] = {{"plain", json::object()}};
    // Asserted before the dereference on the next line, because using an empty optional is
    // undefined behaviour.
    ASSERT_TRUE(ReadProfile(doc).MountPoints);
    EXPECT_EQ(ReadProfile(doc).MountPoints->size(), 1u);
}

TEST(GameProfile, EveryKeyIsRead) {
    json doc = MinimalRoot();
    // The three entries cover a fileNamesIni that is given, absent and null; the last two both
    // read as nullopt.
    doc["dev.mounts"] = json::array({
        {{"archive", "data.afs"}, {"mount", "voice"}, {"fileNamesIni", "data.ini"}},
        {{"archive", "bgm.kva"}, {"mount", "bgm"}},
        {{"archive", "se.kva"}, {"mount", "se"}, {"fileNamesIni", nullptr}},
    });
    doc["font.size"] = 24;
    doc["dev.contentRoot"] = "data";
    doc["dev.scriptRoot"] = "scripts";
    doc["dev.useUtf8"] = true;
    doc["dev.detectEncoding"] = true;
    doc["dev.platformId"] = -7;
    doc["startupScript"] = "start.kvs";
    doc["font.family"] = "IPAGothic";
    GameProfile p = ReadProfile(doc);
    // 24 points * 64 = 1536.
    EXPECT_EQ(p.FontSize.Value, 1536);
    EXPECT_EQ(p.ContentRoot, "data");
    EXPECT_EQ(p.ScriptRoot, "scripts");
    EXPECT_TRUE(p.UseUtf8);
    EXPECT_TRUE(p.DetectEncoding);
    EXPECT_EQ(p.PlatformId, -7);
    EXPECT_EQ(p.SystemScripts.StartupScript, "start.kvs");
    // Setting the startup script alone leaves the other system scripts at their defaults.
    EXPECT_EQ(p.SystemScripts.Menu, "sys_menu.kvs");
    EXPECT_EQ(p.FontFamily, "IPAGothic");
    ASSERT_TRUE(p.MountPoints);
    EXPECT_EQ(*p.MountPoints, (std::vector<MountPoint>{{"data.afs", "voice", "data.ini"},
                                                       {"bgm.kva", "bgm", std::nullopt},
                                                       {"se.kva", "se", std::nullopt}}));
}

// The lookup is made key by key: "steam" replaces the width and leaves the height to the root. The
// "other" profile has a width of 640 that must not show up, as it isn't the active one.
TEST(GameProfile, ActiveProfileWinsOverTheRoot) {
    json doc = MinimalRoot();
    doc["activeProfile"] = "steam";
    doc["profiles"] = {{"steam", {{"designWidth", 1920}, {"font.size", 30}, {"product.displayName", "Steam Demo"}}},
                       {"other", {{"designWidth", 640}}}};
    doc["font.size"] = 22;
    GameProfile p = ReadProfile(doc);
    EXPECT_EQ(p.Name, "steam");
    EXPECT_EQ(p.DesignWidth, 1920);
    EXPECT_EQ(p.DesignHeight, 720); // only in the root
    // The profile's 30 hides the root's 22, which gives 30 * 64 = 1920 units.
    EXPECT_EQ(p.FontSize.Value, 30 * 64);
    EXPECT_EQ(p.ProductDisplayName, "Steam Demo");
    EXPECT_EQ(p.ProductName, "demo");
}

// The dot in "font.size" is part of the key's name. A nested "font" object holding "size" is
// therefore not consulted, and the size stays at the default 20 points.
TEST(GameProfile, KeysAreFlatNotPaths) {
    json doc = MinimalRoot();
    doc["font"] = {{"size", 40}};
    EXPECT_EQ(ReadProfile(doc).FontSize.Value, 20 * 64);
}

// Each case edits the minimal document; the error's type and, where the text is the system's own, its message.
TEST(GameProfile, ErrorTable) {
    enum Kind { KeyNotFound, BadProfile, InvalidOperation, Format, OutOfRange, Argument };
    // The edit is a function because some cases erase a key and others set several. A null message
    // means that only the exception type is checked.
    struct Row { const char* name; std::function<void(json&)> edit; Kind kind; const char* message; };
    // A wrong JSON type gives InvalidOperation, and mostly a right type with an unusable value
    // gives Format, but a zero or negative design size is InvalidOperation as well. Limits worth
    // knowing: 33554432 points * 64 is 2147483648, one past the 32-bit maximum, and 4294967296 is
    // 2^32. "a#b%d#3" splits at the first '#', so the count would be "b%d#3", which is no number.
    // "%d%#2" leaves the pattern "%d%", which ends in a percent sign with no conversion.
    const Row rows[] = {
        {"no activeProfile", [](json& d) { d.erase("activeProfile"); }, KeyNotFound, nullptr},
        {"no profiles", [](json& d) { d["activeProfile"] = "p"; }, KeyNotFound, nullptr},
        {"no such profile", [](json& d) { d["activeProfile"] = "p"; d["profiles"] = {{"q", json::object()}}; },
         KeyNotFound, nullptr},
        {"activeProfile a number", [](json& d) { d["activeProfile"] = 3; }, InvalidOperation, nullptr},
        {"no product.name", [](json& d) { d.erase("product.name"); }, BadProfile,
         "Bad game profile: missing required property 'product.name'"},
        {"no product.displayName", [](json& d) { d.erase("product.displayName"); }, BadProfile,
         "Bad game profile: missing required property 'product.displayName'"},
        {"no icons.waitLine", [](json& d) { d.erase("icons.waitLine"); }, BadProfile,
         "Bad game profile: missing required property 'icons.waitLine'"},
        {"no icons.waitPage", [](json& d) { d.erase("icons.waitPage"); }, BadProfile,
         "Bad game profile: missing required property 'icons.waitPage'"},
        {"no icons.waitAuto", [](json& d) { d.erase("icons.waitAuto"); }, BadProfile,
         "Bad game profile: missing required property 'icons.waitAuto'"},
        {"no icons.backlogVoice", [](json& d) { d.erase("icons.backlogVoice"); }, BadProfile,
         "Bad game profile: missing required property 'icons.backlogVoice'"},
        {"no designWidth", [](json& d) { d.erase("designWidth"); }, InvalidOperation, nullptr},
        {"no designHeight", [](json& d) { d.erase("designHeight"); }, InvalidOperation, nullptr},
        {"mount without archive", [](json& d) { d["dev.mounts"] = json::array({{{"mount", "m"}}}); }, KeyNotFound, nullptr},
        {"mount without mount", [](json& d) { d["dev.mounts"] = json::array({{{"archive", "a"}}}); }, KeyNotFound, nullptr},
        {"mounts not an array", [](json& d) { d["dev.mounts"] = "a"; }, InvalidOperation, nullptr},
        {"string for integer", [](json& d) { d["designWidth"] = "1280"; }, InvalidOperation, nullptr},
        {"fraction for integer", [](json& d) { d["dev.platformId"] = 1.5; }, Format, nullptr},
        {"integer past 32 bits", [](json& d) { d["dev.platformId"] = 4294967296LL; }, Format, nullptr},
        {"number for string", [](json& d) { d["product.name"] = 5; }, InvalidOperation, nullptr},
        {"null for string", [](json& d) { d["font.family"] = nullptr; }, InvalidOperation, nullptr},
        {"number for bool", [](json& d) { d["dev.useUtf8"] = 1; }, InvalidOperation, nullptr},
        {"icon without '#'", [](json& d) { d["icons.waitAuto"] = "icon/wa%02d.png"; }, OutOfRange, nullptr},
        {"icon count not numeric", [](json& d) { d["icons.waitAuto"] = "icon/wa%02d.png#four"; }, Format, nullptr},
        {"icon split at the first '#'", [](json& d) { d["icons.waitAuto"] = "a#b%d#3"; }, Format, nullptr},
        {"icon count empty", [](json& d) { d["icons.waitAuto"] = "icon/wa%02d.png#"; }, Format, nullptr},
        {"icon count zero", [](json& d) { d["icons.waitLine"] = "icon/wl%02d.png#0"; }, Format, nullptr},
        {"icon count negative", [](json& d) { d["icons.waitLine"] = "icon/wl%02d.png#-2"; }, Format, nullptr},
        {"icon count too large", [](json& d) { d["icons.waitLine"] = "icon/wl%02d.png#2147483648"; }, Format, nullptr},
        {"pattern without conversion", [](json& d) { d["icons.waitLine"] = "icon/wl.png#2"; }, Format, nullptr},
        {"pattern with a string conversion", [](json& d) { d["icons.waitLine"] = "icon/%s.png#2"; }, Format, nullptr},
        {"pattern with two conversions", [](json& d) { d["icons.waitLine"] = "%d/%d.png#2"; }, Format, nullptr},
        {"pattern with star width", [](json& d) { d["icons.waitLine"] = "%*d.png#2"; }, Format, nullptr},
        {"pattern with huge width", [](json& d) { d["icons.waitLine"] = "%999999999d.png#2"; }, Format, nullptr},
        {"pattern with a lone percent", [](json& d) { d["icons.waitLine"] = "%d%#2"; }, Format, nullptr},
        {"font.size zero", [](json& d) { d["font.size"] = 0; }, Format, nullptr},
        {"font.size overflowing 26.6", [](json& d) { d["font.size"] = 33554432; }, Format, nullptr},
        {"designWidth zero", [](json& d) { d["designWidth"] = 0; }, InvalidOperation, nullptr},
        {"designHeight negative", [](json& d) { d["designHeight"] = -720; }, InvalidOperation, nullptr},
        {"profile name with slash", [](json& d) { d["activeProfile"] = "a/b"; d["profiles"] = {{"a/b", json::object()}}; },
         Argument, nullptr},
        {"profile name with backslash", [](json& d) { d["activeProfile"] = "a\\b"; d["profiles"] = {{"a\\b", json::object()}}; },
         Argument, nullptr},
        {"profile name dot-dot", [](json& d) { d["activeProfile"] = ".."; d["profiles"] = {{"..", json::object()}}; },
         Argument, nullptr},
        {"profile name dot", [](json& d) { d["activeProfile"] = "."; d["profiles"] = {{".", json::object()}}; },
         Argument, nullptr},
        {"profile name with NUL", [](json& d) {
             // The length is passed because a string built from the bare literal would stop at the
             // NUL and become plain "a".
             std::string n("a\0b", 3); d["activeProfile"] = n; d["profiles"] = {{n, json::object()}}; }, Argument, nullptr},
        {"relative product name leaving", [](json& d) { d["product.name"] = "../elsewhere"; }, Argument, nullptr},
        {"product name with inner dot-dot", [](json& d) { d["product.name"] = "a\\..\\..\\b"; }, Argument, nullptr},
        {"product name with NUL", [](json& d) { d["product.name"] = std::string("game\0/../../x", 14); }, Argument, nullptr},
        {"absolute product name with NUL", [](json& d) { d["product.name"] = std::string("/srv\0x", 7); }, Argument,
         nullptr},
    };
    // Each row edits a fresh document, so no change carries over into the next case.
    for (const auto& r : rows) {
        json doc = MinimalRoot();
        r.edit(doc);
        try {
            ReadProfile(doc);
            // Records a failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << r.name << ": no error";
            continue;
        } catch (const BadGameProfileException& e) {
            // Handlers are tried from top to bottom, so an exception type derived from another
            // must stay above it, or the base's handler would take it and report the wrong kind.
            // An exception that fits none of them leaves the loop and ends the test with the later
            // rows unrun.
            EXPECT_EQ(r.kind, BadProfile) << r.name << ": " << e.what();
            if (r.message) {
                // Compares the characters; EXPECT_EQ on two C strings would compare their
                // addresses.
                EXPECT_STREQ(e.what(), r.message) << r.name;
            }
        } catch (const KeyNotFoundException& e) {
            EXPECT_EQ(r.kind, KeyNotFound) << r.name << ": " << e.what();
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(r.kind, InvalidOperation) << r.name << ": " << e.what();
        } catch (const FormatException& e) {
            EXPECT_EQ(r.kind, Format) << r.name << ": " << e.what();
        } catch (const ArgumentOutOfRangeException& e) {
            EXPECT_EQ(r.kind, OutOfRange) << r.name << ": " << e.what();
        } catch (const ArgumentException& e) {
            EXPECT_EQ(r.kind, Argument) << r.name << ": " << e.what();
        }
    }
}

TEST(GameProfile, AcceptedValues) {
    struct Row { const char* key; json value; };
    // These sit just inside the rules that ErrorTable tests. "%%" is a literal percent sign and
    // doesn't count as a second conversion, and "%-3x" shows that a flag, a small width and hex
    // are allowed. An absolute product name passes, and so does "my..game", whose two dots are not
    // a path component of their own. A size of 4096 gives 262144 units, well within 32 bits.
    const Row rows[] = {
        {"icons.waitLine", "100%% done %d.png#1"}, {"icons.waitLine", "%-3x.png#2"},
        {"product.name", "/var/games/demo"}, {"product.name", "my..game"}, {"font.size", 4096},
    };
    for (const auto& r : rows) {
        json doc = MinimalRoot();
        doc[r.key] = r.value;
        EXPECT_NO_THROW(ReadProfile(doc)) << r.key << " = " << r.value;
    }
    json doc = MinimalRoot();
    // The count may have blanks around it and a plus sign, so " +12 " reads as 12, in line with
    // the integer table below.
    doc["icons.waitLine"] = "icon/wl%03d.png# +12 ";
    EXPECT_EQ(ReadProfile(doc).IconPathPatterns.WaitLine, (IconPathPattern{"icon/wl%03d.png", 12}));
}

TEST(GameProfile, FramePathFormatsTheIndex) {
    // "%02d" pads index 3 to "03"; the count of 4 doesn't appear in the path.
    EXPECT_EQ((IconPathPattern{"icon/wl%02d.png", 4}).FramePath(3), "icon/wl03.png");
    // "%%" comes out as a single percent sign, which shows that the pattern goes through
    // printf-style formatting even for its fixed text.
    EXPECT_EQ((IconPathPattern{"100%% %d.png", 1}).FramePath(0), "100% 0.png");
}

TEST(GameProfile, InvariantIntegers) {
    struct Row { const char* in; std::optional<std::int32_t> out; };
    // Blanks around the number and one sign are accepted, while an inner blank, a doubled sign, a
    // hex prefix or a lone "+" give nullopt. Both ends of the range are covered: 2147483647 fits
    // and 2147483648 does not, yet -2147483648 does, so the magnitude can't be parsed as a
    // positive int32 and negated afterwards.
    const Row rows[] = {{"0", 0}, {" 7\t", 7}, {"+3", 3}, {"-3", -3}, {"2147483647", 2147483647},
                        {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt}, {"", std::nullopt},
                        {"+", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt}, {"--1", std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(ParseInvariantInt32(r.in), r.out) << r.in;
}

} // namespace
} // namespace kv::engine
