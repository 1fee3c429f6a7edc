// The cube on the recording device: faces to cube-map layers and the checks on them, its draw with its own
// matrix and opacity, the hidden flag, and its save record.
#include "graphics/items/Cube.h"

#include "graphics/RenderTestSupport.h"
#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/ImagingTextureLoader.h"
#include "engine/World.h"
#include "platform/imaging/PngEncoder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv::graphics {
namespace {

using namespace kv::platform;

// Returns the encoded file as a string of raw bytes so that it can go straight to the temp
// folder's Write. Only red varies, so one red byte is enough to tell which file a texel came from.
std::string SolidPng(std::uint32_t width, std::uint32_t height, std::uint8_t red) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {red, 20, 30, 255});
    // Rows are tightly packed: the stride is width times 4 bytes, 16 for a face 4 pixels wide.
    std::vector<std::byte> png = EncodePng(width, height, pixels, std::size_t{width} * 4);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

struct CubeFixture {
    CubeFixture() : device(RecordingDeviceOptions{GraphicsBackend::OpenGL, 1, 64, 48}) {
        // The content root is a subfolder of the temp folder, so a test can write a file that
        // exists yet lies outside the root.
        std::filesystem::create_directories(folder.Path() / "content");
        content = std::make_unique<content::ContentManager>((folder.Path() / "content").string(),
                                                             std::make_unique<content::ImagingTextureLoader>(device));
        render = std::make_unique<RenderContext>(nullptr, fakes::Profile(64, 48), device, *device.MainSwapchain(),
                                                 nullptr, nullptr, nullptr);
    }
    // The destructor body runs before any member is destroyed, so the context is disposed while
    // the device and the content manager still exist.
    ~CubeFixture() { render->Dispose(); }
    // f0.png .. f5.png, 4×4, red 10, 20, ... 60.
    std::vector<std::string> SixFaces() {
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back("f" + std::to_string(i) + ".png");
            folder.Write("content/" + names.back(), SolidPng(4, 4, static_cast<std::uint8_t>(10 * (i + 1))));
        }
        return names;
    }
    std::unique_ptr<Cube> MakeCube(const std::string& path) {
        // Each call writes the six files again with the same bytes, so several cubes in one test
        // share file names. A test that wants other pixels must write them after its last call
        // here.
        std::vector<std::string> faces = SixFaces();
        // The names are passed twice: once to load the map, and once for the cube to keep, since
        // its save record reports them.
        return std::make_unique<Cube>(engine::EntityId(path, 1), nullptr, 0, *render,
                                      Cube::CreateCubemap(*render, *content, faces), faces);
    }

    // Members are destroyed in reverse order, so the device must stay first: the content loader
    // and the render context are both built on it.
    RecordingGraphicsDevice device;
    testing::TempFolder folder;
    std::unique_ptr<content::ContentManager> content;
    std::unique_ptr<RenderContext> render;
};

TEST(Cube, FacesFillTheCubeMapLayersInOrder) {
    CubeFixture f;
    std::unique_ptr<Cube> cube = f.MakeCube("cube");
    Texture& map = *cube->Cubemap();
    EXPECT_TRUE(map.IsCubemap());
    EXPECT_EQ(map.Width(), 4u);
    EXPECT_EQ(map.ArrayLayers(), 1u);
    // The cube map counts as one array layer, but the staging copy is a plain 2D texture and needs
    // six, one for each face. With a single mip level the index passed to Map is simply the face
    // number.
    auto staging = f.render->Factory().CreateTexture(
        TextureDescription::Texture2D(4, 4, 1, 6, map.Format(), TextureUsage::Staging));
    auto list = f.device.CreateCommandList();
    list->Begin();
    list->CopyTexture(map, *staging);
    list->End();
    f.device.SubmitCommands(*list);
    for (std::uint32_t face = 0; face < 6; ++face) {
        MappedResource m = f.device.Map(*staging, MapMode::Read, face);
        // Each face is one solid colour, so its first byte stands for all of it: face 2 comes from
        // f2.png and must read 30.
        EXPECT_EQ(static_cast<int>(m.Data[0]), 10 * static_cast<int>(face + 1)) << "face " << face;
        f.device.Unmap(*staging, face);
    }
    cube->Dispose();
}

TEST(Cube, FacesThatCannotMakeACubeMapFailItsCreation) {
    using Check = std::function<bool(const Exception&)>;
    const Check argument = [](const Exception& e) { return dynamic_cast<const ArgumentException*>(&e) != nullptr; };
    const Check notFound = [](const Exception& e) { return dynamic_cast<const FileNotFoundException*>(&e) != nullptr; };
    const Check invalid = [](const Exception& e) { return dynamic_cast<const InvalidOperationException*>(&e) != nullptr; };
    // For a file that is no image the test asks only for some Exception and does not fix its type.
    const Check any = [](const Exception&) { return true; };
    struct Case {
        const char* Name;
        // A change may edit the list of names, the files on disk, or both, so it receives the
        // fixture as well as the list.
        std::function<void(CubeFixture&, std::vector<std::string>&)> Change;
        Check Expected;
    };
    const Case cases[] = {
        {"five faces", [](CubeFixture&, std::vector<std::string>& faces) { faces.pop_back(); }, argument},
        {"a face without a name", [](CubeFixture&, std::vector<std::string>& faces) { faces[2].clear(); }, argument},
        {"a missing file", [](CubeFixture&, std::vector<std::string>& faces) { faces[3] = "none.png"; }, notFound},
        {"a file outside the content folder",
         [](CubeFixture& f, std::vector<std::string>& faces) {
             // This is a valid 4×4 image that really exists, so a loader that merely joined the
             // paths would open it and the case would fail.
             f.folder.Write("outside.png", SolidPng(4, 4, 1));
             faces[1] = "../outside.png";
         },
         notFound},
        {"a file that is no image",
         [](CubeFixture& f, std::vector<std::string>& faces) { f.folder.Write("content/" + faces[5], "text"); }, any},
        {"a face of another size",
         [](CubeFixture& f, std::vector<std::string>& faces) { f.folder.Write("content/" + faces[4], SolidPng(8, 8, 1)); },
         invalid},
        {"faces that are not square",
         [](CubeFixture& f, std::vector<std::string>& faces) {
             // All six files get the same 4×2 size, so they agree with each other and only the
             // check for squareness can refuse them.
             for (const std::string& face : faces) f.folder.Write("content/" + face, SolidPng(4, 2, 1));
         },
         invalid},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the files one case has overwritten out of the next.
        CubeFixture f;
        std::vector<std::string> faces = f.SixFaces();
        c.Change(f, faces);
        try {
            Cube::CreateCubemap(*f.render, *f.content, faces);
            // ADD_FAILURE does not throw, so the loop goes on and the remaining cases are still
            // tried.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(c.Expected(e)) << c.Name << ": " << e.what();
        }
    }
}

TEST(Cube, EachCubeDrawsWithItsOwnMatrixAndOpacityAndAHiddenOneNotAtAll) {
    CubeFixture f;
    std::unique_ptr<Cube> a = f.MakeCube("a");
    std::unique_ptr<Cube> b = f.MakeCube("b");
    std::unique_ptr<Cube> hidden = f.MakeCube("c");
    a->Color.W = 0.5f;
    b->ItemTransform.Rotation = {0, 90, 0};
    hidden->Hidden = 1;
    // Making the cubes uploads their faces; clearing the log here leaves only the commands of the
    // frame under test.
    f.device.ClearLog();
    f.render->BeginFrame({0, 0}, f.render->SwapchainTarget(), true);
    for (Cube* cube : {a.get(), b.get(), hidden.get()}) cube->Render(*f.render, f.render->MainBatch());
    // The vertices are copied while the frame is open, because the checks on them run after
    // EndFrame. Cubes are rendered in the order a, b, hidden, so a owns entries 0 to 23 and b 24
    // to 47.
    const std::vector<CubeVertex> vertices(f.render->CubeMeshes().Vertices().Written().begin(),
                                           f.render->CubeMeshes().Vertices().Written().end());
    f.render->ResolveGlyphs();
    f.render->EndFrame();

    ASSERT_EQ(vertices.size(), 48u) << "24 vertices for each drawn cube, none for the hidden one";
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_FLOAT_EQ(vertices[i].Opacity, 0.5f);
        EXPECT_FLOAT_EQ(vertices[24 + i].Opacity, 1.0f);
        EXPECT_EQ(vertices[i].X, Cube::Corners()[i][0]);
    }

    // On the primary list: the matrix of a, a's draw, the matrix of b, b's draw.
    const DeviceBuffer& world = f.render->Shaders().Cube().World().Buffer();
    std::vector<std::string> order;
    std::vector<std::array<float, 16>> matrices;
    std::vector<DrawIndexedCommand> draws;
    for (const RecordedSubmission& s : f.device.Submissions()) {
        if (s.ListName != f.render->PrimaryCommands().Name()) continue;
        for (const GpuCommand& command : s.Commands) {
            // Updates of other buffers are ignored; only writes to the buffer that holds the
            // cube's world matrix count.
            if (const auto* update = std::get_if<UpdateBufferCommand>(&command); update && update->Buffer == &world) {
                order.push_back("world");
                std::array<float, 16> m;
                // Sixteen floats are 64 bytes, taken from the start of the recorded update.
                std::memcpy(m.data(), update->Data.data(), sizeof m);
                matrices.push_back(m);
            } else if (const auto* draw = std::get_if<DrawIndexedCommand>(&command); draw && draw->IndexCount == 36) {
                // A cube has 36 indices: 6 faces of 2 triangles with 3 corners each.
                order.push_back("draw");
                draws.push_back(*draw);
            }
        }
    }
    // Both cubes share one matrix buffer, so each write must come directly before its own draw.
    // With both writes first, a would be drawn with b's matrix.
    EXPECT_EQ(order, (std::vector<std::string>{"world", "draw", "world", "draw"}));
    ASSERT_EQ(matrices.size(), 2u);
    EXPECT_EQ(matrices[0], Matrix4x4::Identity().M);
    // For 90 degrees these two elements are minus and plus the sine, so their signs also fix the
    // direction of the turn. The tolerance absorbs float rounding.
    EXPECT_NEAR(matrices[1][2], -1.0f, 1e-6f) << "rotated a quarter turn about y";
    EXPECT_NEAR(matrices[1][8], 1.0f, 1e-6f);
    ASSERT_EQ(draws.size(), 2u);
    // Both cubes' indices lie in one buffer, b's directly after a's 36.
    EXPECT_EQ(draws[1].IndexStart, draws[0].IndexStart + 36);
    for (Cube* cube : {a.get(), b.get(), hidden.get()}) cube->Dispose();
}

TEST(Cube, ARestoredCubeLoadsItsFacesAgain) {
    CubeFixture f;
    engine::World world;
    std::vector<std::string> faces = f.SixFaces();
    // The world takes ownership of the cube; the raw pointer is good only until the world is
    // disposed.
    auto* cube = world.Add(std::make_unique<Cube>(engine::EntityId("cube", 1), nullptr, 4, *f.render,
                                                  Cube::CreateCubemap(*f.render, *f.content, faces), faces),
                           world.RenderItems(), true);
    world.FlushEntityCommands();
    cube->ItemTransform.Rotation = {0, 30, 0};
    const CubeSaveData saved = cube->ToCubeSaveData(world);
    EXPECT_EQ(saved.Faces, faces);
    f.folder.Write("content/" + faces[0], SolidPng(4, 4, 99)); // the files are read again
    std::unique_ptr<Cube> restored = Cube::FromSaveData(saved, nullptr, *f.render, *f.content);
    EXPECT_EQ(restored->Faces(), faces);
    EXPECT_EQ(restored->Key(), cube->Key());
    EXPECT_EQ(restored->ItemTransform.Rotation, (Vector3{0, 30, 0}));
    ASSERT_NE(restored->Cubemap(), nullptr);
    auto staging = f.render->Factory().CreateTexture(
        TextureDescription::Texture2D(4, 4, 1, 6, restored->Cubemap()->Format(), TextureUsage::Staging));
    auto list = f.device.CreateCommandList();
    list->Begin();
    list->CopyTexture(*restored->Cubemap(), *staging);
    list->End();
    f.device.SubmitCommands(*list);
    MappedResource m = f.device.Map(*staging, MapMode::Read, 0);
    // The face was red 10 when first loaded through this same content manager, so 99 shows that
    // the restored cube did not reuse the earlier pixels.
    EXPECT_EQ(static_cast<int>(m.Data[0]), 99);
    f.device.Unmap(*staging, 0);
    // The restored cube was never added to the world, so it needs its own Dispose.
    restored->Dispose();
    world.Dispose();
}

TEST(Cube, TheCreatorsFacesAThroughFAreKeptAsCToFThenAAndB) {
    // Output place i takes input (i + 2) mod 6: place 0 gets C from index 2, and place 4 wraps
    // round to A.
    EXPECT_EQ(Cube::FacesInCubeOrder({"A", "B", "C", "D", "E", "F"}),
              (std::vector<std::string>{"C", "D", "E", "F", "A", "B"}));
}

TEST(CubeSaveData, RoundTripsAndRefusesAnythingButSixNamedFaces) {
    CubeSaveData data;
    data.Item.Entity.Id = engine::EntityId("cube", 1);
    data.Item.Key = {3, 9};
    data.Faces = {"c.png", "d.png", "e.png", "f.png", "a.png", "b.png"};
    MsgPackWriter w;
    data.Write(w);
    std::vector<std::uint8_t> bytes(w.Data().begin(), w.Data().end());
    MsgPackReader r(bytes);
    EXPECT_EQ(CubeSaveData::Read(r), data);
    // Nothing may be left over, or whatever follows the record in a larger save would be read from
    // the wrong place.
    EXPECT_TRUE(r.IsAtEnd());
    // The face array follows the item record: its header is the shortest form of six.
    MsgPackWriter item;
    data.Item.Write(item);
    EXPECT_EQ(bytes[0], 0x92);
    // MessagePack writes an array of up to 15 elements with the single byte 0x90 plus the count.
    // The outer header of two is therefore 0x92 at byte 0, the item record follows from byte 1,
    // and 0x96 comes right after it.
    EXPECT_EQ(bytes[1 + item.Data().size()], 0x96);

    // Builds a record whose outer header and item are valid, so a refusal can only be due to the
    // faces.
    auto withFaces = [&](const std::function<void(MsgPackWriter&)>& faces) {
        MsgPackWriter out;
        out.WriteArrayHeader(2);
        data.Item.Write(out);
        faces(out);
        return std::vector<std::uint8_t>(out.Data().begin(), out.Data().end());
    };
    const std::vector<std::uint8_t> bad[] = {
        withFaces([](MsgPackWriter& out) {
            out.WriteArrayHeader(5);
            for (int i = 0; i < 5; ++i) out.WriteString("x.png");
        }),
        withFaces([](MsgPackWriter& out) {
            out.WriteArrayHeader(6);
            for (int i = 0; i < 5; ++i) out.WriteString("x.png");
            // The nil is the sixth element, so the count is right and the array is well formed;
            // the record must be refused for the missing name.
            out.WriteNil();
        }),
    };
    for (const auto& b : bad) {
        MsgPackReader reader(b);
        EXPECT_THROW(CubeSaveData::Read(reader), FormatException);
    }
}

} // namespace
} // namespace kv::graphics
