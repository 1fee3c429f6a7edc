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

    ResourcePool(Factory factory, std::size_t count) : factory_(std::move(factory)) {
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
    std::vector<std::unique_ptr<T>> all_;
    std::deque<T*> idle_;
};

} // namespace kv::graphics
