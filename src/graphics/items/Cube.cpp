/*
 * Builds, draws and saves a cube textured with six image files. CreateCubemap decodes the files on
 * pool threads and copies them into one cubemap texture, which the Cube then owns until Dispose
 * hands it to the device. Each draw appends the corners to the frame's shared mesh list and writes
 * the cube's matrix to a buffer that all cubes share, so the order of steps in RenderCore matters.
 * The save record keeps the file names rather than pixels, and loading runs CreateCubemap again.
 */
#include "graphics/items/Cube.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "content/GpuTexture.h"
#include "content/TextureLoader.h"
#include "engine/host/GameContext.h"
#include "engine/save/SaveContexts.h"
#include "graphics/DrawBatch.h"
#include "graphics/RenderContext.h"
#include "platform/async/ThreadPool.h"

#include <optional>

namespace kv::graphics {

using namespace platform;

// Each face has four corners of its own, 6 * 4 = 24, instead of sharing the cube's eight. Their
// order has to agree with the indices that CubeMeshes supplies.
const std::array<std::array<float, 3>, 24>& Cube::Corners() {
    static const std::array<std::array<float, 3>, 24> corners{{
        {-0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},   {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f},   // y = +0.5
        {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},   {0.5f, -0.5f, -0.5f},  {-0.5f, -0.5f, -0.5f}, // y = -0.5
        {-0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f},  {-0.5f, -0.5f, -0.5f}, // x = -0.5
        {0.5f, 0.5f, 0.5f},    {0.5f, 0.5f, -0.5f},   {0.5f, -0.5f, -0.5f},  {0.5f, -0.5f, 0.5f},   // x = +0.5
        {0.5f, 0.5f, -0.5f},   {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f},  // z = -0.5
        {-0.5f, 0.5f, 0.5f},   {0.5f, 0.5f, 0.5f},    {0.5f, -0.5f, 0.5f},   {-0.5f, -0.5f, 0.5f},  // z = +0.5
    }};
    return corners;
}

// Moves the first pair to the end: inputs 2 to 5 become layers 0 to 3, and inputs 0 and 1 become
// layers 4 and 5. CreateCubemap does no reordering, so names must have gone through this exactly
// once.
std::vector<std::string> Cube::FacesInCubeOrder(const std::array<std::string, 6>& a) {
    return {a[2], a[3], a[4], a[5], a[0], a[1]};
}

// Expects the faces in layer order. It decodes them, checks that they match, records the copies
// and returns the cubemap, possibly before the copies have run on the device. Any failure is
// thrown to the caller.
std::unique_ptr<Texture> Cube::CreateCubemap(RenderContext& render, content::ContentManager& content,
                                             std::span<const std::string> faces) {
    if (faces.size() != FaceCount) throw ArgumentException("A cube has exactly six faces.", "faces");
    for (const std::string& face : faces)
        if (face.empty()) throw ArgumentException("A cube face names no file.", "faces");

    // Decode the six files in parallel; every task is waited for before anything is kept, so a failure leaves no
    // task running and the faces already decoded go with the vector.
    content::TextureLoader& loader = content.Loader();
    std::vector<Task<std::unique_ptr<Texture>>> tasks;
    tasks.reserve(FaceCount);
    // Each task has its own copy of the face name but refers to content and loader. Those
    // references stay valid because the loop below waits for all tasks before the function goes
    // on.
    for (const std::string& face : faces)
        tasks.push_back(ThreadPool::Shared().Run([&content, &loader, face]() -> std::unique_ptr<Texture> {
            std::unique_ptr<content::Texture> loaded = loader.Load(content.OpenStream(face), true);
            auto* gpu = dynamic_cast<content::GpuTexture*>(loaded.get());
            if (!gpu) throw InvalidOperationException("The texture loader gave no device texture for a cube face.");
            // Takes the device texture out of its content wrapper, so the wrapper's end does not
            // destroy it.
            return gpu->Release();
        }));
    std::vector<std::unique_ptr<Texture>> staged;
    std::exception_ptr failure;
    for (auto& task : tasks) {
        try {
            staged.push_back(std::move(task.Get()));
        } catch (...) {
            // Keeps the first failure in face order and goes on waiting for the others. The null
            // fills the failed face's place and is not read, since the failure is rethrown before
            // staged is used.
            if (!failure) failure = std::current_exception();
            staged.push_back(nullptr);
        }
    }
    if (failure) std::rethrow_exception(failure);

    // A face of another size or format would make the copies read outside it.
    const Texture& first = *staged[0];
    for (const std::unique_ptr<Texture>& face : staged)
        if (face->Width() != first.Width() || face->Height() != first.Height() || face->Format() != first.Format())
            throw InvalidOperationException("The faces of a cube must all have the size and format of the first.");
    // With all faces equal to the first, testing the first alone covers all six.
    if (first.Width() != first.Height()) throw InvalidOperationException("The faces of a cube must be square.");

    std::unique_ptr<Texture> cubemap = render.Factory().CreateTexture(TextureDescription::Texture2D(
        first.Width(), first.Height(), 1, 1, first.Format(), TextureUsage::Sampled | TextureUsage::Cubemap));
    // Within a frame the copies go on the frame's transfer list, ahead of any draw of the frame; outside one, on a
    // list of their own.
    const bool inFrame = render.IsFrameOpen();
    // The frame's transfer list is already recording and is submitted with the frame, so Begin,
    // End and the submit below apply just to a rented list.
    CommandList& commands = inFrame ? render.TransferCommands() : render.CommandListPool().Rent();
    if (!inFrame) commands.Begin();
    // Face i fills array layer i of the cubemap, so the order of the names decides which side
    // shows which image.
    for (std::uint32_t i = 0; i < FaceCount; ++i)
        commands.CopyTexture(CopyTextureCommand{staged[i].get(), 0, 0, 0, 0, 0, cubemap.get(), 0, 0, 0, 0, i,
                                                first.Width(), first.Height(), 1, 1});
    if (!inFrame) {
        commands.End();
        render.SubmitPooledCommands(commands);
    }
    // The copies may not have run yet.
    for (std::unique_ptr<Texture>& face : staged) render.Device().DisposeWhenIdle(std::move(face));
    return cubemap;
}

Cube::Cube(engine::EntityId id, engine::Entity* parent, std::int32_t priority, RenderContext& render,
           std::unique_ptr<Texture> cubemap, std::vector<std::string> faces)
    : RenderItem(std::move(id), parent, priority), render_(&render), cubemap_(std::move(cubemap)),
      faces_(std::move(faces)) {}

Cube::Cube(engine::EntityId id, engine::Entity* parent, const RenderItemSaveData& data, RenderContext& render,
           std::unique_ptr<Texture> cubemap, std::vector<std::string> faces)
    : RenderItem(std::move(id), parent, data), render_(&render), cubemap_(std::move(cubemap)),
      faces_(std::move(faces)) {}

// The stored names are used in the order they were saved. Sending them through FacesInCubeOrder
// here would move each image to another side.
std::unique_ptr<Cube> Cube::FromSaveData(const CubeSaveData& data, engine::Entity* parent, RenderContext& render,
                                         content::ContentManager& content) {
    std::unique_ptr<Texture> cubemap = CreateCubemap(render, content, data.Faces);
    return std::unique_ptr<Cube>(new Cube(data.Item.Entity.Id, parent, data.Item, render, std::move(cubemap), data.Faces));
}

CubeSaveData Cube::ToCubeSaveData(const engine::World& world) const { return {RenderItem::ToSaveData(world), faces_}; }

void Cube::Dispose() {
    if (!cubemap_) return;
    // Runs while the cube still owns the texture, since it takes a reference to it. Destruction is
    // then left to the device, because draws already submitted may still sample it.
    render_->ForgetResource(*cubemap_);
    render_->Device().DisposeWhenIdle(std::move(cubemap_));
}

void Cube::Render(RenderContext& render, DrawBatch& batch) {
    // Hidden while it is a hidden state of a choice.
    if (Hidden || !cubemap_) return;
    RenderCore(render, batch);
}

// Appends the mesh, flushes, writes the matrix, then pushes the draw. Writing the matrix before
// the flush would give the previous cube's pending draw this cube's position.
void Cube::RenderCore(RenderContext& render, DrawBatch& batch) {
    std::array<CubeVertex, 24> vertices;
    const auto& corners = Corners();
    // Of the colour only W, the opacity, reaches the vertices; the red, green and blue parts do
    // not affect a cube.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = CubeVertex{corners[i][0], corners[i][1], corners[i][2], Color.W};
    MeshList<CubeVertex>::AppendResult mesh = render.CubeMeshes().Append(vertices);
    const Matrix4x4 world = Transform::GetMatrix(ItemTransform);

    // The world matrix buffer is shared by every cube: the flush keeps the previous cube's draw with its matrix.
    batch.Flush();
    CubeShaderResources& shaders = render.Shaders().Cube();
    batch.Commands()->UpdateBuffer(shaders.World().Buffer(), 0, std::as_bytes(std::span(world.M)));
    Draw draw;
    draw.Pipeline = &shaders.Pipeline();
    ResourceBindings viewProjection;
    viewProjection.Layout = &render.PerspectiveProjection().Layout();
    viewProjection.Resources[0] = &render.PerspectiveProjection().Buffer();
    ResourceBindings cube;
    cube.Layout = &shaders.Layout();
    // The slots follow the cube shader's layout: texture, sampler, then world matrix. A change to
    // that layout has to be made here too.
    cube.Resources[0] = cubemap_.get();
    cube.Resources[1] = &render.GetSampler(FilterMode::Linear);
    cube.Resources[2] = &shaders.World().Buffer();
    draw.ResourceSets = {viewProjection, cube, std::nullopt, std::nullopt};
    draw.Buffers = BufferBindings{&mesh.VertexBuffer, nullptr, &mesh.IndexBuffer};
    // Six faces of two triangles with three indices each make 36, starting where this cube's
    // indices were placed in the shared buffer.
    draw.Params = DrawParams(0, 0, mesh.FirstIndex, 36);
    batch.PushDraw(draw);
}

// ---- Save record ----

void CubeSaveData::Write(MsgPackWriter& w) const {
    w.WriteArrayHeader(2);
    Item.Write(w);
    // The names form a nested array with its own count, which Read checks against FaceCount.
    w.WriteArrayHeader(static_cast<std::uint32_t>(Faces.size()));
    for (const std::string& face : Faces) w.WriteString(face);
}

CubeSaveData CubeSaveData::Read(MsgPackReader& r) {
    CubeSaveData data;
    r.ReadArrayHeader();
    data.Item = RenderItemSaveData::Read(r);
    // The rebuild makes the cube from faces 0..5: anything but six named files cannot be rebuilt.
    const std::uint32_t count = r.ReadArrayHeader();
    if (count != Cube::FaceCount) throw FormatException("A saved cube has " + std::to_string(count) + " faces, not six.");
    for (std::uint32_t i = 0; i < count; ++i) {
        // Checked before ReadString so that a nil entry is reported as a format error of the cube
        // record.
        if (r.TryReadNil()) throw FormatException("A saved cube face names no file.");
        data.Faces.push_back(r.ReadString());
    }
    return data;
}

// Connects cubes to the save system: Save wraps the cube's data in a CubeRecord, Read parses one,
// and Build makes a cube from it. The static casts do no checking, so these hooks must be
// registered for the cube kind alone.
engine::EntityKindSaveHooks Cube::SaveHooks() {
    engine::EntityKindSaveHooks hooks;
    hooks.Save = [](const engine::Entity& entity, engine::GameSavingContext& context) {
        return std::make_unique<CubeRecord>(static_cast<const Cube&>(entity).ToCubeSaveData(context.World()));
    };
    hooks.Read = [](MsgPackReader& r) -> std::unique_ptr<engine::IEntitySaveData> {
        return std::make_unique<CubeRecord>(CubeSaveData::Read(r));
    };
    hooks.Build = [](const engine::IEntitySaveData& record, engine::Entity* parent,
                     engine::GameLoadingContext& context) -> std::unique_ptr<engine::Entity> {
        RenderContext* render = context.Game ? context.Game->Render() : nullptr;
        content::ContentManager* content = context.Game ? context.Game->Content() : nullptr;
        // Rebuilding creates a device texture from content files, so it needs both the renderer
        // and the content manager and throws if either is absent.
        if (!render || !content) throw InvalidOperationException("A cube is rebuilt through the game's renderer.");
        return FromSaveData(static_cast<const CubeRecord&>(record).Data(), parent, *render, *content);
    };
    return hooks;
}

} // namespace kv::graphics
