#include "script/vm/KvxModuleCache.h"

namespace kv::script {

const KvxModule& KvxModuleCache::GetModule(std::string_view name) {
    std::string key(name);
    if (auto it = modules_.find(key); it != modules_.end()) return *it->second;
    auto module = KvxModule::Load(key, locator_->Open(name));
    return *modules_.emplace(std::move(key), std::move(module)).first->second;
}

const KvxModule* KvxModuleCache::TryGetLoaded(std::string_view name) const {
    auto it = modules_.find(std::string(name));
    return it == modules_.end() ? nullptr : it->second.get();
}

} // namespace kv::script
