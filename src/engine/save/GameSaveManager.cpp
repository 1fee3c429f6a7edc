/*
 * Writes and restores save slots on disk. Slot 0 goes to the persistent variables; another slot
 * gets a folder with a data file and numbered PNG textures. Saving dumps the process first,
 * because that fills the texture list, then stages the files and renames them with the data last.
 * Loading decodes the files, builds a new process beside the running one and only then disposes of
 * the old one. The overloads taking a GameContext wrap it in a ContextHost and join the same path.
 */
#include "engine/save/GameSaveManager.h"

#include "common/Errors.h"
#include "content/ContentManager.h"
#include "engine/host/GameContext.h"
#include "engine/process/GameProcess.h"
#include "engine/process/ScriptMachine.h"
#include "engine/save/GameSaveData.h"
#include "engine/save/SaveContexts.h"
#include "platform/fs/FileStream.h"
#include "platform/fs/Folders.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/imaging/ImageResizer.h"
#include "platform/imaging/PngEncoder.h"
#include "text/FontSettings.h"

#include <fmt/format.h>

#include <array>

namespace kv::engine {

namespace {

// Created in a slot's folder once its save is committed. Load does not look at them; it needs only
// the data file and the textures.
constexpr std::array<const char*, 4> MarkerFiles{"val.kvf", "script.kvf", "frames.kvf", "bklg.kvf"};

// A view, not a copy: the vector must stay alive while the span is in use.
std::span<const std::uint8_t> AsBytes(const std::vector<std::byte>& raw) {
    return {reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()};
}

// A slot's data and the persistent variables are read whole; real ones are far smaller. A larger file (or one that
// is not a regular file) is refused before it is read.
constexpr std::size_t MaxSaveFileBytes = std::size_t{64} << 20;

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    platform::WriteFileReplacing(path, std::as_bytes(bytes));
}

// Pixels as PNG, stretched to `size` when given and different.
void WritePng(platform::RgbaImage image, platform::FileStream& output,
              std::optional<std::pair<std::uint32_t, std::uint32_t>> size) {
    // Checked before resizing and encoding, which rely on four bytes per pixel: 128 x 72 needs
    // 36864 bytes. The cast widens the product before it is multiplied.
    if (image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * 4)
        throw InvalidOperationException("The texture's pixels do not match its size.");
    if (size && (image.Width != size->first || image.Height != size->second))
        image = platform::ResizeImage(image, size->first, size->second);
    output.Write(platform::EncodePng(image));
}

// The game context as saving and loading reach it.
class ContextHost final : public SaveHost {
public:
    explicit ContextHost(GameContext& context) : context_(context) {}
    ScriptMachine& Machine() override {
        ScriptMachine* machine = context_.Machine();
        // Saving and loading cannot go on without a machine, so the missing pointer becomes an
        // error here and callers get a plain reference.
        if (!machine) throw InvalidOperationException("The game has no script machine to save or load.");
        return *machine;
    }
    std::shared_ptr<GameProcess> MainProcess() override { return context_.MainProcess(); }
    GameContext* Game() override { return &context_; }
    ScriptThreadFactory* ThreadFactory(ScriptProcessHandle&) override { return &context_.ThreadFactory(); }
    SavedTextureReader* TextureReader() override {
        // Built on the first request and owned by this host, so the returned pointer lasts no
        // longer than the host. Without a content manager the result is null, and Load then reads
        // no textures unless the manager has its own reader.
        if (!reader_ && context_.Content()) reader_.emplace(*context_.Content());
        return reader_ ? &*reader_ : nullptr;
    }

private:
    GameContext& context_;
    std::optional<ContentTextureReader> reader_;
};

// Thread ids that the save names besides the script process's own threads: entity contexts and the threads of
// VmThread records, which may have ended before the save.
void ReserveSavedThreadIds(ScriptMachine& machine, const WorldSaveData& world) {
    for (const auto& table : world.EnumerateEntityTables())
        for (const auto& record : *table.Records) {
            // A parent may carry another context than its child, so both ids are reserved.
            machine.ReserveThreadId(record->Common().Id.Context());
            machine.ReserveThreadId(record->Common().Parent.Context());
        }
    // The downcast holds because ReadTable fills this table through VmThreadRecord::Read only.
    for (const auto& record : world.VmThreads)
        machine.ReserveThreadId(static_cast<const VmThreadRecord&>(*record).Data().ThreadId);
}

} // namespace

std::shared_ptr<content::Texture> ContentTextureReader::Load(const std::filesystem::path& file) {
    return std::shared_ptr<content::Texture>(content_.Loader().Load(platform::FileStream::OpenRegular(file), false));
}

GameSaveManager::GameSaveManager(const GameProfile& profile, GameSaveServices services,
                                 std::optional<std::filesystem::path> localAppData)
    : services_(services) {
    std::filesystem::path root = localAppData ? *localAppData : platform::UserDataFolder();
    saveFolder_ = ComputeSaveFolder(profile, root);
    commonFolder_ = saveFolder_ / "common";
    // Creating the inner folder also creates the save folder above it.
    std::filesystem::create_directories(commonFolder_);
}

std::filesystem::path GameSaveManager::ComputeSaveFolder(const GameProfile& profile,
                                                         const std::filesystem::path& localAppData) {
    if (profile.ProductName.empty()) throw ArgumentNullException("ProductName");
    const std::string& product = profile.ProductName;
    // Either separator splits the product name into folders: the separator the game's files were written with
    // is '\', which names no folder here.
    std::filesystem::path folder = product.front() == '/' ? std::filesystem::path("/") : localAppData / "Harrowmoor";
    std::size_t start = 0;
    // Each pass takes one part up to the next separator and skips empty parts, so doubled, leading
    // or trailing separators add no folder. With "ab\cd" the first pass takes 0 to 2, "ab", the
    // second 3 to 5, "cd", and start 6 ends the loop.
    while (start <= product.size()) {
        std::size_t end = product.find_first_of("/\\", start);
        if (end == std::string::npos) end = product.size();
        if (end > start) folder /= product.substr(start, end - start);
        start = end + 1;
    }
    return folder / profile.Name;
}

// Slot 7 gives "0007" and slot 12345 gives "12345". Texture files are numbered with the same
// function, so Save and Load agree on their names.
std::string GameSaveManager::SlotName(std::uint32_t slot) { return fmt::format("{:04d}", slot); }

bool GameSaveManager::SaveExists(std::uint32_t slot) const {
    std::error_code ec;
    // With an error code the call does not throw for a file system error: a folder that cannot be
    // examined counts as having no save.
    return std::filesystem::exists(SlotFolder(slot) / (SlotName(slot) + ".sav"), ec);
}

void GameSaveManager::Save(GameContext& context, std::uint32_t slot) {
    ContextHost host(context);
    Save(host, slot);
}

std::shared_ptr<GameProcess> GameSaveManager::Load(GameContext& context, std::uint32_t slot) {
    ContextHost host(context);
    return Load(host, slot);
}

void GameSaveManager::Save(SaveHost& host, std::uint32_t slot) {
    // Handled before the process is asked for, so the persistent variables can be saved when no
    // game is running.
    if (slot == 0) {
        SaveCommonData(host);
        return;
    }
    std::shared_ptr<GameProcess> process = host.MainProcess();
    if (!process) throw InvalidOperationException("There is no game to save.");
    ScriptMachine& machine = host.Machine();

    // Entities created this frame are saved in the bucket the frame's flush is about to give them.
    process->World().ApplyPendingMoves();
    // Collects the textures while the records are made. The World writer below holds a reference
    // to it, so it has to live past the dump.
    GameSavingContext saving(process->World(), hooks_, host.Game());
    GameProcessRecordWriters writers;
    writers.World = [&saving](const World& world) { return world.ToSaveData(saving).Write(); };
    writers.FontSettings = [](const text::FontSettings* settings) {
        platform::MsgPackWriter w;
        // Nil records that the process had no font settings; Load answers it with the game's
        // current ones.
        if (settings) settings->Write(w);
        else w.WriteNil();
        return w.TakeBuffer();
    };
    // Dump calls the writers above, so the texture list is complete only after this statement.
    GameSaveData data{process->Dump(writers), machine.DumpVariables(script::GlobalTableKind::Globals)};
    const std::vector<std::uint8_t> bytes = data.Write();
    // Tested before any folder or file is created, so this refusal leaves the slot untouched.
    if (!saving.Textures().empty() && !services_.Graphics)
        throw NotSupportedException("This build cannot write the textures a save needs.");

    const std::filesystem::path folder = SlotFolder(slot);
    std::filesystem::create_directories(folder);
    // Every file is written whole beside its name first; the renames come together at the end, the data last, so
    // that a failure or a kill on the way leaves the previous save as it was.
    platform::ReplacingFile dataFile(folder / (SlotName(slot) + ".sav"));
    dataFile.Stream().Write(std::as_bytes(std::span(bytes)));
    // Held by pointer so that a growing vector does not move the files: the stream reference that
    // stage returns stays valid when more are added.
    std::vector<std::unique_ptr<platform::ReplacingFile>> staged;
    auto stage = [&](const std::string& name) -> platform::FileStream& {
        staged.push_back(std::make_unique<platform::ReplacingFile>(folder / name));
        return staged.back()->Stream();
    };

    // The position in the list is the index a record stored, and it becomes the file name: the
    // third texture, index 2, goes to "0002.png". Skipping an entry would shift the later ones, so
    // a missing texture stops the save.
    for (std::size_t i = 0; i < saving.Textures().size(); ++i) {
        const std::shared_ptr<content::Texture>& texture = saving.Textures()[i];
        if (!texture) throw InvalidOperationException("A texture collected for the save is missing.");
        // At its own size.
        WritePng(services_.Graphics->ReadPixels(*texture), stage(SlotName(static_cast<std::uint32_t>(i)) + ".png"),
                 std::nullopt);
    }

    if (slot != QuickSlot && services_.Graphics)
        if (std::shared_ptr<content::Texture> frame = services_.Graphics->CaptureFrameCopy(host.Game()))
            SaveAsPng(*services_.Graphics, *frame, stage("thum.kvf"), ThumbnailWidth, ThumbnailHeight);
    for (auto& file : staged) file->Commit();
    dataFile.Commit();
    if (slot == QuickSlot) return;
    for (const char* marker : MarkerFiles) platform::FileStream::Create(folder / marker);
}

std::shared_ptr<GameProcess> GameSaveManager::Load(SaveHost& host, std::uint32_t slot) {
    if (slot == 0) {
        // The result is dropped on purpose of the null return: without a variables file the '#'
        // variables stay as they are.
        LoadCommonData(host);
        return nullptr;
    }
    ScriptMachine& machine = host.Machine();
    const std::filesystem::path folder = SlotFolder(slot);

    // 1. Read and check everything; the running game is not touched yet.
    const std::vector<std::byte> raw = platform::ReadRegularFile(folder / (SlotName(slot) + ".sav"), MaxSaveFileBytes);
    GameSaveData save = GameSaveData::Read(AsBytes(raw));
    WorldSaveData world;
    {
        platform::MsgPackReader r(save.ProcessData.World);
        // The World is a record of its own inside the process data. Decoding it here lets a bad
        // entity record fail before any process is built.
        world = WorldSaveData::Read(r, hooks_);
    }
    std::shared_ptr<text::FontSettings> fonts;
    {
        platform::MsgPackReader r(save.ProcessData.FontSettings);
        if (!r.TryReadNil()) fonts = std::make_shared<text::FontSettings>(text::FontSettings::Read(r));
        else if (host.Game()) fonts = host.Game()->Fonts().Settings;
    }

    GameLoadingContext loading;
    loading.Game = host.Game();
    loading.Hooks = &hooks_;
    loading.FontSettings = fonts;
    // The manager's own reader comes before the host's. With neither, the list stays empty and
    // TextureAt gives null for each index.
    if (SavedTextureReader* textures = services_.Textures ? services_.Textures : host.TextureReader())
        for (std::uint32_t i = 0;; ++i) {
            std::filesystem::path file = folder / (SlotName(i) + ".png");
            std::error_code ec;
            // The first missing number ends the list, which keeps positions equal to the stored
            // indices: with files 0000, 0001 and 0003, only the first two are loaded.
            if (!std::filesystem::exists(file, ec)) break;
            loading.Textures.push_back(textures->Load(file));
        }

    // 2. Build the new process beside the running one; a failure drops it and leaves the game as it was.
    GameProcessRecordReaders readers;
    // Both readers ignore the bytes they are given, because the font settings and the World were
    // decoded above. The process and the loading context thus share one settings object.
    readers.FontSettings = [&fonts](std::span<const std::uint8_t>) { return fonts; };
    readers.World = [&](std::span<const std::uint8_t>, ScriptProcessHandle& process) {
        // The process exists only from this callback on, so its two fields are filled here, before
        // World::Load hands the context to the entities.
        loading.Process = &process;
        loading.Threads = host.ThreadFactory(process);
        return World::Load(world, loading);
    };
    std::shared_ptr<GameProcess> restored = GameProcess::Restore(machine, save.ProcessData, readers);
    ReserveSavedThreadIds(machine, world);

    // 3. Only now: the current game ends and the saved variables come back.
    if (std::shared_ptr<GameProcess> current = host.MainProcess()) current->Dispose();
    // Comes after Restore has succeeded, because the machine's variables are shared with the
    // running game and an earlier change would outlast a failed load.
    machine.RestoreVariables(script::GlobalTableKind::Globals, save.Globals);
    // Nothing here asks the host to take this as its main process; that is left to the caller.
    return restored;
}

void GameSaveManager::SaveCommonData(SaveHost& host) {
    platform::MsgPackWriter w;
    // The outer array of one matches the header LoadCommonData expects.
    w.WriteArrayHeader(1);
    host.Machine().DumpVariables(script::GlobalTableKind::Flags).Write(w);
    // Repeated from the constructor in case the folder has been removed since.
    std::filesystem::create_directories(commonFolder_);
    WriteFile(commonFolder_ / "val.kvf", w.Data());
    platform::FileStream::Create(commonFolder_ / "cqst.kvf");
}

bool GameSaveManager::LoadCommonData(SaveHost& host) {
    const std::filesystem::path file = commonFolder_ / "val.kvf";
    std::error_code ec;
    // No file yet is a normal state, reported as false with the variables unchanged. A file that
    // exists but cannot be decoded raises an error instead.
    if (!std::filesystem::exists(file, ec)) return false;
    const std::vector<std::byte> raw = platform::ReadRegularFile(file, MaxSaveFileBytes);
    platform::MsgPackReader r(AsBytes(raw));
    r.ExpectArrayHeader(1);
    script::VariableDump dump = script::VariableDump::Read(r);
    // Checked before the restore, so a file with extra bytes changes no variable.
    if (!r.IsAtEnd()) throw FormatException("The persistent variables file has bytes after its record.");
    host.Machine().RestoreVariables(script::GlobalTableKind::Flags, dump);
    return true;
}

void GameSaveManager::SaveAsPng(SaveGraphics& graphics, const content::Texture& texture, platform::FileStream& output,
                                std::uint32_t width, std::uint32_t height) {
    // The pixels are read at the texture's own size, and any stretching happens on the CPU in
    // WritePng.
    WritePng(graphics.ReadPixels(texture), output, std::pair{width, height});
}

} // namespace kv::engine
