#include "script/vm/KvxModuleCache.h"

#include "common/AsciiCase.h"
#include "script/vm/ModuleName.h"

namespace kv::script {

namespace {

// The locator finds modules by their normal name without regard to ASCII case; so the cache keys on the same form,
// or "Lib" and "lib" would load one file twice.
std::string CacheKey(std::string_view name) { return ToLowerAscii(NormalizeModuleName(name).value_or(std::string(name))); }

} // namespace

const KvxModule& KvxModuleCache::GetModule(std::string_view name) {
    std::string key = CacheKey(name);
    if (auto it = modules_.find(key); it != modules_.end()) return *it->second;
    auto module = KvxModule::Load(std::string(name), locator_->Open(name));
    return *modules_.emplace(std::move(key), std::move(module)).first->second;
}

const KvxModule* KvxModuleCache::TryGetLoaded(std::string_view name) const {
    auto it = modules_.find(CacheKey(name));
    return it == modules_.end() ? nullptr : it->second.get();
}

} // namespace kv::script
