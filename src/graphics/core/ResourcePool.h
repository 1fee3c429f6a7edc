// Reusable GPU objects (offscreen textures, command lists): rented, returned, and all disposed with the pool.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kv::graphics {

template <class T>
class ResourcePool {
public:
    using Factory = std::function<std::unique_ptr<T>()>;
    // Runs on an idle item before it is handed out again (a command list waits for its last submission).
    using Reuse = std::function<void(T&)>;

    ResourcePool(Factory factory, std::size_t count, Reuse reuse = {})
        : factory_(std::move(factory)), reuse_(std::move(reuse)) {
        for (std::size_t i = 0; i < count; ++i) {
            all_.push_back(factory_());
            idle_.push_back(all_.back().get());
        }
    }
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    // An idle item, or a new one when none is idle (it joins the pool's items, not the idle queue).
    T& Rent() {
        if (!idle_.empty()) {
            T* item = idle_.front();
            idle_.pop_front();
            if (reuse_) reuse_(*item);
            return *item;
        }
        all_.push_back(factory_());
        return *all_.back();
    }
    void Return(T& item) { idle_.push_back(&item); }
    void Dispose() {
        idle_.clear();
        all_.clear();
    }

    std::size_t Count() const { return all_.size(); }
    std::size_t IdleCount() const { return idle_.size(); }

private:
    Factory factory_;
    Reuse reuse_;
    std::vector<std::unique_ptr<T>> all_;
    std::deque<T*> idle_;
};

} // namespace kv::graphics
