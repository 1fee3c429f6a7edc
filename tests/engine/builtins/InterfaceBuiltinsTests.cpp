// Choices in a script's select, chosen by the mouse and by focus moves along SetNextFocus links; the cursor.
#include "engine/builtins/Builtins.h"

#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/process/GameProcess.h"
#include "graphics/RenderContext.h"
#include "engine/support/VmLoop.h"
#include "graphics/RenderItem2D.h"
#include "graphics/items/Choice.h"
#include "platform/imaging/PngEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kv::engine {
namespace {

using testing::Events;
using testing::VmLoop;

constexpr std::uint32_t MainThread = 1;

// A 20×10 picture, hit on its rectangle.
class Picture final : public graphics::RenderItem2D {
public:
    Picture(EntityId id, Entity* parent) : RenderItem2D(std::move(id), parent, 0) {}
    EntityKind Kind() const override { return EntityKind::Sprite; }
    graphics::SizeF GetSize(graphics::RenderContext*) const override { return {20, 10}; }
};

// Three choices a, b, c linked a <-> b <-> c by Down and Up; the select logs the choice.
const char* Menu = R"(
    CreateChoice("a");
    CreateName("a/MouseUsual");
    CreateChoice("b");
    CreateName("b/MouseUsual");
    CreateChoice("c");
    CreateName("c/MouseUsual");
    SetNextFocus("a", "b", Down);
    SetNextFocus("b", "c", Down);
    SetNextFocus("c", "b", Up);
    SetNextFocus("b", "a", Up);
    SetNextFocus("missing", "a", Up);
    SetNextFocus("a", "missing", Left);
    log("menu");
    select {
    case a: { log("chose a"); }
    case b: { log("chose b"); }
    case c: { log("chose c"); }
    }
    log("after");
    WaitKey();
)";

// With a render context, so that pictures are laid out and hit-tested (it loads no icons: none are given).
void WithRenderer(VmLoop&, StartupServices& services) {
    services.CreateRenderContext = [](const RenderContextParts& parts) {
        GameProfile profile = parts.Profile;
        profile.DesignWidth = 96;
        profile.DesignHeight = 64;
        return std::make_shared<graphics::RenderContext>(&parts.Window, profile, parts.Device, parts.Swapchain,
                                                         nullptr, parts.Rasterizer, parts.SystemVariables);
    };
}

struct MenuLoop {
    VmLoop loop{Menu, "", "", WithRenderer};
    World& world() { return loop.context->MainProcess()->World(); }
    Entity* Find(const std::string& path) { return world().GetByPath(MainThread, path); }
    // A picture at (x, 10) under each choice's MouseUsual.
    void AddPictures() {
        float x = 0;
        for (const char* name : {"a", "b", "c"}) {
            auto target = world().ResolveForCreate(MainThread, std::string(name) + "/MouseUsual/pic");
            ASSERT_TRUE(target) << "the menu is made by the first frame";
            auto* picture = world().Add(std::make_unique<Picture>(target->Id, target->Parent), world().RenderItems(), true);
            picture->ItemTransform.Position = {x, 10, 0};
            x += 30;
        }
    }
    Events Frame(float mouseX = 90, float mouseY = 60, bool left = false) {
        loop.window.next.MouseX = mouseX;
        loop.window.next.MouseY = mouseY;
        loop.window.next.MouseDown[static_cast<std::size_t>(MouseButton::Left)] = left;
        return loop.Tick();
    }
    Events Key(SDL_Keycode key) {
        loop.window.Tap({key});
        return Frame();
    }
    std::string Focused() const { return loop.context->FocusedElement().Path(); }
};

TEST(InterfaceBuiltins, ArrowKeysFollowTheLinksAndReturnChooses) {
    MenuLoop m;
    EXPECT_EQ(m.Frame(), Events{"[VM]: menu"});
    ASSERT_NE(dynamic_cast<graphics::Choice*>(m.Find("a")->GetUiElement()), nullptr);
    EXPECT_EQ(m.Focused(), "");
    EXPECT_TRUE(m.Frame().empty()) << "the select asks again every frame";

    // A key press becomes a move for the next frame's select; with nothing focused, the first choice takes it.
    m.Key(SDLK_DOWN);
    m.Frame();
    EXPECT_EQ(m.Focused(), "a");
    m.Key(SDLK_DOWN);
    m.Frame();
    EXPECT_EQ(m.Focused(), "b");
    m.Key(SDLK_DOWN);
    m.Frame();
    EXPECT_EQ(m.Focused(), "c");
    m.Key(SDLK_DOWN); // c has no Down link
    m.Frame();
    EXPECT_EQ(m.Focused(), "c");
    m.Key(SDLK_UP);
    m.Frame();
    EXPECT_EQ(m.Focused(), "b");
    m.Key(SDLK_LEFT); // no Left link on b
    m.Frame();
    EXPECT_EQ(m.Focused(), "b");
    EXPECT_NE(std::find(m.loop.log.begin(), m.loop.log.end(), "cursor 1"), m.loop.log.end())
        << "a focused element shows the hand cursor";

    EXPECT_EQ(m.Key(SDLK_RETURN), Events{"[VM]: chose b"});
    EXPECT_EQ(m.Frame(), Events{"[VM]: after"}) << "the select loop ends in the next frame";
    EXPECT_EQ(m.Focused(), "") << "the end of the select clears the focus";
    EXPECT_EQ(m.loop.log.back(), "cursor 0");
}

TEST(InterfaceBuiltins, AMoveNotTakenInTheNextFrameIsDropped) {
    MenuLoop m;
    m.loop.window.Tap({SDLK_DOWN});
    m.Frame(); // the move is pending after this frame, and the menu is not yet asked
    EXPECT_EQ(m.Focused(), "");
    m.Frame(); // the first select pass takes it
    EXPECT_EQ(m.Focused(), "a");
    m.Frame();
    m.Frame();
    EXPECT_EQ(m.Focused(), "a");
}

TEST(InterfaceBuiltins, TheMouseHoversAndClicksAPicture) {
    MenuLoop m;
    m.Frame();
    m.AddPictures();
    m.Frame(); // the pictures are laid out
    EXPECT_TRUE(m.Frame(35, 12).empty()) << "on b's picture";
    EXPECT_EQ(m.Focused(), "b");
    auto* b = dynamic_cast<graphics::Choice*>(m.Find("b")->GetUiElement());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsHovered());
    m.Frame(80, 50);
    EXPECT_EQ(m.Focused(), "") << "leaving the picture gives the focus up";
    m.Frame(65, 15);
    EXPECT_EQ(m.Focused(), "c");
    // A click elsewhere is no activation of the focused choice: only the hit test chooses with the mouse.
    EXPECT_TRUE(m.Frame(65, 15, false).empty());
    EXPECT_EQ(m.Frame(65, 15, true), Events{"[VM]: chose c"});
}

TEST(InterfaceBuiltins, AClickOffEveryPictureChoosesNothing) {
    MenuLoop m;
    m.Frame();
    m.AddPictures();
    m.Key(SDLK_DOWN);
    m.Frame();
    EXPECT_EQ(m.Focused(), "a");
    EXPECT_TRUE(m.Frame(90, 60, true).empty()) << "the left button is Activate too, but not for a keyboard focus";
    EXPECT_TRUE(m.Frame(90, 60, false).empty());
}

// A scroll bar from the script, dragged by the mouse in the frame's pass, and its value read back by the script.
TEST(InterfaceBuiltins, AScrollbarDraggedByTheMouseIsReadByTheScript) {
    auto withContent = [](VmLoop& self, StartupServices& services) {
        std::vector<std::uint8_t> pixels(8 * 4 * 4, 255);
        std::vector<std::byte> png = platform::EncodePng(8, 4, pixels, 32);
        self.game.Write("content/knob.png", std::string(reinterpret_cast<const char*>(png.data()), png.size()));
        services.CreateContentManager = [&self](platform::GraphicsDevice& device, const GameProfile&) {
            return std::make_shared<content::ContentManager>((self.game.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(device));
        };
        WithRenderer(self, services);
    };
    // Every frame the script logs the value; a press of the left button is Advance too, so nothing waits for keys.
    VmLoop loop(R"(
    CreateScrollbar("bar", 5, 10, 10, 10, 50, 250, Vertical, "knob.png");
    CreateScrollbar("none", 5, 10, 10, 10, 50, 0, Vertical, "missing.png");
    CreateScrollbar("outside", 5, 10, 10, 10, 50, 0, Vertical, "../outside.png");
    if (ScrollbarValue("none") == 0) { log("no bar"); }
    while (true) {
        $v = ScrollbarValue("bar");
        if ($v == 0.25) { log("quarter"); }
        if ($v == 0.5) { log("half"); }
        if ($v == 1) { log("end"); }
        if ($v != 0.25 && $v != 0.5 && $v != 1) { log("elsewhere"); }
        Wait(1);
    }
)", "", "", withContent);
    // The knob's picture is decoded before each frame, so its size is known however busy the machine is.
    loop.context->SetFinishLoadsBeforeFrames(true);
    auto frame = [&](float x, float y, bool left) {
        loop.window.next.MouseX = x;
        loop.window.next.MouseY = y;
        loop.window.next.MouseDown[static_cast<std::size_t>(MouseButton::Left)] = left;
        Events lines = loop.Tick();
        return lines.empty() ? std::string() : lines.back();
    };
    EXPECT_EQ(frame(0, 0, false), "[VM]: quarter");
    World& world = loop.context->MainProcess()->World();
    EXPECT_EQ(world.GetByPath(MainThread, "none"), nullptr);
    EXPECT_EQ(world.GetByPath(MainThread, "outside"), nullptr);
    frame(0, 0, false); // laid out
    frame(12, 21, false);
    EXPECT_EQ(loop.context->FocusedElement().Path(), "bar") << "hovering the knob";
    EXPECT_EQ(loop.log.back(), "cursor 1");
    frame(12, 21, true);
    frame(40, 30, true); // dragged, off the knob: the knob's top follows the mouse along the track
    EXPECT_EQ(frame(40, 30, false), "[VM]: half");
    EXPECT_EQ(loop.context->FocusedElement().Path(), "") << "released off the knob";
    frame(12, 31, true);
    frame(12, 90, true);
    EXPECT_EQ(frame(12, 90, false), "[VM]: end");
}

} // namespace
} // namespace kv::engine
