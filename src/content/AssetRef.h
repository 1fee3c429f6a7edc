// A counted reference to a texture in the content manager's cache. Move-only: a second holder takes its own
// reference with Clone. Releasing happens once, on Dispose or destruction; the manager must outlive its references.
#pragma once

#include "common/FreeListHandle.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace kv::content {

class ContentManager;

template <typename T>
class AssetRef {
public:
    AssetRef() = default;
    AssetRef(ContentManager* owner, std::string path, FreeListHandle handle)
        : owner_(owner), path_(std::move(path)), handle_(handle) {}
    AssetRef(const AssetRef&) = delete;
    AssetRef& operator=(const AssetRef&) = delete;
    AssetRef(AssetRef&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), path_(std::move(other.path_)), handle_(std::exchange(other.handle_, {})) {}
    AssetRef& operator=(AssetRef&& other) noexcept {
        if (this != &other) {
            Dispose();
            owner_ = std::exchange(other.owner_, nullptr);
            path_ = std::move(other.path_);
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~AssetRef() { Dispose(); }

    // Another reference to the same entry (one more count).
    AssetRef Clone() const;
    // Releases this reference; afterwards the record is empty.
    void Dispose();

    ContentManager* Owner() const noexcept { return owner_; }
    const std::string& Path() const noexcept { return path_; }
    FreeListHandle Handle() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return owner_ != nullptr; }

    std::string ToString() const { return "Asset '" + path_ + "'"; }

    friend bool operator==(const AssetRef& a, const AssetRef& b) {
        return a.owner_ == b.owner_ && a.path_ == b.path_ && a.handle_ == b.handle_;
    }

private:
    ContentManager* owner_ = nullptr;
    std::string path_;
    FreeListHandle handle_;
};

} // namespace kv::content

template <typename T>
struct std::hash<kv::content::AssetRef<T>> {
    std::size_t operator()(const kv::content::AssetRef<T>& a) const noexcept {
        std::size_t h = std::hash<const void*>()(a.Owner());
        h = h * 31 + std::hash<std::string>()(a.Path());
        return h * 31 + std::hash<kv::FreeListHandle>()(a.Handle());
    }
};
