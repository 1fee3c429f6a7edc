/*
 * Checks how entity paths such as "@box/text" are cut into parts, validated, compared and matched
 * against wildcard queries. The enumerator test pins the offsets of each part, on which a path's
 * name start and a query's parts can be checked by hand. The path tests send the same texts
 * through TryParse, which returns an error code, and Parse, which throws. The query tests compare
 * parts and flags first and then try matches on plain path texts.
 */
#include "script/primitives/EntityPath.h"
#include "script/primitives/EntityQuery.h"
#include "script/primitives/PathPartEnumerator.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kv::script {
namespace {

using E = EntityPathError;

// Renders the whole enumeration as one string, so a wrong text, offset, flag or part count shows
// in a single comparison. MoveNext must come before the first Current, and a text without parts
// gives an empty string.
std::string Parts(std::string_view text) {
    std::string out;
    PathPartEnumerator e(text);
    while (e.MoveNext()) {
        const PathPart& p = e.Current();
        out += "[" + std::string(e.CurrentText()) + "@" + std::to_string(p.Start) + ".." + std::to_string(p.End) +
               (p.IsLast ? " last" : "") + "]";
    }
    return out;
}

TEST(PathPartEnumeratorTest, Parts) {
    EXPECT_EQ(Parts(""), "");
    EXPECT_EQ(Parts("a"), "[a@0..1 last]");
    EXPECT_EQ(Parts("ab/c"), "[ab@0..3][c@3..4 last]");
    EXPECT_EQ(Parts("a/"), "[a@0..2 last]");
    EXPECT_EQ(Parts("a/b/"), "[a@0..2][b@2..4 last]");
    EXPECT_EQ(Parts("/a"), "[@0..1][a@1..2 last]");
    EXPECT_EQ(Parts("a//b"), "[a@0..2][@2..3][b@3..4 last]");
}

TEST(EntityPathTest, ParseTable) {
    struct Row {
        const char* text;
        E error;
        std::optional<std::string_view> parent;
        std::string_view name;
        int nameStart;
    };
    const Row rows[] = {
        {"a/b/c", E::None, "a/b", "c", 4},
        {"bg/sprite1", E::None, "bg", "sprite1", 3},
        {"@box/text", E::None, "@box", "text", 5},
        {"@box", E::None, std::nullopt, "@box", 0},
        {"a", E::None, std::nullopt, "a", 0},
        {"", E::None, std::nullopt, "", 0},
        // A trailing '/' flags its last part: "a/" has no parent and is not the same entity as "a".
        {"a/", E::None, std::nullopt, "a/", 0},
        {"a/b/", E::None, "a", "b/", 2},
        {"a/*b", E::None, "a", "*b", 2},
        {"a/@b", E::AliasBelowRoot, std::nullopt, "", 0},
        {"@a/@b", E::AliasBelowRoot, std::nullopt, "", 0},
        {"a*/b", E::Wildcard, std::nullopt, "", 0},
        {"a/b*", E::Wildcard, std::nullopt, "", 0},
        {"*", E::Wildcard, std::nullopt, "", 0},
        {"a*/@b", E::Wildcard, std::nullopt, "", 0},
        {"a/@b*", E::AliasBelowRoot, std::nullopt, "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto result = EntityPath::TryParse(r.text);
        EXPECT_EQ(result.Error, r.error);
        // The other columns of an error row are fillers, and Parse would throw on its text.
        if (r.error != E::None) continue;
        const EntityPath& p = result.Path;
        EXPECT_EQ(p.Value(), r.text);
        EXPECT_EQ(p.ToString(), r.text);
        EXPECT_EQ(p.Parent(), r.parent);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(p.NameStart(), r.nameStart);
        EXPECT_EQ(EntityPath::Parse(r.text), p);
    }
}

TEST(EntityPathTest, Errors) {
    auto what = [](std::string_view text) -> std::string {
        try {
            (void)EntityPath::Parse(text);
        } catch (const ArgumentException& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(what("a/b*"), "An EntityPath, unlike a regularEntityQuery, cannot contain wildcard characters.");
    EXPECT_EQ(what("a/@b"), "Only the root of an EntityPathmay refer to an alias.");
    // Empty parts are not reported through the Error field. TryParse throws for them just as Parse
    // does, so its callers still have to expect an exception.
    for (const char* text : {"/a", "a//b", "/", "a//"}) {
        EXPECT_THROW((void)EntityPath::TryParse(text), IndexOutOfRangeException) << text;
        EXPECT_THROW((void)EntityPath::Parse(text), IndexOutOfRangeException) << text;
    }
}

TEST(EntityPathTest, HashAndIdentity) {
    // The hash ignores the leading '@' while equality counts it, so the two paths collide but
    // remain different keys.
    EXPECT_EQ(EntityPath::Parse("@box/text").GetHashCode(), EntityPath::Parse("box/text").GetHashCode());
    EXPECT_NE(EntityPath::Parse("@box/text"), EntityPath::Parse("box/text"));
    EXPECT_NE(EntityPath::Parse("a/"), EntityPath::Parse("a"));
    // The second text is built at run time, so the hash has to depend on the characters and not on
    // their address.
    EXPECT_EQ(EntityPath::Parse("a/b").GetHashCode(), EntityPath::Parse(std::string("a/") + "b").GetHashCode());
    EXPECT_TRUE(EntityPath::Parse("@box").IsAlias());
    EXPECT_FALSE(EntityPath::Parse("box/a").IsAlias());
    auto parent = EntityPath::Parse("@box/a/b").ParentPath();
    ASSERT_TRUE(parent.has_value());
    EXPECT_EQ(parent->Value(), "@box/a");
    EXPECT_EQ(parent->Parent(), "@box");
    EXPECT_FALSE(EntityPath::Parse("a").ParentPath().has_value());
}

TEST(EntityQueryTest, PartsAndMatches) {
    struct Row {
        const char* query;
        std::vector<std::string_view> parts;
        std::vector<const char*> matching;
        std::vector<const char*> notMatching;
    };
    // Path and query need the same number of parts. A lone '*' takes one whole non-empty part, and
    // "b*" takes every part that starts with "b", including "b" itself. Letter case counts, and
    // the empty query has no parts and matches the empty path.
    const Row rows[] = {
        {"x/*", {"x", "*"}, {"x/a"}, {"x", "x/", "x/a/b", "y/a"}},
        {"a/*", {"a", "*"}, {"a/b", "a/bc"}, {"a", "a/b/c"}},
        {"a/b*", {"a", "b*"}, {"a/b", "a/bc"}, {"a/c", "a/ab", "a/b/c", "A/b"}},
        {"a/b", {"a", "b"}, {"a/b"}, {"a/bc", "a/B", "a"}},
        {"*", {"*"}, {"a", "anything"}, {"a/b", ""}},
        {"*/*/c", {"*", "*", "c"}, {"a/b/c"}, {"a/b/d", "a/c"}},
        {"a/b/c/d*", {"a", "b", "c", "d*"}, {"a/b/c/d", "a/b/c/dd"}, {"a/b/c"}},
        {"", {}, {""}, {"a"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.query);
        EntityQuery q = EntityQuery::Parse(r.query);
        EXPECT_EQ(q.Text(), r.query);
        ASSERT_EQ(q.Parts().size(), r.parts.size());
        for (std::size_t i = 0; i < r.parts.size(); ++i) {
            EXPECT_EQ(q.PartText(q.Parts()[i]), r.parts[i]);
            EXPECT_EQ(q.Parts()[i].IsLast, i + 1 == r.parts.size());
        }
        for (const char* path : r.matching) EXPECT_TRUE(q.Matches(path)) << path;
        for (const char* path : r.notMatching) EXPECT_FALSE(q.Matches(path)) << path;
        EntityQuery copy = q; // parts are offsets, so a copy stays valid on its own
        q = EntityQuery::Parse("zzz");
        for (const char* path : r.matching) EXPECT_TRUE(copy.Matches(path)) << path;
    }
}

TEST(EntityQueryTest, PartFlags) {
    EntityQuery q = EntityQuery::Parse("@box/a*/b");
    ASSERT_EQ(q.Parts().size(), 3u);
    EXPECT_TRUE(q.Parts()[0].IsAlias);
    EXPECT_FALSE(q.Parts()[0].IsWildcard);
    EXPECT_TRUE(q.Parts()[1].IsWildcard);
    EXPECT_EQ(q.Parts()[1].Start, 5);
    EXPECT_EQ(q.Parts()[1].End, 8);
    EXPECT_TRUE(q.Parts()[2].IsLast);
    EXPECT_TRUE(q.HasWildcard());
    EXPECT_FALSE(EntityQuery::Parse("a/b").HasWildcard());
    EXPECT_TRUE(EntityQuery::Parse("a/").Parts()[0].IsLast);
}

} // namespace
} // namespace kv::script
