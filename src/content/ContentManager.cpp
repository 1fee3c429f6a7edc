/*
 * Resolves content paths to streams and keeps a reference-counted texture cache. Paths are looked
 * up in folder roots, loose files and a tree of mounted archives. RequestTexture creates a cache
 * entry and queues a decode on the pool; the task leaves its result in finished_, and
 * ResolveAssets moves it into the entry. Only finished_ is guarded by a mutex, so calls that touch
 * paths_ and entries_ must not overlap. Textures become visible only through ResolveAssets, and
 * Dispose waits for the decodes before it drops what they use.
 */
#include "content/ContentManager.h"

#include "common/Errors.h"
#include "content/AfsFile.h"
#include "content/KvaFile.h"
#include "common/LowerCase.h"
#include "platform/fs/FileStream.h"
#include "platform/fs/MemoryMappedFile.h"
#include "platform/fs/PathGuard.h"

#include <algorithm>
#include <sys/stat.h>

namespace kv::content {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t WarningLevel = 3;

// Keeps empty pieces: "voice/" gives "voice" and "", and "" gives one empty piece. The pieces are
// views into the argument, whose characters must outlive them.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> pieces;
    while (true) {
        std::size_t at = s.find(separator);
        pieces.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        s.remove_prefix(at + 1);
    }
}

// The directory part keeps its case, the file name is lower-cased; a bare file name stays as given.
std::string LowerFileName(const std::string& path) {
    // "Data/BG.PNG" becomes "Data/bg.png". If the lowered spelling is not on disk, callers fall
    // back to ResolveIgnoringCase.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return path.substr(0, slash + 1) + ToLower(std::string_view(path).substr(slash + 1));
}

// An empty root means the current directory.
fs::path RootFolder(const std::string& root) { return root.empty() ? fs::path(".") : fs::path(root); }

[[noreturn]] void ThrowNotFound(std::string_view path) {
    throw FileNotFoundException("File not found in the VFS", std::string(path));
}

[[noreturn]] void ThrowNotAfs(const ArchiveFile& archive) {
    const char* type = dynamic_cast<const KvaFile*>(&archive) ? "KvaFile" : "ArchiveFile";
    throw InvalidCastException(std::string("Unable to cast object of type '") + type + "' to type 'AfsFile'.");
}

} // namespace

ContentManager::ContentManager(std::string contentRoot, std::unique_ptr<TextureLoader> loader,
                               const std::vector<MountDescription>& mounts, std::optional<platform::TextEncoding> encoding,
                               platform::ThreadPool* pool)
    : contentRoot_(std::move(contentRoot)), loader_(std::move(loader)), root_(std::make_unique<VfsNode>()),
      encoding_(encoding.value_or(platform::TextEncoding::ShiftJis())),
      pool_(pool ? pool : &platform::ThreadPool::Shared()) {
    // Mounts are added in list order, because an archive or its name list may itself lie inside an
    // archive mounted earlier.
    for (const MountDescription& mount : mounts) TryAddMount(mount);
}

ContentManager::~ContentManager() { Dispose(); }

// Tries each format's magic on the same mapping; a probe that returns null hands over to the next.
// A file that neither accepts is an error, not a skipped mount.
std::unique_ptr<ArchiveFile> ContentManager::Probe(const fs::path& file) const {
    std::shared_ptr<const platform::MemoryMappedFile> mapping = platform::MemoryMappedFile::Open(file);
    if (auto kva = KvaFile::TryLoad(mapping, encoding_)) return kva;
    if (auto afs = AfsFile::TryLoad(mapping, encoding_)) return afs;
    throw FileLoadException("Archive format not recognized", file.string());
}

// The list is found through the full OpenStream lookup, so it may be a loose file or a member of
// an archive mounted earlier.
void ContentManager::LoadFileNames(ArchiveFile& archive, const std::string& listPath) {
    auto* afs = dynamic_cast<AfsFile*>(&archive);
    if (!afs) ThrowNotAfs(archive);
    afs->LoadFileNames(OpenStream(listPath));
}

void ContentManager::TryAddMount(const MountDescription& mount) {
    // Empty pieces are dropped, so "" and "voice/" mount at the root and at "voice".
    VfsNode* node = root_.get();
    std::string mountPath = ToLower(mount.Mount);
    for (std::string_view piece : Split(mountPath, '/')) {
        if (piece.empty()) continue;
        auto& child = node->Children[std::string(piece)];
        if (!child) child = std::make_unique<VfsNode>();
        node = child.get();
    }

    std::unique_ptr<ArchiveFile> archive;
    auto normalized = platform::NormalizeRelativePath(mount.Archive);
    std::optional<fs::path> loose = normalized ? ResolveExact(*normalized) : std::nullopt;
    // Archives are searched before the case-insensitive fallback, whose first use walks the whole
    // content folder.
    std::optional<ArchiveMatch> holder = normalized && !loose ? TryFindArchive(*normalized) : std::nullopt;
    if (normalized && !loose && !holder) loose = ResolveIgnoringCase(*normalized);
    if (loose) {
        archive = Probe(*loose);
    } else if (holder) {
        auto* afs = dynamic_cast<AfsFile*>(holder->Archive);
        if (!afs) ThrowNotAfs(*holder->Archive);
        AfsFile::Entry entry = afs->GetEntry(holder->MemberName);
        // Offsets add up through nesting: a holder based at 1000 with a member at 200 gives base
        // 1200 in the same mapping. No bytes are copied.
        archive = AfsFile::Load(afs->Mapping(), encoding_, afs->BaseOffset() + entry.Offset, entry.Size);
    } else {
        return; // neither loose nor inside a mounted archive: skipped
    }
    // Runs before the archive joins the tree, so a bad or missing list throws and leaves the
    // archive unmounted.
    if (mount.FileNamesIni) LoadFileNames(*archive, *mount.FileNamesIni);
    node->Archives.push_back(std::move(archive));
}

std::optional<fs::path> ContentManager::ResolveExact(const std::string& normalized) const {
    // Most lookups of archive members miss here: one stat settles a miss before the guard resolves symlinks.
    struct stat st {};
    if (::stat((RootFolder(contentRoot_) / normalized).c_str(), &st) != 0) return std::nullopt;
    // The stat also succeeds for a folder, so a hit is only a hint; the guard, asked for a regular
    // file, gives the answer.
    return platform::TryResolveUnderRoot(RootFolder(contentRoot_), normalized, platform::PathKind::RegularFile);
}

std::optional<fs::path> ContentManager::ResolveIgnoringCase(const std::string& normalized) {
    if (!caseIndex_) {
        // Content is authored on case-insensitive systems; index the folder once, since it does not change during
        // a run. Among names equal but for case, the first in byte order wins.
        caseIndex_.emplace();
        std::error_code ec;
        fs::recursive_directory_iterator it(RootFolder(contentRoot_),
                                            fs::directory_options::skip_permission_denied, ec);
        // A walk error ends the loop and keeps what was indexed so far; caseIndex_ is already set,
        // so the walk is not repeated.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // A separate error code, so that one file whose type cannot be read is skipped without
            // ending the walk.
            std::error_code typeEc;
            if (!it->is_regular_file(typeEc)) continue;
            std::string relative = it->path().lexically_relative(RootFolder(contentRoot_)).generic_string();
            auto [slot, added] = caseIndex_->try_emplace(ToLower(relative), relative);
            // "Img/A.png" and "img/a.png" share the key "img/a.png"; "Img/A.png" is kept, since
            // 'I' sorts before 'i', whichever the iterator meets first.
            if (!added && relative < slot->second) slot->second = relative;
        }
    }
    auto found = caseIndex_->find(ToLower(normalized));
    if (found == caseIndex_->end()) return std::nullopt;
    return platform::TryResolveUnderRoot(RootFolder(contentRoot_), found->second, platform::PathKind::RegularFile);
}

// Covers the content folder only; folder roots and archives are not consulted.
std::optional<fs::path> ContentManager::TryResolveLooseFile(std::string_view path) {
    auto normalized = platform::NormalizeRelativePath(path);
    if (!normalized) return std::nullopt;
    if (auto exact = ResolveExact(LowerFileName(*normalized))) return exact;
    return ResolveIgnoringCase(*normalized);
}

void ContentManager::AddFolderRoot(std::string prefix, fs::path folder) {
    while (prefix.size() > 1 && (prefix.back() == '/' || prefix.back() == '\\')) prefix.pop_back();
    // An empty prefix would match every path that begins with a separator.
    if (prefix.empty()) return;
    folderRoots_.emplace_back(std::move(prefix), std::move(folder));
}

// The prefix is compared with case, and the first one that matches decides, even if its folder
// lacks the file. With prefix "save", "save/1.dat" looks up "1.dat", while "saved.dat" is passed
// over because its fifth character is no separator.
std::optional<fs::path> ContentManager::ResolveInFolderRoot(std::string_view path) const {
    for (const auto& [prefix, folder] : folderRoots_) {
        if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0) continue;
        const char separator = path[prefix.size()];
        if (separator != '/' && separator != '\\') continue;
        return platform::TryResolveUnderRoot(folder, path.substr(prefix.size() + 1), platform::PathKind::RegularFile);
    }
    return std::nullopt;
}

// The order sets precedence: a folder root wins over loose content, and a loose file under its
// exact or lowered name overrides an archive member. A loose file that differs otherwise in case
// comes last. Folder roots see the path as given, before normalisation.
std::unique_ptr<platform::Stream> ContentManager::OpenStream(std::string_view path) {
    if (auto saved = ResolveInFolderRoot(path)) return platform::FileStream::OpenRead(*saved);
    auto normalized = platform::NormalizeRelativePath(path);
    if (!normalized) ThrowNotFound(path);
    if (auto loose = ResolveExact(LowerFileName(*normalized))) return platform::FileStream::OpenRead(*loose);
    if (auto match = TryFindArchive(*normalized)) return match->Archive->OpenStream(match->MemberName);
    if (auto loose = ResolveIgnoringCase(*normalized)) return platform::FileStream::OpenRead(*loose);
    ThrowNotFound(path);
}

// Every failure becomes null, so a missing file and an unreadable one look the same to the caller.
std::unique_ptr<platform::Stream> ContentManager::TryOpenStream(std::string_view path) noexcept {
    try {
        return OpenStream(path);
    } catch (...) {
        return nullptr;
    }
}

// Walks down the mount tree as far as the folders match, then searches only the node reached. With
// a mount at "voice", "voice/ch1/a.ogg" stops at that node and asks its archives for "ch1/a.ogg";
// archives at the root are not asked.
std::optional<ContentManager::ArchiveMatch> ContentManager::TryFindArchive(std::string_view path) const {
    std::string lower = ToLower(path);
    std::vector<std::string_view> pieces = Split(lower, '/');
    const VfsNode* node = root_.get();
    std::size_t walked = 0;
    // The last piece is the file name, so it is not taken as a folder.
    for (; walked + 1 < pieces.size(); ++walked) {
        auto child = node->Children.find(std::string(pieces[walked]));
        if (child == node->Children.end()) break;
        node = child->second.get();
    }
    std::string member;
    for (std::size_t i = walked; i < pieces.size(); ++i) {
        if (i > walked) member.push_back('/');
        member.append(pieces[i]);
    }
    // Among archives at one node, the one mounted first wins. The match holds a plain pointer,
    // valid while the tree owns the archive.
    for (const auto& archive : node->Archives)
        if (archive->Contains(member)) return ArchiveMatch{archive.get(), std::move(member)};
    return std::nullopt;
}

// Returns a counted reference at once, with the image size known but the texture perhaps still
// decoding. The cache key is the path exactly as given, so two spellings of one file get two
// entries. On failure, size is zeroed and nothing stays cached.
std::optional<AssetRef<Texture>> ContentManager::RequestTexture(std::string_view path, TextureSize& size, bool staging) {
    std::string key(path);
    // A hit may be loaded, still loading, failed, or at count 0; in each case the count rises and
    // no new load starts.
    if (auto it = paths_.find(key); it != paths_.end()) {
        CacheEntry& entry = entries_.Get(it->second).Unwrap();
        ++entry.RefCount;
        size = entry.Size;
        return AssetRef<Texture>(this, std::move(key), it->second);
    }
    size = {};
    if (disposed_ || !loader_) return std::nullopt;
    std::unique_ptr<platform::Stream> stream;
    TextureSize imageSize;
    try {
        stream = OpenStream(key);
        imageSize = loader_->GetTextureSize(*stream);
        // Reading the size moved the stream, and the decoder needs it from the start.
        stream->Seek(0, platform::SeekOrigin::Begin);
    } catch (...) {
        return std::nullopt; // the stream, if opened, closes here
    }
    // The initial count of 1 belongs to the AssetRef returned below.
    FreeListHandle handle = entries_.Insert(CacheEntry{nullptr, 1, imageSize, std::nullopt});
    paths_.emplace(key, handle);
    // Raised before the task is queued, since the task may finish at once on a pool thread.
    ++pending_;
    try {
        // A shared holder keeps the lambda copyable although the stream is move-only.
        auto job = std::make_shared<std::unique_ptr<platform::Stream>>(std::move(stream));
        decodes_.reserve(decodes_.size() + 1); // a queued task is always tracked
        decodes_.push_back(pool_->Run([this, key, staging, job] {
            FinishedLoad done{key, nullptr, std::nullopt};
            try {
                done.Result = loader_->Load(std::move(*job), staging);
                if (!done.Result) done.Error = "The texture loader returned no texture";
            } catch (const std::exception& e) {
                done.Error = e.what();
            } catch (...) {
                done.Error = "Unknown error";
            }
            job->reset(); // closed in every outcome, even when Load did not take it
            std::lock_guard lock(finishedMutex_);
            finished_.push_back(std::move(done));
        }));
    } catch (...) {
        // Undoes the count, the path and the entry, so a later request starts afresh.
        --pending_;
        paths_.erase(key);
        entries_.Remove(handle);
        return std::nullopt;
    }
    size = imageSize;
    return AssetRef<Texture>(this, std::move(key), handle);
}

// Only waits; the textures reach their entries at the next ResolveAssets.
void ContentManager::FinishPendingLoads() {
    for (const auto& task : decodes_) task.Wait();
}

// Applies finished decodes to the cache on the calling thread and returns true once no load is
// pending. False means some are still running, so call it again later.
bool ContentManager::ResolveAssets() {
    std::erase_if(decodes_, [](const platform::Task<void>& task) { return task.IsCompleted(); });
    while (pending_.load() > 0) {
        FinishedLoad done;
        {
            // The lock covers only the pop, so decode tasks are not held up by logging or freeing.
            std::lock_guard lock(finishedMutex_);
            if (finished_.empty()) break;
            done = std::move(finished_.back());
            finished_.pop_back();
        }
        // Lowered before the lookups, so a result whose entry is gone still counts as settled; its
        // texture dies with done.
        --pending_;
        auto it = paths_.find(done.Path);
        if (it == paths_.end()) continue;
        auto entry = entries_.Get(it->second);
        if (!entry) continue;
        CacheEntry& e = entry.Unwrap();
        if (done.Error) {
            // Once per failed load: its sprites and masks draw nothing from now on.
            if (logger_ && logger_->IsEnabled(WarningLevel))
                logger_->Log("The image '" + done.Path + "' could not be decoded: " + *done.Error, WarningLevel, 0);
            e.LoadError = std::move(done.Error);
            // Nobody holds it any more: nothing to keep for a later request, which will try again.
            if (e.RefCount <= 0) FreeEntry(done.Path, it->second);
        } else {
            // Stored even at count 0: the texture then stays until a new reference is taken and
            // released, or until Dispose.
            e.Asset = std::move(done.Result);
        }
    }
    return pending_.load() == 0;
}

// Does nothing for a path that is not cached; it never starts a load.
void ContentManager::AddRef(std::string_view path) {
    if (auto it = paths_.find(std::string(path)); it != paths_.end()) AddRef(it->second);
}

// False means the handle is stale and no count was taken, so the caller must not release one.
bool ContentManager::AddRef(FreeListHandle handle) {
    auto entry = entries_.Get(handle);
    if (!entry) return false;
    ++entry.Unwrap().RefCount;
    return true;
}

void ContentManager::ReleaseRef(std::string_view path, FreeListHandle handle) {
    // Dispose has already dropped the textures, so references that outlive it have nothing to
    // free.
    if (disposed_) return;
    auto entry = entries_.Get(handle);
    if (!entry || entry.Unwrap().RefCount <= 0) {
        // A stale handle names a freed slot, maybe reused by another path: never touch that entry. An entry at 0
        // (released while loading) has no reference left to release.
        ++staleReleases_;
        if (logger_ && logger_->IsEnabled(WarningLevel))
            logger_->Log("Ignored the release of a stale reference to asset '" + std::string(path) + "'", WarningLevel, 0);
        return;
    }
    CacheEntry& e = entry.Unwrap();
    // From 2 the count drops to 1 and the entry stays; from 1 it reaches 0 and goes on to the
    // check below.
    if (--e.RefCount > 0) return;
    // An entry still loading stays (count 0) until its texture arrives; a later request reuses it.
    if (e.Asset || e.LoadError) FreeEntry(path, handle);
}

// The entry is moved out of its slot before the texture is destroyed. The path is erased only if
// it still maps to this handle, so a newer entry under the same path survives.
void ContentManager::FreeEntry(std::string_view path, FreeListHandle handle) {
    CacheEntry removed = entries_.Remove(handle);
    removed.Asset.reset();
    auto it = paths_.find(std::string(path));
    if (it != paths_.end() && it->second == handle) paths_.erase(it);
}

// The pointer is for brief use: freeing the entry invalidates it.
const ContentManager::CacheEntry* ContentManager::TryGetEntry(FreeListHandle handle) const {
    auto entry = entries_.Get(handle);
    return entry ? &entry.Unwrap() : nullptr;
}

// Null while the texture is loading, after a failed load, and for a stale handle; the cache keeps
// ownership.
Texture* ContentManager::TryGetTexture(const AssetRef<Texture>& asset) {
    auto entry = entries_.Get(asset.Handle());
    return entry ? entry.Unwrap().Asset.get() : nullptr;
}

// Repeated calls do nothing, which lets the destructor follow an explicit Dispose.
void ContentManager::Dispose() {
    if (disposed_) return;
    // Decode tasks use the loader: let them finish before anything they touch goes away.
    for (const auto& task : decodes_) task.Wait();
    decodes_.clear();
    // With all tasks done, this moves the remaining results into their entries, so the loop below
    // destroys those textures before the loader goes.
    ResolveAssets();
    for (auto& [path, handle] : paths_)
        if (auto entry = entries_.Get(handle)) entry.Unwrap().Asset.reset();
    // With no paths left and disposed_ set, later requests return no value.
    paths_.clear();
    disposed_ = true;
    loader_.reset();
    // Children first, then archives, which release their mappings; later lookups see an empty tree.
    root_ = std::make_unique<VfsNode>();
}

} // namespace kv::content
