// The single entry to a game's content: loose files under the content root, then the archives mounted in the
// virtual folder tree; and the reference-counted cache of textures, decoded on pool tasks and collected each frame.
#pragma once

#include "common/Errors.h"
#include "common/FreeList.h"
#include "common/logging/Logger.h"
#include "content/AssetRef.h"
#include "content/TextureLoader.h"
#include "content/VfsNode.h"
#include "platform/async/ThreadPool.h"
#include "platform/encoding/TextEncoding.h"
#include "platform/fs/Stream.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::content {

// One archive to mount: the game profile's mount point.
struct MountDescription {
    std::string Archive;                     // path of the archive: a loose file, or a member of a mounted AFS archive
    std::string Mount;                       // virtual folder; "" is the root
    std::optional<std::string> FileNamesIni; // optional file-name list of an AFS archive
};

class ContentManager {
public:
    struct CacheEntry {
        std::unique_ptr<Texture> Asset; // empty until the load has finished
        std::int32_t RefCount = 0;
        TextureSize Size;
        std::optional<std::string> LoadError; // the decoder's message when the load failed
    };

    struct ArchiveMatch {
        ArchiveFile* Archive = nullptr;
        std::string MemberName;
    };

    // Mounts every description in order. `encoding` (CP932 when none) decodes archive names and file-name lists.
    // Textures decode on `pool` (the shared pool when none), which must outlive the manager's Dispose.
    ContentManager(std::string contentRoot, std::unique_ptr<TextureLoader> loader,
                   const std::vector<MountDescription>& mounts = {},
                   std::optional<platform::TextEncoding> encoding = std::nullopt, platform::ThreadPool* pool = nullptr);
    ~ContentManager();
    ContentManager(const ContentManager&) = delete;
    ContentManager& operator=(const ContentManager&) = delete;

    const std::string& ContentRoot() const noexcept { return contentRoot_; }
    // The texture loader, for callers that decode outside the cache (icons, cube faces).
    TextureLoader& Loader() {
        if (!loader_) throw InvalidOperationException("The content manager has been disposed.");
        return *loader_;
    }
    const platform::TextEncoding& Encoding() const noexcept { return encoding_; }
    const VfsNode& Root() const noexcept { return *root_; }

    // Where stale releases are reported (level 3); none by default.
    void SetLogger(const Logger* logger) noexcept { logger_ = logger; }

    void TryAddMount(const MountDescription& mount);

    // Lets content paths that begin with `prefix` and a separator name files under `folder` (the save folder, whose
    // path the scripts read from SYSTEM_save_path to show a slot's thumbnail). The rest of such a path goes through
    // the same guard as content paths, rooted at `folder`.
    void AddFolderRoot(std::string prefix, std::filesystem::path folder);

    // FileNotFoundException "File not found in the VFS" when the path names no loose file and no archive member,
    // and for paths that would leave the content root.
    std::unique_ptr<platform::Stream> OpenStream(std::string_view path);
    // OpenStream with every failure turned into no stream.
    std::unique_ptr<platform::Stream> TryOpenStream(std::string_view path) noexcept;
    std::optional<ArchiveMatch> TryFindArchive(std::string_view path) const;
    // The loose file a content path names, through the same guard as OpenStream (exact, then ignoring case).
    std::optional<std::filesystem::path> TryResolveLooseFile(std::string_view path);

    // Answers at once; the texture decodes on a pool task. No value (and size 0 x 0) when the file is missing or
    // its header unreadable.
    std::optional<AssetRef<Texture>> RequestTexture(std::string_view path, TextureSize& size, bool staging = false);
    // Stores the finished loads; true when none is pending.
    bool ResolveAssets();
    std::int32_t PendingLoads() const noexcept { return pending_.load(); }
    // Waits until every decode in flight has finished (the next ResolveAssets then collects them all); game thread.
    void FinishPendingLoads();

    // One more reference to the entry of that path, when cached.
    void AddRef(std::string_view path);
    // One more reference to a live entry; false for a stale handle.
    bool AddRef(FreeListHandle handle);
    // One reference less; a stale handle is ignored (and counted), never applied to another entry.
    void ReleaseRef(std::string_view path, FreeListHandle handle);
    template <typename T>
    void ReleaseRef(AssetRef<T>& asset) { asset.Dispose(); }
    std::uint64_t StaleReleases() const noexcept { return staleReleases_; }

    // The cache entry of a live reference, or none.
    const CacheEntry* TryGetEntry(FreeListHandle handle) const;
    // The decoded texture, or none while it loads, after a failed load or for a stale reference.
    Texture* TryGetTexture(const AssetRef<Texture>& asset);

    // Waits for the decodes in flight, collects them, disposes the textures, the loader and the mounted archives.
    void Dispose();

private:
    struct FinishedLoad {
        std::string Path;
        std::unique_ptr<Texture> Result;
        std::optional<std::string> Error;
    };

    std::optional<std::filesystem::path> ResolveExact(const std::string& normalized) const;
    std::optional<std::filesystem::path> ResolveIgnoringCase(const std::string& normalized);
    std::unique_ptr<ArchiveFile> Probe(const std::filesystem::path& file) const;
    std::optional<std::filesystem::path> ResolveInFolderRoot(std::string_view path) const;
    void LoadFileNames(ArchiveFile& archive, const std::string& listPath);
    void FreeEntry(std::string_view path, FreeListHandle handle);

    std::string contentRoot_;
    std::unique_ptr<TextureLoader> loader_;
    FreeList<CacheEntry> entries_;
    std::unordered_map<std::string, FreeListHandle> paths_;
    std::mutex finishedMutex_;
    std::vector<FinishedLoad> finished_;
    std::unique_ptr<VfsNode> root_;
    platform::TextEncoding encoding_;
    std::atomic<std::int32_t> pending_{0};
    std::uint64_t staleReleases_ = 0;
    const Logger* logger_ = nullptr;
    std::optional<std::unordered_map<std::string, std::string>> caseIndex_; // lower-case path -> path on disk
    std::vector<std::pair<std::string, std::filesystem::path>> folderRoots_; // prefix -> folder
    platform::ThreadPool* pool_;
    std::vector<platform::Task<void>> decodes_; // in flight or finished since the last ResolveAssets
    bool disposed_ = false;
};

template <typename T>
AssetRef<T> AssetRef<T>::Clone() const {
    if (!owner_ || !owner_->AddRef(handle_)) return {};
    return AssetRef(owner_, path_, handle_);
}

template <typename T>
void AssetRef<T>::Dispose() {
    if (auto* owner = std::exchange(owner_, nullptr)) owner->ReleaseRef(path_, std::exchange(handle_, {}));
}

} // namespace kv::content
